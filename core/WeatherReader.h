#pragma once
#include "Weather.h"

#include "platform/Json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reads the weather service's answer for a city page ("HeWeather data service 3.0"). Pure: it builds
// what is to be written and the caller writes it, so a bad answer never leaves a half-written record.
namespace velmora::WeatherReader {

inline constexpr std::string_view answerKey = "HeWeather data service 3.0";

// The calendar the forecast dates need, bound to the city's region and the current instant.
class ForecastCalendar {
public:
    virtual ~ForecastCalendar() = default;
    virtual std::string todayDayOfMonth() const = 0;          // "dd" in the region's zone
    virtual std::string dateAfterDays(int days) const = 0;    // local "yyyy-MM-dd" days × 86400 s ahead
    virtual std::string weekdayName(std::string_view date) const = 0; // "星期日" … "星期六"
};

// "now": the current observation.
struct WeatherNow {
    std::string tempNow;
    std::string weatherNow; // empty when the service sent no condition text
    std::string windDirectionToday;
    std::string windSCToday;
};
// "daily_forecast"[0]: today.
struct WeatherToday {
    std::string weatherToday;
    std::string weatherTonight;
    std::string minTempToday;
    std::string maxTempToday;
};
// One later forecast day.
struct ForecastDay {
    std::string date;
    std::string weather; // daytime condition
    std::string low;
    std::string high;
};
struct Forecast {
    WeatherToday today;
    std::vector<std::string> dateArray; // date, weekday, date, weekday, … for days 1 to forecastLength
    std::vector<std::string> weatherArray;
    std::vector<std::string> minTempArray;
    std::vector<std::string> maxTempArray;
};

// What one element of the answer writes. Parts the element did not carry stay as they were.
struct ElementUpdate {
    std::optional<std::string> aqiText; // the page's air-quality text
    std::optional<WeatherNow> now;
    std::optional<Forecast> forecast;

    // Writes the weather parts into `weather` (never its time stamp).
    void applyTo(Weather &weather) const;
};

struct Answer {
    enum class Outcome {
        complete,       // every element read (possibly none)
        noMoreRequests, // the key's allowance is used up: switch to the backup endpoint, no dialog
        badStatus,      // a status other than "ok" and "no more requests": error dialog
        malformed,      // not what the service sends (a part missing or of another type): error dialog
    };
    Outcome outcome = Outcome::complete;
    std::string status; // the service's status text, with badStatus
    // In element order, to be applied before acting on the outcome. A bad status keeps the elements
    // read before it (they were whole); a malformed answer keeps none.
    std::vector<ElementUpdate> updates;
};

Answer read(const JsonValue &answer, const ForecastCalendar &calendar);

// The pieces, for readers of the same format. Each answers nothing when a required part is missing
// or of another type.
std::optional<WeatherNow> parseWeatherNow(const JsonValue &now);
std::optional<WeatherToday> parseWeatherToday(const JsonValue &day);
std::optional<ForecastDay> parseForecastDay(const JsonValue &day);
// ("qlty", "aqi") of "aqi"."city", each empty when absent.
std::optional<std::pair<std::string, std::string>> parseAirQuality(const JsonValue &aqi);
std::optional<Forecast> parseForecast(const JsonValue &days, const ForecastCalendar &calendar);

// The longest text, in characters, that each field of an answer may hold: far above any real value
// (the longest condition or wind text is 22 characters, the longest city name ten), far below
// what would swell the city list file or a label. A field over its bound is not the service's: every
// reader refuses the whole answer, as it refuses a malformed one, and stores nothing of it.
inline constexpr std::size_t maxNameLength = 64;      // "basic"."city"
inline constexpr std::size_t maxIdentifierLength = 32; // "basic"."id"
inline constexpr std::size_t maxNumberLength = 16;     // temperatures, the AQI, the condition code, dates
inline constexpr std::size_t maxTermLength = 32;       // condition texts, wind terms, the air-quality grade

// True when every string field of one answer element that any reader uses (every occurrence of a
// repeated key, every forecast day) is within its bound. Types are not checked here.
bool withinBounds(const JsonValue &element);

// "yyyy-MM-dd" naming a real Gregorian day.
bool isServiceDate(std::string_view text);

} // namespace velmora::WeatherReader
