#include "service/UpstreamHttp.h"

#include <httplib.h>

namespace velmora::service {

std::optional<UrlParts> splitUrl(const std::string &url)
{
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return std::nullopt;
    const std::string scheme = url.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "https")
        return std::nullopt;
    const auto hostStart = schemeEnd + 3;
    const auto pathStart = url.find_first_of("/?", hostStart);
    const std::string authority = url.substr(hostStart, pathStart == std::string::npos ? std::string::npos : pathStart - hostStart);
    // No user information and no blanks in the host: the address is configuration, never guessed at.
    if (authority.empty() || authority.find_first_of("@ \t\r\n") != std::string::npos)
        return std::nullopt;
    UrlParts parts;
    parts.origin = scheme + "://" + authority;
    parts.target = pathStart == std::string::npos ? "/" : url.substr(pathStart);
    if (parts.target.front() == '?')
        parts.target.insert(0, "/");
    if (parts.target.find_first_of(" \t\r\n") != std::string::npos)
        return std::nullopt;
    return parts;
}

UpstreamReply HttplibUpstream::get(const std::string &url) const
{
    UpstreamReply reply;
    const std::optional<UrlParts> parts = splitUrl(url);
    if (!parts) {
        reply.error = "not an http or https address";
        return reply;
    }
    httplib::Client client(parts->origin);
    if (!client.is_valid()) {
        reply.error = "cannot use the address " + parts->origin;
        return reply;
    }
    client.set_connection_timeout(settings_.connectTimeout);
    client.set_read_timeout(settings_.readTimeout);
    client.set_follow_location(false);
    client.set_url_encode(false); // the gateway builds its queries already encoded
    client.enable_server_certificate_verification(true);
    if (!settings_.caBundle.empty())
        client.set_ca_cert_path(settings_.caBundle);

    bool tooLong = false;
    const httplib::Headers headers{{"User-Agent", settings_.userAgent}, {"Accept", "application/json"}};
    const httplib::Result result = client.Get(
        parts->target, headers, [](const httplib::Response &) { return true; },
        [&](const char *data, std::size_t length) {
            if (reply.body.size() + length > settings_.maxBody) {
                tooLong = true;
                return false;
            }
            reply.body.append(data, length);
            return true;
        });
    if (!result) {
        reply.body.clear();
        reply.error = tooLong ? "the answer is larger than " + std::to_string(settings_.maxBody) + " bytes"
                              : httplib::to_string(result.error());
        if (result.error() == httplib::Error::SSLServerVerification)
            reply.error += " (certificate not trusted)";
        return reply;
    }
    reply.status = result->status;
    return reply;
}

} // namespace velmora::service
