#pragma once
#include "platform/Json.h"

#include <string>

// The widget's own reader of the weather service's answer. It reads only the first city of an answer
// and only what the widget shows; it writes nothing anywhere (the controller stores what it returns).
namespace velmora::WidgetReader {

struct Now {
    std::string tempNow;     // "now"."tmp"
    std::string weatherCode; // "now"."cond"."code"
};

struct Answer {
    enum class Status {
        ok,             // the fields below hold the answer's values
        noMoreRequests, // the endpoint's key has used up its allowance
        other,          // any other status, a missing one, no city at all, or a field longer than its
                        // bound (WeatherReader::withinBounds): nothing to use
    };
    Status status = Status::other;
    std::string statusText; // the service's status when it is neither of the above; empty when missing
    Now now;
    std::string tempTodayString; // today's "min/max"
};

// Each field is empty when it is missing or not a string.
Now parseWeatherNow(const JsonValue &now);
// Today's minimum, "/", maximum; a missing part is empty ("/25", "/").
std::string parseWeatherToday(const JsonValue &day);

// Any JSON value: something that is not the service's answer reads as Status::other.
Answer read(const JsonValue &answer);

} // namespace velmora::WidgetReader
