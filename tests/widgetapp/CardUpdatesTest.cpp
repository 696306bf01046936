// What keeps the card current while it stays on screen: the timer, the clocks' jump at a resume,
// the shared settings file replaced by rename or changed in place. In this process, on the Qt event
// loop.
#include "Support.h"

#include "CardUpdates.h"

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

struct CardUpdatesTest : ::testing::Test {
    QGuiApplication &app = test::guiApplication();
    test::TempDir home;
    test::ShiftedClock clock;
    std::filesystem::path file = home / "group.com.tallowmere.Velmora.plist";
    int rechecks = 0;
    int changes = 0;

    std::unique_ptr<CardUpdates> start(CardUpdates::Options options)
    {
        auto updates = std::make_unique<CardUpdates>(clock, file, options, [this] { ++rechecks; }, [this] { ++changes; });
        updates->start();
        return updates;
    }
    // As the application writes the suite: a new file renamed over the old one.
    void rewrite(const std::string &name)
    {
        test::writeWidgetCity(home.path(), "CN101010100", name);
    }
    // Runs the event loop for a while, whatever happens.
    static void idle(int ms) { test::spinUntil([] { return false; }, ms); }
};

TEST_F(CardUpdatesTest, TheTimerRechecksEveryPeriod)
{
    auto updates = start({.period = 100ms, .wakeCheck = 1h});
    EXPECT_TRUE(test::spinUntil([&] { return rechecks >= 3; }));
    EXPECT_EQ(changes, 0);
}

TEST_F(CardUpdatesTest, AJumpOfTheWallClockAgainstTheMonotonicOneIsAResume)
{
    auto updates = start({.period = 1h, .wakeCheck = 50ms, .wakeJump = 30s});
    idle(300);
    EXPECT_EQ(rechecks, 0) << "clocks in step";

    clock.shift += 2h; // asleep for two hours: the monotonic clock stood still
    EXPECT_TRUE(test::spinUntil([&] { return rechecks == 1; }));
    idle(300);
    EXPECT_EQ(rechecks, 1) << "one resume, one recheck";

    clock.shift -= 10min; // the clock set back by hand
    EXPECT_TRUE(test::spinUntil([&] { return rechecks == 2; }));
    clock.shift += 10s; // within what the check allows
    idle(300);
    EXPECT_EQ(rechecks, 2);
}

TEST_F(CardUpdatesTest, EveryRewriteOfTheSettingsFileIsSeenAlsoWhenItDidNotExistAtTheStart)
{
    auto updates = start({.period = 1h, .wakeCheck = 1h});
    // Created after the card started, then replaced by rename again and again: each is seen, once
    // for the burst of events a rewrite makes.
    for (const char *name : {"北京", "北京市", "北京", "北京市"}) {
        SCOPED_TRACE(name);
        const int before = changes;
        rewrite(name);
        EXPECT_TRUE(test::spinUntil([&] { return changes == before + 1; }));
        idle(400);
        EXPECT_EQ(changes, before + 1);
    }
    // A change in place (an editor that writes the file itself) is seen as well.
    const int before = changes;
    const std::string text = test::readText(file);
    test::writeText(file, text);
    EXPECT_TRUE(test::spinUntil([&] { return changes == before + 1; }));
    EXPECT_EQ(rechecks, 0);
}

TEST(CardUpdatesOptions, ThePeriodForTestsIsAPositiveNumberOfSeconds)
{
    const std::pair<const char *, std::optional<std::chrono::milliseconds>> cases[] = {
        {"2", 2000ms}, {"0.5", 500ms}, {"300", 300'000ms}, {"86400", 86'400'000ms},
        {nullptr, std::nullopt}, {"", std::nullopt}, {"0", std::nullopt}, {"-5", std::nullopt}, {"0.01", std::nullopt},
        {"5s", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}, {"1e9", std::nullopt},
    };
    for (const auto &[text, period] : cases)
        EXPECT_EQ(CardUpdates::periodFromText(text), period) << (text ? text : "(unset)");
}

} // namespace
