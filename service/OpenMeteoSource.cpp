#include "service/OpenMeteoSource.h"

#include "service/OpenMeteoReader.h"

#include <cstdio>

namespace velmora::service {

namespace {

std::string coordinates(const CityRecord &city)
{
    char text[64];
    std::snprintf(text, sizeof text, "latitude=%.4f&longitude=%.4f", city.latitude, city.longitude);
    return text;
}

std::string withQuery(const std::string &endpoint, const std::string &query)
{
    return endpoint + (endpoint.find('?') == std::string::npos ? "?" : "&") + query;
}

std::string cityLabel(const CityRecord &city) { return city.name + " (" + city.id() + ")"; }

// What an upstream reply that is not a 200 says, for the log.
std::string failureText(const UpstreamReply &reply)
{
    if (reply.status == 0)
        return "unreachable: " + reply.error;
    std::string text = "HTTP " + std::to_string(reply.status);
    const std::string reason = errorReason(reply.body);
    if (!reason.empty())
        text += ": " + reason;
    return text;
}

} // namespace

std::string_view zoneOfRegion(std::string_view regionCode)
{
    if (regionCode == "CN")
        return "Asia/Shanghai";
    if (regionCode == "DE")
        return "Europe/Berlin";
    return "UTC";
}

std::string forecastQuery(const CityRecord &city)
{
    return coordinates(city)
         + "&current=temperature_2m,weather_code,wind_speed_10m,wind_direction_10m,is_day"
           "&hourly=weather_code,is_day"
           "&daily=weather_code,temperature_2m_max,temperature_2m_min,precipitation_sum"
           "&timezone="
         + std::string(zoneOfRegion(city.id().substr(0, 2))) + "&forecast_days=7&wind_speed_unit=ms";
}

std::string airQualityQuery(const CityRecord &city)
{
    return coordinates(city)
         + "&hourly=pm2_5,pm10,sulphur_dioxide,nitrogen_dioxide,carbon_monoxide,ozone&past_hours=24&forecast_hours=1"
           "&timezone="
         + std::string(zoneOfRegion(city.id().substr(0, 2)));
}

OpenMeteoSource::OpenMeteoSource(OpenMeteoSettings settings, const UpstreamHttp &http, const Clock &clock, LogLine log)
    : settings_(std::move(settings)), http_(http), clock_(clock), log_(std::move(log))
{
}

void OpenMeteoSource::log(const std::string &line) const
{
    if (log_)
        log_(line);
}

SourceAnswer OpenMeteoSource::lookUp(const CityRecord &city, Date) const
{
    std::shared_ptr<Entry> entry;
    {
        const std::lock_guard lock(mutex_);
        std::shared_ptr<Entry> &slot = entries_[city.code];
        if (!slot)
            slot = std::make_shared<Entry>();
        entry = slot;
    }
    // A second request for the same city waits here for the first one's upstream call and then
    // finds its answer in the cache.
    const std::lock_guard fetching(entry->fetching);
    const Date now = clock_.now();
    if (entry->weather && now >= entry->fetchedAt && now - entry->fetchedAt < settings_.cacheFor)
        return {SourceOutcome::ok, entry->weather, {}};

    SourceAnswer answer = fetch(city);
    if (answer.outcome == SourceOutcome::ok) {
        entry->weather = answer.weather;
        entry->fetchedAt = now;
    }
    return answer;
}

SourceAnswer OpenMeteoSource::fetch(const CityRecord &city) const
{
    {
        const std::lock_guard lock(mutex_);
        if (limitedUntil_ && clock_.now() < *limitedUntil_)
            return {SourceOutcome::upstreamLimited, std::nullopt, "paused after the upstream's request limit"};
    }
    const auto limited = [this, &city](const std::string &what) {
        const std::lock_guard lock(mutex_);
        limitedUntil_ = clock_.now() + settings_.pauseAfterLimit;
        log("open-meteo: " + cityLabel(city) + ": " + what + "; no upstream calls for "
            + std::to_string(settings_.pauseAfterLimit.count()) + " s");
        return SourceAnswer{SourceOutcome::upstreamLimited, std::nullopt, what};
    };
    const auto failed = [this, &city](const std::string &what) {
        log("open-meteo: " + cityLabel(city) + ": forecast " + what);
        return SourceAnswer{SourceOutcome::upstreamFailed, std::nullopt, what};
    };

    const UpstreamReply forecast = http_.get(withQuery(settings_.forecastUrl, forecastQuery(city)));
    if (forecast.status == 429)
        return limited(failureText(forecast));
    if (forecast.status != 200)
        return failed(failureText(forecast));
    ForecastReading reading = readForecast(forecast.body);
    if (!reading.weather)
        return failed("unusable: " + reading.problem);
    CityWeather weather = std::move(*reading.weather);

    // Air quality is a part of the page, not its core: without it the answer simply has no "aqi".
    const UpstreamReply air = http_.get(withQuery(settings_.airQualityUrl, airQualityQuery(city)));
    if (air.status == 200) {
        const AirQualityReading hours = readAirQuality(air.body);
        if (hours.hours)
            weather.air = airQualityFrom(*hours.hours, settings_.aqiStandard);
        if (!weather.air)
            log("open-meteo: " + cityLabel(city) + ": air quality unusable"
                + (hours.problem.empty() ? std::string(": no pollutant values") : ": " + hours.problem));
    } else {
        log("open-meteo: " + cityLabel(city) + ": air quality " + failureText(air));
    }
    return {SourceOutcome::ok, std::move(weather), {}};
}

} // namespace velmora::service
