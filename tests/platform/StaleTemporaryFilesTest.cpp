#include "platform/Files.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace std::chrono_literals;

TEST(StaleTemporaryFiles, OnlyOldLeftoversOfThatFileAreRemoved)
{
    test::TempDir dir;
    const auto target = dir / "Citys.plist";
    const auto old = std::filesystem::file_time_type::clock::now() - 10min;
    struct Case {
        const char *name;
        bool aged;
        bool removed;
    };
    const Case cases[] = {
        {"Citys.plist.tmp-a1B2c3", true, true},     // a writer that died long ago
        {"Citys.plist.tmp-d4E5f6", false, false},   // may belong to a writer still running
        {"Citys.plist", true, false},               // the list itself
        {"Citys.plist.lock", true, false},
        {"Citys.plist.tmp-short", true, false},     // not mkstemp's pattern
        {"Other.plist.tmp-a1B2c3", true, false},    // another file's
        {"Citys.plist.unreadable-20160206T080000Z", true, false},
    };
    for (const auto &c : cases) {
        test::writeText(dir / c.name, "x");
        if (c.aged)
            std::filesystem::last_write_time(dir / c.name, old);
    }
    EXPECT_EQ(removeStaleTemporaryFiles(target, 1min), 1);
    for (const auto &c : cases)
        EXPECT_EQ(std::filesystem::exists(dir / c.name), !c.removed) << c.name;

    EXPECT_EQ(removeStaleTemporaryFiles(target, 0s), 1); // the young one, when told any age will do
    EXPECT_EQ(removeStaleTemporaryFiles(dir / "missing" / "Citys.plist", 0s), 0);
}
