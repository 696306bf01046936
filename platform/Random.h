#pragma once
#include <cstdint>

namespace velmora {

// Uniform integer draws below n, independent on every call.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Returns a value in [0, n); n == 0 returns 0.
    virtual std::uint32_t uniform(std::uint32_t n) = 0;
};

// The system's random source (getrandom), with rejection sampling so every value is equally likely.
class SystemRandom final : public RandomSource {
public:
    std::uint32_t uniform(std::uint32_t n) override;
};

} // namespace velmora
