#include "DataViewController.h"

#include "ConnectionErrorAlert.h"
#include "Notifications.h"

#include "core/WeatherReader.h"
#include "platform/Log.h"
#include "poetry/ChineseTimeManager.h"
#include "poetry/PoemCalendar.h"

namespace velmora {

namespace {

// The calendar of the city's zone at one instant.
class RegionCalendar final : public WeatherReader::ForecastCalendar {
public:
    RegionCalendar(Date now, std::string_view region) : now_(now), region_(region) {}
    std::string todayDayOfMonth() const override { return PoemManager::dayString(now_, region_); }
    std::string dateAfterDays(int days) const override { return PoemManager::dateStringAfterDays(now_, days, region_); }
    std::string weekdayName(std::string_view date) const override { return PoemManager::weekdayName(date); }

private:
    Date now_;
    std::string_view region_;
};

void applyWeather(const WeatherReader::Answer &read, Weather &weather)
{
    for (const auto &update : read.updates)
        update.applyTo(weather);
}

} // namespace

DataViewController::DataViewController(const Platform &platform, Host &host)
    : url(platform.service.url), apikey(platform.service.apikey), platform_(platform), host_(host)
{
}

DataViewController::~DataViewController() = default;

void DataViewController::viewDidLoad()
{
    if (city)
        region = ChineseTimeManager::regionCodeForCityID(city->cityID);
    header.setAction([this] { updateEverything(); });
}

void DataViewController::updateWeather()
{
    if (!city)
        return;
    send(NetworkManager::weatherRequest(url, apikey, city->cityID), &DataViewController::primaryAnswered);
}

void DataViewController::send(const NetworkManager::Request &request, AnswerHandler handler)
{
    std::weak_ptr<int> alive = alive_;
    // The exchange is not cancelled when the page goes away (the pager drops pages freely): an answer
    // still updates the shared city, but nothing of the page is touched any more.
    platform_.http
        .get(request.url, request.headers,
             [this, alive, handler, orphanCity = city, orphanRegion = region,
              &clock = platform_.clock](std::optional<JsonValue> answer) {
                 if (!alive.expired()) {
                     (this->*handler)(std::move(answer));
                     return;
                 }
                 if (!answer || !orphanCity)
                     return;
                 const RegionCalendar calendar(clock.now(), orphanRegion);
                 applyWeather(WeatherReader::read(*answer, calendar), *orphanCity->cityWeather);
             })
        .release();
}

void DataViewController::primaryAnswered(std::optional<JsonValue> answer)
{
    if (!answer) {
        showErrorMessage();
        header.endRefreshing();
        return;
    }
    parseDictionary(*answer);
    // Once the primary key is used up, every refresh of this page also asks the backup endpoint; its
    // answer never leads to a third request.
    if (useBackupURL && city)
        send(NetworkManager::backupWeatherRequest(platform_.service, city->cityID), &DataViewController::backupAnswered);
    updateUI();
}

void DataViewController::backupAnswered(std::optional<JsonValue> answer)
{
    if (!answer) {
        showErrorMessage();
        header.endRefreshing();
        return;
    }
    parseDictionary(*answer);
    updateUI();
}

void DataViewController::showErrorMessage()
{
    host_.present(connectionErrorAlert());
}

void DataViewController::parseDictionary(const JsonValue &answer)
{
    if (!city)
        return;
    const RegionCalendar calendar(platform_.clock.now(), region);
    const auto read = WeatherReader::read(answer, calendar);
    applyWeather(read, *city->cityWeather);
    for (const auto &update : read.updates)
        if (update.aqiText)
            aqiText = *update.aqiText;

    switch (read.outcome) {
    case WeatherReader::Answer::Outcome::complete:
        break;
    case WeatherReader::Answer::Outcome::noMoreRequests:
        useBackupURL = true;
        break;
    case WeatherReader::Answer::Outcome::malformed:
        logLine("weather answer for " + city->cityID + " not applied: not in the service's format");
        showErrorMessage();
        break;
    case WeatherReader::Answer::Outcome::badStatus:
        showErrorMessage();
        break;
    }
}

void DataViewController::updateUI()
{
    // Background, table and header colours join here as the page grows.
    updateEmitter();
    header.endRefreshing();
}

void DataViewController::updateEmitter()
{
    if (city)
        platform_.notifications.post(notifications::updateEmitter, city);
}

} // namespace velmora
