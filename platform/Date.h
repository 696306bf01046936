#pragma once
#include <chrono>

namespace velmora {

// An absolute instant, microsecond resolution: what the property-list date and the archives keep
// exactly, so a value survives a save and a reload unchanged.
using Date = std::chrono::sys_time<std::chrono::microseconds>;

// Seconds between the Unix epoch and 2001-01-01T00:00:00Z, the reference of property-list dates.
inline constexpr std::chrono::seconds referenceDateOffset{978307200};

inline double secondsSinceReferenceDate(Date date)
{
    return std::chrono::duration<double>(date.time_since_epoch() - referenceDateOffset).count();
}

inline Date dateFromReferenceSeconds(double seconds)
{
    const auto micros = std::chrono::microseconds(static_cast<long long>(seconds * 1e6 + (seconds >= 0 ? 0.5 : -0.5)));
    return Date(referenceDateOffset + micros);
}

} // namespace velmora
