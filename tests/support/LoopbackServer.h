#pragma once
// A tiny HTTP server on a free loopback port, for answers velmora-service would never give (hostile
// texts, redirects to another host). It records every request it receives, headers included, and
// answers each with what `respond` makes of it; one request per connection.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {

class LoopbackServer {
public:
    // Gets the request's head (request line and headers); gives the whole HTTP response.
    using Responder = std::function<std::string(const std::string &head)>;

    explicit LoopbackServer(Responder respond);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    int port() const { return port_; }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> requests() const; // the heads received so far

    // "HTTP/1.1 200 OK" with a JSON body.
    static std::string json(const std::string &body);
    // A redirect to `location`.
    static std::string redirect(int status, const std::string &location);

private:
    void serve();

    Responder respond_;
    int listener_ = -1;
    int port_ = -1;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

} // namespace velmora::test
