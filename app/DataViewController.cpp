#include "DataViewController.h"

#include "CityListViewController.h"
#include "ColorManager.h"
#include "ConnectionErrorAlert.h"
#include "Notifications.h"

#include "core/SettingsKeys.h"
#include "core/WeatherDisplayManager.h"
#include "core/WeatherReader.h"
#include "platform/Log.h"
#include "poetry/ChineseTimeManager.h"
#include "poetry/PoemCalendar.h"
#include "poetry/PoemChoice.h"

#include <stdexcept>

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

// Entry `i` of a forecast array; the reader always fills them completely, but a record from an older
// file may be short, and a short row simply shows nothing.
const std::string &entry(const std::vector<std::string> &values, std::size_t i)
{
    static const std::string none;
    return i < values.size() ? values[i] : none;
}

const std::string idleTitle = "無可奈何花落去";
const std::string busyTitle = "無可奈何花落去\n似曾相識燕歸來";
const Font headerFont{"LiSongPro", 14.0};
constexpr double tapFadeSeconds = 0.6;

// The fixed captions of the page: after the current temperature, before today's "日" or "夜".
constexpr std::string_view degreeCaption = "°";
constexpr std::string_view todayCaption = "今";

// Above the forecast: "未来六日", the forecast's length in words.
std::string forecastCaption()
{
    static constexpr std::string_view numerals[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
    static_assert(forecastLength >= 1 && forecastLength <= std::size(numerals));
    return "未来" + std::string(numerals[forecastLength - 1]) + "日";
}

} // namespace

DataViewController::DataViewController(const Platform &platform, Host &host, CityRef shown, Context context)
    : city(std::move(shown)), dataModel(context.dataModel), delegate(context.delegate),
      index(context.index), aqiTexts(std::move(context.aqiTexts)), url(platform.service.url),
      apikey(platform.service.apikey), platform_(platform), observers_(platform.notifications, this)
{
    // Every decision of the page reads its city: a page without one is its maker's fault.
    if (!city)
        throw std::invalid_argument("a city page needs its city");
    setHost(host);
    screenHeight = host.screenSize().height;
}

DataViewController::DataViewController(const Platform &platform, Host &host, CityRef shown)
    : DataViewController(platform, host, std::move(shown), Context{})
{
}

DataViewController::~DataViewController() = default;

// --- Life cycle ----------------------------------------------------------------------------------

void DataViewController::viewDidLoad()
{
    region = ChineseTimeManager::regionCodeForCityID(city->cityID);
    if (aqiTexts)
        if (const auto known = aqiTexts->find(city->cityID); known != aqiTexts->end())
            aqiText = known->second;

    tableView.setRowHeight(screenHeight - titleViewHeight);
    tableView.setShowsVerticalScrollIndicator(false);
    rowTaps_ = tableView.rowSelected.connect([this](int row) { didSelectRow(row); });
    menuTaps_ = menuButton.tapped.connect([this] { host().performSegue(*this, std::string(cityListSegue)); });

    placeLabel.setText(city->cityName);
    timeLabel.setText(clockText());
    if (!timer_)
        startTimer();

    header.setTitle(RefreshHeader::State::idle, idleTitle);
    header.setTitle(RefreshHeader::State::pulling, busyTitle);
    header.setTitle(RefreshHeader::State::refreshing, busyTitle);
    header.stateLabel.setFont(headerFont);
    // Before the first background is chosen there is no colour to contrast with; white reads on most
    // of the pictures.
    header.stateLabel.setTextColor(backgroundColor ? colorWithContrastingBlackOrWhiteColorOn(*backgroundColor)
                                                   : Color::white());
    header.lastUpdatedLabel.setHidden(true);
    header.setBackgroundColor(Color::clear());
    header.setAction([this] { updateEverything(); });

    observers_.observe(std::string(notifications::becomeActive), [this](const Notification &) { refreshWhenActive(); });
    observers_.observe(std::string(notifications::closeList), [this](const Notification &) { refreshWhenActive(); });
    observers_.observe(std::string(notifications::didSelect), [this](const Notification &) { updateEmitter(); });
    observers_.observe(std::string(notifications::notCompletedFlip),
                       [this](const Notification &) { refreshEmitterWhenActive(); });

    locationImageView.setHidden(!city->isLocation);
    // The layout's bubble picture; updateBackgroundColor matches it to the page while it shows.
    dialogImageView.setImageName("DialogBlue");
    dialogImageView.setHidden(true);
    dialogImageView.setAlpha(0);
}

void DataViewController::viewWillAppear()
{
    updateBackgroundColor();
    // The table reads its rows when it is first shown.
    if (!tableLoaded_)
        reloadTable();
}

void DataViewController::viewDidAppear()
{
    const Date now = platform_.clock.now();
    Weather &weather = *city->cityWeather;
    // The stamp marks when the automatic refresh started, whatever comes of it.
    if (city->firstTime || now - weather.timeStamp >= refreshAge) {
        city->firstTime = false;
        weather.timeStamp = now;
        header.beginRefreshing();
    }
    if (!timer_)
        startTimer();
    if (platform_.settings.standard().boolForKey(keys::toolTip1))
        showToolTip();
}

void DataViewController::showToolTip()
{
    dialogImageView.transition(Transition{Transition::Kind::flipFromBottom, 0.33});
    dialogImageView.setHidden(false);
    dialogImageView.setAlpha(1);
    if (dismissed) {
        auto &store = platform_.settings.standard();
        store.setBool(keys::toolTip1, false);
        store.synchronize();
    }
}

std::unique_ptr<ViewController> DataViewController::destinationForSegue(const std::string &identifier)
{
    // A page shown alone, outside any list, has no list to open.
    if (identifier != cityListSegue || !dataModel)
        return nullptr;
    return std::make_unique<CityListViewController>(platform_, *dataModel, this, backgroundColor);
}

ViewController::Elements DataViewController::elements()
{
    Elements out = {
        {"titleView", &titleView},
        {"tableView", &tableView},
        {"placeLabel", &placeLabel},
        {"timeLabel", &timeLabel},
        {"menuImageView", &menuImageView},
        {"menuButton", &menuButton},
        {"bgImageView", &bgImageView},
        {"locationImageView", &locationImageView},
        {"dialogImageView", &dialogImageView},
        {"header", &header},
        {"header.stateLabel", &header.stateLabel},
        {"header.lastUpdatedLabel", &header.lastUpdatedLabel},
    };
    weatherCell.appendElements(out, "weatherCell.");
    detailCell.appendElements(out, "detailCell.");
    return out;
}

void DataViewController::detach()
{
    stopTimer();
    platform_.notifications.removeObserver(this);
    rowTaps_.cancel();
    menuTaps_.cancel();
    header.setAction(nullptr);
    alive_ = std::make_shared<int>(0);
}

// --- Clock ---------------------------------------------------------------------------------------

void DataViewController::startTimer()
{
    timer_ = platform_.runLoop.schedule(std::chrono::seconds(1), true, [this] { updateTimeLabel(); });
}

std::string DataViewController::clockText() const
{
    // "HH:mm" of the local time in the city's zone.
    return ChineseTimeManager::localDateTimeText(platform_.clock.now(), region).substr(11, 5);
}

void DataViewController::updateTimeLabel()
{
    if (!showDateNow)
        timeLabel.setText(clockText());
}

// --- Colours and icons ---------------------------------------------------------------------------

void DataViewController::updateBackgroundColor()
{
    const auto picture = ColorManager::backgroundImage(*city->cityWeather, platform_.clock.now(), region);
    bgImageView.setImageName(std::string(picture));
    backgroundColor = platform_.pictures.colorWithAverageColorFromImage(picture);

    const Color text = textColor();
    placeLabel.setTextColor(text);
    timeLabel.setTextColor(text);

    const bool white = iswhite();
    menuImageView.setImageName(white ? "MenuWhite" : "Menu");
    locationImageView.setImageName(white ? "LocationWhite" : "Location");
    if (!dialogImageView.hidden())
        dialogImageView.setImageName(white ? "Dialog" : "DialogBlue");
    updateHeader();
}

void DataViewController::updateHeader()
{
    header.stateLabel.setTextColor(textColor());
}

bool DataViewController::iswhite() const
{
    return placeLabel.textColor().red >= 1.0;
}

Color DataViewController::textColor() const
{
    // A background picture that could not be loaded has no colour; the pictures that can are mostly
    // dark enough for white.
    return backgroundColor ? ColorManager::textColor(platform_.pictures, *backgroundColor) : Color::white();
}

// --- Rows ----------------------------------------------------------------------------------------

void DataViewController::showCouplet(Label &first, Label &second, const std::string &firstLine,
                                     const std::string &secondLine)
{
    first.setText(firstLine);
    second.setText(secondLine);
    first.setAlpha(0);
    second.setAlpha(0);
    first.fade(1, 1.5, 0.8);
    second.fade(1, 1.5, 2.3);
}

void DataViewController::configureCell(WeatherCell &cell, const City &shown)
{
    updateBackgroundColor();
    const Color text = textColor();
    const Date now = platform_.clock.now();
    const Weather &weather = *shown.cityWeather;
    auto &store = platform_.settings.standard();
    using namespace WeatherDisplayManager;

    for (Label *label : {&cell.chineseTimeLabel, &cell.chineseTimeDescription, &cell.poemFirstLabel,
                         &cell.poemSecondLabel, &cell.tempNowLabel, &cell.degreeLabel, &cell.weatherNowLabel,
                         &cell.aqiLabel, &cell.jinLabel, &cell.riyeLabel, &cell.weatherTodayLabel,
                         &cell.tempTodayLabel, &cell.windDirectionLabel, &cell.windSCLabel})
        label->setTextColor(text);

    const std::string shichen = ChineseTimeManager::shichenName(now, region);
    cell.chineseTimeLabel.setText(shichen);
    cell.chineseTimeDescription.setText(ChineseTimeManager::shichenDescription(shichen));
    cell.tempNowLabel.setText(weather.tempNow);
    cell.degreeLabel.setText(std::string(degreeCaption));
    cell.weatherNowLabel.setText(conditionText(weather.weatherNow));
    // Written even when hidden, so switching the display on shows the last value at once.
    cell.aqiLabel.setText(aqiText);
    cell.aqiLabel.setHidden(!store.boolForKey(keys::aqiDisplay));

    const bool night = ChineseTimeManager::isNight(now, region);
    cell.jinLabel.setText(std::string(todayCaption));
    cell.riyeLabel.setText(night ? "夜" : "日");
    cell.weatherTodayLabel.setText(conditionText(night ? weather.weatherTonight : weather.weatherToday));
    cell.tempTodayLabel.setText(temperatureRangeText(weather.minTempToday, weather.maxTempToday));
    cell.windDirectionLabel.setText(windDirectionText(weather.windDirectionToday));
    cell.windSCLabel.setText(windScaleText(weather.windSCToday));

    const Couplet upper = PoemManager::upperCouplet(store, weather, now, platform_.random);
    showCouplet(cell.poemFirstLabel, cell.poemSecondLabel, upper.first, upper.second);
}

void DataViewController::writeDates(DetailCell &cell, const Weather &weather, bool weekdays)
{
    for (std::size_t i = 0; i < cell.dates.size(); ++i) {
        const std::string &date = entry(weather.dateArray, 2 * i);
        cell.dates[i].setText(weekdays ? entry(weather.dateArray, 2 * i + 1)
                                       : WeatherDisplayManager::chineseDateText(date));
    }
}

void DataViewController::configureDetailCell(DetailCell &cell, const City &shown)
{
    const Color text = textColor();
    const bool white = iswhite();
    const Weather &weather = *shown.cityWeather;
    using namespace WeatherDisplayManager;

    const std::string_view panel = white ? "202020" : "E8ECEE";
    cell.detailView.setBackgroundColor(colorWithHexString(panel, 0.25));
    cell.titleView1st.setBackgroundColor(colorWithHexString(panel, 0.3));
    cell.title1stLabel.setText(forecastCaption());
    cell.title1stLabel.setTextColor(text);

    // Always dates here; `showWeek` stays as it was, so the next tap of the row writes dates again.
    writeDates(cell, weather, false);
    for (std::size_t i = 0; i < forecastLength; ++i) {
        const bool known = i < weather.weatherArray.size();
        cell.weathers[i].setText(known ? conditionText(weather.weatherArray[i]) : std::string());
        const bool range = i < weather.minTempArray.size() && i < weather.maxTempArray.size();
        cell.temps[i].setText(range ? temperatureRangeText(weather.minTempArray[i], weather.maxTempArray[i]) : std::string());
        cell.dates[i].setTextColor(text);
        cell.weathers[i].setTextColor(text);
        cell.temps[i].setTextColor(text);
    }

    const Couplet lower = PoemManager::lowerCouplet(platform_.settings.standard(), platform_.random);
    cell.poemFirstLabel.setTextColor(text);
    cell.poemSecondLabel.setTextColor(text);
    showCouplet(cell.poemFirstLabel, cell.poemSecondLabel, lower.first, lower.second);
}

void DataViewController::reloadTable()
{
    tableLoaded_ = true;
    configureCell(weatherCell, *city);
    configureDetailCell(detailCell, *city);
    tableView.reloadData();
}

void DataViewController::didSelectRow(int row)
{
    if (row == 1) {
        for (Label &label : detailCell.dates)
            label.setAlpha(0);
        showWeek = !showWeek;
        writeDates(detailCell, *city->cityWeather, showWeek);
        for (Label &label : detailCell.dates)
            label.fade(1, tapFadeSeconds);
        return;
    }
    if (row != 0)
        return;

    timeLabel.setAlpha(0);
    if (!showDateNow) {
        stopTimer();
        const std::string today = PoemManager::dateStringAfterDays(platform_.clock.now(), 0, region);
        timeLabel.setText(WeatherDisplayManager::chineseDateText(today) + "・" + PoemManager::weekdayName(today));
        showDateNow = true;
    } else {
        showDateNow = false;
        startTimer();
        updateTimeLabel();
    }
    timeLabel.fade(1, tapFadeSeconds);
}

// --- Refresh cycle -------------------------------------------------------------------------------

void DataViewController::updateWeather()
{
    send(NetworkManager::weatherRequest(url, apikey, city->cityID), &DataViewController::primaryAnswered);
}

void DataViewController::send(const NetworkManager::Request &request, AnswerHandler handler)
{
    std::weak_ptr<int> alive = alive_;
    // The exchange is not cancelled when the page goes away (the pager drops pages freely): an answer
    // still updates the shared city, but nothing of the page is touched any more.
    platform_.http
        .get(request.url, request.headers,
             [this, alive, handler, orphanCity = city, orphanRegion = region, aqiTexts = aqiTexts,
              &clock = platform_.clock](std::optional<JsonValue> answer) {
                 if (!alive.expired()) {
                     (this->*handler)(std::move(answer));
                     return;
                 }
                 if (!answer || !orphanCity)
                     return;
                 const RegionCalendar calendar(clock.now(), orphanRegion);
                 const auto read = WeatherReader::read(*answer, calendar);
                 applyWeather(read, *orphanCity->cityWeather);
                 // The next page of the city shows this air quality too.
                 if (aqiTexts)
                     for (const auto &update : read.updates)
                         if (update.aqiText)
                             (*aqiTexts)[orphanCity->cityID] = *update.aqiText;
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
    if (useBackupURL)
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

void DataViewController::showErrorMessage(std::string_view reason)
{
    host().present(connectionErrorAlert(reason.empty() ? platform_.http.lastFailure() : std::string(reason)));
}

void DataViewController::parseDictionary(const JsonValue &answer)
{
    const RegionCalendar calendar(platform_.clock.now(), region);
    const auto read = WeatherReader::read(answer, calendar);
    applyWeather(read, *city->cityWeather);
    // The new weather reaches the file now, merged into what other programs saved: a window that
    // is stopped later (logout, a signal) loses none of it.
    if (dataModel)
        dataModel->saveCitys();
    for (const auto &update : read.updates)
        if (update.aqiText) {
            aqiText = *update.aqiText;
            if (aqiTexts)
                (*aqiTexts)[city->cityID] = aqiText;
        }

    switch (read.outcome) {
    case WeatherReader::Answer::Outcome::complete:
        break;
    case WeatherReader::Answer::Outcome::noMoreRequests:
        useBackupURL = true;
        break;
    case WeatherReader::Answer::Outcome::malformed:
        logLine("weather answer for " + city->cityID + " not applied: not in the service's format");
        showErrorMessage("天气服务的回答无法读取");
        break;
    case WeatherReader::Answer::Outcome::badStatus:
        showErrorMessage(NetworkManager::describeStatus(read.status));
        break;
    }
}

void DataViewController::updateUI()
{
    updateBackgroundColor();
    updateEmitter();
    updateHeader();
    reloadTable();
    header.endRefreshing();
}

void DataViewController::updateEmitter()
{
    platform_.notifications.post(notifications::updateEmitter, city);
}

void DataViewController::refreshWhenActive()
{
    // No age test here: every return to the application refetches the city on screen.
    if (host().isTopViewInWindow(*this))
        header.beginRefreshing();
}

void DataViewController::refreshEmitterWhenActive()
{
    if (host().isTopViewInWindow(*this))
        updateEmitter();
}

// --- Tip bubble and city list --------------------------------------------------------------------

void DataViewController::dismissDialog()
{
    if (!dialogImageView.hidden())
        dialogImageView.setHidden(true);
    dismissed = true;
    auto &store = platform_.settings.standard();
    store.setBool(keys::toolTip1, false);
    store.synchronize();
}

void DataViewController::cityListViewController(ViewController &, int didSelectCityAtIndexPath)
{
    // The pager may replace this page in the call; nothing of the page is touched after it.
    if (delegate)
        delegate->dataViewController(*this, didSelectCityAtIndexPath);
}

} // namespace velmora
