// The today card in its real surroundings: settings files, the real HTTP client and velmora-service on
// loopback; the layout loaded headless, with its close control and menu, and the place the card keeps
// between runs.
#include "Support.h"

#include "CardPosition.h"
#include "CountingHttpClient.h"
#include "PoemPainter.h"
#include "WidgetCard.h"

#include "core/SettingsKeys.h"
#include "platform/BuiltInPictures.h"
#include "platform/Files.h"
#include "platform/NoLocationService.h"
#include "platform/PlistSettingsStore.h"
#include "platform/fake/FakeUrlOpener.h"
#include "platform/qt/QtHttpClient.h"
#include "platform/qt/QtRunLoop.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// The card's layout loaded for a card, shown, as velmora-widget-card loads it.
struct Layout {
    // Owns the objects loaded from the QML. window points into them and lives only as long as this
    // Layout.
    QQmlApplicationEngine engine;
    // Stays null when loading failed or the root object is not a window; callers assert on it
    // before any use.
    QQuickWindow *window = nullptr;

    explicit Layout(WidgetCard &card)
    {
        engine.addImageProvider(QStringLiteral("poem"), new PoemImageProvider(QStringLiteral("serif")));
        engine.setInitialProperties({{QStringLiteral("card"), QVariant::fromValue<QObject *>(&card)}});
        engine.load(QUrl(QStringLiteral("qrc:/velmora-widget/WidgetCard.qml")));
        if (!engine.rootObjects().isEmpty())
            window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    }
    // Finds an item by objectName anywhere under the window, or returns null. It dereferences
    // window, so call it only after window is known to be non-null.
    QQuickItem *item(const char *name) const { return window->findChild<QQuickItem *>(QString::fromLatin1(name)); }
    // The centre of an item, in the window.
    QPoint centre(const char *name) const
    {
        // A missing item gives (-1, -1), a point outside the window.
        QQuickItem *it = item(name);
        return it ? it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint() : QPoint(-1, -1);
    }
};

// Builds a Platform from real parts: the Qt run loop, plist settings under the temporary home, a
// clock that can be shifted, and an HTTP client that counts requests. platform is declared last
// because it takes references to the members above it. service is declared before it because
// platform reads the service's URLs when it is built.
struct WidgetCardTest : ::testing::Test {
    QGuiApplication &app = test::guiApplication();
    test::TempDir home;
    // The two cities get different weather, so the picture name shows which city's answer the card
    // used.
    test::Service service{{QStringLiteral("--weather"), QStringLiteral("北京=小雨"), QStringLiteral("--weather"),
                           QStringLiteral("上海=大雪")}};
    QtRunLoop runLoop;
    // Wraps QtHttpClient instances made by this lambda and counts requests, both sent and still in
    // flight, for showCard and the tests.
    CountingHttpClient http{[] { return std::make_unique<QtHttpClient>(); }};
    PlistSettingsSystem settings{home.path()};
    NotificationCenter notifications;
    // Shifting this clock ages the cached weather without waiting.
    test::ShiftedClock clock;
    SystemRandom random;
    NoLocationService location;
    QtPictures pictures;
    fake::FakeUrlOpener opener;
    // Each Locations path is the temporary home. The primary and backup endpoints both point at
    // this fixture's service, each with its own key.
    Platform platform{settings, notifications, runLoop, clock, random, location, http, pictures, Locations{home.path(), home.path(), home.path()},
                      ServiceEndpoints{service.primaryUrl(), "3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95", service.backupUrl(),
                                       "b6e1d4a8c2f7095e3d1a6b4c8f2e7d03"}};

    // The opener is attached after construction because Platform's constructor does not take it. A
    // city is chosen first, so every test starts with a card that has something to fetch.
    void SetUp() override
    {
        ASSERT_FALSE(service.address().isEmpty()) << "velmora-service did not start";
        platform.urlOpener = &opener;
        chooseCity("CN101010100", "北京");
    }
    // Writes through the same settings object the card's platform uses, and calls no synchronize,
    // unlike the helper the process tests use.
    void chooseCity(const std::string &id, const std::string &name)
    {
        settings.suite(keys::suiteName)->setString(keys::displayCityID, id);
        settings.suite(keys::suiteName)->setString(keys::displayCityName, name);
    }

    // A card as a new process makes it, shown once; waits for any request it sent.
    std::unique_ptr<WidgetCard> showCard()
    {
        // appeared() decides between fetching and the cache. spinUntil then runs events until no
        // request is in flight. A timeout is only recorded as a failure, and the card is still
        // returned.
        auto card = std::make_unique<WidgetCard>(platform, pictures, QStringLiteral("serif"));
        card->appeared();
        EXPECT_TRUE(test::spinUntil([&] { return http.inFlight() == 0; }));
        return card;
    }

    // The weather requests velmora-service has seen.
    int serviceRequests()
    {
        // Returns -1 when the service's log could not be read.
        const auto targets = test::requestTargets(service);
        return targets ? static_cast<int>(targets->size()) : -1;
    }

    // True once the window is exposed within spinUntil's limit.
    static bool shown(QQuickWindow &window)
    {
        window.show();
        return test::spinUntil([&] { return window.isExposed(); });
    }
    // text and image read properties of the element the card exposes under that name, with no QML
    // layout involved.
    static QString text(WidgetCard &card, const char *name)
    {
        return card.el(QString::fromLatin1(name))->property("text").toString();
    }
    static QString image(WidgetCard &card, const char *name)
    {
        return card.el(QString::fromLatin1(name))->property("image").toString();
    }
};

// Runs a sequence of appearances, each with the clock set relative to the stored refresh time. It
// checks that a request is sent only when the cache is older than 1200 seconds or the city
// changed.
TEST_F(WidgetCardTest, FetchesOnceThenReadsTheCacheUntilItIsOldOrTheCityChanges)
{
    auto card = showCard();
    EXPECT_EQ(serviceRequests(), 1);
    EXPECT_EQ(text(*card, "nameLabel"), QStringLiteral("北京"));
    // card->temperature() is the card's own value and ends with a degree sign.
    const QString temperature = card->temperature();
    EXPECT_TRUE(temperature.endsWith(QStringLiteral("°"))) << temperature.toStdString();
    const QString range = text(*card, "tempTodayLabel");
    // The element's range has a slash and is not the "-/-" placeholder, so real data arrived.
    EXPECT_TRUE(range.contains(QLatin1Char('/')) && range != QStringLiteral("-/-")) << range.toStdString();
    // The controller keeps the service's "min/max"; the card shows degrees.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^-?\\d+°/-?\\d+°$")).match(card->range()).hasMatch()) << card->range().toStdString();
    // The element holds the range without degree signs. For example, a card range of "5°/12°" must
    // equal an element text of "5/12".
    EXPECT_EQ(QString(card->range()).remove(QChar(0x00B0)), range);
    // The picture name for the first city's weather.
    EXPECT_EQ(image(*card, "weatherImageView"), QStringLiteral("XiaoYuLabel"));
    // The icon is one of the card's own pictures; the poem picture is drawn.
    EXPECT_EQ(card->el(QStringLiteral("weatherImageView"))->property("source").toUrl(),
              QUrl(QStringLiteral("qrc:/pictures/XiaoYuLabel.svg")));
    const QString poem = image(*card, "poemImageView");
    // The poem picture's name follows the weather; for this city it starts with "Rainy".
    EXPECT_TRUE(poem.startsWith(QStringLiteral("Rainy"))) << poem.toStdString();
    // The card's poem source is the provider URL followed by that name.
    EXPECT_EQ(card->poemSource(), QUrl(QStringLiteral("image://poem/") + poem));

    // Cases in order: each is a new process showing the card at that moment.
    struct Step {
        // How long after the stored refresh time the next card appears.
        std::chrono::seconds sinceFetch;
        const char *cityID;
        const char *cityName;
        // How many requests that appearance should add to the service's log.
        int newRequests;
    };
    // The first three steps straddle the 1200-second limit; the last two check that a city change
    // fetches and that the new city is then cached.
    const Step steps[] = {
        {0s, "CN101010100", "北京", 0},       // straight away
        {1199s, "CN101010100", "北京", 0},    // still within 1200 seconds
        {1201s, "CN101010100", "北京", 1},    // too old
        {0s, "CN101020100", "上海", 1},       // the application chose another city
        {60s, "CN101020100", "上海", 0},
    };
    int seen = serviceRequests();
    for (const auto &step : steps) {
        SCOPED_TRACE(std::string(step.cityName) + " after " + std::to_string(step.sinceFetch.count()) + " s");
        chooseCity(step.cityID, step.cityName);
        // The refresh time the card stored when it last fetched; every shift below is measured
        // from it.
        const auto fetched = settings.suite(keys::suiteName)->dateForKey(keys::refreshTime);
        ASSERT_TRUE(fetched);
        // now() equals the real time plus shift, so this sets now() to the refresh time plus
        // sinceFetch. For example, with a refresh time T, a real time R and 1201 s, shift becomes
        // T+1201−R and now() returns T+1201.
        clock.shift = std::chrono::duration_cast<std::chrono::seconds>(*fetched + step.sinceFetch - clock.now() + clock.shift);
        auto next = showCard();
        const int now = serviceRequests();
        // Compares against the count after the previous step, so each step is judged only by its
        // own requests.
        EXPECT_EQ(now - seen, step.newRequests);
        seen = now;
        EXPECT_EQ(text(*next, "nameLabel"), QString::fromUtf8(step.cityName));
        EXPECT_NE(text(*next, "tempNowLabel"), QStringLiteral("--"));
        // The expected picture depends on which city the step chose.
        EXPECT_EQ(image(*next, "weatherImageView"),
                  QString::fromLatin1(std::string_view(step.cityID) == "CN101020100" ? "DaXueLabel" : "XiaoYuLabel"));
    }
}

// Only the primary URL is pointed at a port where nothing listens. The card keeps its
// placeholders, and the failed answer is not cached, so the next appearance sends again.
TEST_F(WidgetCardTest, AnUnreachableServiceLeavesThePlaceholdersAndTheNextAppearanceTriesAgain)
{
    platform.service.url = "http://127.0.0.1:9/x3/weather";
    auto card = showCard();
    EXPECT_EQ(text(*card, "nameLabel"), QStringLiteral("北京"));
    EXPECT_EQ(text(*card, "tempNowLabel"), QStringLiteral("--"));
    EXPECT_EQ(card->temperature(), QStringLiteral("--"));
    EXPECT_EQ(text(*card, "tempTodayLabel"), QStringLiteral("-/-"));
    EXPECT_EQ(card->range(), QStringLiteral("-/-"));
    // No poem picture is shown without weather.
    EXPECT_EQ(card->poemSource(), QUrl());
    EXPECT_EQ(http.sent(), 1);
    // sent() is checked right after appeared() without waiting, so a request counts as soon as it
    // is issued.
    card->appeared();
    EXPECT_EQ(http.sent(), 2);
}

// The fake opener records each address instead of opening it.
TEST_F(WidgetCardTest, ATapOpensTheApplicationsAddress)
{
    auto card = showCard();
    card->tap();
    EXPECT_EQ(opener.opened, std::vector<std::string>{"velmora://velmora"});
}

// Loads the layout with an engine of its own that counts QML warnings and reports each one as a
// failure. It then checks the window's size, where the poem picture sits, and that no label
// overlaps the picture.
TEST_F(WidgetCardTest, TheLayoutRunsToTheEdgesAtThePreferredHeight)
{
    auto card = showCard();
    QQmlApplicationEngine engine;
    int warnings = 0;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError> &list) {
        warnings += static_cast<int>(list.size());
        for (const auto &warning : list)
            ADD_FAILURE() << warning.toString().toStdString();
    });
    engine.addImageProvider(QStringLiteral("poem"), new PoemImageProvider(QStringLiteral("serif")));
    engine.setInitialProperties({{QStringLiteral("card"), QVariant::fromValue<QObject *>(card.get())}});
    engine.load(QUrl(QStringLiteral("qrc:/velmora-widget/WidgetCard.qml")));
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    ASSERT_TRUE(window);
    window->show();
    // The window opens at a height of 120 and the card's default width.
    EXPECT_EQ(window->height(), 120);
    EXPECT_EQ(window->width(), WidgetCard::defaultWidth);

    auto *content = window->findChild<QQuickItem *>(QStringLiteral("content"));
    ASSERT_TRUE(content);
    // Geometry is only meaningful once the window is exposed and the content has been laid out.
    ASSERT_TRUE(test::spinUntil([&] { return window->isExposed() && content->width() > 0; }));
    // The content fills the window exactly, from the origin to the far corner.
    EXPECT_EQ(content->mapRectToScene(content->boundingRect()), QRectF(0, 0, window->width(), window->height()));
    auto *poem = window->findChild<QQuickItem *>(QStringLiteral("poemImageView"));
    ASSERT_TRUE(poem);
    EXPECT_TRUE(test::spinUntil([&] { return poem->property("status").toInt() == 1; })); // Image.Ready
    const QRectF poemRect = poem->mapRectToScene(poem->boundingRect());
    // The poem picture is flush with the right edge and runs the full height.
    EXPECT_EQ(poemRect.right(), window->width());
    EXPECT_EQ(poemRect.height(), window->height());

    // Today's range is drawn in degrees.
    auto *rangeItem = window->findChild<QQuickItem *>(QStringLiteral("tempTodayLabel"));
    ASSERT_TRUE(rangeItem);
    // Unlike the element text read by the earlier test, the drawn label carries the degree signs
    // of card->range().
    EXPECT_EQ(rangeItem->property("text").toString(), card->range());
    EXPECT_TRUE(card->range().contains(QStringLiteral("°/"))) << card->range().toStdString();

    // Nothing the card shows overlaps the poem picture.
    for (const char *name : {"nameLabel", "temperature", "tempTodayLabel", "weatherImageView"}) {
        auto *item = window->findChild<QQuickItem *>(QString::fromLatin1(name));
        ASSERT_TRUE(item) << name;
        // The implicit width is used when it is smaller, so a label stretched wider than its text
        // is judged only by what it draws.
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->implicitWidth() > 0 ? std::min(item->width(), item->implicitWidth()) : item->width(), item->height()));
        EXPECT_LE(rect.right(), poemRect.left()) << name;
        EXPECT_GE(rect.left(), 0) << name;
    }
    EXPECT_EQ(warnings, 0);
}

// Each case loads a fresh layout for the same card, acts on it, lets events run, then checks how
// often closeRequested fired, what was opened, and that the menu ended hidden.
TEST_F(WidgetCardTest, TheCloseControlTheMenuAndEscapeCloseTheCardAndOnlyTheOpenItemOpensTheApplication)
{
    auto made = showCard();
    struct Case {
        const char *what;
        std::function<void(Layout &)> act;
        bool closes;
        bool opens;
    };
    // Right-clicks at (60, 30) to open the menu, then left-clicks the centre of the given row. Row
    // 0 opens the application and row 1 closes the card.
    const auto rightClickAndChoose = [](int row) {
        return [row](Layout &layout) {
            QTest::mouseClick(layout.window, Qt::RightButton, {}, QPoint(60, 30));
            ASSERT_TRUE(layout.item("menu")->isVisible());
            const QString item = QStringLiteral("menuItem%1").arg(row);
            QTest::mouseClick(layout.window, Qt::LeftButton, {}, layout.centre(item.toLatin1().constData()));
        };
    };
    // Sends the given keys, each with its modifiers, in order.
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
             // A click away from the open menu only dismisses it: nothing closes and nothing
             // opens.
             QTest::mouseClick(layout.window, Qt::RightButton, {}, QPoint(60, 30));
             QTest::mouseClick(layout.window, Qt::LeftButton, {}, QPoint(20, 100));
             EXPECT_FALSE(layout.item("menu")->isVisible());
         }, false, false},
        {"Escape", keys({{Qt::Key_Escape, {}}}), true, false},
        {"the Menu key, down, Enter", keys({{Qt::Key_Menu, {}}, {Qt::Key_Down, {}}, {Qt::Key_Return, {}}}), true, false},
        {"Shift+F10, Enter", keys({{Qt::Key_F10, Qt::ShiftModifier}, {Qt::Key_Return, {}}}), false, true},
        {"the Menu key, then Escape closes only the menu", [](Layout &layout) {
             // Escape with the menu open closes just the menu, not the card.
             QTest::keyClick(layout.window, Qt::Key_Menu);
             EXPECT_TRUE(layout.item("menu")->isVisible());
             QTest::keyClick(layout.window, Qt::Key_Escape);
             EXPECT_FALSE(layout.item("menu")->isVisible());
         }, false, false},
    };
    // The opener is cleared and the spy is created after the window is shown, so only the case's
    // own action is counted.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        opener.opened.clear();
        Layout layout(*made);
        ASSERT_TRUE(layout.window);
        ASSERT_TRUE(shown(*layout.window));
        QSignalSpy closed(made.get(), &WidgetCard::closeRequested);
        c.act(layout);
        // Lets queued handlers run before the counts are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(closed.count(), c.closes ? 1 : 0);
        EXPECT_EQ(opener.opened, c.opens ? std::vector<std::string>{"velmora://velmora"} : std::vector<std::string>{});
        // Whatever the action, no case may leave the menu open.
        EXPECT_FALSE(layout.item("menu")->isVisible());
    }
}

// The close control sits in the top-right corner, within 40 pixels, and a menu opened near that
// corner stays inside the window. The menu's rows read, in order, the open item and then the close
// item.
TEST_F(WidgetCardTest, TheCloseControlAndTheMenuSayWhatTheyDo)
{
    auto made = showCard();
    Layout layout(*made);
    ASSERT_TRUE(layout.window);
    ASSERT_TRUE(shown(*layout.window));
    QQuickItem *control = layout.item("closeControl");
    ASSERT_TRUE(control);
    EXPECT_TRUE(control->isVisible());
    // In the card's corner, inside the window.
    const QRectF rect = control->mapRectToScene(control->boundingRect());
    // Within 40 pixels of the right edge, and not past it.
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
        // Collects the text of each child that has a text property, row by row, so the order of
        // the rows is checked too.
        for (QQuickItem *child : row->childItems())
            if (child->property("text").isValid())
                texts << child->property("text").toString();
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("打开澄岚"), QStringLiteral("关闭")}));
}

// A move is kept in the file once the window rests. A stored place is restored only when it is a
// usable point and enough of the card lands on a screen; otherwise the window stays where it
// opened.
TEST_F(WidgetCardTest, ThePlaceIsKeptAfterAMoveAndRestoredOnlyWhereEnoughOfTheCardIsOnAScreen)
{
    const std::filesystem::path file = home / "velmora-widget.plist";
    auto made = showCard();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();

    // Moved by the user: kept once the window has rested.
    {
        Layout layout(*made);
        ASSERT_TRUE(layout.window);
        CardPosition position(*layout.window, file);
        // restore() returns false while the file holds no place.
        EXPECT_FALSE(position.restore()); // nothing kept yet
        ASSERT_TRUE(shown(*layout.window));
        layout.window->setPosition(screen.topLeft() + QPoint(120, 80));
        // kept() changes only after the move settles, so the test waits for it.
        EXPECT_TRUE(test::spinUntil([&] { return position.kept() == screen.topLeft() + QPoint(120, 80); }));
    }

    struct Case {
        const char *what;
        std::optional<std::vector<std::int64_t>> stored;
        std::optional<QPoint> opensAt;
    };
    // 60 pixels up and left of the available area's bottom-right, so a 60-by-60 corner of the card
    // stays on screen.
    const QPoint corner = screen.bottomRight() - QPoint(60, 60); // most of the card off the edge, enough on
    // A stored value of nullopt means using what the move above kept. A single number is not a
    // point, and 4'000'000'000 does not fit in an int.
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
            // The store lives only inside the if block, so it is gone before CardPosition reads
            // the file.
            PlistSettingsStore store(file);
            store.setIntegerArray(CardPosition::key, *c.stored);
        }
        Layout layout(*made);
        ASSERT_TRUE(layout.window);
        // Where the window opens on its own; a refused restore must leave it there.
        const QPoint before = layout.window->position();
        CardPosition position(*layout.window, file);
        EXPECT_EQ(position.restore(), c.opensAt.has_value());
        EXPECT_EQ(layout.window->position(), c.opensAt.value_or(before));
    }
}

// The first save writes the moved place. A second save with no move since leaves the file's
// signature unchanged.
TEST_F(WidgetCardTest, SaveWritesOnlyAPlaceThatChanged)
{
    const std::filesystem::path file = home / "velmora-widget.plist";
    auto made = showCard();
    Layout layout(*made);
    ASSERT_TRUE(layout.window);
    CardPosition position(*layout.window, file);
    layout.window->setPosition(30, 40);
    position.save();
    EXPECT_EQ(position.kept(), QPoint(30, 40));
    // The file's signature after the first write, for comparison after the second save.
    const FileSignature written = fileSignature(file);
    position.save(); // closing without a move since
    EXPECT_EQ(fileSignature(file), written);
}

} // namespace
