#pragma once
#include "platform/ReverseGeocoder.h"

#include <deque>
#include <memory>
#include <stdexcept>

namespace velmora::fake {

// Keeps every request until the test answers it: deliver() and fail() finish the oldest one still
// waiting (a cancelled request is skipped, as the real geocoder would never answer it).
class FakeReverseGeocoder final : public ReverseGeocoder {
public:
    Token reverseGeocode(const Coordinate &coordinate, Completion completion) override
    {
        auto request = std::make_shared<Pending>(Pending{coordinate, std::move(completion), false});
        pending_.push_back(request);
        requests.push_back(coordinate);
        return Token([weak = std::weak_ptr<Pending>(request)] {
            if (auto r = weak.lock())
                r->cancelled = true;
        });
    }

    void deliver(std::vector<Placemark> placemarks) { finish(std::move(placemarks), std::nullopt); }
    void fail(int code) { finish({}, code); }

    // Requests not yet answered (cancelled ones included until an answer passes them).
    std::size_t waiting() const
    {
        std::size_t count = 0;
        for (const auto &p : pending_)
            count += p->cancelled ? 0 : 1;
        return count;
    }
    std::vector<Coordinate> requests; // every position asked about, in order

private:
    struct Pending {
        Coordinate coordinate;
        Completion completion;
        bool cancelled;
    };

    void finish(std::vector<Placemark> placemarks, std::optional<int> error)
    {
        while (!pending_.empty() && pending_.front()->cancelled)
            pending_.pop_front();
        if (pending_.empty())
            throw std::logic_error("geocoder answer without a request waiting");
        auto request = pending_.front();
        pending_.pop_front();
        request->completion(std::move(placemarks), error);
    }

    std::deque<std::shared_ptr<Pending>> pending_;
};

} // namespace velmora::fake
