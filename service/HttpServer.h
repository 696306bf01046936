#pragma once
#include "service/WeatherService.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <sys/types.h>

namespace httplib {
class Stream;
}
struct ssl_ctx_st;

namespace velmora::service {

// True for 127.0.0.0/8, ::1, their IPv4-mapped forms and "localhost".
bool isLoopbackAddress(std::string_view address);

// The listening socket systemd passed to this process by socket activation (LISTEN_PID naming this
// process, LISTEN_FDS at least 1, the socket at descriptor 3). The variables are taken out of the
// environment so no child inherits them. Nothing when none was passed; an error text when what was
// passed is not a listening TCP socket.
struct InheritedSocket {
    std::optional<int> fd;
    std::string error;
};
InheritedSocket takeInheritedSocket();

// The local address and port of a bound socket: ("127.0.0.1", 27811); port -1 when unknown.
std::pair<std::string, int> socketAddress(int fd);

// The user who owns the other end of a connected TCP socket when that end is on this machine (a
// loopback peer): the kernel's record of the socket whose local end is our peer and whose remote end
// is us. Empty when the kernel does not say: a peer elsewhere, or a socket no process holds any more
// (closed, TIME_WAIT), whose owner is no longer known.
std::optional<uid_t> peerOwner(int connectedFd);
// The same from /proc/net/tcp and tcp6 (a scan of every socket), where netlink cannot be used.
std::optional<uid_t> peerOwnerFromProc(int connectedFd);

// What the service takes from one client, so that a few connections cannot starve the others.
struct ConnectionLimits {
    std::size_t maxHeadBytes = 16 * 1024;                       // request line and headers
    std::chrono::milliseconds headTime{5000};                   // to receive them, from the first byte
    std::chrono::milliseconds keepAliveWait{2000};              // for the next request on a connection
    std::chrono::milliseconds writeStall{10'000};               // a client not reading for this long is dropped
    int perClient = 32;                                         // connections at once per user (loopback) or address
    int inAll = 256;                                            // connections at once
    int requestsPerConnection = 100;
};

// The certificate (PEM, the server's first, then any intermediates) and private key (PEM) of a
// service that answers over TLS.
struct TlsFiles {
    std::filesystem::path certificate;
    std::filesystem::path key;
};

// The HTTP face of a WeatherService (cpp-httplib, a pool of request threads); HTTPS when given TLS
// files.
class HttpServer {
public:
    HttpServer(const WeatherService &service, ServiceState &state, const std::optional<TlsFiles> &tls = std::nullopt);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds and listens; port 0 picks a free port. Returns the port, or -1 when the address cannot be
    // bound.
    int bind(const std::string &host, int port);
    // Serves a socket that is already listening (socket activation) instead; returns its port, or -1.
    // stop() then leaves the socket itself alone: it belongs to systemd, which keeps listening on it
    // and starts the service again for the next client.
    int adopt(int listeningFd);
    // Serves until stop(); false when serving failed.
    bool run();
    // From any thread: ends run(), wakes delayed answers so they close at once.
    void stop();

    // Why the TLS files cannot be used (unreadable, not PEM, key and certificate not a pair); empty
    // when they can, or without TLS. Nothing can be served then.
    const std::string &tlsError() const { return tlsError_; }
    bool tls() const { return tls_; }

    // How long no request has arrived and none has been in progress; zero while one is.
    std::chrono::steady_clock::duration idleFor() const;

    const ConnectionLimits &limits() const { return limits_; }

private:
    const WeatherService &service_;
    ServiceState &state_;
    class Server;
    template <class Base> class ServerOn;
    std::unique_ptr<Server> server_;
    bool tls_ = false;
    std::string tlsError_;
    std::atomic<int> adopted_{-1};
    std::atomic<bool> stopping_{false};
    // Requests in progress and when the last one arrived or ended (steady clock ticks).
    std::atomic<int> busy_{0};
    std::atomic<std::chrono::steady_clock::rep> lastActivity_{std::chrono::steady_clock::now().time_since_epoch().count()};
    void beginRequest();
    void endRequest();

    // One accepted connection from start to close, on a thread of its own (so a delayed answer holds
    // no one else's). `process` is cpp-httplib's handling of one request whose head was read here.
    class Connection;
    class HeadStream;
    struct ClientSlot;
    using Processor = std::function<bool(httplib::Stream &, bool lastRequest, bool &connectionClosed)>;
    bool serveConnection(int fd, ssl_ctx_st *tlsContext, const Processor &process);
    bool takeSlot(const std::string &client);
    void giveSlot(const std::string &client);

    ConnectionLimits limits_;
    std::mutex slotsLock_;
    std::map<std::string, int> slots_; // open connections per client
    int slotsInAll_ = 0;
};

} // namespace velmora::service
