#include "service/HttpServer.h"

#include <httplib.h>

#include <arpa/inet.h>

namespace velmora::service {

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

HttpServer::HttpServer(const WeatherService &service, ServiceState &state)
    : service_(service), state_(state), server_(std::make_unique<httplib::Server>())
{
    // A short keep-alive wait so stop() does not hang on idle client connections.
    server_->set_keep_alive_timeout(2);
    const auto handler = [this](const httplib::Request &httpRequest, httplib::Response &httpResponse) {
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
        httpResponse.set_content(reply.body, reply.contentType.c_str());
    };
    server_->Get(".*", handler);
}

HttpServer::~HttpServer() = default;

int HttpServer::bind(const std::string &host, int port)
{
    if (port == 0)
        return server_->bind_to_any_port(host);
    return server_->bind_to_port(host, port) ? port : -1;
}

bool HttpServer::run() { return server_->listen_after_bind(); }

void HttpServer::stop()
{
    state_.stop();
    server_->stop();
}

} // namespace velmora::service
