// The today card in its real surroundings: settings files, the real HTTP client and velmora-service on
// loopback; the layout loaded headless.
#include "Support.h"

#include "CountingHttpClient.h"
#include "PoemPainter.h"
#include "WidgetCard.h"

#include "core/SettingsKeys.h"
#include "platform/BuiltInPictures.h"
#include "platform/NoLocationService.h"
#include "platform/PlistSettingsStore.h"
#include "platform/fake/FakeUrlOpener.h"
#include "platform/qt/QtHttpClient.h"
#include "platform/qt/QtRunLoop.h"

#include <QQmlApplicationEngine>
#include <QRegularExpression>
#include <QQuickItem>
#include <QQuickWindow>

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

struct WidgetCardTest : ::testing::Test {
    QGuiApplication &app = test::guiApplication();
    test::TempDir home;
    test::Service service{{QStringLiteral("--weather"), QStringLiteral("北京=小雨"), QStringLiteral("--weather"),
                           QStringLiteral("上海=大雪")}};
    QtRunLoop runLoop;
    QtHttpClient control;
    CountingHttpClient http{[] { return std::make_unique<QtHttpClient>(); }};
    PlistSettingsSystem settings{home.path()};
    NotificationCenter notifications;
    ShiftedClock clock;
    SystemRandom random;
    NoLocationService location;
    QtPictures pictures;
    fake::FakeUrlOpener opener;
    Platform platform{settings, notifications, runLoop, clock, random, location, http, pictures, Locations{home.path(), home.path()},
                      ServiceEndpoints{service.primaryUrl(), "3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95", service.backupUrl(),
                                       "b6e1d4a8c2f7095e3d1a6b4c8f2e7d03"}};

    void SetUp() override
    {
        ASSERT_FALSE(service.address().isEmpty()) << "velmora-service did not start";
        platform.urlOpener = &opener;
        chooseCity("CN101010100", "北京");
    }
    void chooseCity(const std::string &id, const std::string &name)
    {
        settings.suite(keys::suiteName)->setString(keys::displayCityID, id);
        settings.suite(keys::suiteName)->setString(keys::displayCityName, name);
    }

    // A card as a new process makes it, shown once; waits for any request it sent.
    std::unique_ptr<WidgetCard> showCard()
    {
        auto card = std::make_unique<WidgetCard>(platform, pictures, QStringLiteral("serif"));
        card->appeared();
        EXPECT_TRUE(test::spinUntil([&] { return http.inFlight() == 0; }));
        return card;
    }

    // The weather requests velmora-service has seen.
    int serviceRequests()
    {
        std::optional<JsonValue> log;
        bool done = false;
        Token token = control.get(service.address().toStdString() + "/control/requests", {}, [&](std::optional<JsonValue> answer) {
            log = std::move(answer);
            done = true;
        });
        EXPECT_TRUE(test::spinUntil([&] { return done; }));
        if (!log)
            return -1;
        const auto requests = (*log)["requests"];
        return requests ? static_cast<int>(requests->size()) : -1;
    }

    static QString text(WidgetCard &card, const char *name)
    {
        return card.el(QString::fromLatin1(name))->property("text").toString();
    }
    static QString image(WidgetCard &card, const char *name)
    {
        return card.el(QString::fromLatin1(name))->property("image").toString();
    }
};

TEST_F(WidgetCardTest, FetchesOnceThenReadsTheCacheUntilItIsOldOrTheCityChanges)
{
    auto card = showCard();
    EXPECT_EQ(serviceRequests(), 1);
    EXPECT_EQ(text(*card, "nameLabel"), QStringLiteral("北京"));
    const QString temperature = card->temperature();
    EXPECT_TRUE(temperature.endsWith(QStringLiteral("°"))) << temperature.toStdString();
    const QString range = text(*card, "tempTodayLabel");
    EXPECT_TRUE(range.contains(QLatin1Char('/')) && range != QStringLiteral("-/-")) << range.toStdString();
    // The controller keeps the service's "min/max"; the card shows degrees.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^-?\\d+°/-?\\d+°$")).match(card->range()).hasMatch()) << card->range().toStdString();
    EXPECT_EQ(QString(card->range()).remove(QChar(0x00B0)), range);
    EXPECT_EQ(image(*card, "weatherImageView"), QStringLiteral("XiaoYuLabel"));
    // The icon is one of the card's own pictures; the poem picture is drawn.
    EXPECT_EQ(card->el(QStringLiteral("weatherImageView"))->property("source").toUrl(),
              QUrl(QStringLiteral("qrc:/pictures/XiaoYuLabel.svg")));
    const QString poem = image(*card, "poemImageView");
    EXPECT_TRUE(poem.startsWith(QStringLiteral("Rainy"))) << poem.toStdString();
    EXPECT_EQ(card->poemSource(), QUrl(QStringLiteral("image://poem/") + poem));

    // Cases in order: each is a new process showing the card at that moment.
    struct Step {
        std::chrono::seconds sinceFetch;
        const char *cityID;
        const char *cityName;
        int newRequests;
    };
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
        const auto fetched = settings.suite(keys::suiteName)->dateForKey(keys::refreshTime);
        ASSERT_TRUE(fetched);
        clock.shift = std::chrono::duration_cast<std::chrono::seconds>(*fetched + step.sinceFetch - clock.now() + clock.shift);
        auto next = showCard();
        const int now = serviceRequests();
        EXPECT_EQ(now - seen, step.newRequests);
        seen = now;
        EXPECT_EQ(text(*next, "nameLabel"), QString::fromUtf8(step.cityName));
        EXPECT_NE(text(*next, "tempNowLabel"), QStringLiteral("--"));
        EXPECT_EQ(image(*next, "weatherImageView"),
                  QString::fromLatin1(std::string_view(step.cityID) == "CN101020100" ? "DaXueLabel" : "XiaoYuLabel"));
    }
}

TEST_F(WidgetCardTest, AnUnreachableServiceLeavesThePlaceholdersAndTheNextAppearanceTriesAgain)
{
    platform.service.url = "http://127.0.0.1:9/x3/weather";
    auto card = showCard();
    EXPECT_EQ(text(*card, "nameLabel"), QStringLiteral("北京"));
    EXPECT_EQ(text(*card, "tempNowLabel"), QStringLiteral("--"));
    EXPECT_EQ(card->temperature(), QStringLiteral("--"));
    EXPECT_EQ(text(*card, "tempTodayLabel"), QStringLiteral("-/-"));
    EXPECT_EQ(card->range(), QStringLiteral("-/-"));
    EXPECT_EQ(card->poemSource(), QUrl());
    EXPECT_EQ(http.sent(), 1);
    card->appeared();
    EXPECT_EQ(http.sent(), 2);
}

TEST_F(WidgetCardTest, ATapOpensTheApplicationsAddress)
{
    auto card = showCard();
    card->tap();
    EXPECT_EQ(opener.opened, std::vector<std::string>{"velmora://velmora"});
}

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
    EXPECT_EQ(window->height(), 120);
    EXPECT_EQ(window->width(), WidgetCard::defaultWidth);

    auto *content = window->findChild<QQuickItem *>(QStringLiteral("content"));
    ASSERT_TRUE(content);
    ASSERT_TRUE(test::spinUntil([&] { return window->isExposed() && content->width() > 0; }));
    EXPECT_EQ(content->mapRectToScene(content->boundingRect()), QRectF(0, 0, window->width(), window->height()));
    auto *poem = window->findChild<QQuickItem *>(QStringLiteral("poemImageView"));
    ASSERT_TRUE(poem);
    EXPECT_TRUE(test::spinUntil([&] { return poem->property("status").toInt() == 1; })); // Image.Ready
    const QRectF poemRect = poem->mapRectToScene(poem->boundingRect());
    EXPECT_EQ(poemRect.right(), window->width());
    EXPECT_EQ(poemRect.height(), window->height());

    // Today's range is drawn in degrees.
    auto *rangeItem = window->findChild<QQuickItem *>(QStringLiteral("tempTodayLabel"));
    ASSERT_TRUE(rangeItem);
    EXPECT_EQ(rangeItem->property("text").toString(), card->range());
    EXPECT_TRUE(card->range().contains(QStringLiteral("°/"))) << card->range().toStdString();

    // Nothing the card shows overlaps the poem picture.
    for (const char *name : {"nameLabel", "temperature", "tempTodayLabel", "weatherImageView"}) {
        auto *item = window->findChild<QQuickItem *>(QString::fromLatin1(name));
        ASSERT_TRUE(item) << name;
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->implicitWidth() > 0 ? std::min(item->width(), item->implicitWidth()) : item->width(), item->height()));
        EXPECT_LE(rect.right(), poemRect.left()) << name;
        EXPECT_GE(rect.left(), 0) << name;
    }
    EXPECT_EQ(warnings, 0);
}

} // namespace
