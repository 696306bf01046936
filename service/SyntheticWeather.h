#pragma once
#include "service/WeatherSource.h"

#include <cstdint>
#include <string_view>

namespace velmora::service {

// Made-up but plausible weather: temperature from latitude, province and season with a daily swing,
// conditions drawn with realistic frequencies, winds, air quality. Every number is a hash of the city
// code, the local date and (for the current observation) the local hour, so every process gives the
// same answer for the same city and hour, and there is no state.
class SyntheticWeather final : public WeatherSource {
public:
    std::optional<CityWeather> weather(const CityRecord &city, Date now) const;
    SourceAnswer lookUp(const CityRecord &city, Date now) const override;
};

// Stable across runs, compilers and platforms (unlike std::hash): FNV-1a, then a SplitMix64 finish.
std::uint64_t stableHash(std::string_view text);

} // namespace velmora::service
