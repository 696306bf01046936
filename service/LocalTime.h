#pragma once
#include "platform/Date.h"

#include <date/date.h>

#include <optional>
#include <string>
#include <string_view>

namespace velmora::service {

// A local wall-clock reading in a city's zone.
struct LocalReading {
    date::local_days day;
    int hour = 0;
    int minute = 0;
};

// Local time in the zone of a region code: "CN" Asia/Shanghai, "DE" Europe/Berlin, anything else UTC
// (the service has no device zone to fall back to). Without a zone database CN is read as UTC+8.
LocalReading localReading(Date instant, std::string_view regionCode);

// "2016-05-21"
std::string dateText(date::local_days day);
// "2016-05-21 12:51"
std::string dateTimeText(date::local_days day, int hour, int minute);
// 1 … 366
int dayOfYear(date::local_days day);

// An ISO-8601 instant with its offset: "2016-05-21T04:00:00Z", "2016-05-21T12:00+08:00",
// "2016-05-21 12:00:00.5+0800". A reading without offset names no instant and is refused.
std::optional<Date> parseInstant(std::string_view text);

} // namespace velmora::service
