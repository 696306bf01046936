#pragma once
#include "platform/Http.h"
#include "platform/RunLoop.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::fake {

// Records every request and answers them in order from a queue the test fills beforehand: deliver()
// queues a JSON answer, fail() a transport failure. Answers arrive through the run loop, as real ones
// do. A request with nothing queued is a fault of the test: get() throws std::logic_error naming the
// URL, so the test fails where the unexpected request was made.
class FakeHttp final : public HttpClient {
public:
    class Request {
    public:
        std::string url;
        HttpHeaders headers;

        // The value of a header field (exact name), or nothing.
        std::optional<std::string> header(std::string_view name) const;
        bool cancelled() const { return state_->cancelled; }

    private:
        friend class FakeHttp;
        struct State {
            HttpClient::Completion completion;
            bool cancelled = false;
        };
        std::shared_ptr<State> state_;
    };

    explicit FakeHttp(RunLoop &runLoop) : runLoop_(runLoop) {}

    Token get(const std::string &url, const HttpHeaders &headers, Completion completion) override;

    void deliver(JsonValue answer);
    // Parses the text as the real client would: text that is not JSON is queued as a failure.
    void deliver(std::string_view jsonText);
    void fail();
    // What lastFailure() answers, as the real client says why its latest request failed.
    std::string failure;
    std::string lastFailure() const override { return failure; }

    // Every request so far, in order (a test may clear it).
    std::vector<Request> requests;
    std::size_t queued() const { return queue_.size(); }

private:
    RunLoop &runLoop_;
    std::deque<std::optional<JsonValue>> queue_;
};

} // namespace velmora::fake
