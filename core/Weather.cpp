#include "Weather.h"

namespace velmora {

Weather::Weather(std::string tempNow_, std::string weatherNow_, std::string weatherToday_, std::string weatherTonight_,
                 std::string minTempToday_, std::string maxTempToday_, std::string windSCToday_,
                 std::string windDirectionToday_, Date timeStamp_)
    : tempNow(std::move(tempNow_))
    , weatherNow(std::move(weatherNow_))
    , weatherToday(std::move(weatherToday_))
    , weatherTonight(std::move(weatherTonight_))
    , minTempToday(std::move(minTempToday_))
    , maxTempToday(std::move(maxTempToday_))
    , windSCToday(std::move(windSCToday_))
    , windDirectionToday(std::move(windDirectionToday_))
    , timeStamp(timeStamp_)
{
}

Weather::Weather(const KeyedDecoder &coder)
    : tempNow(coder.decodeString("TempNow"))
    , weatherNow(coder.decodeString("WeatherNow"))
    , weatherToday(coder.decodeString("WeatherToday"))
    , weatherTonight(coder.decodeString("WeatherTonight"))
    , minTempToday(coder.decodeString("MinTempToday"))
    , maxTempToday(coder.decodeString("MaxTempToday"))
    , windSCToday(coder.decodeString("WindSCToday"))
    , windDirectionToday(coder.decodeString("WindDirectionToday"))
    , dateArray(coder.decodeStringArray("DateArray"))
    , weatherArray(coder.decodeStringArray("WeatherArray"))
    , minTempArray(coder.decodeStringArray("MinTempArray"))
    , maxTempArray(coder.decodeStringArray("MaxTempArray"))
    , timeStamp(coder.decodeDate("TimeStamp"))
{
}

std::shared_ptr<Weather> Weather::blank(Date now)
{
    return std::make_shared<Weather>("", "", "", "", "", "", "", "", now);
}

void Weather::encodeWithCoder(KeyedEncoder &coder) const
{
    // Keys and their order are part of the file format: files written earlier must stay readable.
    coder.encodeString("TempNow", tempNow);
    coder.encodeString("WeatherNow", weatherNow);
    coder.encodeString("WeatherToday", weatherToday);
    coder.encodeString("WeatherTonight", weatherTonight);
    coder.encodeString("MinTempToday", minTempToday);
    coder.encodeString("MaxTempToday", maxTempToday);
    coder.encodeString("WindSCToday", windSCToday);
    coder.encodeString("WindDirectionToday", windDirectionToday);
    coder.encodeDate("TimeStamp", timeStamp);
    coder.encodeStringArray("DateArray", dateArray);
    coder.encodeStringArray("WeatherArray", weatherArray);
    coder.encodeStringArray("MinTempArray", minTempArray);
    coder.encodeStringArray("MaxTempArray", maxTempArray);
}

bool Weather::sameValues(const Weather &other) const
{
    return tempNow == other.tempNow && weatherNow == other.weatherNow && weatherToday == other.weatherToday
        && weatherTonight == other.weatherTonight && minTempToday == other.minTempToday
        && maxTempToday == other.maxTempToday && windSCToday == other.windSCToday
        && windDirectionToday == other.windDirectionToday && dateArray == other.dateArray
        && weatherArray == other.weatherArray && minTempArray == other.minTempArray
        && maxTempArray == other.maxTempArray && timeStamp == other.timeStamp;
}

} // namespace velmora
