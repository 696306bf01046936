#include "service/HttpServer.h"

#include <httplib.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <fstream>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>

namespace velmora::service {

// cpp-httplib's server, plain or TLS, with the one thing it lacks: serving a socket someone else
// opened.
class HttpServer::Server {
public:
    virtual ~Server() = default;
    virtual httplib::Server &http() = 0;
    virtual void adopt(int fd) = 0;
    virtual void widenBacklog() = 0;
    // Stops the accept loop without shutting the socket down (httplib's stop() would, for every
    // holder of it, systemd included). The loop notices within one idle interval.
    virtual void release() = 0;
    // httplib's stop() does nothing until the accept loop has started, so a stop right after start-up
    // was lost and the service never ended. Closing the socket works before and during the loop: the
    // loop runs only while the socket is valid, and a blocked accept() wakes at the shutdown.
    virtual void halt() = 0;
};

template <class Base>
class HttpServer::ServerOn final : public HttpServer::Server, public Base {
public:
    template <class... Arguments>
    explicit ServerOn(HttpServer &owner, Arguments &&...arguments)
        : Base(std::forward<Arguments>(arguments)...), owner_(owner)
    {
    }
    httplib::Server &http() override { return *this; }
    void adopt(int fd) override { this->svr_sock_ = fd; }
    // cpp-httplib listens with a backlog of 5: a burst of connections beyond it waits for SYN
    // retransmissions, seconds, before it is even accepted.
    void widenBacklog() override { listen(this->svr_sock_, SOMAXCONN); }
    void release() override { this->svr_sock_ = INVALID_SOCKET; }
    void halt() override
    {
        const socket_t socket = this->svr_sock_.exchange(INVALID_SOCKET);
        if (socket != INVALID_SOCKET) {
            shutdown(socket, SHUT_RDWR);
            close(socket);
        }
    }

private:
    // Every accepted connection comes here instead of cpp-httplib's own reading, which takes any
    // amount of headers and body at any pace: the request's head is read here within bounds, and
    // only a GET without a body goes on to cpp-httplib's request handling.
    bool process_and_close_socket(socket_t sock) override
    {
        ssl_ctx_st *context = nullptr;
        if constexpr (std::is_same_v<Base, httplib::SSLServer>)
            context = this->ssl_context();
        return owner_.serveConnection(sock, context, [this](httplib::Stream &stream, bool last, bool &closed) {
            return this->process_request(stream, last, closed, nullptr);
        });
    }

    HttpServer &owner_;
};

namespace {

std::optional<long> wholeNumber(const char *text)
{
    if (!text)
        return std::nullopt;
    long value = 0;
    const std::string_view view(text);
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (view.empty() || error != std::errc() || end != view.data() + view.size())
        return std::nullopt;
    return value;
}

} // namespace

InheritedSocket takeInheritedSocket()
{
    constexpr int firstFd = 3; // SD_LISTEN_FDS_START
    const std::optional<long> pid = wholeNumber(std::getenv("LISTEN_PID"));
    const std::optional<long> count = wholeNumber(std::getenv("LISTEN_FDS"));
    unsetenv("LISTEN_PID");
    unsetenv("LISTEN_FDS");
    unsetenv("LISTEN_FDNAMES");
    if (!pid || !count || *pid != static_cast<long>(getpid()) || *count < 1)
        return {};
    for (long fd = firstFd; fd < firstFd + *count; ++fd)
        fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    if (*count > 1)
        return {std::nullopt, "systemd passed " + std::to_string(*count) + " sockets; the service listens on one"};
    int listening = 0;
    int type = 0;
    socklen_t size = sizeof listening;
    socklen_t typeSize = sizeof type;
    if (getsockopt(firstFd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0
        || getsockopt(firstFd, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0 || !listening || type != SOCK_STREAM)
        return {std::nullopt, "the socket systemd passed is not a listening stream socket"};
    return {firstFd, {}};
}

std::pair<std::string, int> socketAddress(int fd)
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return {{}, -1};
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto *ipv4 = reinterpret_cast<const sockaddr_in *>(&address);
        inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text);
        return {text, ntohs(ipv4->sin_port)};
    }
    if (address.ss_family == AF_INET6) {
        const auto *ipv6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        inet_ntop(AF_INET6, &ipv6->sin6_addr, text, sizeof text);
        return {text, ntohs(ipv6->sin6_port)};
    }
    return {{}, -1};
}

namespace {

using SteadyClock = std::chrono::steady_clock;

// A thread per connection, started as connections come and kept for the next ones, at most `most`.
// cpp-httplib's fixed pool let ten delayed answers hold every thread, so no one else was answered.
class ConnectionThreads final : public httplib::TaskQueue {
public:
    explicit ConnectionThreads(std::size_t most) : most_(most) {}

    void enqueue(std::function<void()> job) override
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (jobs_.size() > idle_ && threads_.size() < most_)
            threads_.emplace_back([this] { work(); });
        ready_.notify_one();
    }

    void shutdown() override
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (std::thread &thread : threads_)
            thread.join();
    }

private:
    void work()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                ++idle_;
                ready_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
                --idle_;
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    const std::size_t most_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::list<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

// Both ends of a connection as the socket API gives them, v4-mapped IPv6 addresses made IPv4.
struct Ends {
    sockaddr_storage peer{};
    sockaddr_storage local{};
};

void unmap(sockaddr_storage &address)
{
    if (address.ss_family != AF_INET6)
        return;
    const auto *ipv6 = reinterpret_cast<const sockaddr_in6 *>(&address);
    if (!IN6_IS_ADDR_V4MAPPED(&ipv6->sin6_addr))
        return;
    sockaddr_in ipv4{};
    ipv4.sin_family = AF_INET;
    ipv4.sin_port = ipv6->sin6_port;
    std::memcpy(&ipv4.sin_addr, ipv6->sin6_addr.s6_addr + 12, 4);
    address = {};
    std::memcpy(&address, &ipv4, sizeof ipv4);
}

std::optional<Ends> endsOf(int fd)
{
    Ends ends;
    socklen_t peerSize = sizeof ends.peer;
    socklen_t localSize = sizeof ends.local;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&ends.peer), &peerSize) != 0
        || getsockname(fd, reinterpret_cast<sockaddr *>(&ends.local), &localSize) != 0)
        return std::nullopt;
    unmap(ends.peer);
    unmap(ends.local);
    if (ends.peer.ss_family != ends.local.ss_family
        || (ends.peer.ss_family != AF_INET && ends.peer.ss_family != AF_INET6))
        return std::nullopt;
    return ends;
}

std::pair<std::string, int> addressText(const sockaddr_storage &address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto *ipv4 = reinterpret_cast<const sockaddr_in *>(&address);
        inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text);
        return {text, ntohs(ipv4->sin_port)};
    }
    const auto *ipv6 = reinterpret_cast<const sockaddr_in6 *>(&address);
    inet_ntop(AF_INET6, &ipv6->sin6_addr, text, sizeof text);
    return {text, ntohs(ipv6->sin6_port)};
}

// The address bytes and the port (network order) of an end, as the kernel's socket records hold them.
void fillEnd(const sockaddr_storage &address, __be32 (&bytes)[4], __be16 &port)
{
    if (address.ss_family == AF_INET) {
        const auto *ipv4 = reinterpret_cast<const sockaddr_in *>(&address);
        std::memcpy(bytes, &ipv4->sin_addr, 4);
        port = ipv4->sin_port;
    } else {
        const auto *ipv6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        std::memcpy(bytes, &ipv6->sin6_addr, 16);
        port = ipv6->sin6_port;
    }
}

} // namespace

namespace {

// An end as /proc/net/tcp and tcp6 print it: the address's 32-bit words as the machine holds them, in
// hex, then the port: "0100007F:1F90".
std::string procEnd(const sockaddr_storage &address)
{
    __be32 bytes[4] = {};
    __be16 port = 0;
    fillEnd(address, bytes, port);
    std::string text;
    char word[16];
    for (int i = 0; i < (address.ss_family == AF_INET ? 1 : 4); ++i) {
        std::uint32_t value = 0;
        std::memcpy(&value, &bytes[i], sizeof value);
        std::snprintf(word, sizeof word, "%08X", value);
        text += word;
    }
    std::snprintf(word, sizeof word, ":%04X", static_cast<unsigned>(ntohs(port)));
    return text + word;
}

} // namespace

std::optional<uid_t> peerOwnerFromProc(int connectedFd)
{
    const std::optional<Ends> ends = endsOf(connectedFd);
    if (!ends)
        return std::nullopt;
    const std::string peer = procEnd(ends->peer);
    const std::string us = procEnd(ends->local);
    std::ifstream table(ends->peer.ss_family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6");
    std::string line;
    std::getline(table, line); // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, localEnd, remoteEnd, state, queues, timer, retransmits;
        unsigned long uid = 0, timeout = 0, inode = 0;
        if (!(fields >> slot >> localEnd >> remoteEnd >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
            continue;
        if (localEnd == peer && remoteEnd == us)
            return inode != 0 ? std::optional<uid_t>(static_cast<uid_t>(uid)) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<uid_t> peerOwner(int connectedFd)
{
    const std::optional<Ends> ends = endsOf(connectedFd);
    if (!ends)
        return std::nullopt;
    // One exact look-up by the connection's four values (sock_diag), not a scan of every socket;
    // the scan of /proc only where netlink is not to be had (a sandbox without it).
    const int netlink = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (netlink < 0)
        return peerOwnerFromProc(connectedFd);
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = static_cast<__u8>(ends->peer.ss_family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    // The socket we ask about is the peer's: its local end is our peer, its remote end is us.
    fillEnd(ends->peer, message.request.id.idiag_src, message.request.id.idiag_sport);
    fillEnd(ends->local, message.request.id.idiag_dst, message.request.id.idiag_dport);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    std::optional<uid_t> owner;
    const timeval wait{1, 0};
    setsockopt(netlink, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (send(netlink, &message, sizeof message, 0) != static_cast<ssize_t>(sizeof message)) {
        close(netlink);
        return peerOwnerFromProc(connectedFd);
    }
    {
        alignas(nlmsghdr) char answer[8192];
        const ssize_t size = recv(netlink, answer, sizeof answer, 0);
        const auto *header = reinterpret_cast<const nlmsghdr *>(answer);
        // nlmsghdr is 16 bytes, so the payload follows it without padding.
        static_assert(sizeof(nlmsghdr) % NLMSG_ALIGNTO == 0);
        constexpr std::size_t needed = sizeof(nlmsghdr) + sizeof(inet_diag_msg);
        if (size >= static_cast<ssize_t>(needed) && header->nlmsg_len >= needed
            && header->nlmsg_len <= static_cast<std::size_t>(size) && header->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
            const auto *found = reinterpret_cast<const inet_diag_msg *>(answer + sizeof(nlmsghdr));
            // A socket no process holds (closed, TIME_WAIT) has no inode, and its owner reads as 0.
            if (found->idiag_inode != 0)
                owner = found->idiag_uid;
        }
    }
    close(netlink);
    return owner;
}

bool isLoopbackAddress(std::string_view address)
{
    if (address == "localhost" || address == "::1")
        return true;
    if (address.starts_with("::ffff:"))
        address.remove_prefix(7);
    in_addr ipv4{};
    const std::string text(address);
    if (inet_pton(AF_INET, text.c_str(), &ipv4) == 1)
        return (ntohl(ipv4.s_addr) >> 24) == 127;
    return false;
}

namespace {

// The faults that break a transfer partway: half the body then a closed connection, the body a few
// bytes at a time, or a valid JSON body of 50 MiB streamed without announcing its length.
void sendBroken(const Reply &reply, httplib::Response &response, ServiceState &state)
{
    auto body = std::make_shared<const std::string>(reply.body);
    const char *type = reply.contentType.c_str();
    switch (reply.delivery) {
    case Reply::Delivery::halfThenClose:
        response.set_content_provider(body->size(), type, [body](std::size_t offset, std::size_t, httplib::DataSink &sink) {
            const std::size_t half = body->size() / 2;
            if (offset >= half)
                return false; // closes the connection with the announced length unmet
            sink.write(body->data() + offset, half - offset);
            return true;
        });
        return;
    case Reply::Delivery::drip: {
        const auto interval = reply.dripInterval;
        response.set_content_provider(body->size(), type,
                                      [body, interval, &state](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                                          // A stop of the service ends the drip at once.
                                          if (offset > 0 && !state.pause(interval))
                                              return false;
                                          sink.write(body->data() + offset, std::min<std::size_t>(16, body->size() - offset));
                                          return true;
                                      });
        return;
    }
    case Reply::Delivery::huge: {
        constexpr std::size_t total = 50u << 20;
        // The normal answer with one more member, a string long enough to make the body 50 MiB.
        const std::string head = body->substr(0, body->rfind('}')) + ",\"padding\":\"";
        const std::string tail = "\"}";
        auto sent = std::make_shared<std::size_t>(0);
        response.set_chunked_content_provider(type, [head, tail, sent](std::size_t, httplib::DataSink &sink) {
            static const std::string filler(64 * 1024, 'x');
            const std::size_t fill = total - head.size() - tail.size();
            if (*sent == 0)
                sink.write(head.data(), head.size());
            const std::size_t n = std::min(filler.size(), fill - *sent);
            *sent += n;
            if (n > 0 && !sink.write(filler.data(), n))
                return false;
            if (*sent >= fill) {
                sink.write(tail.data(), tail.size());
                sink.done();
            }
            return true;
        });
        return;
    }
    case Reply::Delivery::whole:
        return;
    }
}

// The newest OpenSSL error as text, and the queue emptied.
std::string openSslError()
{
    char text[256] = {};
    unsigned long code = 0;
    unsigned long last = 0;
    while ((code = ERR_get_error()) != 0)
        last = code;
    if (last == 0)
        return "unknown error";
    ERR_error_string_n(last, text, sizeof text);
    return text;
}

// TLS 1.2 and later with the given certificate chain and key; false with the reason otherwise.
bool setUpTls(SSL_CTX &context, const TlsFiles &files, std::string &error)
{
    SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION);
    SSL_CTX_set_options(&context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    if (SSL_CTX_use_certificate_chain_file(&context, files.certificate.c_str()) != 1) {
        error = "cannot use the certificate " + files.certificate.string() + " (" + openSslError() + ")";
        return false;
    }
    // The key's own contents never reach the message, only its file name.
    if (SSL_CTX_use_PrivateKey_file(&context, files.key.c_str(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_check_private_key(&context) != 1) {
        error = "cannot use the private key " + files.key.string() + " with the certificate "
            + files.certificate.string() + " (" + openSslError() + ")";
        return false;
    }
    return true;
}

} // namespace

namespace {

// Who sent the request a request thread is handling: set for the connection it serves.
struct Peer {
    bool loopback = false;
    bool owner = false; // the service's own user
};
thread_local Peer currentPeer;

const char *reasonOf(int status)
{
    switch (status) {
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Bad Request";
    }
}

std::string plainAnswer(int status, const std::string &text, bool allowGet = false)
{
    return "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) + "\r\n" + (allowGet ? "Allow: GET\r\n" : "")
        + "Connection: close\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
        + std::to_string(text.size()) + "\r\n\r\n" + text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Why a request head is refused before anything else happens (status and text), or 0. The protocol is
// GET without a body; anything else is answered without reading what follows.
std::pair<int, std::string> screen(std::string_view head)
{
    const auto lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    const auto space = requestLine.find(' ');
    if (space == std::string_view::npos || space == 0)
        return {400, "not an HTTP request\n"};
    if (requestLine.substr(0, space) != "GET")
        return {405, "only GET is answered\n"};
    std::string_view rest = head.substr(lineEnd + 2);
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = trimmed(line.substr(0, colon));
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (equalsIgnoringCase(name, "Transfer-Encoding") || (equalsIgnoringCase(name, "Content-Length") && value != "0"))
            return {413, "requests carry no body\n"};
    }
    return {0, {}};
}

} // namespace

// The client's socket, plain or TLS, non-blocking: every wait ends at a deadline or when the service
// stops.
class HttpServer::Connection {
public:
    Connection(int fd, SSL *tls, const std::atomic<bool> &stopping, const ConnectionLimits &limits)
        : fd_(fd), tls_(tls), stopping_(stopping), limits_(limits)
    {
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }
    ~Connection()
    {
        if (tls_) {
            if (handshaken_)
                SSL_shutdown(tls_); // one try: the close_notify, never waiting for the client's
            SSL_free(tls_);
        }
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    int fd() const { return fd_; }
    // The last wait ended at its deadline.
    bool timedOut() const { return timedOut_; }

    bool handshake(SteadyClock::time_point deadline)
    {
        if (!tls_)
            return true;
        SSL_set_fd(tls_, fd_);
        SSL_set_accept_state(tls_);
        SSL_set_mode(tls_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        for (;;) {
            const int result = SSL_accept(tls_);
            if (result == 1)
                return handshaken_ = true;
            if (!waitFor(SSL_get_error(tls_, result), deadline))
                return false;
        }
    }

    // Some bytes (more than 0), 0 at the end of the stream, -1 on an error, at the deadline or at a stop.
    ssize_t readSome(char *buffer, std::size_t size, SteadyClock::time_point deadline)
    {
        for (;;) {
            if (tls_) {
                const int result = SSL_read(tls_, buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
                if (result > 0)
                    return result;
                const int error = SSL_get_error(tls_, result);
                if (error == SSL_ERROR_ZERO_RETURN)
                    return 0;
                if (!waitFor(error, deadline))
                    return -1;
            } else {
                const ssize_t result = recv(fd_, buffer, size, 0);
                if (result >= 0)
                    return result;
                if ((errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || !wait(POLLIN, deadline))
                    return -1;
            }
        }
    }

    // All of it, or false when the client stops taking it for longer than the write-stall limit.
    bool writeAll(const char *data, std::size_t size)
    {
        while (size > 0) {
            const auto deadline = SteadyClock::now() + limits_.writeStall;
            ssize_t written = 0;
            if (tls_) {
                const int result = SSL_write(tls_, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
                if (result <= 0) {
                    if (!waitFor(SSL_get_error(tls_, result), deadline))
                        return false;
                    continue;
                }
                written = result;
            } else {
                written = send(fd_, data, size, MSG_NOSIGNAL);
                if (written < 0) {
                    if ((errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || !wait(POLLOUT, deadline))
                        return false;
                    continue;
                }
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }

    bool writable() { return wait(POLLOUT, SteadyClock::now() + limits_.writeStall); }

    // After a refusal: the answer goes out, then a little of what the client still sends is read and
    // dropped, so the close does not reset the connection before the client has read the answer.
    void drainBriefly()
    {
        if (tls_ && handshaken_) {
            SSL_shutdown(tls_); // close_notify: the answer is all there is
            handshaken_ = false;
        } else if (!tls_) {
            shutdown(fd_, SHUT_WR);
        } else {
            return;
        }
        char sink[16 * 1024];
        std::size_t dropped = 0;
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(500);
        while (dropped < (1u << 20)) {
            const ssize_t n = readSome(sink, sizeof sink, deadline);
            if (n <= 0)
                break;
            dropped += static_cast<std::size_t>(n);
        }
    }

private:
    bool waitFor(int tlsError, SteadyClock::time_point deadline)
    {
        if (tlsError == SSL_ERROR_WANT_READ)
            return wait(POLLIN, deadline);
        if (tlsError == SSL_ERROR_WANT_WRITE)
            return wait(POLLOUT, deadline);
        return false;
    }

    // Until the socket is ready, in short steps so a stop of the service is noticed.
    bool wait(short events, SteadyClock::time_point deadline)
    {
        for (;;) {
            if (stopping_)
                return false;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
            if (left.count() <= 0) {
                timedOut_ = true;
                return false;
            }
            pollfd polled{fd_, events, 0};
            const int ready = poll(&polled, 1, static_cast<int>(std::min<long long>(left.count(), 200)));
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return false;
        }
    }

    const int fd_;
    SSL *const tls_;
    bool handshaken_ = false;
    bool timedOut_ = false;
    const std::atomic<bool> &stopping_;
    const ConnectionLimits &limits_;
};

// One request's head, already read and checked, as cpp-httplib reads a request; its answer goes
// straight to the connection.
class HttpServer::HeadStream final : public httplib::Stream {
public:
    HeadStream(Connection &connection, std::string_view head, const Ends &ends)
        : connection_(connection), head_(head), peer_(addressText(ends.peer)), local_(addressText(ends.local))
    {
    }
    bool is_readable() const override { return !head_.empty(); }
    bool is_writable() const override { return connection_.writable(); }
    ssize_t read(char *ptr, size_t size) override
    {
        const std::size_t n = std::min(size, head_.size());
        std::memcpy(ptr, head_.data(), n);
        head_.remove_prefix(n);
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char *ptr, size_t size) override
    {
        return connection_.writeAll(ptr, size) ? static_cast<ssize_t>(size) : -1;
    }
    void get_remote_ip_and_port(std::string &ip, int &port) const override { std::tie(ip, port) = peer_; }
    void get_local_ip_and_port(std::string &ip, int &port) const override { std::tie(ip, port) = local_; }
    socket_t socket() const override { return connection_.fd(); }

private:
    Connection &connection_;
    std::string_view head_;
    std::pair<std::string, int> peer_;
    std::pair<std::string, int> local_;
};

bool HttpServer::takeSlot(const std::string &client)
{
    const std::lock_guard lock(slotsLock_);
    int &open = slots_[client];
    if (open >= limits_.perClient || slotsInAll_ >= limits_.inAll) {
        if (open == 0)
            slots_.erase(client);
        return false;
    }
    ++open;
    ++slotsInAll_;
    return true;
}

void HttpServer::giveSlot(const std::string &client)
{
    const std::lock_guard lock(slotsLock_);
    if (--slots_[client] <= 0)
        slots_.erase(client);
    --slotsInAll_;
}

bool HttpServer::serveConnection(int fd, ssl_ctx_st *tlsContext, const Processor &process)
{
    struct Closed {
        int fd;
        ~Closed()
        {
            shutdown(fd, SHUT_RDWR);
            close(fd);
        }
    } closed{fd};
    lastActivity_ = SteadyClock::now().time_since_epoch().count();
    const std::optional<Ends> ends = endsOf(fd);
    if (!ends)
        return false;
    Peer peer;
    peer.loopback = isLoopbackAddress(addressText(ends->peer).first);
    const std::optional<uid_t> owner = peer.loopback ? peerOwner(fd) : std::nullopt;
    peer.owner = owner && *owner == getuid();
    // Local users share the loopback address; each is a client of its own.
    const std::string client = owner ? "uid " + std::to_string(*owner) : addressText(ends->peer).first;

    SSL *const tls = tlsContext ? SSL_new(tlsContext) : nullptr;
    if (tlsContext && !tls)
        return false; // never plain HTTP on the HTTPS port
    Connection connection(fd, tls, stopping_, limits_);
    if (!takeSlot(client)) {
        // Said in plain HTTP; over TLS the connection just closes (a handshake would be a slot's work).
        if (!tlsContext) {
            const std::string answer = plainAnswer(503, "too many connections from this client\n");
            connection.writeAll(answer.data(), answer.size());
            connection.drainBriefly();
        }
        return false;
    }
    struct Slot {
        HttpServer &server;
        const std::string &client;
        ~Slot() { server.giveSlot(client); }
    } slot{*this, client};
    if (tlsContext && !connection.handshake(SteadyClock::now() + limits_.headTime))
        return false;
    currentPeer = peer;

    std::string buffer; // read but not yet handled: the next request's first bytes
    char chunk[4096];
    bool served = false;
    for (int count = 0; count < limits_.requestsPerConnection && !stopping_; ++count) {
        if (buffer.empty()) {
            const ssize_t n = connection.readSome(
                chunk, sizeof chunk, SteadyClock::now() + (count == 0 ? limits_.headTime : limits_.keepAliveWait));
            if (n <= 0)
                break;
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        beginRequest();
        struct Ended {
            HttpServer &server;
            ~Ended() { server.endRequest(); }
        } ended{*this};

        // The head must arrive whole, and soon: slow or endless headers hold nothing for long.
        const auto deadline = SteadyClock::now() + limits_.headTime;
        std::size_t headEnd = std::string::npos;
        std::size_t searched = 0; // the blank line is looked for in new bytes only (and the 3 before)
        int refusal = 0;
        while ((headEnd = buffer.find("\r\n\r\n", searched)) == std::string::npos) {
            if (buffer.size() > limits_.maxHeadBytes) {
                refusal = 431;
                break;
            }
            searched = buffer.size() < 3 ? 0 : buffer.size() - 3;
            const ssize_t n = connection.readSome(chunk, sizeof chunk, deadline);
            if (n <= 0) {
                refusal = n < 0 && !stopping_ && connection.timedOut() ? 408 : -1;
                break;
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        if (refusal == 0 && headEnd + 4 > limits_.maxHeadBytes)
            refusal = 431;
        std::string text = refusal == 431
            ? "request line and headers may take " + std::to_string(limits_.maxHeadBytes / 1024) + " KiB\n"
            : std::string("the request came too slowly\n");
        bool allowGet = false;
        if (refusal == 0) {
            std::tie(refusal, text) = screen(std::string_view(buffer).substr(0, headEnd + 4));
            allowGet = refusal == 405;
        }
        if (refusal != 0) {
            if (refusal > 0) {
                const std::string answer = plainAnswer(refusal, text, allowGet);
                connection.writeAll(answer.data(), answer.size());
                connection.drainBriefly();
            }
            break;
        }
        const std::string head = buffer.substr(0, headEnd + 4);
        buffer.erase(0, headEnd + 4);
        HeadStream stream(connection, head, *ends);
        bool connectionClosed = false;
        const bool last = count + 1 == limits_.requestsPerConnection || stopping_;
        served = process(stream, last, connectionClosed);
        if (!served || connectionClosed)
            break;
    }
    return served;
}

HttpServer::HttpServer(const WeatherService &service, ServiceState &state, const std::optional<TlsFiles> &tls)
    : service_(service), state_(state), tls_(tls.has_value())
{
    if (tls) {
        std::string error;
        server_ = std::make_unique<ServerOn<httplib::SSLServer>>(
            *this, [&](SSL_CTX &context) { return setUpTls(context, *tls, error); });
        if (!server_->http().is_valid())
            tlsError_ = error.empty() ? "cannot set up TLS (" + openSslError() + ")" : error;
    } else {
        server_ = std::make_unique<ServerOn<httplib::Server>>(*this);
    }
    // A connection's thread is its own (ConnectionThreads); one more than the connections admitted,
    // so the refusal of one more is answered at once.
    server_->http().new_task_queue = [this] {
        return new ConnectionThreads(static_cast<std::size_t>(limits_.inAll) + 16);
    };
    const auto handler = [this](const httplib::Request &httpRequest, httplib::Response &httpResponse) {
        Request request;
        request.path = httpRequest.path;
        for (const auto &[name, value] : httpRequest.params)
            request.params.emplace(name, value);
        request.apikey = httpRequest.get_header_value("apikey");
        request.target = httpRequest.target;
        request.fromLoopback = currentPeer.loopback;
        request.fromOwner = currentPeer.owner;
        Reply reply = service_.handle(request);
        httpResponse.status = reply.status;
        if (reply.dropConnection) {
            // A content provider that fails closes the connection after the headers: the client sees
            // the transfer break off.
            httpResponse.set_content_provider(
                64, "application/json", [](std::size_t, std::size_t, httplib::DataSink &) { return false; });
            return;
        }
        if (reply.delivery != Reply::Delivery::whole) {
            sendBroken(reply, httpResponse, state_);
            return;
        }
        httpResponse.set_content(reply.body, reply.contentType.c_str());
    };
    server_->http().Get(".*", handler);
}

HttpServer::~HttpServer() = default;

void HttpServer::beginRequest()
{
    ++busy_;
    lastActivity_ = std::chrono::steady_clock::now().time_since_epoch().count();
}

void HttpServer::endRequest()
{
    lastActivity_ = std::chrono::steady_clock::now().time_since_epoch().count();
    --busy_;
}

std::chrono::steady_clock::duration HttpServer::idleFor() const
{
    if (busy_ > 0)
        return {};
    const auto last = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastActivity_.load()));
    return std::max(std::chrono::steady_clock::duration{}, std::chrono::steady_clock::now() - last);
}

int HttpServer::bind(const std::string &host, int port)
{
    if (!tlsError_.empty())
        return -1;
    // SO_REUSEADDR without the library's SO_REUSEPORT: a second service on a taken port must fail to
    // bind, not share the port (clients that start the gateway rely on that).
    server_->http().set_socket_options([](socket_t socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    const int bound = port == 0 ? server_->http().bind_to_any_port(host)
                                : (server_->http().bind_to_port(host, port) ? port : -1);
    if (bound > 0)
        server_->widenBacklog();
    return bound;
}

int HttpServer::adopt(int listeningFd)
{
    const int port = socketAddress(listeningFd).second;
    if (port <= 0 || !tlsError_.empty())
        return -1;
    adopted_ = listeningFd;
    server_->adopt(listeningFd);
    // The accept loop wakes this often to notice release().
    server_->http().set_idle_interval(0, 200'000);
    return port;
}

bool HttpServer::run()
{
    const bool served = server_->http().listen_after_bind();
    if (const int fd = adopted_.exchange(-1); fd >= 0)
        close(fd); // our copy only; systemd keeps its own
    return served;
}

void HttpServer::stop()
{
    stopping_ = true;
    state_.stop();
    if (adopted_ >= 0)
        server_->release();
    else
        server_->halt();
}

} // namespace velmora::service
