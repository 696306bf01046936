#include "service/HttpServer.h"

#include <httplib.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string>

namespace velmora::service {

// cpp-httplib's server, plain or TLS, with the one thing it lacks: serving a socket someone else
// opened.
class HttpServer::Server {
public:
    virtual ~Server() = default;
    virtual httplib::Server &http() = 0;
    virtual void adopt(int fd) = 0;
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
    using Base::Base;
    httplib::Server &http() override { return *this; }
    void adopt(int fd) override { this->svr_sock_ = fd; }
    void release() override { this->svr_sock_ = INVALID_SOCKET; }
    void halt() override
    {
        const socket_t socket = this->svr_sock_.exchange(INVALID_SOCKET);
        if (socket != INVALID_SOCKET) {
            shutdown(socket, SHUT_RDWR);
            close(socket);
        }
    }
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

HttpServer::HttpServer(const WeatherService &service, ServiceState &state, const std::optional<TlsFiles> &tls)
    : service_(service), state_(state), tls_(tls.has_value())
{
    if (tls) {
        std::string error;
        server_ = std::make_unique<ServerOn<httplib::SSLServer>>(
            [&](SSL_CTX &context) { return setUpTls(context, *tls, error); });
        if (!server_->http().is_valid())
            tlsError_ = error.empty() ? "cannot set up TLS (" + openSslError() + ")" : error;
    } else {
        server_ = std::make_unique<ServerOn<httplib::Server>>();
    }
    // A short keep-alive wait so stop() does not hang on idle client connections.
    server_->http().set_keep_alive_timeout(2);
    const auto handler = [this](const httplib::Request &httpRequest, httplib::Response &httpResponse) {
        beginRequest();
        struct Ended {
            HttpServer &server;
            ~Ended() { server.endRequest(); }
        } ended{*this};
        Request request;
        request.path = httpRequest.path;
        for (const auto &[name, value] : httpRequest.params)
            request.params.emplace(name, value);
        request.apikey = httpRequest.get_header_value("apikey");
        request.target = httpRequest.target;
        request.fromLoopback = isLoopbackAddress(httpRequest.remote_addr);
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
    if (port == 0)
        return server_->http().bind_to_any_port(host);
    return server_->http().bind_to_port(host, port) ? port : -1;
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
    state_.stop();
    if (adopted_ >= 0)
        server_->release();
    else
        server_->halt();
}

} // namespace velmora::service
