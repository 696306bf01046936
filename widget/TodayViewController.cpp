#include "TodayViewController.h"

#include "PoemPictures.h"
#include "WidgetReader.h"

#include "core/NetworkManager.h"
#include "core/SettingsKeys.h"
#include "platform/Log.h"
#include "platform/Utf8.h"
#include "poetry/ChineseTimeManager.h"

#include <array>
#include <climits>

namespace velmora {

namespace {

// Lines that only help while developing the widget: release builds stay quiet, since a status bar
// may start the widget every few seconds.
void debugLog([[maybe_unused]] std::string_view line)
{
#ifndef NDEBUG
    logLine(line);
#endif
}

std::string configuredOr(const std::string &configured, std::string_view builtIn)
{
    return configured.empty() ? std::string(builtIn) : configured;
}

// Condition code → icon; every other code, "505" among them, shows "QingLabel".
constexpr std::array<std::pair<std::string_view, std::string_view>, 35> iconTable{{
    {"100", "QingLabel"},
    {"101", "DuoYunLabel"},
    {"102", "ShaoYunLabel"},
    {"103", "QingJianDuoYunLabel"},
    {"104", "YinLabel"},
    {"300", "ZhenYuLabel"},
    {"301", "QiangZhenYuLabel"},
    {"302", "LeiZhenYuLabel"},
    {"303", "QiangLeiZhenYuLabel"},
    {"304", "BingBaoLabel"},
    {"305", "XiaoYuLabel"},
    {"306", "ZhongYuLabel"},
    {"307", "DaYuLabel"},
    {"308", "JiDuanJiangYuLabel"},
    {"309", "XiYuLabel"},
    {"310", "BaoYuLabel"},
    {"311", "DaBaoYuLabel"},
    {"312", "TeDaBaoYuLabel"},
    {"313", "DongYuLabel"},
    {"400", "XiaoXueLabel"},
    {"401", "ZhongXueLabel"},
    {"402", "DaXueLabel"},
    {"403", "BaoXueLabel"},
    {"404", "YuJiaXueLabel"},
    {"405", "YuXueTianQiLabel"},
    {"406", "ZhenYuJiaXueLabel"},
    {"407", "ZhenXueLabel"},
    {"500", "BoWuLabel"},
    {"501", "WuLabel"},
    {"502", "MaiLabel"},
    {"503", "YangShaLabel"},
    {"504", "FuChenLabel"},
    {"506", "HuoShanHuiLabel"},
    {"507", "ShaChenBaoLabel"},
    {"508", "QiangShaChenBaoLabel"},
}};

// Leading white space, an optional sign and the leading digits; 0 when there are none. Saturates
// instead of overflowing on absurdly long digit runs.
long long leadingInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (value > (LLONG_MAX - digit) / 10)
            return negative ? LLONG_MIN : LLONG_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

} // namespace

TodayViewController::TodayViewController(const Platform &platform, WidgetHost &host)
    : url(configuredOr(platform.service.url, builtInUrl)), apikey(configuredOr(platform.service.apikey, builtInApikey)),
      urlBackup(configuredOr(platform.service.urlBackup, builtInUrlBackup)),
      apikeyBackup(configuredOr(platform.service.apikeyBackup, builtInApikeyBackup)), platform_(platform), host_(host)
{
    tap_ = button.tapped.connect([this] { buttonPressed(); });
}

TodayViewController::Elements TodayViewController::elements()
{
    return {{"nameLabel", &nameLabel},
            {"tempNowLabel", &tempNowLabel},
            {"tempTodayLabel", &tempTodayLabel},
            {"weatherImageView", &weatherImageView},
            {"poemImageView", &poemImageView},
            {"button", &button}};
}

void TodayViewController::viewDidLoad()
{
    debugLog("viewDidLoad");
    host_.setPreferredContentSize({0, preferredHeight});
    tempNowLabel.setText("--");
    tempTodayLabel.setText("-/-");
    weatherImageView.setImageName("");
    poemImageView.setImageName("");
    month = getTheMonth(platform_.clock.now());
}

void TodayViewController::viewWillAppear()
{
    // Re-read every time: the application may have chosen another city meanwhile.
    defaults = platform_.settings.suite(keys::suiteName);
    month = getTheMonth(platform_.clock.now());

    const auto [displayID, name] = defaults ? displayCityOf(*defaults) : DisplayCity{};
    if (!name) {
        nameLabel.setText(std::string(noCityText));
        return;
    }
    nameLabel.setText(*name);

    if (!defaults->stringForKey(keys::lastCityID) && displayID)
        defaults->setString(keys::lastCityID, *displayID);
    if (!displayID || displayID->empty()) {
        // A name without an identifier cannot be fetched: ask for a widget city as when none is set.
        nameLabel.setText(std::string(noCityText));
        return;
    }
    cityID = *displayID;

    const auto lastCityID = defaults->stringForKey(keys::lastCityID);
    const auto lastTempNow = defaults->stringForKey(keys::lastTempNow);
    const auto lastWeatherCode = defaults->stringForKey(keys::lastWeatherCode);
    const auto lastTempTodayString = defaults->stringForKey(keys::lastTempTodayString);
    const bool sameCity = lastCityID == cityID;

    // Redraw what an earlier appearance left in memory.
    if (sameCity && lastTempNow && lastWeatherCode)
        redrawHeldWeather();

    // A fresh cache, and the values read above still whole (another program may write in between).
    if (cacheServes(*defaults) && lastTempNow && lastWeatherCode && lastTempTodayString) {
        tempNowLabel.setText(*lastTempNow);
        tempTodayLabel.setText(*lastTempTodayString);
        showPictures(*lastWeatherCode, *lastTempNow);
        return;
    }
    if (!sameCity) {
        // The cache and what is on screen belong to the previous city: drop them, so that a failed
        // request cannot later pass them off as the new city's weather.
        defaults->removeValue(keys::lastTempNow);
        defaults->removeValue(keys::lastWeatherCode);
        defaults->removeValue(keys::lastTempTodayString);
        defaults->removeValue(keys::refreshTime);
        forgetShownWeather();
    }
    defaults->setString(keys::lastCityID, cityID);
    updateWeather();
}

void TodayViewController::stillInView()
{
    if (!widgetCityChanged()) {
        SettingsStore *suite = platform_.settings.suite(keys::suiteName);
        if (!suite || nameLabel.text() == noCityText || waiting_ || cacheServes(*suite))
            return;
    }
    viewWillAppear();
}

TodayViewController::DisplayCity TodayViewController::displayCityOf(const SettingsStore &suite)
{
    // One read for both: the application writes them together, and a new id under the old name
    // would show one city's weather as another's.
    auto values = suite.stringsForKeys({keys::displayCityID, keys::displayCityName});
    return {std::move(values[0]), std::move(values[1])};
}

bool TodayViewController::widgetCityChanged() const
{
    SettingsStore *suite = platform_.settings.suite(keys::suiteName);
    const auto [id, name] = suite ? displayCityOf(*suite) : DisplayCity{};
    if (!name || !id || id->empty())
        return nameLabel.text() != noCityText;
    return *id != cityID || *name != nameLabel.text();
}

bool TodayViewController::cacheServes(const SettingsStore &suite) const
{
    const auto refreshed = suite.dateForKey(keys::refreshTime);
    if (!refreshed || suite.stringForKey(keys::lastCityID) != cityID || !suite.stringForKey(keys::lastTempNow)
        || !suite.stringForKey(keys::lastWeatherCode) || !suite.stringForKey(keys::lastTempTodayString))
        return false;
    // A refresh time in the future (the clock was set back since) says nothing about the cache's age.
    const double age = std::chrono::duration<double>(platform_.clock.now() - *refreshed).count();
    return age >= 0.0 && age <= cacheLifetimeSeconds;
}

void TodayViewController::forgetShownWeather()
{
    primaryRequest_.cancel();
    backupRequest_.cancel();
    waiting_ = false;
    tempNow.clear();
    weatherCode.clear();
    tempTodayString.clear();
    tempNowLabel.setText("--");
    tempTodayLabel.setText("-/-");
    weatherImageView.setImageName("");
    poemImageView.setImageName("");
}

void TodayViewController::updateWeather()
{
    debugLog("updateWeather");
    if (cityID.empty())
        return;
    const auto request = NetworkManager::weatherRequest(url, apikey, cityID);
    // A newer request replaces an older one still in flight.
    waiting_ = true;
    primaryRequest_ = platform_.http.get(request.url, request.headers,
                                         [this](std::optional<JsonValue> answer) { primaryAnswered(std::move(answer)); });
}

void TodayViewController::primaryAnswered(std::optional<JsonValue> answer)
{
    waiting_ = false;
    if (!answer) {
        // The labels keep what they show; the next appearance tries again.
        const std::string failure = platform_.http.lastFailure();
        problemLabel.setText(failure.empty() ? "无法连接服务器" : failure);
        return;
    }
    const bool read = answer->isObject() && parseDictionary(*answer);
    if (useBackupURL) {
        const auto request = NetworkManager::backupWeatherRequest({url, apikey, urlBackup, apikeyBackup}, cityID);
        waiting_ = true;
        backupRequest_ = platform_.http.get(request.url, request.headers,
                                            [this](std::optional<JsonValue> backup) { backupAnswered(std::move(backup)); });
        return;
    }
    // Only a real refresh restarts the cache's clock: an error answer must not make stale values
    // look fresh for the next twenty minutes.
    if (read && defaults)
        defaults->setDate(keys::refreshTime, platform_.clock.now());
    redrawHeldWeather();
}

void TodayViewController::backupAnswered(std::optional<JsonValue> answer)
{
    waiting_ = false;
    if (!answer || !answer->isObject()) {
        const std::string failure = platform_.http.lastFailure();
        problemLabel.setText(failure.empty() ? "无法连接服务器" : failure);
        return;
    }
    parseDictionary(*answer);
    redrawHeldWeather();
}

bool TodayViewController::parseDictionary(const JsonValue &answer)
{
    const auto read = WidgetReader::read(answer);
    switch (read.status) {
    case WidgetReader::Answer::Status::ok:
        problemLabel.setText("");
        tempNow = read.now.tempNow;
        weatherCode = read.now.weatherCode;
        tempTodayString = read.tempTodayString;
        // Plain writes, no synchronise: the cache is the widget's own and cheap to lose.
        if (defaults) {
            defaults->setString(keys::lastTempNow, tempNow);
            defaults->setString(keys::lastWeatherCode, weatherCode);
            defaults->setString(keys::lastTempTodayString, tempTodayString);
        }
        return true;
    case WidgetReader::Answer::Status::noMoreRequests:
        useBackupURL = true;
        return false;
    case WidgetReader::Answer::Status::other:
        problemLabel.setText(read.statusText.empty() ? "天气服务的回答无法读取" : NetworkManager::describeStatus(read.statusText));
        return false;
    }
    return false;
}

void TodayViewController::updateUI()
{
    tempNowLabel.setText(tempNow);
    tempTodayLabel.setText(tempTodayString);
    showPictures(weatherCode, tempNow);
}

void TodayViewController::redrawHeldWeather()
{
    // Nothing read yet (an error answer to a newly loaded widget): keep "--" and "-/-" rather than
    // blank labels.
    if (tempNow.empty() && weatherCode.empty() && tempTodayString.empty())
        return;
    updateUI();
}

void TodayViewController::showPictures(std::string_view code, std::string_view temp)
{
    if (code.empty() || temp.empty()) {
        weatherImageView.setImageName("");
        poemImageView.setImageName("");
        return;
    }
    weatherImageView.setImageName(imageNameForWeather(code));
    poemImageView.setImageName(poemForWeather(code, temp));
}

void TodayViewController::widgetPerformUpdateWithCompletionHandler(
    const std::function<void(WidgetUpdateResult)> &completion)
{
    if (completion)
        completion(WidgetUpdateResult::newData);
}

EdgeInsets TodayViewController::widgetMarginInsetsForProposedMarginInsets(EdgeInsets) const
{
    return {};
}

std::string TodayViewController::imageNameForWeather(std::string_view code)
{
    for (const auto &[entry, image] : iconTable)
        if (entry == code)
            return std::string(image);
    return "QingLabel";
}

std::string TodayViewController::poemForWeather(std::string_view code, std::string_view temp)
{
    const long long t = leadingInteger(temp);
    const std::string d = firstDigitOfWeatherCode(code);
    const int n = randomIndex(PoemPictures::picturesPerFamily) + 1;
    const std::string number = std::to_string(n);
    const bool firstHalf = month >= "01" && month <= "06";

    if (d == "4")
        return "SnowWinterPoem" + number;
    if (d == "5")
        return fiveKindHelper(n, code);
    if (d == "3") {
        if (t >= 20)
            return "RainySummerPoem" + number;
        return (firstHalf ? "RainySpringPoem" : "RainyAutumnPoem") + number;
    }
    // "1" and every other family
    if (t <= 9)
        return "SunnyWinterPoem" + number;
    if (t >= 20)
        return "SunnySummerPoem" + number;
    return (firstHalf ? "SunnySpringPoem" : "SunnyAutumnPoem") + number;
}

std::string TodayViewController::fiveKindHelper(int index, std::string_view code)
{
    if (code == "500" || code == "501" || code == "502")
        return "FoggyPoem" + std::to_string(index);
    return std::string(PoemPictures::sandPicture);
}

std::string TodayViewController::firstDigitOfWeatherCode(std::string_view code)
{
    if (code.empty())
        return {};
    // One whole UTF-8 character, not a piece of one.
    return std::string(code.substr(0, utf8::characterLength(code, 0)));
}

int TodayViewController::randomIndex(int n)
{
    if (n <= 0)
        return 0;
    return static_cast<int>(platform_.random.uniform(static_cast<std::uint32_t>(n)));
}

std::string TodayViewController::getTheMonth(Date date)
{
    // The local wall-clock text of the device's zone; the month sits at characters 5 and 6.
    return ChineseTimeManager::localDateTimeText(date, "").substr(5, 2);
}

void TodayViewController::buttonPressed()
{
    if (platform_.urlOpener)
        platform_.urlOpener->open(std::string(appURL));
}

} // namespace velmora
