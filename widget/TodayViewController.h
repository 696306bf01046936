#pragma once
#include "core/NetworkManager.h"
#include "platform/Json.h"
#include "platform/Platform.h"
#include "platform/Token.h"
#include "platform/ui/View.h"
#include "platform/ui/WidgetHost.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// The today widget: the weather of the widget city chosen in the application, read from the suite
// both share, cached there for up to 1200 seconds, with an icon for the condition and a poem picture
// by condition, temperature and month. A tap opens the application.
class TodayViewController {
public:
    // The service's built-in endpoints (the local gateway); the configured values (environment,
    // service.conf) replace them when present, so the widget talks to the same service as the
    // application.
    static constexpr std::string_view builtInUrl = NetworkManager::builtInUrl;
    static constexpr std::string_view builtInApikey = NetworkManager::builtInApikey;
    static constexpr std::string_view builtInUrlBackup = NetworkManager::builtInUrlBackup;
    static constexpr std::string_view builtInApikeyBackup = NetworkManager::builtInApikeyBackup;

    static constexpr std::string_view appURL = "velmora://velmora";
    static constexpr std::string_view noCityText = "请在主程序设置中添加挂件显示城市";
    static constexpr double cacheLifetimeSeconds = 1200.0;
    static constexpr double preferredHeight = 120.0;

    // (name, element) in drawing order, for hosts and tests.
    using Elements = std::vector<std::pair<std::string, View *>>;

    TodayViewController(const Platform &platform, WidgetHost &host);
    TodayViewController(const TodayViewController &) = delete;
    TodayViewController &operator=(const TodayViewController &) = delete;

    Label nameLabel;
    Label tempNowLabel;
    Label tempTodayLabel;
    ImageView weatherImageView;
    ImageView poemImageView;
    Button button; // covers the whole card
    // Why the latest refresh brought no weather, in words the user can act on; empty after one that
    // did. Not among the drawn elements: hosts show it where they have room (a line on the card,
    // stderr of the status lines).
    Label problemLabel;

    const std::string url;
    const std::string apikey;
    const std::string urlBackup;
    const std::string apikeyBackup;
    bool useBackupURL = false; // once set, stays set for the life of the controller
    std::string tempNow;
    std::string weatherCode;
    std::string tempTodayString; // "min/max"
    std::string cityID;
    std::string month; // "01" … "12"
    SettingsStore *defaults = nullptr; // the shared suite; null when it cannot be opened

    Elements elements();

    void viewDidLoad();
    void viewWillAppear();
    // The widget has stayed in view (a desktop card is never hidden): what coming into view would
    // change is done, and nothing else. Another widget city, or a cache older than 1200 seconds or
    // incomplete, runs the appearance again; otherwise nothing is read from the service and nothing
    // on screen changes (an appearance would draw a new poem picture at random). A refresh already
    // under way for the same city is not sent twice.
    void stillInView();
    // Whether the suite names another widget city (or another name for it, or none) than the one
    // shown: what a change of the shared settings file may mean for the card.
    bool widgetCityChanged() const;

    void updateWeather();
    void updateUI();
    // Reads one answer of the service into the fields above and the cache; true when it was "ok".
    bool parseDictionary(const JsonValue &answer);

    // The host's periodic update: refreshing happens only when the widget comes into view.
    void widgetPerformUpdateWithCompletionHandler(const std::function<void(WidgetUpdateResult)> &completion);
    // The content runs to the widget's edges, whatever the host proposes.
    EdgeInsets widgetMarginInsetsForProposedMarginInsets(EdgeInsets proposed) const;

    static std::string imageNameForWeather(std::string_view code);
    std::string poemForWeather(std::string_view code, std::string_view temp);
    static std::string fiveKindHelper(int index, std::string_view code);
    static std::string firstDigitOfWeatherCode(std::string_view code);
    // 0 … n − 1, uniformly; 0 when n is not positive.
    int randomIndex(int n);
    // The month of the instant in the device's zone, two digits.
    static std::string getTheMonth(Date date);

    void buttonPressed();

private:
    struct DisplayCity {
        std::optional<std::string> id;
        std::optional<std::string> name;
    };
    static DisplayCity displayCityOf(const SettingsStore &suite);
    // The suite's cache holds a whole weather of the shown city, refreshed within 1200 seconds.
    bool cacheServes(const SettingsStore &suite) const;
    void redrawHeldWeather();
    void showPictures(std::string_view code, std::string_view temp);
    void forgetShownWeather();
    void primaryAnswered(std::optional<JsonValue> answer);
    void backupAnswered(std::optional<JsonValue> answer);

    const Platform &platform_;
    WidgetHost &host_;
    Token tap_;
    // The requests in flight; a newer request or the controller's end drops their answers.
    Token primaryRequest_;
    Token backupRequest_;
    bool waiting_ = false; // a request for `cityID` is in flight
};

} // namespace velmora
