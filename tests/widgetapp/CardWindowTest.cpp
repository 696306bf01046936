// The card's window as a desktop widget: its close control and menu in the real layout, the place it
// keeps between runs, and what keeps it current while it stays on screen (the timer, the clocks'
// jump at a resume, the shared settings file replaced by rename). Headless, in this process.
#include "Support.h"

#include "CardPosition.h"
#include "CardUpdates.h"
#include "CountingHttpClient.h"
#include "PoemPainter.h"
#include "WidgetCard.h"

#include "platform/Files.h"
#include "platform/NoLocationService.h"
#include "platform/fake/FakeUrlOpener.h"
#include "platform/qt/QtHttpClient.h"
#include "platform/qt/QtRunLoop.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// The system's time, moved on by what the test says.
class ShiftedClock final : public Clock {
public:
    Date now() const override { return std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now()) + shift; }
    std::chrono::seconds shift{0};
};

// The card's layout loaded for a card, shown, as velmora-widget-card loads it.
struct Layout {
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;

    explicit Layout(WidgetCard &card)
    {
        engine.addImageProvider(QStringLiteral("poem"), new PoemImageProvider(QStringLiteral("serif")));
        engine.setInitialProperties({{QStringLiteral("card"), QVariant::fromValue<QObject *>(&card)}});
        engine.load(QUrl(QStringLiteral("qrc:/velmora-widget/WidgetCard.qml")));
        if (!engine.rootObjects().isEmpty())
            window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    }
    QQuickItem *item(const char *name) const { return window->findChild<QQuickItem *>(QString::fromLatin1(name)); }
    // The centre of an item, in the window.
    QPoint centre(const char *name) const
    {
        QQuickItem *it = item(name);
        return it ? it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint() : QPoint(-1, -1);
    }
};

struct CardWindowTest : ::testing::Test {
    QGuiApplication &app = test::guiApplication();
    test::TempDir home;
    QtRunLoop runLoop;
    CountingHttpClient http{[] { return std::make_unique<QtHttpClient>(); }};
    PlistSettingsSystem settings{home.path()};
    NotificationCenter notifications;
    ShiftedClock clock;
    SystemRandom random;
    NoLocationService location;
    QtPictures pictures;
    fake::FakeUrlOpener opener;
    // No widget city and nowhere to fetch from: these tests need none.
    Platform platform{settings, notifications, runLoop, clock, random, location, http, pictures,
                      Locations{home.path(), home.path(), home.path()},
                      ServiceEndpoints{"http://127.0.0.1:9/x3/weather", "k", "http://127.0.0.1:9/heweather/pro/weather", "b"}};

    void SetUp() override { platform.urlOpener = &opener; }

    std::unique_ptr<WidgetCard> card()
    {
        auto made = std::make_unique<WidgetCard>(platform, pictures, QStringLiteral("serif"));
        made->appeared();
        return made;
    }
    static bool shown(QQuickWindow &window)
    {
        window.show();
        return test::spinUntil([&] { return window.isExposed(); });
    }
};

TEST_F(CardWindowTest, TheCloseControlTheMenuAndEscapeCloseTheCardAndOnlyTheOpenItemOpensTheApplication)
{
    auto made = card();
    struct Case {
        const char *what;
        std::function<void(Layout &)> act;
        bool closes;
        bool opens;
    };
    const auto rightClickAndChoose = [](int row) {
        return [row](Layout &layout) {
            QTest::mouseClick(layout.window, Qt::RightButton, {}, QPoint(60, 30));
            ASSERT_TRUE(layout.item("menu")->isVisible());
            const QString item = QStringLiteral("menuItem%1").arg(row);
            QTest::mouseClick(layout.window, Qt::LeftButton, {}, layout.centre(item.toLatin1().constData()));
        };
    };
    const auto keys = [](std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> presses) {
        return [presses](Layout &layout) {
            for (const auto &[key, modifiers] : presses)
                QTest::keyClick(layout.window, key, modifiers);
        };
    };
    const Case cases[] = {
        {"the close control", [](Layout &layout) { QTest::mouseClick(layout.window, Qt::LeftButton, {}, layout.centre("closeControl")); },
         true, false},
        {"a tap beside it", [](Layout &layout) { QTest::mouseClick(layout.window, Qt::LeftButton, {}, QPoint(40, 60)); }, false,
         true},
        {"the menu's close", rightClickAndChoose(1), true, false},
        {"the menu's open", rightClickAndChoose(0), false, true},
        {"a click beside the open menu", [](Layout &layout) {
             QTest::mouseClick(layout.window, Qt::RightButton, {}, QPoint(60, 30));
             QTest::mouseClick(layout.window, Qt::LeftButton, {}, QPoint(20, 100));
             EXPECT_FALSE(layout.item("menu")->isVisible());
         }, false, false},
        {"Escape", keys({{Qt::Key_Escape, {}}}), true, false},
        {"the Menu key, down, Enter", keys({{Qt::Key_Menu, {}}, {Qt::Key_Down, {}}, {Qt::Key_Return, {}}}), true, false},
        {"Shift+F10, Enter", keys({{Qt::Key_F10, Qt::ShiftModifier}, {Qt::Key_Return, {}}}), false, true},
        {"the Menu key, then Escape closes only the menu", [](Layout &layout) {
             QTest::keyClick(layout.window, Qt::Key_Menu);
             EXPECT_TRUE(layout.item("menu")->isVisible());
             QTest::keyClick(layout.window, Qt::Key_Escape);
             EXPECT_FALSE(layout.item("menu")->isVisible());
         }, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        opener.opened.clear();
        Layout layout(*made);
        ASSERT_TRUE(layout.window);
        ASSERT_TRUE(shown(*layout.window));
        QSignalSpy closed(made.get(), &WidgetCard::closeRequested);
        c.act(layout);
        QCoreApplication::processEvents();
        EXPECT_EQ(closed.count(), c.closes ? 1 : 0);
        EXPECT_EQ(opener.opened, c.opens ? std::vector<std::string>{"velmora://velmora"} : std::vector<std::string>{});
        EXPECT_FALSE(layout.item("menu")->isVisible());
    }
}

TEST_F(CardWindowTest, TheCloseControlAndTheMenuSayWhatTheyDo)
{
    auto made = card();
    Layout layout(*made);
    ASSERT_TRUE(layout.window);
    ASSERT_TRUE(shown(*layout.window));
    QQuickItem *control = layout.item("closeControl");
    ASSERT_TRUE(control);
    EXPECT_TRUE(control->isVisible());
    // In the card's corner, inside the window.
    const QRectF rect = control->mapRectToScene(control->boundingRect());
    EXPECT_GE(rect.left(), layout.window->width() - 40);
    EXPECT_LE(rect.right(), layout.window->width());
    EXPECT_LE(rect.bottom(), 40);

    QTest::mouseClick(layout.window, Qt::RightButton, {}, QPoint(300, 100)); // near the corner: the menu stays inside
    QQuickItem *menu = layout.item("menu");
    ASSERT_TRUE(menu->isVisible());
    const QRectF menuRect = menu->mapRectToScene(menu->boundingRect());
    EXPECT_TRUE(QRectF(0, 0, layout.window->width(), layout.window->height()).contains(menuRect));
    QStringList texts;
    for (const char *name : {"menuItem0", "menuItem1"}) {
        QQuickItem *row = layout.item(name);
        ASSERT_TRUE(row) << name;
        for (QQuickItem *child : row->childItems())
            if (child->property("text").isValid())
                texts << child->property("text").toString();
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("打开澄岚"), QStringLiteral("关闭")}));
}

TEST_F(CardWindowTest, ThePlaceIsKeptAfterAMoveAndRestoredOnlyWhereEnoughOfTheCardIsOnAScreen)
{
    const std::filesystem::path file = home / "velmora-widget.plist";
    auto made = card();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();

    // Moved by the user: kept once the window has rested.
    {
        Layout layout(*made);
        ASSERT_TRUE(layout.window);
        CardPosition position(*layout.window, file);
        EXPECT_FALSE(position.restore()); // nothing kept yet
        ASSERT_TRUE(shown(*layout.window));
        layout.window->setPosition(screen.topLeft() + QPoint(120, 80));
        EXPECT_TRUE(test::spinUntil([&] { return position.kept() == screen.topLeft() + QPoint(120, 80); }));
    }

    struct Case {
        const char *what;
        std::optional<std::vector<std::int64_t>> stored;
        std::optional<QPoint> opensAt;
    };
    const QPoint corner = screen.bottomRight() - QPoint(60, 60); // most of the card off the edge, enough on
    const Case cases[] = {
        {"where it was left", std::nullopt, screen.topLeft() + QPoint(120, 80)},
        {"partly off the edge", std::vector<std::int64_t>{corner.x(), corner.y()}, corner},
        {"off every screen", std::vector<std::int64_t>{screen.right() + 500, screen.top()}, std::nullopt},
        {"just off the edge", std::vector<std::int64_t>{screen.right() - 10, screen.top()}, std::nullopt},
        {"not a place", std::vector<std::int64_t>{100}, std::nullopt},
        {"absurd numbers", std::vector<std::int64_t>{4'000'000'000, 10}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stored) {
            PlistSettingsStore store(file);
            store.setIntegerArray(CardPosition::key, *c.stored);
        }
        Layout layout(*made);
        ASSERT_TRUE(layout.window);
        const QPoint before = layout.window->position();
        CardPosition position(*layout.window, file);
        EXPECT_EQ(position.restore(), c.opensAt.has_value());
        EXPECT_EQ(layout.window->position(), c.opensAt.value_or(before));
    }
}

TEST_F(CardWindowTest, SaveWritesOnlyAPlaceThatChanged)
{
    const std::filesystem::path file = home / "velmora-widget.plist";
    auto made = card();
    Layout layout(*made);
    ASSERT_TRUE(layout.window);
    CardPosition position(*layout.window, file);
    layout.window->setPosition(30, 40);
    position.save();
    EXPECT_EQ(position.kept(), QPoint(30, 40));
    const FileSignature written = fileSignature(file);
    position.save(); // closing without a move since
    EXPECT_EQ(fileSignature(file), written);
}

struct CardUpdatesTest : ::testing::Test {
    QGuiApplication &app = test::guiApplication();
    test::TempDir home;
    ShiftedClock clock;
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
