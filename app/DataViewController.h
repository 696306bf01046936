#pragma once
#include "CityListViewControllerDelegate.h"
#include "DataViewControllerDelegate.h"
#include "DetailCell.h"
#include "WeatherCell.h"

#include "core/City.h"
#include "core/DataModel.h"
#include "core/NetworkManager.h"

#include "platform/Json.h"
#include "platform/Platform.h"
#include "platform/ui/Host.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

// One city's page: a title bar (city name, clock, menu, location mark) over the background picture,
// and a table of two full-height rows, the weather (`weatherCell`) and the forecast (`detailCell`).
// The page decides when its city's weather is fetched, fetches it, reads the answer into the city's
// shared weather record, and composes every text, colour and icon from that record.
//
// A page dies whenever the pager drops it: its observers, its clock and its table connections end
// with it, and an answer still on its way updates the city's record without touching the page.
class DataViewController : public ViewController, public CityListViewControllerDelegate {
public:
    static constexpr std::string_view cityListSegue = "CityList";
    static constexpr double titleViewHeight = 64; // points; the title bar of the layout
    static constexpr std::chrono::seconds refreshAge{600};

    // The air-quality texts read so far, by city ID, shared by the pages of one pager: a new page of
    // a city starts with the last one read.
    using AqiTexts = std::map<std::string, std::string>;

    // What a page is made with besides its city; a page shown alone (a test, a preview) has none of it.
    struct Context {
        DataModel *dataModel = nullptr; // the list the city belongs to, handed on to the city list
        DataViewControllerDelegate *delegate = nullptr; // the pager, which outlives its pages
        std::optional<int> index; // position in the city list; not read here
        std::shared_ptr<AqiTexts> aqiTexts; // none: the page keeps its own alone
    };

    // Copies the primary address and key now: the page keeps them for its whole life. `city` is the
    // page's for its whole life too, and never none.
    DataViewController(const Platform &platform, Host &host, CityRef city, Context context);
    DataViewController(const Platform &platform, Host &host, CityRef city);
    ~DataViewController() override;

    const CityRef city;
    DataModel *const dataModel;
    DataViewControllerDelegate *const delegate;
    const std::optional<int> index;
    const std::shared_ptr<AqiTexts> aqiTexts;

    View titleView;
    TableView tableView;
    Label placeLabel;
    Label timeLabel;
    ImageView menuImageView;
    Button menuButton;
    ImageView bgImageView;
    ImageView locationImageView;
    ImageView dialogImageView; // the tip bubble
    WeatherCell weatherCell;
    DetailCell detailCell;

    double screenHeight = 0; // points, read at creation
    std::optional<Color> backgroundColor; // average colour of the background picture shown
    RefreshHeader header;

    // Request state.
    std::string url;
    std::string apikey;
    bool useBackupURL = false; // once true, stays true for this page object

    bool showWeek = false;    // the forecast row shows weekday names instead of dates
    bool showDateNow = false; // the title shows today's date instead of the clock
    std::string region;       // region code of the city, set on load
    std::string aqiText;      // set by the reader; not stored with the city
    bool dismissed = false;   // the user has tapped the page since the tip bubble could show

    // Life cycle.
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    // The city list, over this page's list, answering to this page.
    std::unique_ptr<ViewController> destinationForSegue(const std::string &identifier) override;
    Elements elements() override;

    // The clock.
    bool hasTimer() const { return static_cast<bool>(timer_); }
    // Stops the clock and drops it (the pager does this when the user turned away from the page).
    void stopTimer() { timer_.cancel(); }
    // The pager has dropped the page but it may still be on the call stack: from now on it takes no
    // callback (clock, notifications, answers, which go to the city alone) until it is destroyed.
    void detach();
    void updateTimeLabel();

    // Colours and icons.
    void updateBackgroundColor();
    void updateHeader();
    bool iswhite() const;

    // Rows.
    int numberOfRows() const { return 2; }
    void configureCell(WeatherCell &cell, const City &city);
    void configureDetailCell(DetailCell &cell, const City &city);
    // Configures both rows again and tells the host to redraw them.
    void reloadTable();
    // The user tapped row 0 (clock or date) or row 1 (dates or weekdays); also `tableView.selectRow`.
    void didSelectRow(int row);

    // The refresh cycle.
    // The header's action: fetch the city's weather.
    void updateEverything() { updateWeather(); }
    void updateWeather();
    // `reason`: why, when known; else the HTTP client's last failure.
    void showErrorMessage(std::string_view reason = {});
    // Applies one answer of the service to the page and its city.
    void parseDictionary(const JsonValue &answer);
    void updateUI();
    void updateEmitter();
    void refreshWhenActive();
    void refreshEmitterWhenActive();

    // Any tap on the page (the host calls this; it never stops the tap reaching a row or button).
    void dismissDialog();

    // The city list's choice: the pager goes to that page.
    void cityListViewController(ViewController &list, int didSelectCityAtIndexPath) override;

private:
    using AnswerHandler = void (DataViewController::*)(std::optional<JsonValue>);
    void send(const NetworkManager::Request &request, AnswerHandler handler);
    void primaryAnswered(std::optional<JsonValue> answer);
    void backupAnswered(std::optional<JsonValue> answer);

    void startTimer();
    std::string clockText() const;
    Color textColor() const;
    void showCouplet(Label &first, Label &second, const std::string &firstLine, const std::string &secondLine);
    void writeDates(DetailCell &cell, const Weather &weather, bool weekdays);
    void showToolTip();

    const Platform &platform_;
    bool tableLoaded_ = false;
    Token timer_;
    Token rowTaps_;
    Token menuTaps_;
    // Every observer of the page goes when it does.
    ObserverScope observers_;
    // Answers that arrive after the page is gone still reach the city, never the page.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace velmora
