#include "poetry/PoemKindList.h"

#include "core/SettingsKeys.h"
#include "poetry/PoemCatalogue.h"
#include "platform/fake/MemorySettings.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace velmora;

namespace {
using Kinds = std::vector<std::int64_t>;

Kinds allKinds()
{
    Kinds kinds(17);
    std::iota(kinds.begin(), kinds.end(), 0);
    return kinds;
}

struct PoemKindListTest : ::testing::Test {
    fake::MemorySettingsStore store;
    PoemKindListTest()
    {
        store.registerDefaults({{std::string(keys::abovePoemKindsArray), allKinds()},
                                {std::string(keys::bottomPoemKindsArray), allKinds()}});
    }
    std::vector<int> checkedRows(const PoemKindList &list) const
    {
        std::vector<int> rows;
        for (int row = 0; row < list.rowCount(); ++row)
            if (list.isChecked(row))
                rows.push_back(row);
        return rows;
    }
};
} // namespace

TEST_F(PoemKindListTest, RowsAreTheSeventeenKindNames)
{
    PoemKindList list(store, true);
    list.load();
    ASSERT_EQ(list.rowCount(), 17);
    EXPECT_EQ(list.title(0), "春・朝暉");
    EXPECT_EQ(list.title(9), "世相・达觀");
    EXPECT_EQ(list.title(16), "佳節・中秋");
    EXPECT_EQ(list.title(17), "");
    EXPECT_EQ(checkedRows(list).size(), 17u);
}

TEST_F(PoemKindListTest, TappingRemovesTheFirstOccurrenceOrAppendsAndStoresAtOnce)
{
    PoemKindList list(store, true);
    list.load();
    EXPECT_EQ(list.key(), "AbovePoemKindsArray");

    list.toggle(3);
    Kinds without3 = allKinds();
    without3.erase(without3.begin() + 3);
    EXPECT_EQ(store.integerArrayForKey(keys::abovePoemKindsArray), without3);
    EXPECT_FALSE(list.isChecked(3));
    EXPECT_EQ(store.synchronizations, 1);

    list.toggle(3);
    Kinds movedToEnd = without3;
    movedToEnd.push_back(3);
    EXPECT_EQ(store.integerArrayForKey(keys::abovePoemKindsArray), movedToEnd);
    EXPECT_TRUE(list.isChecked(3));
    EXPECT_EQ(store.synchronizations, 2);

    // Repeats in a stored list lose one occurrence per tap, the first one.
    store.setIntegerArray(keys::abovePoemKindsArray, {5, 3, 7, 3});
    list.load();
    list.toggle(3);
    EXPECT_EQ(list.poemKindsArray(), (Kinds{5, 7, 3}));
    EXPECT_TRUE(list.isChecked(3));

    // Rows that do not exist change nothing.
    list.toggle(17);
    list.toggle(-1);
    EXPECT_EQ(store.integerArrayForKey(keys::abovePoemKindsArray), (Kinds{5, 7, 3}));
}

TEST_F(PoemKindListTest, AnEmptyListIsStoredAndReadsBackAsEveryKind)
{
    {
        PoemKindList list(store, false);
        list.load();
        for (int row = 0; row < 17; ++row)
            list.toggle(row);
        EXPECT_TRUE(checkedRows(list).empty());
        EXPECT_EQ(store.integerArrayForKey(keys::bottomPoemKindsArray), Kinds{});
    }
    const int synchronizations = store.synchronizations;
    PoemKindList reopened(store, false);
    reopened.load();
    EXPECT_EQ(checkedRows(reopened).size(), 17u);
    EXPECT_EQ(store.integerArrayForKey(keys::bottomPoemKindsArray), allKinds());
    EXPECT_EQ(store.synchronizations, synchronizations + 1);
}

TEST_F(PoemKindListTest, UpperAndLowerListsAreIndependent)
{
    PoemKindList above(store, true);
    PoemKindList bottom(store, false);
    above.load();
    bottom.load();
    EXPECT_EQ(bottom.key(), "BottomPoemKindsArray");
    above.toggle(0);
    bottom.toggle(16);
    bottom.toggle(15);
    EXPECT_EQ(store.integerArrayForKey(keys::abovePoemKindsArray), (Kinds{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(store.integerArrayForKey(keys::bottomPoemKindsArray), (Kinds{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_TRUE(bottom.isChecked(0));
    EXPECT_FALSE(above.isChecked(0));
}
