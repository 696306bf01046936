#pragma once
#include "platform/Http.h"
#include "platform/LocalGateway.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

// HTTP GET over QtNetwork, completing on the Qt event loop of the thread that created the client.
// Certificates are verified (errors are never ignored), redirects are followed only within the origin
// asked (same scheme, host and port; at most five) so headers and query keys never reach another
// host, and any other redirect is a failure; a request takes at most `timeout` in all, and
// a body larger than `maxBodyBytes` is a failure, read no further than that. https peers are verified
// against the system's certificate authorities, and those of `caFile` too when it is given.
class QtHttpClient final : public HttpClient {
public:
    struct Options {
        std::chrono::milliseconds timeout{30'000};
        std::size_t maxBodyBytes = 4 * 1024 * 1024;
        // PEM certificates of authorities trusted besides the system's. One that cannot be read is
        // logged once (by its path) and left out: peers are still verified, against the system's.
        std::filesystem::path caFile = {};
        // Requests to this gateway's origin first start it when nothing listens there (and again
        // when it has exited after its idle minutes).
        std::optional<LocalGateway::Start> localGateway = {};
    };

    QtHttpClient() : QtHttpClient(Options{}) {}
    explicit QtHttpClient(Options options);
    ~QtHttpClient() override;
    QtHttpClient(const QtHttpClient &) = delete;
    QtHttpClient &operator=(const QtHttpClient &) = delete;

    Token get(const std::string &url, const HttpHeaders &headers, Completion completion) override;
    std::string lastFailure() const override { return lastFailure_; }

    // The authorities https peers are verified against: the system's, then those of `caFile`. Empty
    // when no extra file is used (Qt then loads the system's as it needs them). Read at the first https
    // request, not before: the system's take a quarter of a second, which a run that sends no https
    // request (a cached page, a plain-http service) should not pay.
    const QList<QSslCertificate> &trustedAuthorities();

private:
    struct Exchange;
    // Runs with an empty text once the gateway accepts, else with why it could not be started.
    using GatewayWaiter = std::function<void(const std::string &problem)>;

    QNetworkAccessManager &manager();
    void send(const std::shared_ptr<Exchange> &exchange, const QNetworkRequest &request, bool mayStartGateway);
    // Starts the gateway when nothing listens, then sends; fails the exchange with the reason when it
    // cannot be started.
    void sendWhenGatewayUp(const std::shared_ptr<Exchange> &exchange, const QNetworkRequest &request);
    bool toGateway(const QUrl &url) const;
    void waitForGateway(GatewayWaiter waiter);
    void checkGateway();
    void releaseGatewayWaiters(const std::string &problem);

    Options options_;
    std::string lastFailure_;
    bool gatewayUp_ = false;
    std::vector<GatewayWaiter> gatewayWaiters_;
    LocalGateway::Starting gatewayStart_;
    QTimer gatewayPoll_;
    std::chrono::steady_clock::time_point gatewayDeadline_;
    bool authoritiesRead_ = false;
    QList<QSslCertificate> authorities_;
    // What the client's own queued calls and timers run in: they end with the client.
    QObject context_;
    std::unique_ptr<QNetworkAccessManager> manager_; // made by the first request; goes first
};

} // namespace velmora
