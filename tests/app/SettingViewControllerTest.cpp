/*
 * Checks the settings screen against fakes for the settings stores, notifications, mail composer,
 * URL opener and host. Loading reads the two switches from the standard store and resolves the
 * widget city from the shared suite, falling back to the first city and writing it back when the
 * stored one is missing. Row taps present a segue, show an alert, open a URL or hand off to the
 * mail composer, and destinations made per segue get the state they need; the city picker's return
 * updates the label. Notification and mail callbacks are also checked after the screen is
 * destroyed.
 */
#include "app/SettingViewController.h"

#include "app/CityPickerViewController.h"
#include "app/Notifications.h"
#include "app/OpenSourceViewController.h"
#include "app/PoemPickerViewController.h"
#include "core/SettingsKeys.h"
#include "platform/Log.h"
#include "platform/fake/FakeHost.h"
#include "platform/fake/FakePlatform.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Cities with blank weather; only name and identifier matter here.
CityRef city(const std::string &name, const std::string &cityID)
{
    return std::make_shared<City>(name, cityID, Weather::blank(Date{}));
}

struct SettingViewControllerTest : ::testing::Test {
    test::TempDir home;
    fake::FakePlatform fakes{home.path()};
    fake::FakeHost host;
    DataModel dataModel{fakes.platform};
    CityRef beijing = city("北京", "CN101010100");
    CityRef shanghai = city("上海", "CN101020100");
    std::unique_ptr<SettingViewController> screen;
    std::vector<std::string> logged;
    // Collects every log line for the fixture's lifetime, so mail results can be compared line by
    // line.
    LogCapture capture{[this](std::string_view line) { logged.emplace_back(line); }};

    SettingViewControllerTest() { dataModel.citys = {beijing, shanghai}; }

    fake::MemorySettingsStore &suite()
    {
        SettingsStore *store = fakes.settings.suite(keys::suiteName);
        if (!store)
            throw std::logic_error("the suite is switched off");
        return static_cast<fake::MemorySettingsStore &>(*store);
    }
    // Seeds an identifier with a name no city has, so a rewritten name shows, then zeroes writes
    // so only the screen's own writes are counted.
    void storeWidgetCity(const std::string &cityID)
    {
        suite().setString(keys::displayCityID, cityID);
        suite().setString(keys::displayCityName, "旧名");
        suite().writes = 0;
    }
    std::optional<std::string> suiteString(std::string_view key) { return suite().stringForKey(key); }

    // Replaces any previous screen, so each call gives a freshly loaded one.
    void open()
    {
        screen = std::make_unique<SettingViewController>(fakes.platform, dataModel);
        screen->setHost(host);
        screen->viewDidLoad();
    }
};

// Each switch writes its key and synchronizes the standard store once at the moment it is toggled.
TEST_F(SettingViewControllerTest, SwitchesShowTheStoredValuesAndWriteAtOnce)
{
    fakes.settings.standardStore.setBool(keys::customPoem, true);
    open();
    EXPECT_TRUE(screen->customPoemSwitch.on());
    // Nothing stored for this key, so the value comes from the registered fallback.
    EXPECT_TRUE(screen->aqiDisplaySwitch.on()); // the registered fallback

    const int synchronizations = fakes.settings.standardStore.synchronizations;
    screen->aqiDisplaySwitch.toggle(false);
    EXPECT_FALSE(fakes.settings.standardStore.boolForKey(keys::aqiDisplay));
    EXPECT_EQ(fakes.settings.standardStore.synchronizations, synchronizations + 1);
    screen->customPoemSwitch.toggle(false);
    EXPECT_FALSE(fakes.settings.standardStore.boolForKey(keys::customPoem));
    EXPECT_EQ(fakes.settings.standardStore.synchronizations, synchronizations + 2);
    screen->customPoemSwitch.toggle(true);
    EXPECT_TRUE(fakes.settings.standardStore.boolForKey(keys::customPoem));
}

// A stored identifier found in the list is shown with no write; a missing or unknown one falls
// back to the first city, writing its identifier and name with one synchronization; with suites
// unavailable the first city is shown and nothing is written.
TEST_F(SettingViewControllerTest, WidgetCityLabel)
{
    struct Case {
        const char *name;
        std::optional<std::string> storedID;
        bool suiteAvailable;
        std::string label;
        std::optional<std::string> suiteIDAfter; // nothing: the suite was not written
    };
    const Case cases[] = {
        {"stored city in the list", "CN101020100", true, "上海", std::nullopt},
        {"stored city gone from the list", "CN101280101", true, "北京", "CN101010100"},
        {"nothing stored", std::nullopt, true, "北京", "CN101010100"},
        {"suite unavailable", std::nullopt, false, "北京", std::nullopt},
    };
    for (const auto &c : cases) {
        // Clearing the suites and turning them back on gives each case a fresh suite; suite()
        // throws while they are off.
        fakes.settings.suites.clear();
        fakes.settings.suitesAvailable = true;
        suite().writes = 0;
        if (c.storedID)
            storeWidgetCity(*c.storedID);
        // Availability takes the case's value only around open(), so the screen sees it while the
        // checks below can still reach the suite.
        fakes.settings.suitesAvailable = c.suiteAvailable;
        open();
        fakes.settings.suitesAvailable = true;

        EXPECT_EQ(screen->displayCityLabel.text(), c.label) << c.name;
        // Counted on the suite in place after open(); writes from seeding were zeroed, so anything
        // here came from the screen.
        const int writes = suite().writes;
        if (c.suiteIDAfter) {
            EXPECT_EQ(suiteString(keys::displayCityID), c.suiteIDAfter) << c.name;
            EXPECT_EQ(suiteString(keys::displayCityName), "北京") << c.name;
            EXPECT_EQ(suite().synchronizations, 1) << c.name;
        } else {
            EXPECT_EQ(writes, 0) << c.name;
        }
    }
}

// After the location city leaves the list and another widget city is stored, posting closeLocation
// makes the screen read the suite again and update its label.
TEST_F(SettingViewControllerTest, LabelFollowsTheWidgetCityWhenTheLocationCityCloses)
{
    auto here = city("杭州", "CN101210101");
    here->isLocation = true;
    dataModel.citys = {here, beijing, shanghai};
    storeWidgetCity(here->cityID);
    open();
    ASSERT_EQ(screen->displayCityLabel.text(), "杭州");

    // The city list drops the location city and makes the new first city the widget's.
    dataModel.citys.erase(dataModel.citys.begin());
    storeWidgetCity(beijing->cityID);
    fakes.notifications.post(notifications::closeLocation);
    EXPECT_EQ(screen->displayCityLabel.text(), "北京");

    // Posting after the screen is destroyed checks that its observer went with it.
    screen.reset();
    fakes.notifications.post(notifications::closeLocation); // nobody left to call
}

// Each listed row opens its named segue from this screen and deselects the row; section 4 cannot
// be selected, so a tap there deselects nothing and triggers no segue, alert, URL or mail.
TEST_F(SettingViewControllerTest, TapsOpenTheirScreensAndSectionFourDoesNothing)
{
    open();
    int deselections = 0;
    // The token keeps the counter connected for the whole test.
    const Token counting = screen->tableView.deselected.connect([&](int) { ++deselections; });

    const std::pair<std::pair<int, int>, std::string> segues[] = {
        {{0, 1}, "Above"}, {{0, 2}, "Bottom"}, {{2, 0}, "PickCity"}, {{3, 0}, "OpenSource"}};
    for (const auto &[at, identifier] : segues) {
        host.segues.clear();
        screen->didSelectRow(at.first, at.second);
        ASSERT_EQ(host.segues.size(), 1u) << identifier;
        EXPECT_EQ(host.segues[0].identifier, identifier);
        EXPECT_EQ(host.segues[0].from, screen.get());
    }
    // One deselection for each of the four rows tapped above.
    EXPECT_EQ(deselections, 4);

    host.segues.clear();
    EXPECT_FALSE(screen->canSelectRow(4, 0));
    screen->didSelectRow(4, 0);
    EXPECT_EQ(deselections, 4);
    EXPECT_TRUE(host.segues.empty());
    EXPECT_TRUE(host.alerts.empty());
    EXPECT_TRUE(fakes.urlOpener.opened.empty());
    EXPECT_TRUE(fakes.mailComposer.presented.empty());
}

// The poem segues make pickers for the upper and lower lists, the open-source page gets the
// platform's resource directory, and a segue this screen does not own yields null.
TEST_F(SettingViewControllerTest, TransitionsPrepareTheirScreens)
{
    // Resources point at the temp dir, so the page's directory can be compared with a known path.
    fakes.platform.locations.resources = home.path();
    open();
    const auto above = screen->destinationForSegue("Above");
    const auto bottom = screen->destinationForSegue("Bottom");
    ASSERT_TRUE(dynamic_cast<PoemPickerViewController *>(above.get()) && dynamic_cast<PoemPickerViewController *>(bottom.get()));
    EXPECT_EQ(static_cast<PoemPickerViewController &>(*above).isAbove, true);
    EXPECT_EQ(static_cast<PoemPickerViewController &>(*bottom).isAbove, false);

    const auto page = screen->destinationForSegue("OpenSource");
    ASSERT_TRUE(dynamic_cast<OpenSourceViewController *>(page.get()));
    EXPECT_EQ(static_cast<OpenSourceViewController &>(*page).resourceDirectory, home.path());
    EXPECT_EQ(screen->destinationForSegue("CityList"), nullptr);
}

// The picker from PickCity shares the screen's data model; selecting row 1 writes the suite and,
// through the return callback, updates this screen's label before the host sees the PickedCity
// segue.
TEST_F(SettingViewControllerTest, PickedWidgetCityComesBackToTheLabel)
{
    storeWidgetCity(beijing->cityID);
    open();
    const auto made = screen->destinationForSegue("PickCity");
    ASSERT_TRUE(dynamic_cast<CityPickerViewController *>(made.get()));
    auto &picker = static_cast<CityPickerViewController &>(*made);
    ASSERT_EQ(&picker.dataModel, &dataModel);
    picker.setHost(host);
    picker.viewDidLoad();

    // Row 1 is the second city of the fixture's list.
    picker.tableView.selectRow(1);

    EXPECT_EQ(screen->displayCityLabel.text(), "上海");
    EXPECT_EQ(suiteString(keys::displayCityID), "CN101020100");
    ASSERT_EQ(host.segues.size(), 1u);
    EXPECT_EQ(host.segues[0].identifier, "PickedCity");
}

// Whether the composer has no account or there is no composer at all, the mail row shows one alert
// with a single action and presents nothing.
TEST_F(SettingViewControllerTest, MailWithoutAccountShowsTheAlertOnly)
{
    for (const bool noComposerAtAll : {false, true}) {
        host.alerts.clear();
        fakes.mailComposer.hasAccount = false;
        if (noComposerAtAll)
            fakes.platform.mailComposer = nullptr;
        open();
        screen->didSelectRow(3, 1);

        ASSERT_EQ(host.alerts.size(), 1u);
        EXPECT_EQ(host.alerts[0].title, "提示");
        EXPECT_EQ(host.alerts[0].message, "您的设备上没有设置邮件账户");
        ASSERT_EQ(host.alerts[0].actions.size(), 1u);
        EXPECT_EQ(host.alerts[0].actions[0].title, "确认");
        EXPECT_TRUE(fakes.mailComposer.presented.empty());
    }
}

// Each compose result maps to one log line, and a value outside the named results falls to the
// last line; every finish dismisses the composer, animated.
TEST_F(SettingViewControllerTest, MailResultIsLoggedAndTheComposerClosed)
{
    const std::pair<MailComposeResult, std::string> cases[] = {
        {MailComposeResult::cancelled, "Mail cancelled: you cancelled the operation and no email message was queued."},
        {MailComposeResult::saved, "Mail saved: you saved the email message in the drafts folder."},
        {MailComposeResult::sent, "Mail send: the email message is queued in the outbox. It is ready to send."},
        {MailComposeResult::failed, "Mail failed: the email message was not saved or queued, possibly due to an error."},
        {static_cast<MailComposeResult>(42), "Mail not sent."},
    };
    open();
    for (const auto &[result, line] : cases) {
        logged.clear();
        fakes.mailComposer.presented.clear();
        fakes.mailComposer.dismissals.clear();
        // Row (3, 1) is the mail row.
        screen->didSelectRow(3, 1);

        ASSERT_EQ(fakes.mailComposer.presented.size(), 1u);
        const MailMessage &mail = fakes.mailComposer.presented[0];
        EXPECT_EQ(mail.subject, "联系开发者");
        EXPECT_EQ(mail.toRecipients, std::vector<std::string>{std::string(SettingViewController::contactAddress)});
        EXPECT_EQ(mail.body, "");
        // The fake reports the result back; the screen's handler logs the line and dismisses.
        fakes.mailComposer.finish(result);
        EXPECT_EQ(logged, std::vector<std::string>{line});
        EXPECT_EQ(fakes.mailComposer.dismissals, std::vector<bool>{true});
    }
    EXPECT_TRUE(host.alerts.empty());
}

// The composer reports after the screen is gone and the dismissal still happens, so it does not
// depend on the screen.
TEST_F(SettingViewControllerTest, MailResultAfterTheScreenClosedStillClosesTheComposer)
{
    open();
    screen->sendEmail();
    screen.reset();
    fakes.mailComposer.finish(MailComposeResult::sent);
    EXPECT_EQ(fakes.mailComposer.dismissals, std::vector<bool>{true});
}

// Row (3, 2) hands the store address to the URL opener; with no opener the tap does nothing and
// shows no alert.
TEST_F(SettingViewControllerTest, RatingOpensTheStorePage)
{
    open();
    screen->didSelectRow(3, 2);
    EXPECT_EQ(fakes.urlOpener.opened, std::vector<std::string>{"itms-apps://itunes.apple.com/app/id1163475920"});

    fakes.platform.urlOpener = nullptr; // nothing to open it with: nothing happens
    screen->didSelectRow(3, 2);
    EXPECT_TRUE(host.alerts.empty());
}

// The close button's image, the title's font and colour, and one animated dismissal on tap.
TEST_F(SettingViewControllerTest, CloseDismissesAnimated)
{
    open();
    EXPECT_EQ(screen->closeButton.imageName(), "CloseWhite");
    EXPECT_EQ(screen->titleLabel.font(), (Font{"LiSongPro", 20}));
    EXPECT_EQ(screen->titleLabel.textColor(), Color::white());
    screen->closeButton.tap();
    EXPECT_EQ(host.dismissals, std::vector<bool>{true});
}

// The bundled page loads as UTF-8 HTML with a file base URL ending in a slash, so relative links
// resolve inside the resource directory.
TEST(OpenSourceViewControllerTest, LoadsTheBundledPage)
{
    test::TempDir home;
    fake::FakePlatform fakes{home.path()};
    fake::FakeHost host;
    OpenSourceViewController page(fakes.platform, std::filesystem::path(VELMORA_SOURCE_DIR) / "resources");
    page.setHost(host);
    page.viewDidLoad();

    ASSERT_TRUE(page.webView.page());
    EXPECT_EQ(page.webView.page()->mimeType, "text/html");
    EXPECT_EQ(page.webView.page()->textEncodingName, "UTF-8");
    EXPECT_EQ(page.webView.page()->data, test::readText(page.resourceDirectory / "opensource.html"));
    EXPECT_EQ(page.webView.page()->baseURL, "file://" + page.resourceDirectory.string() + "/");
    page.closeButton.tap();
    EXPECT_EQ(host.dismissals, std::vector<bool>{true});
}

// With no page file in the directory the web view gets no page and exactly one line is logged.
TEST(OpenSourceViewControllerTest, MissingPageLeavesTheViewEmpty)
{
    test::TempDir home;
    fake::FakePlatform fakes{home.path()};
    fake::FakeHost host;
    std::vector<std::string> logged;
    LogCapture capture{[&](std::string_view line) { logged.emplace_back(line); }};
    OpenSourceViewController page(fakes.platform, home.path());
    page.setHost(host);
    page.viewDidLoad();

    EXPECT_FALSE(page.webView.page());
    EXPECT_EQ(logged.size(), 1u);
}

} // namespace
