#pragma once
#include "platform/Clock.h"
#include "service/ChinaAqi.h"
#include "service/UpstreamHttp.h"
#include "service/WeatherSource.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace velmora::service {

inline constexpr std::string_view openMeteoForecastUrl = "https://api.open-meteo.com/v1/forecast";
inline constexpr std::string_view openMeteoAirQualityUrl = "https://air-quality-api.open-meteo.com/v1/air-quality";

struct OpenMeteoSettings {
    std::string forecastUrl{openMeteoForecastUrl};
    std::string airQualityUrl{openMeteoAirQualityUrl};
    // Every client of the gateway shares one answer per city for this long. Open-Meteo's model runs
    // update hourly at best, so ten minutes lose nothing and keep a day's calls far below the free
    // 10,000.
    std::chrono::seconds cacheFor{600};
    // After a 429 nothing is asked upstream for this long: retrying at once only spends calls.
    std::chrono::seconds pauseAfterLimit{300};
    AqiStandard aqiStandard = AqiStandard::hj633_2026;
};

// The query of the forecast and of the air quality of one city (after the endpoint's "?").
std::string forecastQuery(const CityRecord &city);
std::string airQualityQuery(const CityRecord &city);
// Open-Meteo's time zone for a region code: "CN" Asia/Shanghai, "DE" Europe/Berlin, else UTC (as the
// service reads every other region).
std::string_view zoneOfRegion(std::string_view regionCode);

// Live weather from Open-Meteo (forecast and air quality), translated into the protocol's codes and
// words, cached per city. Concurrent requests for the same city wait for one upstream call.
class OpenMeteoSource final : public WeatherSource {
public:
    using LogLine = std::function<void(const std::string &)>;
    // The clock times the cache and the pause after a 429; it is the real clock even when the
    // service's answers are pinned to another instant.
    OpenMeteoSource(OpenMeteoSettings settings, const UpstreamHttp &http, const Clock &clock, LogLine log = {});

    SourceAnswer lookUp(const CityRecord &city, Date now) const override;
    bool live() const override { return true; }

private:
    struct Entry {
        std::mutex fetching; // held during the upstream calls for this city
        std::optional<CityWeather> weather;
        Date fetchedAt{};
    };

    SourceAnswer fetch(const CityRecord &city) const;
    void log(const std::string &line) const;

    const OpenMeteoSettings settings_;
    const UpstreamHttp &http_;
    const Clock &clock_;
    const LogLine log_;
    mutable std::mutex mutex_; // guards entries_ and limitedUntil_
    mutable std::map<std::string, std::shared_ptr<Entry>> entries_;
    mutable std::optional<Date> limitedUntil_;
};

} // namespace velmora::service
