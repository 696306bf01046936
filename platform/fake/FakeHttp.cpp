#include "FakeHttp.h"

#include <stdexcept>

namespace velmora::fake {

std::optional<std::string> FakeHttp::Request::header(std::string_view name) const
{
    for (const auto &[field, value] : headers)
        if (field == name)
            return value;
    return std::nullopt;
}

Token FakeHttp::get(const std::string &url, const HttpHeaders &headers, Completion completion)
{
    Request request;
    request.url = url;
    request.headers = headers;
    request.state_ = std::make_shared<Request::State>();
    request.state_->completion = std::move(completion);
    requests.push_back(request);
    if (queue_.empty())
        throw std::logic_error("FakeHttp: no answer queued for GET " + url);

    auto answer = std::move(queue_.front());
    queue_.pop_front();
    std::weak_ptr<Request::State> weak = request.state_;
    runLoop_.post([state = request.state_, answer = std::move(answer)]() mutable {
        if (state->cancelled || !state->completion)
            return;
        auto done = std::exchange(state->completion, nullptr);
        done(std::move(answer));
    });
    return Token([weak] {
        if (auto state = weak.lock()) {
            state->cancelled = true;
            state->completion = nullptr;
        }
    });
}

void FakeHttp::deliver(JsonValue answer)
{
    queue_.emplace_back(std::move(answer));
}

void FakeHttp::deliver(std::string_view jsonText)
{
    queue_.push_back(JsonValue::parse(jsonText));
}

void FakeHttp::fail()
{
    queue_.emplace_back(std::nullopt);
}

} // namespace velmora::fake
