#pragma once
#include "platform/Random.h"

#include <deque>
#include <random>

namespace velmora::fake {

// Plays back queued draws (each taken modulo n); once the queue is empty, draws from a seeded
// generator so statistical tests are repeatable.
class FakeRandom final : public RandomSource {
public:
    explicit FakeRandom(std::uint64_t seed = 20161225) : engine_(seed) {}
    void queue(std::uint32_t value) { queued_.push_back(value); }
    std::uint32_t uniform(std::uint32_t n) override
    {
        ++draws_;
        lastBound_ = n;
        if (n == 0)
            return 0;
        if (!queued_.empty()) {
            const auto v = queued_.front();
            queued_.pop_front();
            return v % n;
        }
        return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(engine_);
    }
    std::size_t draws() const { return draws_; }
    std::uint32_t lastBound() const { return lastBound_; }

private:
    std::mt19937_64 engine_;
    std::deque<std::uint32_t> queued_;
    std::size_t draws_ = 0;
    std::uint32_t lastBound_ = 0;
};

} // namespace velmora::fake
