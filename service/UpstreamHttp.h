#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace velmora::service {

struct UpstreamReply {
    int status = 0;     // HTTP status; 0 when no answer arrived
    std::string body;
    std::string error;  // why no answer arrived (connection refused, time-out, certificate …)
};

// GET from an upstream web service. Called from several request threads at once.
class UpstreamHttp {
public:
    virtual ~UpstreamHttp() = default;
    // url: scheme, host, optional port, path and query ("https://host/v1/forecast?latitude=…").
    virtual UpstreamReply get(const std::string &url) const = 0;
};

// "https://host:port/path?query" taken apart; nothing unless the scheme is http or https and there is
// a host.
struct UrlParts {
    std::string origin; // "https://host:port", what the HTTP client connects to
    std::string target; // "/path?query", at least "/"
};
std::optional<UrlParts> splitUrl(const std::string &url);

// cpp-httplib with OpenSSL: certificates verified against the system's trust store (https), an
// identifying User-Agent, time-outs, redirects not followed and bodies capped.
class HttplibUpstream final : public UpstreamHttp {
public:
    struct Settings {
        std::string userAgent;
        std::chrono::seconds connectTimeout{5};
        std::chrono::seconds readTimeout{15};
        std::size_t maxBody = 4 * 1024 * 1024;
        std::string caBundle; // a certificate file instead of the system's store, when set
    };
    explicit HttplibUpstream(Settings settings) : settings_(std::move(settings)) {}
    UpstreamReply get(const std::string &url) const override;

private:
    Settings settings_;
};

} // namespace velmora::service
