#pragma once
#include "platform/Http.h"

#include <QNetworkAccessManager>

#include <chrono>
#include <cstddef>

namespace velmora {

// HTTP GET over QtNetwork, completing on the Qt event loop of the thread that created the client.
// Certificates are verified (errors are never ignored), redirects go only to an equally safe scheme
// (http→http, http→https, https→https; at most five), a request takes at most `timeout` in all, and
// a body larger than `maxBodyBytes` is a failure, read no further than that.
class QtHttpClient final : public HttpClient {
public:
    struct Options {
        std::chrono::milliseconds timeout{30'000};
        std::size_t maxBodyBytes = 4 * 1024 * 1024;
    };

    QtHttpClient() : QtHttpClient(Options{}) {}
    explicit QtHttpClient(Options options);
    ~QtHttpClient() override;
    QtHttpClient(const QtHttpClient &) = delete;
    QtHttpClient &operator=(const QtHttpClient &) = delete;

    Token get(const std::string &url, const HttpHeaders &headers, Completion completion) override;

private:
    Options options_;
    QNetworkAccessManager manager_;
};

} // namespace velmora
