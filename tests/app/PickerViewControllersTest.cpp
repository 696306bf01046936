/*
 * Drives the two picker screens through the fake platform and checks what they write to the
 * settings stores. The poem-kind picker edits one of two integer lists in the standard store,
 * chosen by the bool given at construction; each row tap toggles one kind, rewrites the whole
 * list, synchronizes and reloads the table. The city picker reads the widget city's identifier
 * from the shared suite, checks the row whose identifier matches, and on a tap writes identifier
 * and name back, calls its return callback and asks its host for a segue. Rows and checkmarks are
 * read only after viewDidLoad.
 */
#include "app/CityPickerViewController.h"
#include "app/PoemPickerViewController.h"

#include "core/SettingsKeys.h"
#include "platform/fake/FakeHost.h"
#include "platform/fake/FakePlatform.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <numeric>
#include <type_traits>

using namespace velmora;

namespace {

using Kinds = std::vector<std::int64_t>;

// Kinds 0 through 16 in order: the full set both poem lists fall back to, and the row count of a
// fresh picker.
Kinds allKinds()
{
    // Seventeen zeroed slots that std::iota then fills with 0, 1, …, 16.
    Kinds kinds(17);
    std::iota(kinds.begin(), kinds.end(), 0);
    return kinds;
}

// Takes the list by value so the caller gets a changed copy; std::erase drops every match, so
// without(allKinds(), 3) is 0, 1, 2, 4, …, 16.
Kinds without(Kinds kinds, std::int64_t kind)
{
    std::erase(kinds, kind);
    return kinds;
}

// Member order matters: the temp dir exists before the fake platform rooted in it, and the data
// model registers its fallbacks before any picker reads them.
struct PoemPickerViewControllerTest : ::testing::Test {
    test::TempDir home;
    fake::FakePlatform fakes{home.path()};
    DataModel dataModel{fakes.platform}; // registers the fallbacks: both lists 0 … 16

    // Builds a picker for the upper list when isAbove is true and the lower one otherwise, then
    // loads it as a host would, so rows and checkmarks are ready.
    std::unique_ptr<PoemPickerViewController> open(bool isAbove)
    {
        auto picker = std::make_unique<PoemPickerViewController>(fakes.platform, isAbove);
        picker->viewDidLoad();
        return picker;
    }
    // Reads the array straight from the fake store, not through the picker, so the tests see what
    // was persisted.
    Kinds stored(std::string_view key) const { return fakes.settings.standardStore.integerArrayForKey(key); }
    // Indices of the rows showing a checkmark, in row order; empty when none is checked.
    static Kinds checkedRows(const PoemPickerViewController &picker)
    {
        Kinds rows;
        for (int r = 0; r < picker.rowCount(); ++r)
            if (picker.hasCheckmark(r))
                rows.push_back(r);
        return rows;
    }
};

// The first tap on a checked kind takes it out of the stored list; a second tap puts it back at
// the end rather than at its old place.
TEST_F(PoemPickerViewControllerTest, TogglingAKindTwiceMovesItToTheEnd)
{
    auto picker = open(true);
    ASSERT_EQ(picker->rowCount(), 17);
    EXPECT_EQ(picker->key(), "AbovePoemKindsArray");
    int reloads = 0;
    // The token keeps the connection alive for the whole test; reloads counts the table reloads
    // caused by the two taps.
    const Token counting = picker->tableView.reloaded.connect([&] { ++reloads; });

    // Goes through the table view's selection, the path a host uses, rather than calling the
    // picker directly.
    picker->tableView.selectRow(3);
    EXPECT_EQ(stored(keys::abovePoemKindsArray), without(allKinds(), 3));
    EXPECT_FALSE(picker->hasCheckmark(3));

    // Snapshot before the second tap, so exactly one synchronization can be put down to it.
    const int synchronizations = fakes.settings.standardStore.synchronizations;
    picker->tableView.selectRow(3);
    // Expected order after re-adding: 0, 1, 2, 4, …, 16, 3.
    Kinds moved = without(allKinds(), 3);
    moved.push_back(3);
    EXPECT_EQ(stored(keys::abovePoemKindsArray), moved);
    EXPECT_EQ(picker->poemKindsArray(), moved);
    EXPECT_TRUE(picker->hasCheckmark(3));
    EXPECT_EQ(fakes.settings.standardStore.synchronizations, synchronizations + 1);
    // One reload per tap.
    EXPECT_EQ(reloads, 2);
}

// Unchecking all seventeen rows stores an empty array; a reopened picker reads empty as every
// kind, checks all rows and writes the full list back.
TEST_F(PoemPickerViewControllerTest, EmptyListIsStoredAndComesBackAsAllKinds)
{
    auto picker = open(false);
    for (int row = 0; row < 17; ++row)
        picker->didSelectRow(row);
    EXPECT_TRUE(checkedRows(*picker).empty());
    // The key must exist with an empty value, which is not the same as no value stored.
    ASSERT_TRUE(fakes.settings.standardStore.storedValue(keys::bottomPoemKindsArray));
    EXPECT_EQ(stored(keys::bottomPoemKindsArray), Kinds{});

    // A second picker over the same store stands for opening the screen again.
    auto again = open(false);
    EXPECT_EQ(checkedRows(*again), allKinds());
    EXPECT_EQ(stored(keys::bottomPoemKindsArray), allKinds());
}

// Both pickers share one store, yet each tap changes only its own key.
TEST_F(PoemPickerViewControllerTest, UpperAndLowerListsAreIndependent)
{
    auto above = open(true);
    auto bottom = open(false);
    above->didSelectRow(0);
    bottom->didSelectRow(16);
    EXPECT_EQ(stored(keys::abovePoemKindsArray), without(allKinds(), 0));
    EXPECT_EQ(stored(keys::bottomPoemKindsArray), without(allKinds(), 16));
}

// Which list a picker edits is its opener's to say: a picker that would have to guess (and could
// change the wrong couplet) cannot be made, nor one without the cities it lists.
static_assert(!std::is_constructible_v<PoemPickerViewController, const Platform &>);
static_assert(!std::is_constructible_v<CityPickerViewController, const Platform &>);

// The picker under test counts its returns through the callback and gets the fake host in the
// constructor, before any test loads it.
struct CityPickerViewControllerTest : ::testing::Test {
    test::TempDir home;
    fake::FakePlatform fakes{home.path()};
    fake::FakeHost host;
    DataModel dataModel{fakes.platform};
    int returns = 0;
    // Declared after dataModel and the counter, which it is built from and calls into.
    CityPickerViewController picker{fakes.platform, dataModel, [this](CityPickerViewController &) { ++returns; }};

    CityPickerViewControllerTest() { picker.setHost(host); }

    // Appends cities with blank weather; only the identifier tells entries of one name apart.
    void setCitys(std::initializer_list<std::pair<std::string, std::string>> citys)
    {
        for (const auto &[name, cityID] : citys)
            dataModel.citys.push_back(std::make_shared<City>(name, cityID, Weather::blank(Date{})));
    }
    // The suite as the fake's concrete type, so tests can read its writes and synchronizations
    // counters; throws when the fake has suites switched off.
    fake::MemorySettingsStore &suite()
    {
        SettingsStore *store = fakes.settings.suite(keys::suiteName);
        if (!store)
            throw std::logic_error("the suite is switched off");
        return static_cast<fake::MemorySettingsStore &>(*store);
    }
    std::vector<int> checkedRows() const
    {
        std::vector<int> rows;
        for (int r = 0; r < picker.rowCount(); ++r)
            if (picker.hasCheckmark(r))
                rows.push_back(r);
        return rows;
    }
};

// The stored identifier checks row 2 although rows 1 and 2 share a name; a shared name is shown
// with a suffix, a unique one bare.
TEST_F(CityPickerViewControllerTest, CheckMarkAndWrittenCityFollowTheRowNotTheName)
{
    // Two places called 朝阳: only the identifier tells them apart.
    setCitys({{"北京", "CN101010100"}, {"朝阳", "CN101010300"}, {"朝阳", "CN101071201"}});
    suite().setString(keys::displayCityID, "CN101071201");
    picker.viewDidLoad();
    EXPECT_EQ(picker.rowCount(), 3);
    EXPECT_EQ(picker.rowText(0), "北京");
    EXPECT_EQ(picker.rowText(1), "朝阳・北京");
    EXPECT_EQ(picker.rowText(2), "朝阳・辽宁");
    EXPECT_EQ(checkedRows(), std::vector<int>{2});

    // Selecting row 1 moves the checkmark, writes that row's identifier and its plain name,
    // synchronizes once, fires the callback once and requests the return segue.
    picker.tableView.selectRow(1);
    EXPECT_EQ(checkedRows(), std::vector<int>{1});
    EXPECT_EQ(suite().stringForKey(keys::displayCityID), "CN101010300");
    EXPECT_EQ(suite().stringForKey(keys::displayCityName), "朝阳");
    EXPECT_EQ(suite().synchronizations, 1);
    EXPECT_EQ(returns, 1);
    ASSERT_EQ(host.segues.size(), 1u);
    EXPECT_EQ(host.segues[0].identifier, "PickedCity");
}

// Tapping the row already checked is no shortcut: both keys are written again, so writes goes from
// 0 to 2, and the screen still returns.
TEST_F(CityPickerViewControllerTest, TappingTheCheckedCityWritesItAgainAndReturns)
{
    setCitys({{"北京", "CN101010100"}, {"上海", "CN101020100"}});
    suite().setString(keys::displayCityID, "CN101020100");
    suite().setString(keys::displayCityName, "上海");
    // Reset after seeding so only the tap's writes are counted.
    suite().writes = 0;
    picker.viewDidLoad();

    picker.tableView.selectRow(1);
    EXPECT_EQ(suite().writes, 2);
    EXPECT_EQ(suite().stringForKey(keys::displayCityID), "CN101020100");
    EXPECT_EQ(suite().stringForKey(keys::displayCityName), "上海");
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(host.segues.size(), 1u);
}

// No stored identifier, or one matching no city, leaves displayIndex empty and every row
// unchecked.
TEST_F(CityPickerViewControllerTest, NoStoredOrUnknownWidgetCityShowsNoCheckMark)
{
    setCitys({{"北京", "CN101010100"}});
    picker.viewDidLoad();
    EXPECT_TRUE(checkedRows().empty());

    // Built without a return callback, through the two-argument constructor.
    CityPickerViewController other(fakes.platform, dataModel);
    suite().setString(keys::displayCityID, "CN101280101");
    other.viewDidLoad();
    EXPECT_FALSE(other.displayIndex);
}

// With suites switched off a tap creates no suite store, but the callback and the segue still
// happen.
TEST_F(CityPickerViewControllerTest, SuiteUnavailableWritesNothingButStillReturns)
{
    setCitys({{"北京", "CN101010100"}, {"上海", "CN101020100"}});
    fakes.settings.suitesAvailable = false;
    picker.viewDidLoad();
    picker.didSelectRow(0);
    EXPECT_TRUE(fakes.settings.suites.empty());
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(host.segues.size(), 1u);
}

// On an empty list, rows 0 and -1 are both out of range: neither the callback nor a segue fires.
TEST_F(CityPickerViewControllerTest, RowsOutsideTheListDoNothing)
{
    picker.viewDidLoad();
    EXPECT_EQ(picker.rowCount(), 0);
    picker.didSelectRow(0);
    picker.didSelectRow(-1);
    EXPECT_EQ(returns, 0);
    EXPECT_TRUE(host.segues.empty());
}

} // namespace
