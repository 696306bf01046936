#pragma once
#include "Http.h"
#include "RunLoop.h"

#include <memory>

namespace velmora {

// For programs without a network stack: every request fails, on the run loop like a real one.
class OfflineHttpClient final : public HttpClient {
public:
    explicit OfflineHttpClient(RunLoop &runLoop) : runLoop_(runLoop) {}

    Token get(const std::string &, const HttpHeaders &, Completion completion) override
    {
        auto pending = std::make_shared<Completion>(std::move(completion));
        runLoop_.post([pending] {
            if (auto done = std::exchange(*pending, nullptr))
                done(std::nullopt);
        });
        return Token([pending] { *pending = nullptr; });
    }

private:
    RunLoop &runLoop_;
};

} // namespace velmora
