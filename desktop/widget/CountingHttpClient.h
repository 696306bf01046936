#pragma once
#include "platform/Http.h"

#include <functional>
#include <memory>

namespace velmora {

// Makes the real client only when the first request is sent, so a card read from its cache starts
// no networking at all, and counts the requests still waiting for their answer: `idle` runs whenever
// the last one ends (answered or cancelled).
class CountingHttpClient final : public HttpClient {
public:
    using Factory = std::function<std::unique_ptr<HttpClient>()>;
    CountingHttpClient(Factory factory, std::function<void()> idle = {});
    ~CountingHttpClient() override;

    Token get(const std::string &url, const HttpHeaders &headers, Completion completion) override;
    std::string lastFailure() const override { return client_ ? client_->lastFailure() : std::string(); }

    int inFlight() const { return *inFlight_; }
    int sent() const { return sent_; }

private:
    Factory factory_;
    std::function<void()> idle_;
    std::unique_ptr<HttpClient> client_;
    // Shared with the tokens handed out, which may outlive this client.
    std::shared_ptr<int> inFlight_ = std::make_shared<int>(0);
    int sent_ = 0;
};

} // namespace velmora
