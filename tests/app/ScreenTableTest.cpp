// The screens above the pages as every host sees them: the screen table agrees with the screens that
// open each other, and each list screen's rows name kinds and elements a host can draw and reach.
#include "PageFixtures.h"

#include "app/AddCityViewController.h"
#include "app/CityListViewController.h"
#include "app/DataViewController.h"
#include "app/Screens.h"
#include "app/SettingViewController.h"
#include "core/SettingsKeys.h"
#include "platform/fake/FakeHost.h"
#include "platform/fake/FakePlatform.h"
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>

using namespace velmora;

namespace {

// Two cities, and resources pointed at the source tree so screens that load bundled files find the
// real ones.
struct ScreenTableTest : ::testing::Test {
    test::TempDir home;
    fake::FakePlatform fakes{home.path()};
    fake::FakeHost host;
    DataModel model{fakes.platform};

    ScreenTableTest()
    {
        model.citys = {test::cityWith("北京", "CN101010100", Date{}, "晴"), test::cityWith("上海", "CN101020100", Date{}, "晴")};
        // VELMORA_SOURCE_DIR is a macro naming the source tree; the path depends on it.
        fakes.platform.locations.resources = std::filesystem::path(VELMORA_SOURCE_DIR) / "resources";
    }

    // Every screen reachable from a page through the transitions of the table, loaded as a host
    // loads it, with the transition that opened it.
    struct Opened {
        std::string segue;
        std::unique_ptr<ViewController> screen;
    };
    // Breadth-first walk: each screen made is queued and itself asked for every non-return segue
    // of the table. The vector owns the screens; moving a unique_ptr when it grows leaves the
    // pointee in place, so the raw pointers in the queue stay valid.
    std::vector<Opened> openEverything(DataViewController &page)
    {
        std::vector<Opened> opened;
        std::deque<ViewController *> waiting{&page};
        while (!waiting.empty()) {
            ViewController &from = *waiting.front();
            waiting.pop_front();
            for (const ScreenEntry &entry : screenTable()) {
                // Return rows lead back to an open screen rather than to a new one, so they are
                // never opened here.
                if (entry.returns)
                    continue;
                auto made = from.destinationForSegue(std::string(entry.segue));
                // Null means this screen does not handle the segue; another screen in the walk
                // may.
                if (!made)
                    continue;
                // The host is set before viewDidLoad, in the order the other tests load screens.
                made->setHost(host);
                made->viewDidLoad();
                waiting.push_back(made.get());
                opened.push_back({std::string(entry.segue), std::move(made)});
            }
        }
        return opened;
    }

    // Linear search over the controller's named elements; null when none has that name.
    static View *element(ViewController &controller, const std::string &name)
    {
        for (const auto &[elementName, view] : controller.elements())
            if (elementName == name)
                return view;
        return nullptr;
    }
};

// Across the walk each non-return segue opens exactly once and each return segue never; lookup
// hands back the table's own entry, and layout kind and title are empty exactly for return rows.
TEST_F(ScreenTableTest, EveryTransitionOfTheTableOpensAScreenFromThePagesAndOnlyOnce)
{
    // Given the model through its context, unlike the page built without one at the end of the
    // test.
    DataViewController page(fakes.platform, host, model.citys.front(), DataViewController::Context{&model, nullptr, 0, nullptr});
    page.viewDidLoad();
    const auto opened = openEverything(page);

    std::multiset<std::string> segues;
    for (const Opened &screen : opened)
        segues.insert(screen.segue);
    for (const ScreenEntry &entry : screenTable()) {
        SCOPED_TRACE(std::string(entry.segue));
        EXPECT_EQ(segues.count(std::string(entry.segue)), entry.returns ? 0u : 1u)
            << "a row that no screen opens, or a screen opened from two places";
        // Pointer equality: the lookup yields the row in the table itself, not a copy.
        EXPECT_EQ(screenForSegue(entry.segue), &entry);
        EXPECT_EQ(entry.kind.empty(), entry.returns) << "every screen has a layout, a return none";
        EXPECT_EQ(entry.title.empty(), entry.returns);
    }
    EXPECT_EQ(screenForSegue("Nowhere"), nullptr);

    // A page outside any list opens nothing: there is no list to show.
    DataViewController alone(fakes.platform, host, model.citys.front());
    EXPECT_EQ(alone.destinationForSegue(std::string(DataViewController::cityListSegue)), nullptr);
}

// For every list screen the walk reaches, each row has text, toggle and button rows name an
// element of the matching widget type, and other kinds name none.
TEST_F(ScreenTableTest, ListScreensNameOnlyElementsTheyHaveAndReloadThroughTheirTable)
{
    DataViewController page(fakes.platform, host, model.citys.front(), DataViewController::Context{&model, nullptr, 0, nullptr});
    page.viewDidLoad();
    int listScreens = 0;
    for (const Opened &screen : openEverything(page)) {
        SCOPED_TRACE(screen.segue);
        TableDataSource *source = screen.screen->tableDataSource();
        // Screens without a table data source are not list screens and are skipped.
        if (!source)
            continue;
        ++listScreens;
        // A host re-reads the rows when the element "tableView" reloads.
        EXPECT_NE(dynamic_cast<TableView *>(element(*screen.screen, "tableView")), nullptr);
        for (int section = 0; section < source->numberOfSections(); ++section)
            for (int row = 0; row < source->numberOfRows(section); ++row) {
                const TableRow shown = source->rowAt(section, row);
                SCOPED_TRACE(shown.text);
                EXPECT_FALSE(shown.text.empty());
                if (shown.kind == TableRow::Kind::toggle)
                    EXPECT_NE(dynamic_cast<Switch *>(element(*screen.screen, shown.element)), nullptr);
                else if (shown.kind == TableRow::Kind::button)
                    EXPECT_NE(dynamic_cast<Button *>(element(*screen.screen, shown.element)), nullptr);
                else
                    EXPECT_TRUE(shown.element.empty());
            }
        // Past the end is an empty row, never a read outside the list.
        EXPECT_EQ(source->rowAt(0, source->numberOfRows(0)), TableRow());
        // A section index equal to the section count is out of range too and gives the default
        // row.
        EXPECT_EQ(source->rowAt(source->numberOfSections(), 0), TableRow());
    }
    // Keeps the loop from passing with nothing checked.
    EXPECT_GT(listScreens, 0);
}

TEST_F(ScreenTableTest, SettingsRowsAreSwitchesLinksOrInformation)
{
    // Stores the second city's identifier so the widget-city row shows that city as its detail.
    fakes.settings.suite(std::string(keys::suiteName))->setString(keys::displayCityID, "CN101020100");
    SettingViewController settings(fakes.platform, model);
    settings.setHost(host);
    settings.viewDidLoad();

    struct Case {
        int section;
        int row;
        TableRow::Kind kind;
        std::string element;
        std::string detail;
        bool selectable;
    };
    using K = TableRow::Kind;
    // Expected rows by section and row: toggles name their switch and are not selectable, links
    // are selectable, and the info row in the last section shows the version and is not
    // selectable.
    const Case cases[] = {
        {0, 0, K::toggle, "customPoemSwitch", "", false},
        {0, 1, K::link, "", "", true},
        {0, 2, K::link, "", "", true},
        {1, 0, K::toggle, "aqiDisplaySwitch", "", false},
        {2, 0, K::link, "", "上海", true}, // the widget city at the trailing edge
        {3, 0, K::link, "", "", true},
        {3, 1, K::link, "", "", true},
        {3, 2, K::link, "", "", true},
        {4, 0, K::info, "", "0.1.0", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.section) + "," + std::to_string(c.row));
        const TableRow shown = settings.rowAt(c.section, c.row);
        EXPECT_EQ(shown.kind, c.kind);
        EXPECT_EQ(shown.element, c.element);
        EXPECT_EQ(shown.detail, c.detail);
        EXPECT_EQ(shown.selectable, c.selectable);
        // The row's text must match the separate title accessor in every case.
        EXPECT_EQ(shown.text, settings.rowTitle(c.section, c.row));
    }
    EXPECT_EQ(settings.rowColor(), settings.cellTextColor);
}

// A city flagged as location is put first and left out of section 0, so the visible rows start at
// the first ordinary city.
TEST_F(ScreenTableTest, CityListRowsHideTheLocationCityAndEndWithTheEditButton)
{
    auto here = test::cityWith("南通", "CN101190501", Date{}, "晴");
    here->isLocation = true;
    model.citys.insert(model.citys.begin(), here);
    CityListViewController list(fakes.platform, model);
    list.setHost(host);
    list.viewDidLoad();

    ASSERT_EQ(list.numberOfRows(0), 2);
    EXPECT_EQ(list.rowAt(0, 0).text, "北京");
    EXPECT_EQ(list.rowAt(0, 1).text, "上海");
    EXPECT_EQ(list.rowAt(0, 0).textColor, list.textColor);
    ASSERT_EQ(list.numberOfRows(1), 1);
    const TableRow edit = list.rowAt(1, 0);
    EXPECT_EQ(edit.kind, TableRow::Kind::button);
    EXPECT_EQ(edit.text, "編輯城市");
    EXPECT_FALSE(edit.selectable);

    // A long press enters editing, which the edit row then offers to leave.
    EXPECT_FALSE(list.isEditing());
    // A long press turns editing on, and the edit row's caption changes with it.
    list.didLongPress();
    EXPECT_TRUE(list.isEditing());
    EXPECT_EQ(list.rowAt(1, 0).text, "完成編輯");
    // Deleting and moving through the data source reach the list itself.
    list.moveRow(0, 1, 0, 0);
    EXPECT_EQ(model.citys[1]->cityName, "上海");
    list.commitDelete(0, 0);
    ASSERT_EQ(model.citys.size(), 2u);
    EXPECT_EQ(model.citys[1]->cityName, "北京");
}

// A search first shows one unselectable loading row; once the run loop delivers the queued reply
// it becomes the none-found line, still unselectable, and a tap on it dismisses nothing.
TEST_F(ScreenTableTest, SearchRowsAreLoadingThenResultsOrTheNoneFoundLine)
{
    AddCityViewController search(fakes.platform);
    search.setHost(host);
    search.viewDidLoad();
    EXPECT_EQ(search.numberOfRows(0), 0);

    // Queued before the search; the row changes only after runPending, and the reply's status
    // marks the name as unknown.
    fakes.http.deliver(R"({"HeWeather data service 3.0":[{"status":"unknown city"}]})");
    search.searchBar.enterText("无名");
    search.searchBar.pressSearch();
    ASSERT_EQ(search.numberOfRows(0), 1);
    EXPECT_EQ(search.rowAt(0, 0).kind, TableRow::Kind::loading);
    EXPECT_FALSE(search.rowAt(0, 0).selectable);

    fakes.runLoop.runPending();
    ASSERT_EQ(search.numberOfRows(0), 1);
    EXPECT_EQ(search.rowAt(0, 0).kind, TableRow::Kind::text);
    EXPECT_EQ(search.rowAt(0, 0).text, "无可用城市");
    EXPECT_FALSE(search.rowAt(0, 0).selectable) << "the line that says none came is no city to add";
    search.didSelectRow(0, 0);
    EXPECT_TRUE(host.dismissals.empty());
}

} // namespace
