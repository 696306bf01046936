#pragma once
#include "service/WeatherService.h"

#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace velmora::service {

// True for 127.0.0.0/8, ::1, their IPv4-mapped forms and "localhost".
bool isLoopbackAddress(std::string_view address);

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
    // Serves until stop(); false when serving failed.
    bool run();
    // From any thread: ends run(), wakes delayed answers so they close at once.
    void stop();

private:
    const WeatherService &service_;
    ServiceState &state_;
    std::unique_ptr<httplib::Server> server_;
};

} // namespace velmora::service
