// The city list: rows around the location city, selection, delete and its refusals, reordering, the
// edit row, the location switch in every permission state, and the hand-overs to the other screens.
#include "PageFixtures.h"

#include "app/AddCityViewController.h"
#include "app/CityListViewController.h"
#include "app/Notifications.h"
#include "app/RootViewController.h"
#include "app/SettingViewController.h"
#include "core/SettingsKeys.h"
#include "platform/fake/FakeHost.h"
#include "platform/fake/FakePlatform.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Records every index the list hands to its delegate, in call order, so a test can check which
// page the pager was told to show.
struct Opener final : CityListViewControllerDelegate {
    void cityListViewController(ViewController &, int index) override { chosen.push_back(index); }
    std::vector<int> chosen;
};

// One screen over its own temporary home. Members are built in declaration order, so home must
// come before fakes, fakes before model, and model before list. Table-driven tests build a fresh
// Scene per case so that no edits, posts or alerts carry over between cases.
struct Scene {
    test::TempDir home;
    fake::FakePlatform fakes{home.path()};
    fake::FakeHost host;
    DataModel model{fakes.platform};
    Opener opener;
    // This colour comes back later as the search screen's background in the hand-over test.
    CityListViewController list{fakes.platform, model, &opener, Color{0.2, 0.3, 0.4, 1}};
    std::vector<std::string> posts;

    // Only the first record is flagged isLocation. Each Scene makes its own records, so a case
    // that edits a city cannot change another case's city.
    CityRef location = city("南通", "CN101190501", true);
    CityRef a = city("北京", "CN101010100");
    CityRef b = city("上海", "CN101020100");
    CityRef hz = city("杭州", "CN101210101");

    Scene()
    {
        // Listens for the five notices the list may post. posts keeps their names in arrival
        // order, and tests compare it as a whole vector, so any extra or reordered notice fails.
        for (auto name : {notifications::sortList, notifications::closeList, notifications::didSelect,
                          notifications::toFirstPage, notifications::enableLocation})
            fakes.notifications.addObserver(this, std::string(name),
                                            [this](const Notification &n) { posts.push_back(n.name); });
    }
    // Removes the observer before the lambdas that capture this can outlive the fixture.
    ~Scene() { fakes.notifications.removeObserver(this); }

    // Every test city has a default Date and the condition 晴. Only isLocation differs between the
    // location city and the others.
    static CityRef city(std::string name, std::string id, bool isLocation = false)
    {
        auto made = test::cityWith(std::move(name), std::move(id), Date{}, "晴");
        made->isLocation = isLocation;
        return made;
    }

    // Opens the screen on `citys` the way a page does.
    void open(CityList citys)
    {
        // The model is filled before viewDidLoad, so the load reads the new list. rows() and
        // hasLocation depend on what is in place at that moment.
        model.citys = std::move(citys);
        list.setHost(host);
        list.viewDidLoad();
    }

    // Reads what the screen shows by configuring a fresh cell for each row of section 0. It
    // differs from names() when the location city has no row or when a row label carries a second
    // part.
    std::vector<std::string> rows()
    {
        std::vector<std::string> names;
        const int count = list.rowCount(0);
        for (int r = 0; r < count; ++r) {
            CityListCell cell;
            list.configureCell(cell, r);
            names.push_back(cell.cityNameLabel.text());
        }
        return names;
    }
    // Reads the model's own order, including the location city, which has no row.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto &city : model.citys)
            out.push_back(city->cityName);
        return out;
    }
    // The widget keys live in the suite store, and the enableLocation flag lives in the standard
    // store.
    SettingsStore &suite() { return *fakes.settings.suite(keys::suiteName); }
    SettingsStore &standard() { return fakes.settings.standard(); }

    // Checks only the latest alert, and it must have exactly one 确认 action. An ASSERT failure here
    // returns from this helper, not from the calling test.
    void expectAlert(const std::string &title, const std::string &message, Alert::Action::Style style)
    {
        ASSERT_FALSE(host.alerts.empty());
        const Alert &alert = host.alerts.back();
        EXPECT_EQ(alert.title, title);
        EXPECT_EQ(alert.message, message);
        ASSERT_EQ(alert.actions.size(), 1u);
        EXPECT_EQ(alert.actions[0].title, "确认");
        EXPECT_EQ(alert.actions[0].style, style);
    }
};

// Mixing Scene into the gtest fixture lets TEST_F bodies use the scene's members directly.
struct CityListTest : ::testing::Test, Scene {};

using Style = Alert::Action::Style;

// With the location city at index 0, row r maps to list index r+1. So row 1 (上海) is handed over as
// index 2. Section 1 holds the single edit row. Row 2 lies past the two city rows, so cityAtRow
// gives null.
TEST_F(CityListTest, TheLocationCityIsNoRowAndRowsMapPastIt)
{
    open({location, a, b});
    EXPECT_EQ(rows(), (std::vector<std::string>{"北京", "上海"}));
    EXPECT_TRUE(list.hasLocation);
    EXPECT_EQ(list.rowCount(1), 1);
    EXPECT_EQ(list.cellIdentifier(0), "CityCell");
    EXPECT_EQ(list.cellIdentifier(1), "EditCell");
    EXPECT_EQ(list.cityAtRow(2), nullptr);

    int deselected = -1;
    // The token keeps the connection alive until the end of the test.
    auto token = list.tableView.deselected.connect([&](int row) { deselected = row; });
    // One tap through the table view deselects the row, tells the delegate, posts only didSelect
    // and records one dismissal.
    list.tableView.selectRow(1);
    EXPECT_EQ(deselected, 1);
    EXPECT_EQ(opener.chosen, std::vector<int>{2});
    EXPECT_EQ(posts, std::vector<std::string>{"didSelectNotification"}) << "no sort or close notice on a choice";
    EXPECT_EQ(host.dismissals, std::vector<bool>{true});
    EXPECT_EQ(list.delegate, nullptr) << "the page that opened the list is not kept once it closed";
}

// Without a location city no offset is applied, so row 1 is handed over as index 1.
TEST_F(CityListTest, WithoutALocationCityRowsAreListIndexes)
{
    open({a, b});
    EXPECT_EQ(rows(), (std::vector<std::string>{"北京", "上海"}));
    EXPECT_FALSE(list.hasLocation);
    list.didSelectRow(0, 1);
    EXPECT_EQ(opener.chosen, std::vector<int>{1});
}

// Both 朝阳 rows and the 铁西 row get a second part after ・, while 北京 and 上海 show bare. The label is
// built only for display; the model's cityName is left untouched.
TEST_F(CityListTest, SharedNamesAreLabelledAndOthersAreNot)
{
    open({a, city("朝阳", "CN101010300"), city("朝阳", "CN101060110"), city("铁西", "CN101070306"), b});
    EXPECT_EQ(rows(), (std::vector<std::string>{"北京", "朝阳・北京", "朝阳・吉林", "铁西・鞍山", "上海"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"北京", "朝阳", "朝阳", "铁西", "上海"})) << "the cities keep their names";
}

// Section 1 row 0 is the edit row, and row 5 is past the end of section 0. Neither reaches the
// delegate, posts a notice or dismisses the screen.
TEST_F(CityListTest, TheEditRowAndRowsPastTheEndAreNotChoices)
{
    open({a, b});
    list.didSelectRow(1, 0);
    list.didSelectRow(0, 5);
    EXPECT_TRUE(opener.chosen.empty());
    EXPECT_TRUE(posts.empty());
    EXPECT_TRUE(host.dismissals.empty());
}

// list picks cities from all by index, and row is the table row. In every accepted case
// pagerMovedTo is the new last index. For example, deleting A from {location, A, B} leaves {南通,
// 上海}, and the pager moves to 1.
TEST_F(CityListTest, DeleteRemovesTheCityShownOrRefusesTheLastOne)
{
    struct Case {
        const char *name;
        std::vector<int> list; // 0 = the location city, 1 = A, 2 = B
        int row;
        std::vector<std::string> after;
        std::vector<int> pagerMovedTo;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"behind a location city", {0, 1, 2}, 0, {"南通", "上海"}, {1}, false},
        {"the last row", {1, 2}, 1, {"北京"}, {0}, false},
        {"a single city", {1}, 0, {"北京"}, {}, true},
        {"the one city beside the location city", {0, 1}, 0, {"南通"}, {0}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Scene per case keeps alerts and delegate calls from piling up across cases.
        Scene fixture;
        const CityRef all[] = {fixture.location, fixture.a, fixture.b};
        CityList citys;
        for (int i : c.list)
            citys.push_back(all[i]);
        fixture.open(citys);
        fixture.list.tableView.deleteRow(c.row);
        EXPECT_EQ(fixture.names(), c.after);
        EXPECT_EQ(fixture.opener.chosen, c.pagerMovedTo);
        if (c.refused)
            fixture.expectAlert("提示", "请至少保留一个城市 :)", Style::cancel);
        else
            EXPECT_TRUE(fixture.host.alerts.empty());
    }
}

// The widget keys point at 上海. The writes counter is read after those two setString calls, so any
// later write shows up as a change.
TEST_F(CityListTest, TheWidgetCityIsRewrittenOnlyWhenItsCityIsDeleted)
{
    open({a, b, hz});
    suite().setString(keys::displayCityID, b->cityID);
    suite().setString(keys::displayCityName, b->cityName);
    const fake::MemorySettingsStore *store = fakes.settings.existingSuite(keys::suiteName);
    ASSERT_NE(store, nullptr);
    const int writes = store->writes;

    list.commitDelete(0, 2); // 杭州
    EXPECT_EQ(store->writes, writes) << "another city's delete leaves the keys alone";

    // After 杭州 went, the list is {北京, 上海}, so row 1 is 上海. The keys move to 北京, the one city left,
    // and the suite is synchronized.
    list.commitDelete(0, 1); // 上海, the widget's city
    EXPECT_EQ(suite().stringForKey(keys::displayCityID), a->cityID);
    EXPECT_EQ(suite().stringForKey(keys::displayCityName), "北京");
    EXPECT_GT(store->synchronizations, 0);
    EXPECT_EQ(names(), std::vector<std::string>{"北京"});
}

// A move takes the city out first, then inserts it at the target row. For example, 0→2 on [北京, 上海,
// 杭州] removes 北京 to give [上海, 杭州], then inserts at 2 to give [上海, 杭州, 北京]. With a location city,
// rows 0→2 are list indexes 1→3.
TEST_F(CityListTest, AMoveTakesTheCityOutAndPutsItBackWhereTheUserDroppedIt)
{
    struct Case {
        const char *name;
        bool withLocation;
        int from, to;
        std::vector<std::string> after;
    };
    const std::vector<Case> cases = {
        {"down past two rows", false, 0, 2, {"上海", "杭州", "北京"}},
        {"up past two rows", false, 2, 0, {"杭州", "北京", "上海"}},
        {"neighbours", false, 0, 1, {"上海", "北京", "杭州"}},
        {"behind the location city", true, 0, 2, {"南通", "上海", "杭州", "北京"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Scene fixture;
        fixture.open(c.withLocation ? CityList{fixture.location, fixture.a, fixture.b, fixture.hz}
                                    : CityList{fixture.a, fixture.b, fixture.hz});
        fixture.list.tableView.moveRow(c.from, c.to);
        EXPECT_EQ(fixture.names(), c.after);
        // What the rows show after the move is the order that is kept.
        std::vector<std::string> shown(c.after.begin() + (c.withLocation ? 1 : 0), c.after.end());
        EXPECT_EQ(fixture.rows(), shown);
    }
}

// Two moves still give a single sort notice on close, posted before the close notice, and hasSort
// is reset afterwards.
TEST_F(CityListTest, ClosingAfterAMovePostsOneSortNoticeBeforeTheCloseNotice)
{
    open({a, b, hz});
    list.tableView.moveRow(0, 2);
    list.tableView.moveRow(1, 0);
    list.closeButton.tap();
    EXPECT_EQ(posts, (std::vector<std::string>{"sortListNotification", "closeListNotification"}));
    EXPECT_FALSE(list.hasSort);
    EXPECT_EQ(host.dismissals, std::vector<bool>{true});

    posts.clear();
    // A second scene closed without any move posts only the close notice.
    Scene other;
    other.open({other.a, other.b});
    other.list.close();
    EXPECT_EQ(other.posts, std::vector<std::string>{"closeListNotification"});
}

// The arguments are (from section, from row, to section, to row). Each of the three refused moves
// reloads the table once so the host puts the dragged row back, which gives 3 reloads, no sort
// flag and an unchanged model.
TEST_F(CityListTest, MovesOutsideTheCityRowsChangeNothing)
{
    open({location, a, b});
    int reloads = 0;
    auto token = list.tableView.reloaded.connect([&] { ++reloads; });
    list.moveRow(0, 0, 1, 0); // into the edit row's section
    list.moveRow(1, 0, 0, 1);
    list.moveRow(0, 0, 0, 2); // past the last row
    EXPECT_EQ(names(), (std::vector<std::string>{"南通", "北京", "上海"}));
    EXPECT_FALSE(list.hasSort);
    EXPECT_EQ(reloads, 3) << "the host puts the dragged row back";
}

// The edit button flips both the table's editing state and its own title. A long press is checked
// only for entering edit mode.
TEST_F(CityListTest, EditModeFollowsTheButtonAndALongPressOnlyEntersIt)
{
    open({a, b});
    EXPECT_EQ(list.editCell.editButton.title(), "編輯城市");
    list.editCell.editButton.tap();
    EXPECT_TRUE(list.tableView.editing());
    EXPECT_EQ(list.editCell.editButton.title(), "完成編輯");
    list.editCell.editButton.tap();
    EXPECT_FALSE(list.tableView.editing());
    EXPECT_FALSE(list.isEdit);
    EXPECT_EQ(list.editCell.editButton.title(), "編輯城市");

    // After three long-press calls the table is editing, isEdit is set and the button shows 完成編輯.
    for (int phase = 0; phase < 3; ++phase)
        list.tableView.longPress();
    EXPECT_TRUE(list.tableView.editing());
    EXPECT_TRUE(list.isEdit);
    EXPECT_EQ(list.editCell.editButton.title(), "完成編輯");
}

// The switch is on only with authorizedWhenInUse, services enabled and the stored flag true.
// authorizedAlways counts as not permitted. The label adds ・ and the location city's name only
// when the switch is on and a location city exists. The label is white in every case.
TEST_F(CityListTest, TheLocationRowOnLoad)
{
    struct Case {
        const char *name;
        AuthorizationStatus status;
        bool servicesEnabled;
        bool enableLocation;
        bool withLocationCity;
        bool switchOn;
        std::string label;
    };
    const std::vector<Case> cases = {
        {"permitted with a location city", AuthorizationStatus::authorizedWhenInUse, true, true, true, true,
         "当前位置・南通"},
        {"permitted, no location city yet", AuthorizationStatus::authorizedWhenInUse, true, true, false, true, "当前位置"},
        {"turned off", AuthorizationStatus::authorizedWhenInUse, true, false, true, false, "当前位置"},
        {"always counts as not permitted", AuthorizationStatus::authorizedAlways, true, true, true, false, "当前位置"},
        {"services off", AuthorizationStatus::authorizedWhenInUse, false, true, true, false, "当前位置"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Scene fixture;
        fixture.fakes.location.status = c.status;
        fixture.fakes.location.enabled = c.servicesEnabled;
        fixture.standard().setBool(keys::enableLocation, c.enableLocation);
        fixture.open(c.withLocationCity ? CityList{fixture.location, fixture.a} : CityList{fixture.a});
        // The location city is present in the "turned off" case, yet the label still shows only
        // 当前位置.
        EXPECT_EQ(fixture.list.locationSwitch.on(), c.switchOn);
        EXPECT_EQ(fixture.list.locationLabel.text(), c.label);
        EXPECT_EQ(fixture.list.locationLabel.textColor(), Color::white());
    }
}

TEST_F(CityListTest, TheDarkGradientGivesWhiteTextAndWhiteIcons)
{
    // With the dark gradient, the title is white and all three icons use their White images.
    open({a});
    EXPECT_EQ(list.background.top, flatNavyBlueColorDark());
    EXPECT_EQ(list.background.bottom, flatBlackColor());
    EXPECT_EQ(list.titleLabel.textColor(), Color::white());
    EXPECT_EQ(list.closeImageView.imageName(), "CloseWhite");
    EXPECT_EQ(list.addImageView.imageName(), "PlusWhite");
    EXPECT_EQ(list.settingImageView.imageName(), "GearWhite");
}

// Each case toggles on from a stored false. With services on but status anything other than
// authorizedWhenInUse, the screen asks once, stores nothing and leaves the switch on. With
// services off, it never asks, shows one alert and puts the switch back off.
TEST_F(CityListTest, SwitchingOnInEveryPermissionState)
{
    struct Case {
        const char *name;
        AuthorizationStatus status;
        bool servicesEnabled;
        bool asksPermission;
        bool locates;
        bool noSourceAlert;
        bool switchAfter;
    };
    const std::vector<Case> cases = {
        {"permitted", AuthorizationStatus::authorizedWhenInUse, true, false, true, false, true},
        // Until the answer comes the switch stays where the user put it.
        {"not asked yet", AuthorizationStatus::notDetermined, true, true, false, false, true},
        // A refusal is asked again in the window: there is no system setting to point to.
        {"refused", AuthorizationStatus::denied, true, true, false, false, true},
        {"restricted", AuthorizationStatus::restricted, true, true, false, false, true},
        {"always", AuthorizationStatus::authorizedAlways, true, true, false, false, true},
        // No source: nothing to ask for, the user hears what is missing.
        {"no source", AuthorizationStatus::authorizedWhenInUse, false, false, false, true, false},
        {"not asked yet, no source", AuthorizationStatus::notDetermined, false, false, false, true, false},
        {"refused, no source", AuthorizationStatus::denied, false, false, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Scene fixture;
        // Starting from false makes the toggle a real change for every status.
        fixture.standard().setBool(keys::enableLocation, false);
        fixture.fakes.location.status = c.status;
        fixture.fakes.location.enabled = c.servicesEnabled;
        fixture.open({fixture.a});
        fixture.list.locationSwitch.toggle(true);

        // A permitted status stores true and posts enableLocationNotification at once, with no
        // question asked.
        EXPECT_EQ(fixture.fakes.location.authorizationRequests, c.asksPermission ? 1 : 0);
        EXPECT_EQ(fixture.standard().boolForKey(keys::enableLocation), c.locates);
        EXPECT_EQ(fixture.posts, c.locates ? std::vector<std::string>{"enableLocationNotification"}
                                           : std::vector<std::string>{});
        if (c.noSourceAlert) {
            ASSERT_EQ(fixture.host.alerts.size(), 1u);
            const Alert &alert = fixture.host.alerts.back();
            EXPECT_EQ(alert.title, "定位服务未开启");
            // Plain words and both ways to get a position, not a phone's settings page.
            EXPECT_NE(alert.message.find("GeoClue"), std::string::npos) << alert.message;
            EXPECT_NE(alert.message.find("VELMORA_POSITION=纬度,经度"), std::string::npos) << alert.message;
            EXPECT_EQ(alert.message.find("设置－隐私"), std::string::npos) << alert.message;
            ASSERT_EQ(alert.actions.size(), 1u);
            EXPECT_EQ(alert.actions[0].title, "确认");
        } else {
            EXPECT_TRUE(fixture.host.alerts.empty());
        }
        EXPECT_EQ(fixture.list.locationSwitch.on(), c.switchAfter);
    }
}

// After the screen asks, the answer alone decides the stored flag and the switch. The list is
// never touched, and no alert appears for either answer.
TEST_F(CityListTest, TheAnswerToTheSwitchsQuestionSettlesTheSwitchAndTheSetting)
{
    struct Case {
        const char *name;
        AuthorizationStatus before;
        AuthorizationStatus answer;
        bool locates;
    };
    const Case cases[] = {
        {"first time, allowed", AuthorizationStatus::notDetermined, AuthorizationStatus::authorizedWhenInUse, true},
        {"first time, refused", AuthorizationStatus::notDetermined, AuthorizationStatus::denied, false},
        {"after a refusal, allowed", AuthorizationStatus::denied, AuthorizationStatus::authorizedWhenInUse, true},
        {"refused again", AuthorizationStatus::denied, AuthorizationStatus::denied, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Scene fixture;
        // What the launch check leaves behind without the permission.
        fixture.standard().setBool(keys::enableLocation, false);
        fixture.fakes.location.status = c.before;
        fixture.open({fixture.a, fixture.b});
        // The stored false turns the switch off on load, even for a status that would otherwise
        // allow it.
        ASSERT_FALSE(fixture.list.locationSwitch.on());
        fixture.list.locationSwitch.toggle(true);
        ASSERT_EQ(fixture.fakes.location.authorizationRequests, 1);

        fixture.fakes.location.changeAuthorization(c.answer);
        EXPECT_EQ(fixture.standard().boolForKey(keys::enableLocation), c.locates);
        EXPECT_EQ(fixture.list.locationSwitch.on(), c.locates) << "the switch shows what is stored";
        EXPECT_EQ(fixture.posts, c.locates ? std::vector<std::string>{"enableLocationNotification"}
                                           : std::vector<std::string>{});
        EXPECT_TRUE(fixture.host.alerts.empty());
        EXPECT_EQ(fixture.names(), (std::vector<std::string>{"北京", "上海"}));

        // A later change of permission that the screen did not ask for writes nothing here.
        fixture.posts.clear();
        // A second identical answer after the first has been handled posts nothing, because the
        // screen asked only once.
        fixture.fakes.location.changeAuthorization(c.answer);
        EXPECT_TRUE(fixture.posts.empty());
    }
}

// Each denied answer puts the switch back off, and the next toggle asks again, so requests count 1
// then 2. The third toggle is allowed, and only that one posts a notice.
TEST_F(CityListTest, TheSwitchAsksAgainAfterARefusalUntilTheUserAllows)
{
    standard().setBool(keys::enableLocation, false);
    fakes.location.status = AuthorizationStatus::denied;
    open({a});
    for (int attempt = 1; attempt <= 2; ++attempt) {
        list.locationSwitch.toggle(true);
        EXPECT_EQ(fakes.location.authorizationRequests, attempt);
        fakes.location.changeAuthorization(AuthorizationStatus::denied);
        EXPECT_FALSE(list.locationSwitch.on());
    }
    list.locationSwitch.toggle(true);
    fakes.location.changeAuthorization(AuthorizationStatus::authorizedWhenInUse);
    EXPECT_TRUE(list.locationSwitch.on());
    EXPECT_TRUE(standard().boolForKey(keys::enableLocation));
    EXPECT_EQ(posts, std::vector<std::string>{"enableLocationNotification"});
}

// The widget keys start on the location city. Switching off removes that city from the model,
// clears hasLocation, stores false and resets the label. It moves the keys to 北京, first of what
// remains, and posts toFirstPage. The rows stay the same, since the location city never had a row.
TEST_F(CityListTest, SwitchingOffRemovesTheLocationCityAndHandsTheWidgetOn)
{
    open({location, a, b});
    suite().setString(keys::displayCityID, location->cityID);
    suite().setString(keys::displayCityName, location->cityName);
    ASSERT_TRUE(list.locationSwitch.on());
    EXPECT_EQ(list.rowCount(0), 2);

    list.locationSwitch.toggle(false);
    EXPECT_EQ(names(), (std::vector<std::string>{"北京", "上海"}));
    EXPECT_FALSE(list.hasLocation);
    EXPECT_FALSE(standard().boolForKey(keys::enableLocation));
    EXPECT_EQ(list.locationLabel.text(), "当前位置");
    EXPECT_EQ(suite().stringForKey(keys::displayCityID), a->cityID);
    EXPECT_EQ(suite().stringForKey(keys::displayCityName), "北京");
    EXPECT_EQ(posts, std::vector<std::string>{"toFirstPageNotification"});
    EXPECT_EQ(rows(), (std::vector<std::string>{"北京", "上海"}));
}

// The toFirstPage notice is posted in both halves, even when the removal is refused.
TEST_F(CityListTest, SwitchingOffWithOneCity)
{
    // The location city alone cannot go.
    open({location});
    // With the location city as the only city, the removal is refused with the alert. The switch,
    // the flag and the model all stay as they were.
    list.locationSwitch.toggle(false);
    expectAlert("提示", "请至少保留一个城市 :)", Style::cancel);
    EXPECT_TRUE(list.locationSwitch.on());
    EXPECT_EQ(names(), std::vector<std::string>{"南通"});
    EXPECT_TRUE(standard().boolForKey(keys::enableLocation));
    EXPECT_EQ(posts, std::vector<std::string>{"toFirstPageNotification"});

    // One ordinary city: only the setting changes.
    Scene other;
    other.open({other.a});
    // The one city is ordinary, so there is nothing to remove and only the stored flag turns
    // false.
    other.list.locationSwitch.toggle(false);
    EXPECT_TRUE(other.host.alerts.empty());
    EXPECT_EQ(other.names(), std::vector<std::string>{"北京"});
    EXPECT_FALSE(other.standard().boolForKey(keys::enableLocation));
    EXPECT_EQ(other.posts, std::vector<std::string>{"toFirstPageNotification"});
}

// The switch is on after load here, so the stored flag starts true.
TEST_F(CityListTest, AFailedLocateShowsItsDialogAndTheSwitchFollowsTheSetting)
{
    open({a});
    ASSERT_TRUE(list.locationSwitch.on());
    standard().setBool(keys::enableLocation, false); // the locating side gave up
    // cannotLocate shows its dialog and re-reads the stored flag, so the switch follows the
    // setting rather than flipping.
    fakes.notifications.post(notifications::cannotLocate);
    expectAlert("定位失败", "暂时无法获取您的位置，请稍后在城市管理中再试。", Style::defaultStyle);
    EXPECT_FALSE(list.locationSwitch.on());
}

// The model is edited behind the list's back, and closeLocation alone must bring the switch, label
// and row mapping back in line.
TEST_F(CityListTest, TheLocationCityRemovedWhileTheListIsOpenLeavesRowsThatMatchTheList)
{
    open({location, a, b});
    ASSERT_EQ(list.rowCount(0), 2);
    // The application came back without the permission: the location city is gone.
    standard().setBool(keys::enableLocation, false);
    std::erase(model.citys, location);
    fakes.notifications.post(notifications::closeLocation);

    EXPECT_FALSE(list.locationSwitch.on());
    EXPECT_EQ(list.locationLabel.text(), "当前位置");
    EXPECT_EQ(rows(), (std::vector<std::string>{"北京", "上海"}));
    // With no location city left, row 0 maps to index 0 instead of 1.
    list.didSelectRow(0, 0);
    EXPECT_EQ(opener.chosen, std::vector<int>{0});
}

// The add and setting buttons only perform segues. destinationForSegue then builds the screens.
// The search screen gets the list's colour and the list as delegate, and settings gets the same
// model.
TEST_F(CityListTest, HandsOverToTheSearchAndSettingsScreensAndAppendsTheCityFound)
{
    open({a});
    list.addButton.tap();
    list.settingButton.tap();
    ASSERT_EQ(host.segues.size(), 2u);
    EXPECT_EQ(host.segues[0].identifier, "AddCity");
    EXPECT_EQ(host.segues[1].identifier, "Setting");

    const auto madeSearch = list.destinationForSegue("AddCity");
    auto *search = dynamic_cast<AddCityViewController *>(madeSearch.get());
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->backgroundColor, (Color{0.2, 0.3, 0.4, 1}));
    EXPECT_EQ(search->delegate, &list);

    const auto madeSettings = list.destinationForSegue("Setting");
    auto *settings = dynamic_cast<SettingViewController *>(madeSettings.get());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(&settings->dataModel, &model);
    // Any identifier other than the two known ones gives null.
    EXPECT_EQ(list.destinationForSegue("CityList"), nullptr) << "the list opens no list";

    // No duplicate test: the same city may come twice.
    search->delegate->addCityViewController(*search, b);
    search->delegate->addCityViewController(*search, b);
    EXPECT_EQ(names(), (std::vector<std::string>{"北京", "上海", "上海"}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"北京", "上海", "上海"}));
}

// The whole pager with four cities and location off. The list is opened from the current page, as
// a menu tap would do.
TEST(CityListOverPages, ThePageThatOpenedTheListAnswersEveryDeleteUntilTheListCloses)
{
    test::TempDir home;
    fake::FakePlatform fakes{home.path()};
    fake::FakeHost host;
    DataModel model{fakes.platform};
    fakes.settings.standard().setBool(keys::enableLocation, false);
    for (const char *name : {"北京", "上海", "杭州", "南京"})
        model.citys.push_back(test::cityWith(name, std::string("CN") + name, fakes.clock.now(), "晴"));
    RootViewController root{fakes.platform, host, model};
    root.viewDidLoad();

    const auto made = root.currentPage()->destinationForSegue("CityList");
    ASSERT_NE(dynamic_cast<CityListViewController *>(made.get()), nullptr);
    auto &list = static_cast<CityListViewController &>(*made);
    list.setHost(host);
    list.viewDidLoad();
    // Taken after the list and its opener are both loaded, so the count after closing must come
    // back to exactly this.
    const std::size_t observers = fakes.notifications.observerCount();

    // Each delete moves the pages to the last city, which replaces the page that opened the list;
    // the user deletes again a moment later.
    for (int expectedCount : {3, 2, 1}) {
        // Row 0 is the first remaining city. runPending lets the deferred page change run before
        // the next delete. Counts go 4→3→2→1, and each time the current page shows the new last
        // city.
        list.commitDelete(0, 0);
        fakes.runLoop.runPending();
        ASSERT_EQ(static_cast<int>(model.citys.size()), expectedCount);
        EXPECT_EQ(root.currentPage()->city, model.citys.back());
    }
    list.close();
    fakes.runLoop.runPending();
    // Matching the snapshot means the opener was kept only until the list closed.
    EXPECT_EQ(fakes.notifications.observerCount(), observers) << "the opener went once the list had closed";
}

} // namespace
