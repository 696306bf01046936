#pragma once
#include "service/WeatherService.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>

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

// The HTTP face of a WeatherService (cpp-httplib, a pool of request threads).
class HttpServer {
public:
    HttpServer(const WeatherService &service, ServiceState &state);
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

private:
    const WeatherService &service_;
    ServiceState &state_;
    class Server;
    std::unique_ptr<Server> server_;
    std::atomic<int> adopted_{-1};
};

} // namespace velmora::service
