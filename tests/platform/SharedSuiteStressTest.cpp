// The application and the widget share one settings file. Two processes here write it thousands of
// times, interleaved, each its own keys and one key both write, while this process keeps reading
// the file as a third program would: no key is ever lost and the file never fails to read.
#include "platform/Plist.h"
#include "platform/PlistSettingsStore.h"

#include "platform/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <iostream>

using namespace velmora;

namespace {

constexpr int writesPerProcess = 2000;
constexpr int keysPerProcess = 10; // the suite holds a handful of keys; each is rewritten many times

std::string keyOf(int process, int key)
{
    return (process == 0 ? "App" : "Widget") + std::to_string(key);
}

} // namespace

TEST(SharedSuite, TwoProcessesWritingThousandsOfTimesLoseNoKeyAndNeverLeaveAnUnreadableFile)
{
    test::TempDir dir;
    const auto file = dir / "group.com.tallowmere.Velmora.plist";
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        children[p] = ::fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            PlistSettingsStore store(file);
            bool ok = true;
            for (int i = 0; i < writesPerProcess; ++i) {
                store.setString(keyOf(p, i % keysPerProcess), std::to_string(i));
                // The key both write: whoever wrote last wins, but it is never missing.
                if (i % 7 == 0)
                    store.setString("LastWriter", std::to_string(p));
                // A read between writes picks up the other process's keys, as the widget does.
                if (i % 50 == 0)
                    ok &= store.stringForKey(keyOf(p, i % keysPerProcess)) == std::to_string(i);
            }
            ::_exit(ok && store.synchronize() ? 0 : 1);
        }
    }

    // Meanwhile: every look at the file finds a whole property list holding no fewer keys than before.
    int reads = 0;
    int unreadable = 0;
    std::size_t seenKeys = 0;
    int lostKeys = 0;
    int statuses[2] = {0, 0};
    bool done[2] = {false, false};
    while (!done[0] || !done[1]) {
        if (auto bytes = readWholeFile(file)) {
            ++reads;
            auto root = plist::parse(std::string_view(bytes->data(), bytes->size()));
            if (!root || !plist::isType(root.get(), PLIST_DICT)) {
                ++unreadable;
            } else {
                const std::size_t keys = plist_dict_get_size(root.get());
                lostKeys += keys < seenKeys;
                seenKeys = std::max(seenKeys, keys);
            }
        }
        for (int p = 0; p < 2; ++p)
            if (!done[p] && ::waitpid(children[p], &statuses[p], WNOHANG) == children[p])
                done[p] = true;
    }
    for (int status : statuses)
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(unreadable, 0) << "of " << reads << " reads";
    EXPECT_EQ(lostKeys, 0) << "of " << reads << " reads";

    PlistSettingsStore store(file);
    for (int p = 0; p < 2; ++p)
        for (int key = 0; key < keysPerProcess; ++key) {
            // The last value each process wrote to that key.
            const int last = writesPerProcess - keysPerProcess + key;
            EXPECT_EQ(store.stringForKey(keyOf(p, key)), std::to_string(last)) << keyOf(p, key);
        }
    EXPECT_TRUE(store.stringForKey("LastWriter"));
    std::cout << "[ figures  ] " << 2 * writesPerProcess << " writes, " << reads << " reads while writing\n";
}
