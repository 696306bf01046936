// What keeps the card current while it stays on screen: the timer, the clocks' jump at a resume,
// the shared settings file replaced by rename or changed in place. In this process, on the Qt event
// loop.
#include "Support.h"

#include "CardUpdates.h"

#ifdef VELMORA_CARD_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#endif
#include <QStandardPaths>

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

TEST_F(CardUpdatesTest, AJumpOfTheWallClockAgainstTheMonotonicOneIsAResumeCheckedAtOnceAndOnceMoreLater)
{
    auto updates = start({.period = 1h, .wakeCheck = 50ms, .wakeJump = 30s, .afterResume = 600ms});
    idle(300);
    EXPECT_EQ(rechecks, 0) << "clocks in step";

    struct Step {
        const char *what;
        std::chrono::seconds shift;
        bool resume;
    };
    const Step steps[] = {
        {"asleep for two hours: the monotonic clock stood still", 2h, true},
        {"the clock set back by hand", -10min, true},
        {"a small correction", 10s, false},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        const int before = rechecks;
        clock.shift += step.shift;
        if (!step.resume) {
            idle(1000);
            EXPECT_EQ(rechecks, before);
            continue;
        }
        EXPECT_TRUE(test::spinUntil([&] { return rechecks == before + 1; }));
        idle(200);
        EXPECT_EQ(rechecks, before + 1) << "one resume, one check at once";
        EXPECT_TRUE(test::spinUntil([&] { return rechecks == before + 2; })) << "and one when the network is likely back";
        idle(800);
        EXPECT_EQ(rechecks, before + 2);
    }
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

#ifdef VELMORA_CARD_DBUS
// A message bus of the test's own, for the life of the object; its address, or empty.
class PrivateBus {
public:
    PrivateBus()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return;
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        QElapsedTimer clock;
        clock.start();
        while (!daemon_.canReadLine() && clock.elapsed() < 10'000 && daemon_.state() != QProcess::NotRunning)
            daemon_.waitForReadyRead(100);
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        daemon_.kill();
        daemon_.waitForFinished();
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;
    const QString &address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

TEST_F(CardUpdatesTest, LogindsResumeSignalChecksAtOnceAndOnceMoreLaterItsSleepSignalNot)
{
    PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "no dbus-daemon to run a bus with";
    // The test plays logind: it owns the name the card listens to.
    QDBusConnection logind = QDBusConnection::connectToBus(bus.address(), QStringLiteral("test-logind"));
    ASSERT_TRUE(logind.isConnected());
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    const auto prepareForSleep = [&](bool sleeping) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << sleeping;
        ASSERT_TRUE(logind.send(signal));
    };

    auto updates = start({.period = 1h, .wakeCheck = 1h, .afterResume = 600ms, .sleepBus = bus.address()});
    ASSERT_TRUE(test::spinUntil([&] { return updates->watchesSleep(); }));
    prepareForSleep(true);
    idle(500);
    EXPECT_EQ(rechecks, 0) << "going to sleep changes nothing";
    prepareForSleep(false);
    EXPECT_TRUE(test::spinUntil([&] { return rechecks == 1; }));
    EXPECT_TRUE(test::spinUntil([&] { return rechecks == 2; }));
    idle(800);
    EXPECT_EQ(rechecks, 2);
    QDBusConnection::disconnectFromBus(QStringLiteral("test-logind"));
}
#endif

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
