#include "CountingHttpClient.h"

#include <utility>

namespace velmora {

CountingHttpClient::CountingHttpClient(Factory factory, std::function<void()> idle)
    : factory_(std::move(factory)), idle_(std::move(idle))
{
}

CountingHttpClient::~CountingHttpClient() = default;

Token CountingHttpClient::get(const std::string &url, const HttpHeaders &headers, Completion completion)
{
    if (!client_)
        client_ = factory_();
    ++sent_;
    ++*inFlight_;
    // Each request ends once: by its answer or by its cancellation, whichever comes first.
    auto open = std::make_shared<bool>(true);
    auto finish = [inFlight = inFlight_, open, idle = idle_] {
        if (!std::exchange(*open, false))
            return false;
        if (--*inFlight == 0 && idle)
            idle();
        return true;
    };
    auto inner = std::make_shared<Token>(client_->get(
        url, headers, [completion = std::move(completion), open, inFlight = inFlight_, idle = idle_](std::optional<JsonValue> answer) {
            if (!*open)
                return;
            // The answer may send the next request (the backup endpoint): count it before this one ends.
            completion(std::move(answer));
            if (std::exchange(*open, false) && --*inFlight == 0 && idle)
                idle();
        }));
    return Token([inner, finish] {
        if (finish())
            inner->cancel();
    });
}

} // namespace velmora
