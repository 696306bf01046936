// The screens above the pages, offscreen against velmora-service: the user opens the city list, adds
// 杭州 through the search, reorders, deletes, is refused the last city, turns the location city on,
// and goes through the settings; after each step the stores, Citys.plist and the pages agree.
#include "Desktop.h"

#include "app/AddCityViewController.h"
#include "app/CityListViewController.h"
#include "core/NetworkManager.h"
#include "core/SettingsKeys.h"
#include "platform/NearestCityGeocoder.h"
#include "platform/PlistSettingsStore.h"
#include "platform/qt/QtHttpClient.h"
#include "platform/qt/QtLocationService.h"
#include "platform/qt/QtMailComposer.h"
#include "platform/qt/QtRunLoop.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/SpinUntil.h"
#include "tests/support/TempDir.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

QGuiApplication &screensApplication()
{
    static int argc = 1;
    static char name[] = "desktop_tests";
    static char *argv[] = {name, nullptr};
    // Reuses the process's application when it is already a QGuiApplication; otherwise it creates
    // one.
    static QGuiApplication *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        ? qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        : new QGuiApplication(argc, argv);
    // The comma expression calls registerTypes only the first time, because a static local is
    // initialised once.
    static const bool registered = (Desktop::registerTypes(), true);
    (void)registered;
    return *app;
}

using test::spinUntil;

void pause(int ms)
{
    // The condition never holds, so this spins the event loop for ms milliseconds.
    spinUntil([] { return false; }, ms);
}

// Two hours past UTC midnight, the same instant the service receives through --now, so the window
// and the service agree on the time.
const Date pinned = Date(std::chrono::sys_days(std::chrono::year(2016) / 5 / 21) + 2h); // 10:00 in Beijing

class PinnedClock final : public Clock {
public:
    Date now() const override { return pinned; }
};

// velmora-service on a free loopback port, killed when the test ends.
struct Service : test::ServiceProcess {
    // Port 0 lets the service pick its own port; address is copied once here and is empty when the
    // service did not start, which start() checks.
    Service()
        : test::ServiceProcess(VELMORA_SERVICE_BINARY, {"--port", "0", "--now", "2016-05-21T10:00:00+08:00"})
        , address(test::ServiceProcess::address())
    {
    }
    const std::string address;
};

// The whole window with a fixed position in Hangzhou (or the given positioning), the offline geocoder
// and recording openers.
struct ScreensWindow {
    // A fixed coordinate with the system source off.
    static QtLocationService::Options hangzhou() { return {Coordinate{30.2741, 120.1551}, false}; }

    ScreensWindow(const std::string &address, const std::filesystem::path &home,
                  QtLocationService::Options positioning = hangzhou())
        : settings(home), location(settings.standard(), runLoop, clock, std::move(positioning)),
          endpoints(NetworkManager::load(
              [address](const char *name) -> std::optional<std::string> {
                  if (std::string_view(name) == "VELMORA_PRIMARY_URL")
                      return address + "/x3/weather";
                  if (std::string_view(name) == "VELMORA_BACKUP_URL")
                      return address + "/heweather/pro/weather";
                  return std::nullopt;
              },
              home)),
          platform{settings, notifications, runLoop, clock, random, location, http, pictures, Locations{home, home}, endpoints}
    {
        // The platform uses the recording opener and the composer, so every opened link lands in
        // opener.opened; resources is the parent of the geocoder's data directory.
        platform.urlOpener = &opener;
        platform.mailComposer = &mail;
        platform.geocoder = &geocoder;
        platform.locations.resources = NearestCityGeocoder::findDataDirectory({})->parent_path();
        // Desktop is built last, once platform is complete.
        desktop.emplace(platform, pictures, options);
        // Sends the location question into the window's own alert host, so tests answer it with
        // the window's buttons.
        location.setConsentPresenter([this](const Alert &alert) { desktop->host().present(alert); });
    }

    bool open()
    {
        // Succeeds once the engine has loaded the window and the pager shows a first page.
        if (!desktop->load(engine))
            return false;
        return spinUntil([this] { return desktop->pager().current() != nullptr; });
    }

    // Records each opened URL in place of handing it to the desktop.
    struct RecordingOpener final : UrlOpener {
        void open(const std::string &url) override { opened.push_back(url); }
        std::vector<std::string> opened;
    };

    PlistSettingsSystem settings;
    NotificationCenter notifications;
    QtRunLoop runLoop;
    PinnedClock clock;
    SystemRandom random;
    QtLocationService location;
    QtHttpClient http{QtHttpClient::Options{5s, 4 * 1024 * 1024}};
    QtPictures pictures;
    ServiceEndpoints endpoints;
    RecordingOpener opener;
    // mailto links go into the same list as other opened links, and the desktop always accepts
    // them.
    QtMailComposer mail{runLoop, [this](const std::string &url) { opener.opened.push_back(url); return true; },
                        [] { return true; }};
    NearestCityGeocoder geocoder{runLoop, *NearestCityGeocoder::findDataDirectory({})};
    Platform platform;
    DesktopOptions options;
    std::optional<Desktop> desktop;
    // engine is the last member, so it is destroyed first, before desktop and the services.
    QQmlApplicationEngine engine;
};

struct ScreensTest : ::testing::Test {
    // Makes sure the application exists before any member uses Qt.
    ScreensTest() { screensApplication(); }
    test::TempDir home;
    Service service;
    std::unique_ptr<ScreensWindow> window;

    void start(QtLocationService::Options positioning = ScreensWindow::hangzhou())
    {
        // A service that failed to start leaves an empty address; stopping here keeps the rest
        // from failing in confusing ways.
        ASSERT_FALSE(service.address.empty()) << "velmora-service did not start";
        window = std::make_unique<ScreensWindow>(service.address, home.path(), std::move(positioning));
        ASSERT_TRUE(window->open());
    }
    // A user who refused the location in an earlier run: no question, the first page refreshed,
    // the window active for the keys.
    void startWithTheLocationRefused()
    {
        {
            PlistSettingsSystem before(home.path());
            // 2 is the stored value that reads as denied, so no question appears at the start.
            before.standard().setValue(QtLocationService::permissionKey, std::int64_t{2});
            ASSERT_TRUE(before.standard().synchronize());
        }
        ASSERT_NO_FATAL_FAILURE(start());
        // Waits for the first page's refresh to finish before activating the window, so key events
        // reach it.
        ASSERT_TRUE(spinUntil([&] { return !window->desktop->root().currentPage()->header.isRefreshing(); }));
        qwin().requestActivate();
        pause(100);
    }

    QQuickWindow &qwin() { return *window->desktop->window(); }
    QtScreens &screens() { return window->desktop->screens(); }
    ViewController *topController()
    {
        const QtScreen *top = screens().top();
        return top ? top->controller() : nullptr;
    }
    QString topKind()
    {
        const QtScreen *top = screens().top();
        return top ? top->kind() : QString();
    }
    QtHost &host() { return window->desktop->host(); }
    DataModel &model() { return window->desktop->appDelegate().dataModel(); }

    // Collects every descendant depth-first, each parent before its children.
    static QList<QQuickItem *> items(QQuickItem *root)
    {
        QList<QQuickItem *> out;
        for (QQuickItem *child : root->childItems())
            out << child << items(child);
        return out;
    }
    // The visible item of that name on the top screen (or anywhere, for the window's dialog).
    QQuickItem *find(const QString &name, QQuickItem *under = nullptr)
    {
        // The first match in that order that is visible and not fully transparent.
        for (QQuickItem *item : items(under ? under : qwin().contentItem()))
            if (item->objectName() == name && item->isVisible() && item->opacity() > 0)
                return item;
        return nullptr;
    }
    // The item whose screen property is the top screen and whose leaving property exists and is
    // false. The last such item in depth-first order wins, and a view still sliding out is
    // skipped.
    QQuickItem *topView()
    {
        QObject *top = screens().top();
        QQuickItem *found = nullptr;
        for (QQuickItem *item : items(qwin().contentItem()))
            if (item->property("screen").value<QObject *>() == top && item->property("leaving").isValid()
                && !item->property("leaving").toBool())
                found = item;
        return found;
    }
    QQuickItem *onTop(const QString &name)
    {
        QQuickItem *view = topView();
        return view ? find(name, view) : nullptr;
    }
    void click(QQuickItem *item)
    {
        ASSERT_NE(item, nullptr);
        // Clicks the item's centre in window coordinates, then gives the click 50 ms to take
        // effect.
        QTest::mouseClick(&qwin(), Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        pause(50);
    }
    void clickOnTop(const QString &name)
    {
        ASSERT_TRUE(spinUntil([&] { return onTop(name) != nullptr; })) << name.toStdString();
        click(onTop(name));
    }
    void tapAlertButton(const QString &title)
    {
        ASSERT_TRUE(spinUntil([&] { return host().alertShown(); }));
        // A button's position in alertButtons is the number in its object name; with buttons 不允许
        // and 允许, 允许 is alertButton1.
        const int index = static_cast<int>(host().alertButtons().indexOf(title));
        ASSERT_GE(index, 0) << title.toStdString();
        click(find(QStringLiteral("alertButton%1").arg(index)));
        pause(50);
    }
    // With VELMORA_SCREENSHOT_DIR set (screenshots under Xvfb), each step's window is saved there.
    void shot(const char *name)
    {
        const QByteArray dir = qgetenv("VELMORA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        // Lets the slides finish so the picture shows the settled screen.
        settle();
        qwin().grabWindow().save(QString::fromUtf8(dir) + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }
    // Settles the screens' slides.
    void settle() { pause(400); }

    std::vector<std::string> names(const CityList &citys)
    {
        std::vector<std::string> out;
        for (const auto &city : citys)
            out.push_back((city->isLocation ? "@" : "") + city->cityName);
        return out;
    }
    std::vector<std::string> inMemory() { return names(model().citys); }
    std::vector<std::string> onDisk()
    {
        // A fresh DataModel on the same platform reads the cities back from storage, independent
        // of the window's in-memory list.
        DataModel fresh(window->platform);
        return names(fresh.citys);
    }
    std::vector<std::string> rowsShown()
    {
        std::vector<std::string> out;
        // Reads the rows by index until the first one missing, so the result is the shown rows in
        // order.
        for (int row = 0;; ++row) {
            QQuickItem *item = onTop(QStringLiteral("cityRow%1").arg(row));
            if (!item)
                return out;
            out.push_back(item->findChild<QQuickItem *>(QStringLiteral("cityNameLabel"))->property("text").toString().toStdString());
        }
    }
    std::string pageCity() { return window->desktop->root().currentPage()->city->cityName; }
    void openList()
    {
        // Requires that no screen is open, since the list is opened from the page's menu button.
        ASSERT_EQ(screens().count(), 0);
        window->desktop->root().currentPage()->menuButton.tap();
        ASSERT_TRUE(spinUntil([&] { return onTop(QStringLiteral("cityRow0")) != nullptr; }));
        settle();
    }
    void closeList()
    {
        // A stray dialog fails here with its title and message, instead of blocking the close
        // button.
        ASSERT_FALSE(host().alertShown()) << host().alertTitle().toStdString() << " " << host().alertMessage().toStdString();
        clickOnTop(QStringLiteral("closeButton"));
        ASSERT_TRUE(spinUntil([&] { return screens().count() == 0; }));
        settle();
    }
    void dragRow(int from, int to)
    {
        QQuickItem *row = onTop(QStringLiteral("cityRow%1").arg(from));
        ASSERT_NE(row, nullptr);
        QQuickItem *handle = find(QStringLiteral("dragHandle"), row);
        ASSERT_NE(handle, nullptr);
        // Presses the row's drag handle, then moves in 12 steps, 16 ms apart, by (to - from) row
        // heights; from 2 to 0 with 60-pixel rows that is 120 pixels up.
        const QPoint start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        const QPoint end = start + QPoint(0, static_cast<int>((to - from) * row->height()));
        QTest::mousePress(&qwin(), Qt::LeftButton, {}, start);
        for (int step = 1; step <= 12; ++step)
            QTest::mouseMove(&qwin(), start + (end - start) * step / 12, 16);
        QTest::mouseRelease(&qwin(), Qt::LeftButton, {}, end, 16);
        settle();
    }
};

TEST_F(ScreensTest, TheCityListSearchAndSettingsWalk)
{
    // Permission given in an earlier run; the location city is off.
    {
        PlistSettingsSystem before(home.path());
        // 4 means permission given, and enableLocation off means no location city, so the run
        // starts with only the listed cities and no question.
        before.standard().setValue(QtLocationService::permissionKey, std::int64_t{4});
        before.standard().setBool(keys::enableLocation, false);
        ASSERT_TRUE(before.standard().synchronize());
    }
    start();
    ASSERT_TRUE(spinUntil([&] { return !window->desktop->root().currentPage()->header.isRefreshing(); }));
    EXPECT_EQ(inMemory(), (std::vector<std::string>{"北京", "上海"}));

    // --- The list over the page ------------------------------------------------------------------
    openList();
    EXPECT_EQ(rowsShown(), (std::vector<std::string>{"北京", "上海"}));
    shot("1-city-list");
    EXPECT_EQ(onTop(QStringLiteral("locationLabel"))->property("text").toString(), QStringLiteral("当前位置"));
    // While the list is up, the page is not the top view in the window.
    EXPECT_FALSE(host().isTopViewInWindow(*window->desktop->root().currentPage())) << "the list covers the page";

    // --- 杭州 through the search, typed through the input method ----------------------------------
    clickOnTop(QStringLiteral("addButton"));
    ASSERT_TRUE(spinUntil([&] { return topKind() == QStringLiteral("AddCity"); }));
    settle();
    QQuickItem *field = onTop(QStringLiteral("searchField"));
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->hasActiveFocus()) << "the field takes the keyboard at once";
    // A preedit string with no commit leaves the field empty, so Return while composing must not
    // search.
    QInputMethodEvent composing(QStringLiteral("hangzhou"), {});
    QCoreApplication::sendEvent(field, &composing);
    QTest::keyClick(&qwin(), Qt::Key_Return); // the input method's Enter while composing: no search
    auto *search = dynamic_cast<AddCityViewController *>(topController());
    ASSERT_NE(search, nullptr);
    EXPECT_FALSE(search->hasSearched);
    QInputMethodEvent commit;
    // The committed text is what the search bar holds, and Return now searches.
    commit.setCommitString(QStringLiteral("杭州市"));
    QCoreApplication::sendEvent(field, &commit);
    EXPECT_EQ(search->searchBar.text(), "杭州市");
    QTest::keyClick(&qwin(), Qt::Key_Return);
    EXPECT_TRUE(search->hasSearched);
    ASSERT_TRUE(spinUntil([&] { return !search->isLoading; }));
    ASSERT_EQ(search->citys.size(), 1u);
    ASSERT_TRUE(spinUntil([&] { return onTop(QStringLiteral("resultRow0")) != nullptr; }));
    EXPECT_EQ(find(QStringLiteral("resultLabel"), onTop(QStringLiteral("resultRow0")))->property("text").toString(),
              QStringLiteral("杭州"));
    // Down moves to the first result and Return adds it, returning to the list.
    QTest::keyClick(&qwin(), Qt::Key_Down);
    shot("2-search-results");
    QTest::keyClick(&qwin(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return topKind() == QStringLiteral("CityList"); }));
    settle();
    EXPECT_EQ(inMemory(), (std::vector<std::string>{"北京", "上海", "杭州"}));
    EXPECT_FALSE(model().citys.back()->cityWeather->tempNow.empty()) << "added with its weather";
    EXPECT_EQ(rowsShown(), (std::vector<std::string>{"北京", "上海", "杭州"}));
    closeList();
    // The list is written only on close, so the disk is checked afterwards.
    EXPECT_EQ(onDisk(), (std::vector<std::string>{"北京", "上海", "杭州"})) << "saved when the list closed";
    EXPECT_EQ(window->desktop->pager().count(), 3);

    // --- Reorder: a long press enters editing, 杭州 is dragged to the top --------------------------
    openList();
    {
        QQuickItem *row = onTop(QStringLiteral("cityRow1"));
        const QPoint at = row->mapToScene(QPointF(row->width() / 3, row->height() / 2)).toPoint();
        QTest::mousePress(&qwin(), Qt::LeftButton, {}, at);
        // A press held for 1200 ms counts as a long press, which enters editing.
        pause(1200);
        QTest::mouseRelease(&qwin(), Qt::LeftButton, {}, at);
        settle();
    }
    auto *list = dynamic_cast<CityListViewController *>(topController());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isEdit);
    EXPECT_EQ(onTop(QStringLiteral("editButton"))->property("text").toString(), QStringLiteral("完成編輯"));
    shot("3-city-list-editing");
    // Drags 杭州 from the third row to the first.
    dragRow(2, 0);
    EXPECT_EQ(inMemory(), (std::vector<std::string>{"杭州", "北京", "上海"}));
    EXPECT_EQ(rowsShown(), (std::vector<std::string>{"杭州", "北京", "上海"}));
    closeList();
    EXPECT_EQ(onDisk(), (std::vector<std::string>{"杭州", "北京", "上海"}));
    // Reordering sends the pages back to the first city, now 杭州.
    EXPECT_TRUE(spinUntil([&] { return pageCity() == "杭州"; })) << "the pages start again at the first city";

    // --- Delete, then the refusal of the last city ------------------------------------------------
    openList();
    clickOnTop(QStringLiteral("editRow"));
    list = dynamic_cast<CityListViewController *>(topController());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isEdit);
    // After row 1 (北京) is deleted, 上海 moves into row 1, so the same row is deleted again.
    click(find(QStringLiteral("deleteButton"), onTop(QStringLiteral("cityRow1"))));
    EXPECT_EQ(inMemory(), (std::vector<std::string>{"杭州", "上海"}));
    EXPECT_EQ(rowsShown(), (std::vector<std::string>{"杭州", "上海"}));
    click(find(QStringLiteral("deleteButton"), onTop(QStringLiteral("cityRow1"))));
    EXPECT_EQ(inMemory(), (std::vector<std::string>{"杭州"}));
    // Deleting the only remaining city is refused with an alert and leaves the list as it was.
    click(find(QStringLiteral("deleteButton"), onTop(QStringLiteral("cityRow0"))));
    ASSERT_TRUE(spinUntil([&] { return host().alertShown(); }));
    EXPECT_EQ(host().alertMessage(), QStringLiteral("请至少保留一个城市 :)"));
    shot("4-last-city-refused");
    tapAlertButton(QStringLiteral("确认"));
    EXPECT_EQ(inMemory(), (std::vector<std::string>{"杭州"}));
    EXPECT_EQ(rowsShown(), (std::vector<std::string>{"杭州"}));
    closeList();
    EXPECT_EQ(onDisk(), (std::vector<std::string>{"杭州"}));
    EXPECT_EQ(window->desktop->pager().count(), 1);
    EXPECT_EQ(pageCity(), "杭州");

    // --- The location city, from the fixed position -----------------------------------------------
    openList();
    // With permission already given, the switch writes enableLocation and puts the location city
    // in front.
    click(onTop(QStringLiteral("locationSwitch")));
    EXPECT_TRUE(window->settings.standard().boolForKey(keys::enableLocation));
    ASSERT_TRUE(spinUntil([&] { return !model().citys.empty() && model().citys.front()->isLocation; }));
    EXPECT_EQ(inMemory(), (std::vector<std::string>{"@杭州", "杭州"}));
    // The location city appears through the switch's row, so only the listed city shows as a row.
    EXPECT_EQ(rowsShown(), (std::vector<std::string>{"杭州"})) << "the location city is the switch's row, not a row";
    EXPECT_TRUE(onTop(QStringLiteral("locationSwitch"))->property("on").toBool());
    closeList();
    EXPECT_EQ(onDisk(), (std::vector<std::string>{"@杭州", "杭州"}));
    EXPECT_EQ(window->desktop->pager().count(), 2);
    EXPECT_EQ(window->desktop->root().currentPage()->city, model().citys.front());
    openList();
    EXPECT_EQ(onTop(QStringLiteral("locationLabel"))->property("text").toString(), QStringLiteral("当前位置・杭州"));
    shot("5-city-list-location");

    // --- Settings: switches, kinds, widget city ---------------------------------------------------
    clickOnTop(QStringLiteral("settingButton"));
    ASSERT_TRUE(spinUntil([&] { return topKind() == QStringLiteral("Setting"); }));
    settle();
    SettingsStore &standard = window->settings.standard();
    const bool customBefore = standard.boolForKey(keys::customPoem);
    const bool aqiBefore = standard.boolForKey(keys::aqiDisplay);
    click(onTop(QStringLiteral("customPoemSwitch")));
    click(onTop(QStringLiteral("aqiDisplaySwitch")));
    {
        // A fresh read from disk shows that each switch is saved as soon as it flips.
        PlistSettingsSystem reread(home.path());
        EXPECT_EQ(reread.standard().boolForKey(keys::customPoem), !customBefore) << "written at once";
        EXPECT_EQ(reread.standard().boolForKey(keys::aqiDisplay), !aqiBefore);
    }
    EXPECT_EQ(onTop(QStringLiteral("customPoemSwitch"))->property("on").toBool(), !customBefore);
    shot("6-settings");

    // The upper couplet's kinds: uncheck kind 3.
    clickOnTop(QStringLiteral("settingRow0_1"));
    ASSERT_TRUE(spinUntil([&] { return topKind() == QStringLiteral("PoemPicker"); }));
    settle();
    click(onTop(QStringLiteral("checkRow3")));
    {
        PlistSettingsSystem reread(home.path());
        const auto kinds = reread.standard().integerArrayForKey(keys::abovePoemKindsArray);
        // All 17 kinds minus the unchecked one leaves 16; the lower couplet's list is either not
        // stored yet or still holds all 17.
        EXPECT_EQ(kinds.size(), 16u);
        EXPECT_EQ(std::ranges::count(kinds, 3), 0);
        const auto bottom = reread.standard().integerArrayForKey(keys::bottomPoemKindsArray);
        EXPECT_TRUE(bottom.empty() || bottom.size() == 17u) << "the other list keeps every kind";
    }
    EXPECT_FALSE(find(QStringLiteral("checkmark"), onTop(QStringLiteral("checkRow3"))));
    shot("7-poem-kinds");
    clickOnTop(QStringLiteral("backButton"));
    ASSERT_TRUE(spinUntil([&] { return topKind() == QStringLiteral("Setting"); }));
    settle();

    // The widget city: the second row (the list's 杭州).
    clickOnTop(QStringLiteral("settingRow2_0"));
    ASSERT_TRUE(spinUntil([&] { return topKind() == QStringLiteral("CityPicker"); }));
    settle();
    shot("8-widget-city");
    click(onTop(QStringLiteral("checkRow1")));
    ASSERT_TRUE(spinUntil([&] { return topKind() == QStringLiteral("Setting"); }));
    {
        PlistSettingsSystem reread(home.path());
        SettingsStore *suite = reread.suite(keys::suiteName);
        ASSERT_NE(suite, nullptr);
        // The widget city is written into its own suite, both by ID and by name.
        EXPECT_EQ(suite->stringForKey(keys::displayCityID), model().citys[1]->cityID);
        EXPECT_EQ(suite->stringForKey(keys::displayCityName), std::optional<std::string>("杭州"));
    }
    settle();
    EXPECT_EQ(find(QStringLiteral("detail"), onTop(QStringLiteral("settingRow2_0")))->property("text").toString(),
              QStringLiteral("杭州"));

    // Contact, rating and the notices.
    clickOnTop(QStringLiteral("settingRow3_1"));
    clickOnTop(QStringLiteral("settingRow3_2"));
    ASSERT_TRUE(spinUntil([&] { return window->opener.opened.size() == 2; }));
    EXPECT_TRUE(window->opener.opened[0].starts_with("mailto:velmora@tallowmere.invalid?subject=%E8%81%94%E7%B3%BB"));
    EXPECT_EQ(window->opener.opened[1], "itms-apps://itunes.apple.com/app/id1163475920");
    clickOnTop(QStringLiteral("settingRow3_0"));
    ASSERT_TRUE(spinUntil([&] { return topKind() == QStringLiteral("OpenSource"); }));
    settle();
    shot("9-open-source");
    // Each expected name must appear somewhere in the notices text.
    const QString notices = onTop(QStringLiteral("notices"))->property("text").toString();
    for (const char *name : {"simdjson", "libplist", "date / tz", "cpp-httplib", "nlohmann/json", "Qt 6", "GoogleTest",
                             "Google Benchmark", "CC BY 4.0", "Weather data by Open-Meteo.com"})
        EXPECT_TRUE(notices.contains(QString::fromUtf8(name))) << name;
    // Escape closes only the notices, returning to the settings.
    QTest::keyClick(&qwin(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return topKind() == QStringLiteral("Setting"); }));
    settle();

    // Closing the settings, then the list: back on the page, which is on top again.
    clickOnTop(QStringLiteral("closeButton"));
    ASSERT_TRUE(spinUntil([&] { return topKind() == QStringLiteral("CityList"); }));
    settle();
    closeList();
    // With every screen closed, the page is the top view again.
    EXPECT_TRUE(host().isTopViewInWindow(*window->desktop->root().currentPage()));
    EXPECT_EQ(onDisk(), (std::vector<std::string>{"@杭州", "杭州"}));
}

TEST_F(ScreensTest, TheFirstRunAsksForTheLocationInTheWindow)
{
    // No stored permission, so the question appears at the start.
    start();
    ASSERT_TRUE(spinUntil([&] { return host().alertShown(); }));
    EXPECT_EQ(host().alertTitle(), QStringLiteral("允许“澄岚”使用您的位置？"));
    tapAlertButton(QStringLiteral("允许"));
    // Allowing adds the location city in front of the two default cities, and the first page shows
    // it.
    ASSERT_TRUE(spinUntil([&] { return !model().citys.empty() && model().citys.front()->isLocation; }));
    EXPECT_EQ(inMemory(), (std::vector<std::string>{"@杭州", "北京", "上海"}));
    EXPECT_TRUE(spinUntil([&] { return window->desktop->root().currentPage()->city == model().citys.front(); }));
}

// A refusal at the first run is not final: the switch asks again in the window, and only what
// the user answers there turns it on.
TEST_F(ScreensTest, AfterARefusalTheSwitchAsksAgainInTheWindow)
{
    start();
    ASSERT_TRUE(spinUntil([&] { return host().alertShown(); }));
    // A refusal at the start leaves enableLocation off.
    tapAlertButton(QStringLiteral("不允许"));
    EXPECT_FALSE(window->settings.standard().boolForKey(keys::enableLocation));
    openList();
    EXPECT_FALSE(onTop(QStringLiteral("locationSwitch"))->property("on").toBool());

    // Asked again, refused again: the switch shows the stored setting, off.
    click(onTop(QStringLiteral("locationSwitch")));
    ASSERT_TRUE(spinUntil([&] { return host().alertShown(); }));
    EXPECT_EQ(host().alertTitle(), QStringLiteral("允许“澄岚”使用您的位置？"));
    // Refused again: no location city, the switch back off, the setting unchanged.
    tapAlertButton(QStringLiteral("不允许"));
    ASSERT_TRUE(spinUntil([&] { return !host().alertShown(); }));
    EXPECT_TRUE(spinUntil([&] { return !onTop(QStringLiteral("locationSwitch"))->property("on").toBool(); }));
    EXPECT_FALSE(window->settings.standard().boolForKey(keys::enableLocation));
    EXPECT_EQ(inMemory(), (std::vector<std::string>{"北京", "上海"}));

    // Asked once more and allowed: the location city comes, the switch is on, both are kept.
    click(onTop(QStringLiteral("locationSwitch")));
    ASSERT_TRUE(spinUntil([&] { return host().alertShown(); }));
    EXPECT_EQ(host().alertTitle(), QStringLiteral("允许“澄岚”使用您的位置？"));
    // This time the answer is allow; permission 4 and enableLocation are both saved.
    tapAlertButton(QStringLiteral("允许"));
    ASSERT_TRUE(spinUntil([&] { return !model().citys.empty() && model().citys.front()->isLocation; }));
    EXPECT_EQ(inMemory(), (std::vector<std::string>{"@杭州", "北京", "上海"}));
    EXPECT_TRUE(onTop(QStringLiteral("locationSwitch"))->property("on").toBool());
    EXPECT_EQ(rowsShown(), (std::vector<std::string>{"北京", "上海"}));
    {
        PlistSettingsSystem reread(home.path());
        EXPECT_TRUE(reread.standard().boolForKey(keys::enableLocation));
        EXPECT_EQ(reread.standard().storedValue(QtLocationService::permissionKey), SettingValue(std::int64_t{4}));
    }
    closeList();
    EXPECT_EQ(onDisk(), (std::vector<std::string>{"@杭州", "北京", "上海"}));
}

// No fixed position and no GeoClue (its plugin loads, but the system bus here leads nowhere): the
// window asks nothing it could not act on, and the switch says what is missing.
TEST_F(ScreensTest, WithoutAPositioningSourceTheSwitchSaysSoAndStaysOff)
{
    // No fixed coordinate, and a system source whose bus leads nowhere, so no positioning source
    // is available.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velmora-test-system-bus");
    start({std::nullopt, true});
    ASSERT_TRUE(spinUntil([&] { return !window->desktop->root().currentPage()->header.isRefreshing(); }));
    // With no source, nothing is asked when the window opens.
    EXPECT_FALSE(host().alertShown()) << "no question at the start: " << host().alertTitle().toStdString();
    openList();
    EXPECT_FALSE(onTop(QStringLiteral("locationSwitch"))->property("on").toBool());

    click(onTop(QStringLiteral("locationSwitch")));
    ASSERT_TRUE(spinUntil([&] { return host().alertShown(); }));
    // The switch shows an alert naming what is missing instead of asking for permission, and stays
    // off.
    EXPECT_EQ(host().alertTitle(), QStringLiteral("定位服务未开启"));
    EXPECT_TRUE(host().alertMessage().contains(QStringLiteral("GeoClue"))) << host().alertMessage().toStdString();
    EXPECT_TRUE(host().alertMessage().contains(QStringLiteral("VELMORA_POSITION"))) << host().alertMessage().toStdString();
    tapAlertButton(QStringLiteral("确认"));
    ASSERT_TRUE(spinUntil([&] { return !host().alertShown(); }));
    EXPECT_FALSE(onTop(QStringLiteral("locationSwitch"))->property("on").toBool());
    EXPECT_FALSE(window->settings.standard().boolForKey(keys::enableLocation));
    // The permission key is never stored, because no question was asked.
    EXPECT_FALSE(window->settings.standard().storedValue(QtLocationService::permissionKey)) << "nothing was asked";
    EXPECT_EQ(inMemory(), (std::vector<std::string>{"北京", "上海"}));
}

TEST_F(ScreensTest, EscapeClosesTheSearchAndASecondTapOpensNothingMore)
{
    {
        PlistSettingsSystem before(home.path());
        // Permission stored as refused, so no question appears at the start.
        before.standard().setValue(QtLocationService::permissionKey, std::int64_t{2});
        ASSERT_TRUE(before.standard().synchronize());
    }
    start();
    openList();
    QQuickItem *add = onTop(QStringLiteral("addButton"));
    click(add);
    // The second click lands after the search has opened, so it must not add a third screen.
    click(add); // the search screen covers it by now, or the list is no longer on top
    // Two screens, the list and the search; after a further pause still two.
    ASSERT_TRUE(spinUntil([&] { return screens().count() == 2; }));
    pause(100);
    EXPECT_EQ(screens().count(), 2);
    settle();
    // Each Escape closes one screen, search first, then the list.
    QTest::keyClick(&qwin(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return screens().count() == 1; }));
    settle();
    QTest::keyClick(&qwin(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return screens().count() == 0; }));
}

} // namespace

namespace {

// After a dialog over a screen the keyboard is the screen's again, and a screen takes every wheel
// turn over its area: nothing reaches the page below.
TEST_F(ScreensTest, ScreensKeepTheKeyboardAfterADialogAndTheirWheelTurns)
{
    {
        PlistSettingsSystem before(home.path());
        before.standard().setValue(QtLocationService::permissionKey, std::int64_t{2});
        ASSERT_TRUE(before.standard().synchronize());
    }
    start();
    ASSERT_TRUE(spinUntil([&] { return !window->desktop->root().currentPage()->header.isRefreshing(); }));

    // A page table below the screens, scrolled to its top.
    QQuickItem *pages = find(QStringLiteral("rootLoader"));
    ASSERT_NE(pages, nullptr);
    QQuickItem *table = find(QStringLiteral("tableView"), pages);
    ASSERT_NE(table, nullptr);
    // Once the refresh header has gone back up: the table slides to its top after the refresh, an
    // animation that runs late on a loaded machine.
    ASSERT_TRUE(spinUntil([&] { return table->property("contentY").toDouble() == 0.0; }))
        << table->property("contentY").toDouble();
    // The table's resting position, against which every wheel turn is compared.
    const double top = table->property("contentY").toDouble();

    openList();
    clickOnTop(QStringLiteral("addButton"));
    ASSERT_TRUE(spinUntil([&] { return topKind() == QStringLiteral("AddCity"); }));
    settle();
    QQuickItem *field = onTop(QStringLiteral("searchField"));
    ASSERT_NE(field, nullptr);
    auto *search = dynamic_cast<AddCityViewController *>(topController());
    ASSERT_NE(search, nullptr);

    // The service has gone: the search fails into the dialog.
    service.stop();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("杭州"));
    QCoreApplication::sendEvent(field, &commit);
    QTest::keyClick(&qwin(), Qt::Key_Return);
    tapAlertButton(QStringLiteral("确认"));
    ASSERT_TRUE(spinUntil([&] { return !host().alertShown(); }));
    // After the dialog closes, the search field must get the keyboard back, so typed letters
    // append to the field.
    EXPECT_TRUE(spinUntil([&] { return field->hasActiveFocus(); })) << "the keyboard stayed with the closed dialog";
    QTest::keyClick(&qwin(), Qt::Key_A);
    QTest::keyClick(&qwin(), Qt::Key_B);
    EXPECT_EQ(search->searchBar.text(), "杭州ab");

    QTest::keyClick(&qwin(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return topKind() == QStringLiteral("CityList"); }));
    settle();
    clickOnTop(QStringLiteral("settingButton"));
    ASSERT_TRUE(spinUntil([&] { return topKind() == QStringLiteral("Setting"); }));
    settle();
    clickOnTop(QStringLiteral("settingRow0_1"));
    ASSERT_TRUE(spinUntil([&] { return topKind() == QStringLiteral("PoemPicker"); }));
    settle();
    // Turns both ways over the poem kinds: the list scrolls as far as it goes, the page never.
    QQuickItem *row = onTop(QStringLiteral("checkRow3"));
    ASSERT_NE(row, nullptr);
    const QPointF at = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
    // The deltas sum to zero and go past both ends of the list; after each, the page table must
    // still sit at its resting position.
    for (const int delta : {-360, 360, 360, -720}) {
        QWheelEvent wheel(at, qwin().mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&qwin(), &wheel);
        pause(300);
        EXPECT_EQ(table->property("contentY").toDouble(), top) << delta;
    }
}

} // namespace

namespace {

// The window's keyboard conventions: Ctrl+L the city list, Ctrl+, the settings over it, Escape
// closes the screen on top, Ctrl+Q quits.
TEST_F(ScreensTest, KeyboardShortcutsOpenAndCloseTheScreensAndQuit)
{
    ASSERT_NO_FATAL_FAILURE(startWithTheLocationRefused());

    QTest::keyClick(&qwin(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([&] { return topKind() == QStringLiteral("CityList"); }));
    settle();
    // The list is already up, so a second Ctrl+L must not open another screen.
    QTest::keyClick(&qwin(), Qt::Key_L, Qt::ControlModifier); // the list is up already: nothing more
    pause(100);
    EXPECT_EQ(screens().count(), 1);
    QTest::keyClick(&qwin(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return screens().count() == 0; }));
    settle();

    // Ctrl+, opens the list and the settings over it, giving two screens.
    QTest::keyClick(&qwin(), Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([&] { return topKind() == QStringLiteral("Setting"); }));
    EXPECT_EQ(screens().count(), 2);
    settle();
    QTest::keyClick(&qwin(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return topKind() == QStringLiteral("CityList"); }));
    settle();
    QTest::keyClick(&qwin(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return screens().count() == 0; }));
    settle();

    bool quit = false;
    // Ctrl+Q is seen through the engine's quit signal.
    QObject::connect(&window->engine, &QQmlEngine::quit, [&] { quit = true; });
    QTest::keyClick(&qwin(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(spinUntil([&] { return quit; }, 1000));
}

} // namespace

namespace {

// The keyboard alone, from the page to every screen and back: Ctrl+L the list, Ctrl+F the search,
// Tab and the arrows to rows, switches and buttons, Enter and Space to use them, Delete and
// Ctrl+Up in editing, Escape back; dialogs answer Enter too.
struct KeyboardWalk : ScreensTest {
    // The active focus item's object name, or empty when nothing has focus.
    QString focused()
    {
        QQuickItem *item = qwin().activeFocusItem();
        return item ? item->objectName() : QString();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        // Each key gets 30 ms for the focus and view to settle.
        QTest::keyClick(&qwin(), key, modifiers);
        pause(30);
    }
    // Tabs (or `step`s) until the item of that name has the keyboard; whether it got there, and it
    // must be on the screen on top.
    bool reach(const QString &name, Qt::Key step = Qt::Key_Tab)
    {
        // At most 40 steps. It succeeds only if the focused item is the one find returns under the
        // top view, so focus left on a screen below does not count.
        for (int i = 0; i < 40 && focused() != name; ++i)
            key(step);
        QQuickItem *item = qwin().activeFocusItem();
        return focused() == name && item && topView() && find(name, topView()) == item;
    }
    void waitFor(const char *kind)
    {
        // Waits for a screen of that kind on top, then for its slide to end.
        ASSERT_TRUE(spinUntil([&] { return topKind() == QLatin1String(kind); })) << kind;
        settle();
    }
};

TEST_F(KeyboardWalk, TheKeyboardReachesAndUsesEveryScreen)
{
    ASSERT_NO_FATAL_FAILURE(startWithTheLocationRefused());

    // The list, then the search from it: 杭州 by its pinyin, picked with the arrows.
    key(Qt::Key_L, Qt::ControlModifier);
    waitFor("CityList");
    key(Qt::Key_F, Qt::ControlModifier);
    waitFor("AddCity");
    ASSERT_EQ(focused(), QStringLiteral("searchField"));
    // Typed letter by letter, as plain keys rather than an input method commit.
    for (const char letter : std::string_view("hangzhou"))
        QTest::keyClick(&qwin(), letter);
    key(Qt::Key_Return);
    auto *search = dynamic_cast<AddCityViewController *>(topController());
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(spinUntil([&] { return !search->isLoading && onTop(QStringLiteral("resultRow0")) != nullptr; }));
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    waitFor("CityList");
    EXPECT_EQ(inMemory(), (std::vector<std::string>{"北京", "上海", "杭州"}));

    // Editing: Enter on the edit row, Ctrl+Up moves 杭州 up a place, Delete removes it, the focus
    // staying on its place in the list.
    ASSERT_TRUE(reach(QStringLiteral("editRow")));
    key(Qt::Key_Space);
    auto *list = dynamic_cast<CityListViewController *>(topController());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isEdit);
    // Up from the focused row until the third row, 杭州, has the keyboard.
    ASSERT_TRUE(reach(QStringLiteral("cityRow2"), Qt::Key_Up));
    // Ctrl+Up moves 杭州 from index 2 to 1, and the focus must follow it to cityRow1.
    key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(inMemory(), (std::vector<std::string>{"北京", "杭州", "上海"}));
    ASSERT_TRUE(spinUntil([&] { return focused() == QStringLiteral("cityRow1"); }, 1000)) << focused().toStdString();
    // Deleting 杭州 at row 1 leaves 上海 there, so the focus stays on cityRow1; deleting 上海 then moves
    // it up to cityRow0.
    key(Qt::Key_Delete);
    EXPECT_EQ(inMemory(), (std::vector<std::string>{"北京", "上海"}));
    ASSERT_TRUE(spinUntil([&] { return focused() == QStringLiteral("cityRow1"); }, 1000)) << focused().toStdString();
    key(Qt::Key_Delete);
    EXPECT_EQ(inMemory(), (std::vector<std::string>{"北京"}));
    ASSERT_TRUE(spinUntil([&] { return focused() == QStringLiteral("cityRow0"); }, 1000)) << focused().toStdString();
    // The last city is refused in a dialog that Enter closes; the keyboard is the list's again.
    key(Qt::Key_Delete);
    ASSERT_TRUE(spinUntil([&] { return host().alertShown(); }));
    key(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return !host().alertShown(); }));
    pause(100);
    EXPECT_EQ(inMemory(), (std::vector<std::string>{"北京"}));
    ASSERT_TRUE(reach(QStringLiteral("editRow")));
    key(Qt::Key_Return);
    EXPECT_FALSE(list->isEdit);

    // The settings: Space flips a switch row, Enter opens the poem kinds, where Space unchecks a kind.
    ASSERT_TRUE(reach(QStringLiteral("settingButton")));
    key(Qt::Key_Return);
    waitFor("Setting");
    SettingsStore &standard = window->settings.standard();
    const bool customBefore = standard.boolForKey(keys::customPoem);
    QString switchRow;
    // Walks up from the switch to the setting row that contains it, which is the item that takes
    // the keyboard.
    for (QQuickItem *up = onTop(QStringLiteral("customPoemSwitch")); up && switchRow.isEmpty(); up = up->parentItem())
        if (up->objectName().startsWith(QLatin1String("settingRow")))
            switchRow = up->objectName();
    ASSERT_FALSE(switchRow.isEmpty());
    ASSERT_TRUE(reach(switchRow, Qt::Key_Down));
    key(Qt::Key_Space);
    EXPECT_EQ(standard.boolForKey(keys::customPoem), !customBefore);
    EXPECT_EQ(onTop(QStringLiteral("customPoemSwitch"))->property("on").toBool(), !customBefore);

    ASSERT_TRUE(reach(QStringLiteral("settingRow0_1"), Qt::Key_Down));
    key(Qt::Key_Return);
    waitFor("PoemPicker");
    ASSERT_TRUE(reach(QStringLiteral("checkRow3"), Qt::Key_Down));
    key(Qt::Key_Space);
    {
        PlistSettingsSystem reread(home.path());
        EXPECT_EQ(std::ranges::count(reread.standard().integerArrayForKey(keys::abovePoemKindsArray), 3), 0);
    }
    key(Qt::Key_Escape);
    waitFor("Setting");

    // The widget city: Enter on its row, Enter on the city.
    ASSERT_TRUE(reach(QStringLiteral("settingRow2_0")));
    key(Qt::Key_Return);
    waitFor("CityPicker");
    // checkRow0 is 北京, the only city left and no location city in front.
    ASSERT_TRUE(reach(QStringLiteral("checkRow0"), Qt::Key_Down));
    key(Qt::Key_Return);
    waitFor("Setting");
    {
        PlistSettingsSystem reread(home.path());
        SettingsStore *suite = reread.suite(keys::suiteName);
        ASSERT_NE(suite, nullptr);
        EXPECT_EQ(suite->stringForKey(keys::displayCityName), std::optional<std::string>("北京"));
    }

    // The notices, scrolled by the arrows; Escape all the way back to the page.
    ASSERT_TRUE(reach(QStringLiteral("settingRow3_0")));
    key(Qt::Key_Return);
    waitFor("OpenSource");
    QQuickItem *notices = onTop(QStringLiteral("notices"));
    ASSERT_NE(notices, nullptr);
    // The notices' grandparent is the item that scrolls, and its contentY shows the scroll.
    QQuickItem *scroller = notices->parentItem() ? notices->parentItem()->parentItem() : nullptr;
    ASSERT_NE(scroller, nullptr);
    // PageDown must move the notices away from the top.
    key(Qt::Key_PageDown);
    EXPECT_GT(scroller->property("contentY").toDouble(), 0.0);
    key(Qt::Key_Escape);
    waitFor("Setting");
    key(Qt::Key_Escape);
    waitFor("CityList");
    key(Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return screens().count() == 0; }));
    settle();
    // The page has the keyboard again: Ctrl+, goes straight to the settings.
    key(Qt::Key_Comma, Qt::ControlModifier);
    waitFor("Setting");
}

// A dialog of two buttons: the arrows choose, Enter presses the chosen one.
TEST_F(KeyboardWalk, TheArrowsChooseADialogsButton)
{
    start();
    ASSERT_TRUE(spinUntil([&] { return host().alertShown(); }));
    // The buttons are ordered 不允许 then 允许, so Right moves the choice to 允许.
    ASSERT_EQ(host().alertButtons(), (QStringList{QStringLiteral("不允许"), QStringLiteral("允许")}));
    pause(100);
    key(Qt::Key_Right);
    key(Qt::Key_Return);
    // Allowing writes enableLocation, which shows that 允许 was the button pressed.
    EXPECT_TRUE(window->settings.standard().boolForKey(keys::enableLocation)) << "允许 was pressed";
    ASSERT_TRUE(spinUntil([&] { return !model().citys.empty() && model().citys.front()->isLocation; }));
}

} // namespace
