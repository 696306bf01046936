// velmora-widget's card as a user keeps it on the desktop: the real program against velmora-service
// on loopback, the shared suite in a temporary VELMORA_HOME, written as the application writes it.
// Headless; under Xvfb (when the machine has it and xdotool) also placed, moved and closed by mouse.
#include "Support.h"

#include "CardPosition.h"

#include "core/SettingsKeys.h"

#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

struct CardProgramTest : ::testing::Test {
    QGuiApplication &app = test::guiApplication();
    test::TempDir home;
    test::Service service{{QStringLiteral("--weather"), QStringLiteral("北京=小雨"), QStringLiteral("--weather"),
                           QStringLiteral("上海=大雪")}};
    QProcess card;

    void SetUp() override { ASSERT_FALSE(service.address().isEmpty()) << "velmora-service did not start"; }
    void TearDown() override { stopCard(); }

    QProcessEnvironment environment(const QString &refreshSeconds) const
    {
        QProcessEnvironment env = test::widgetEnvironment(home.path(), service.address());
        env.insert(QStringLiteral("VELMORA_CARD_REFRESH_SECONDS"), refreshSeconds);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
    void startCard(const QProcessEnvironment &env)
    {
        card.setProcessEnvironment(env);
        card.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        card.start(QStringLiteral(VELMORA_WIDGET_BINARY), {});
        ASSERT_TRUE(card.waitForStarted());
    }
    void stopCard()
    {
        if (card.state() == QProcess::NotRunning)
            return;
        card.terminate();
        if (!card.waitForFinished(5000)) {
            card.kill();
            card.waitForFinished();
        }
    }

    // The cities of the weather requests velmora-service has seen, in order.
    std::vector<std::string> requestedCities()
    {
        std::vector<std::string> cities;
        for (const std::string &target : test::requestTargets(service).value_or(std::vector<std::string>{})) {
            const QRegularExpressionMatch city = QRegularExpression(QStringLiteral("cityid=([^&]*)")).match(QString::fromStdString(target));
            cities.push_back(city.captured(1).toStdString());
        }
        return cities;
    }
    // Runs the event loop for a while, whatever happens.
    static void idle(int ms) { test::spinUntil([] { return false; }, ms); }
};

TEST_F(CardProgramTest, AnotherWidgetCityInTheSharedSettingsIsFetchedAtOnce)
{
    // An hour between timer checks: only the settings file can be the reason for a request.
    startCard(environment(QStringLiteral("3600")));
    idle(1000);
    EXPECT_EQ(requestedCities(), std::vector<std::string>{}) << "no widget city yet";

    struct Step {
        const char *what;
        const char *id;
        const char *name;
        std::vector<std::string> requests; // all of them so far
    };
    const Step steps[] = {
        {"the application chooses 北京", "CN101010100", "北京", {"CN101010100"}},
        {"then 上海", "CN101020100", "上海", {"CN101010100", "CN101020100"}},
        {"then 北京 again, well within 1200 seconds", "CN101010100", "北京", {"CN101010100", "CN101020100", "CN101010100"}},
        {"the same city written again", "CN101010100", "北京", {"CN101010100", "CN101020100", "CN101010100"}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        test::writeWidgetCity(home.path(), step.id, step.name);
        EXPECT_TRUE(test::spinUntil([&] { return requestedCities().size() >= step.requests.size(); }));
        // The card's own writes of its cache change the same file: they must not start more.
        idle(1000);
        EXPECT_EQ(requestedCities(), step.requests);
    }
    EXPECT_EQ(card.state(), QProcess::Running);
}

TEST_F(CardProgramTest, TheTimerFetchesOnceTheCacheHasPassed1200SecondsAndThenRestsAgain)
{
    // A complete cache of the widget city, eight seconds short of its end (in whole seconds, as the
    // settings file keeps dates).
    const Date refreshed = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) - 1192s;
    {
        PlistSettingsSystem settings(home.path());
        SettingsStore *suite = settings.suite(keys::suiteName);
        suite->setString(keys::displayCityID, "CN101010100");
        suite->setString(keys::displayCityName, "北京");
        suite->setString(keys::lastCityID, "CN101010100");
        suite->setString(keys::lastTempNow, "5");
        suite->setString(keys::lastWeatherCode, "104");
        suite->setString(keys::lastTempTodayString, "1/7");
        suite->setDate(keys::refreshTime, refreshed);
    }
    startCard(environment(QStringLiteral("0.5")));

    ASSERT_TRUE(test::spinUntil([&] { return !requestedCities().empty(); }, 30'000));
    const auto seen = std::chrono::system_clock::now();
    // Not at the start (the cache was fresh then), only once it had passed 1200 seconds.
    EXPECT_GE(seen - refreshed, 1200s);
    EXPECT_EQ(requestedCities(), std::vector<std::string>{"CN101010100"});

    // Fresh again: the checks every half second leave the service alone.
    idle(2500);
    EXPECT_EQ(requestedCities(), std::vector<std::string>{"CN101010100"});
    PlistSettingsSystem settings(home.path());
    const auto stored = settings.suite(keys::suiteName)->dateForKey(keys::refreshTime);
    ASSERT_TRUE(stored);
    EXPECT_GT(*stored, refreshed + 1199s);
    EXPECT_NE(settings.suite(keys::suiteName)->stringForKey(keys::lastWeatherCode), "104"); // 小雨 now
}

// An X server of its own for one test, with its display number; nothing when Xvfb cannot start.
class Xvfb {
public:
    Xvfb()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return;
        server_.setProgram(QStringLiteral("Xvfb"));
        // -displayfd 1: the server picks a free display and writes its number on stdout. -noreset: the
        // server would otherwise start over each time its last client leaves, as the card does here
        // between its runs, and refuse the next one meanwhile.
        server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                              QStringLiteral("-noreset")});
        server_.start();
        if (!server_.waitForStarted())
            return;
        QElapsedTimer clock;
        clock.start();
        while (!server_.canReadLine() && clock.elapsed() < 10'000 && server_.state() == QProcess::Running)
            server_.waitForReadyRead(100);
        const QString number = QString::fromLatin1(server_.readLine()).trimmed();
        if (!number.isEmpty())
            display_ = QStringLiteral(":") + number;
    }
    ~Xvfb()
    {
        server_.terminate();
        if (!server_.waitForFinished(5000))
            server_.kill();
        server_.waitForFinished();
    }
    Xvfb(const Xvfb &) = delete;
    Xvfb &operator=(const Xvfb &) = delete;

    const QString &display() const { return display_; }

    // xdotool on this display; its output, or nothing when it failed.
    std::optional<std::string> xdotool(const QStringList &arguments) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        const test::Run run = test::runProgram(QStringLiteral("xdotool"), arguments, env);
        if (run.exitCode != 0)
            return std::nullopt;
        return run.out;
    }

private:
    QProcess server_;
    QString display_;
};

TEST_F(CardProgramTest, UnderAWindowSystemItReopensWhereItWasLeftAndClosesByItsControlMenuAndEscape)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    Xvfb x;
    if (x.display().isEmpty())
        GTEST_SKIP() << "Xvfb could not start";
    test::writeWidgetCity(home.path(), "CN101010100", "北京");
    QProcessEnvironment env = environment(QStringLiteral("3600"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), x.display());
    const std::filesystem::path file = home / "velmora-widget.plist";
    const auto kept = [&]() -> std::optional<QPoint> {
        const auto stored = PlistSettingsStore(file).integerArrayForKey(CardPosition::key);
        if (stored.size() != 2)
            return std::nullopt;
        return QPoint(static_cast<int>(stored[0]), static_cast<int>(stored[1]));
    };
    // The card's window and where it is, once it is mapped.
    const auto window = [&]() -> std::optional<std::pair<std::string, QPoint>> {
        std::optional<std::pair<std::string, QPoint>> found;
        test::spinUntil([&] {
            const auto ids = x.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                        QString::number(card.processId())});
            if (!ids || ids->empty())
                return false;
            const std::string id = ids->substr(0, ids->find('\n'));
            const auto geometry = x.xdotool({QStringLiteral("getwindowgeometry"), QString::fromStdString(id)});
            const QRegularExpressionMatch at =
                QRegularExpression(QStringLiteral("Position: (-?\\d+),(-?\\d+)")).match(QString::fromStdString(geometry.value_or("")));
            if (!at.hasMatch())
                return false;
            found = {id, QPoint(at.captured(1).toInt(), at.captured(2).toInt())};
            return true;
        });
        return found;
    };
    const auto click = [&](QPoint at, int button) {
        return x.xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y()),
                          QStringLiteral("click"), QString::number(button)})
            .has_value();
    };
    const auto closesByItself = [&] {
        const bool ended = card.waitForFinished(10'000);
        return ended && card.exitStatus() == QProcess::NormalExit && card.exitCode() == 0;
    };

    // First start: wherever the window system puts it. Moved by the user, then closed by its control.
    startCard(env);
    auto shown = window();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(x.xdotool({QStringLiteral("windowmove"), QString::fromStdString(shown->first), QStringLiteral("400"),
                           QStringLiteral("300")}));
    EXPECT_TRUE(test::spinUntil([&] { return kept() == QPoint(400, 300); })) << "the place is kept once the card rests";
    ASSERT_TRUE(click(QPoint(400 + 360 - 15, 300 + 15), 1)); // the close control in the top right corner
    EXPECT_TRUE(closesByItself());
    EXPECT_EQ(requestedCities().size(), 1u) << "the click closed the card and fetched nothing more";

    // Reopened where it was left; closed from its menu (a right click, then its second row).
    startCard(env);
    shown = window();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->second, QPoint(400, 300));
    ASSERT_TRUE(click(QPoint(400 + 60, 300 + 30), 3));
    ASSERT_TRUE(click(QPoint(400 + 60 + 56, 300 + 30 + 4 + 28 + 14), 1));
    EXPECT_TRUE(closesByItself());

    // And by Escape, still in its place.
    startCard(env);
    shown = window();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->second, QPoint(400, 300));
    ASSERT_TRUE(x.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::fromStdString(shown->first)})
                || x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromStdString(shown->first)}));
    ASSERT_TRUE(x.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(closesByItself());
    EXPECT_EQ(kept(), QPoint(400, 300));
}

} // namespace
