// The window against velmora-service on loopback, offscreen: what the layouts draw is what the
// controllers hold, and the user's drags, taps and keys reach the controllers.
#include "Desktop.h"
#include "ParticleView.h"
#include "PictureProvider.h"

#include "app/CityListViewController.h"
#include "app/EmitterManager.h"
#include "app/ParticleEngine.h"
#include "app/Notifications.h"
#include "core/NetworkManager.h"
#include "platform/qt/QtPlatform.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/SpinUntil.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

QGuiApplication &application()
{
    static int argc = 1;
    static char name[] = "desktop_tests";
    static char *argv[] = {name, nullptr};
    // Never destroyed: Qt's own globals go first at exit, and the application must not outlive them.
    static auto *app = new QGuiApplication(argc, argv);
    static const bool registered = (Desktop::registerTypes(), true);
    (void)registered;
    return *app;
}

using test::spinUntil;

void spinFor(int ms)
{
    spinUntil([] { return false; }, ms);
}

// 2016-05-21 10:00 in Beijing: day, and no festival.
constexpr auto pinnedInstant = "2016-05-21T10:00:00+08:00";
const Date pinnedDate = Date(std::chrono::sys_days(std::chrono::year(2016) / 5 / 21) + 2h);

DesktopOptions designSize()
{
    DesktopOptions options;
    options.fitToScreen = false;
    return options;
}

// The whole window on the real platform, the service at `address` (empty: a port nobody listens on).
struct Window {
    // At the size the pages are drawn for unless `options` say otherwise.
    explicit Window(const std::string &address, const std::filesystem::path &home, Date now = pinnedDate,
                    DesktopOptions options = designSize())
        : real(parts(address, home, now)), platform(real.platform), pictures(*real.qtPictures()),
          notifications(real.notifications), desktop(platform, pictures, std::move(options))
    {
    }

    // The real platform on files under `home`, the clock pinned, nothing located.
    static QtPlatform::Options parts(const std::string &address, const std::filesystem::path &home, Date now)
    {
        QtPlatform::Options parts;
        parts.locations = Locations{home, home};
        parts.service = NetworkManager::load(
            [base = address.empty() ? std::string("http://127.0.0.1:9") : address](const char *name) -> std::optional<std::string> {
                if (std::string_view(name) == "VELMORA_PRIMARY_URL")
                    return base + "/x3/weather";
                if (std::string_view(name) == "VELMORA_BACKUP_URL")
                    return base + "/heweather/pro/weather";
                return std::nullopt;
            },
            home);
        parts.httpOptions = QtHttpClient::Options{5s, 4 * 1024 * 1024};
        parts.pinnedNow = now;
        parts.urlOpener = false;
        return parts;
    }

    bool open()
    {
        if (!desktop.load(engine))
            return false;
        return spinUntil([this] { return desktop.pager().current() != nullptr && pageItem() != nullptr; });
    }

    QQuickWindow &window() { return *desktop.window(); }
    DataViewController &page() { return *desktop.root().currentPage(); }
    QString cityName() { return QString::fromStdString(page().city->cityName); }

    // The layout item that draws the page on screen.
    QQuickItem *pageItem()
    {
        QObject *shown = desktop.pager().current();
        for (QQuickItem *item : allItems(window().contentItem()))
            if (item->property("page").value<QObject *>() == shown && item->objectName().isEmpty()
                && item->metaObject()->className() != QByteArray("QQuickLoader"))
                return item;
        return nullptr;
    }
    QQuickItem *find(QQuickItem *under, const QString &objectName)
    {
        for (QQuickItem *item : allItems(under))
            if (item->objectName() == objectName)
                return item;
        return nullptr;
    }
    static QList<QQuickItem *> allItems(QQuickItem *root)
    {
        QList<QQuickItem *> out;
        if (!root)
            return out;
        for (QQuickItem *child : root->childItems()) {
            out << child;
            out << allItems(child);
        }
        return out;
    }

    bool settled()
    {
        const QtPage *shown = desktop.pager().current();
        return shown && !shown->refreshing() && !page().weatherCell.tempNowLabel.text().empty()
            && elementClockMs() > shown->fadesEndAt() + 100;
    }

    QtPlatform real;
    Platform &platform;
    QtPictures &pictures;
    NotificationCenter &notifications;
    Desktop desktop;
    QQmlApplicationEngine engine;
};

} // namespace

namespace {

// Beijing snows, Shanghai is clear: by day one page has a particle layer and the other none.
struct DesktopTest : ::testing::Test {
    QGuiApplication &app = application(); // before any window
    test::TempDir home;
    test::ServiceProcess service{VELMORA_SERVICE_BINARY, {"--now", pinnedInstant, "--weather", "北京=大雪", "--weather", "上海=晴"}};
    std::string address = service.address();
    Window window{address, home.path()};

    void SetUp() override
    {
        ASSERT_FALSE(address.empty()) << "velmora-service did not start";
        ASSERT_TRUE(window.open());
        ASSERT_TRUE(spinUntil([this] { return window.settled(); })) << "the first page never settled";
    }

    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(&window.window(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 10; ++step) {
            QTest::mouseMove(&window.window(), from + (to - from) * step / 10, 16);
        }
        QTest::mouseRelease(&window.window(), Qt::LeftButton, {}, to, 16);
    }
};

TEST_F(DesktopTest, TheLayoutsDrawTheControllersElementsAfterARefresh)
{
    DataViewController &page = window.page();
    QQuickItem *item = window.pageItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(window.cityName(), QStringLiteral("北京"));

    const std::pair<const char *, Label *> labels[] = {
        {"placeLabel", &page.placeLabel},
        {"timeLabel", &page.timeLabel},
        {"headerStateLabel", &page.header.stateLabel},
        {"chineseTimeLabel", &page.weatherCell.chineseTimeLabel},
        {"chineseTimeDescription", &page.weatherCell.chineseTimeDescription},
        {"poemFirstLabel", &page.weatherCell.poemFirstLabel},
        {"poemSecondLabel", &page.weatherCell.poemSecondLabel},
        {"tempNowLabel", &page.weatherCell.tempNowLabel},
        {"weatherNowLabel", &page.weatherCell.weatherNowLabel},
        {"riyeLabel", &page.weatherCell.riyeLabel},
        {"weatherTodayLabel", &page.weatherCell.weatherTodayLabel},
        {"tempTodayLabel", &page.weatherCell.tempTodayLabel},
        {"windDirectionLabel", &page.weatherCell.windDirectionLabel},
        {"windSCLabel", &page.weatherCell.windSCLabel},
        {"aqiLabel", &page.weatherCell.aqiLabel},
        {"date1st", &page.detailCell.dates[0]},
        {"date6th", &page.detailCell.dates[5]},
        {"weather1st", &page.detailCell.weathers[0]},
        {"weather6th", &page.detailCell.weathers[5]},
        {"temp1st", &page.detailCell.temps[0]},
        {"temp6th", &page.detailCell.temps[5]},
        {"lowerPoemFirstLabel", &page.detailCell.poemFirstLabel},
        {"lowerPoemSecondLabel", &page.detailCell.poemSecondLabel},
    };
    for (const auto &[objectName, label] : labels) {
        SCOPED_TRACE(objectName);
        QQuickItem *drawn = window.find(item, QString::fromLatin1(objectName));
        ASSERT_NE(drawn, nullptr);
        EXPECT_EQ(drawn->property("text").toString().toStdString(), label->text());
        EXPECT_EQ(drawn->property("color").value<QColor>(), toQColor(label->textColor()));
        EXPECT_EQ(drawn->property("visible").toBool(), !label->hidden());
        EXPECT_DOUBLE_EQ(drawn->opacity(), label->alpha());
    }
    EXPECT_FALSE(page.weatherCell.tempNowLabel.text().empty());
    EXPECT_EQ(page.weatherCell.weatherNowLabel.text(), "大雪");

    // The captions are the controller's texts too, drawn in its colour.
    for (const auto &[objectName, caption, label] :
         {std::tuple{"degreeLabel", "°", &page.weatherCell.degreeLabel}, std::tuple{"jinLabel", "今", &page.weatherCell.jinLabel},
          std::tuple{"title1stLabel", "未来六日", &page.detailCell.title1stLabel}}) {
        QQuickItem *drawn = window.find(item, QString::fromLatin1(objectName));
        ASSERT_NE(drawn, nullptr);
        EXPECT_EQ(drawn->property("text").toString(), QString::fromUtf8(caption));
        EXPECT_EQ(drawn->property("color").value<QColor>(), toQColor(label->textColor()));
    }

    // The header's font: "LiSongPro" at 14 points, whatever face stands in for it.
    QQuickItem *header = window.find(item, QStringLiteral("headerStateLabel"));
    const QFont font = header->property("font").value<QFont>();
    EXPECT_EQ(font.family(), QStringLiteral("LiSongPro"));
    EXPECT_EQ(font.pixelSize(), 14);

    // The background is the picture the page chose, from the program's resources.
    QQuickItem *background = window.find(item, QStringLiteral("bgImageView"));
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(page.bgImageView.imageName(), "SnowBG");
    EXPECT_EQ(background->property("element").value<QObject *>()->property("source").toUrl(),
              window.pictures.url("SnowBG"));
    EXPECT_TRUE(window.pictures.hasPicture("SnowBG"));
}

TEST_F(DesktopTest, PullingTheTableDownAndTheRefreshKeysRefreshThePage)
{
    std::vector<RefreshHeader::State> states;
    Token watch = window.page().header.changed.connect([&] {
        if (states.empty() || states.back() != window.page().header.state())
            states.push_back(window.page().header.state());
    });
    QQuickItem *table = window.find(window.pageItem(), QStringLiteral("tableView"));
    ASSERT_NE(table, nullptr);
    drag({200, 100}, {200, 700});
    ASSERT_TRUE(spinUntil([&] { return states.size() > 1 && states.back() == RefreshHeader::State::idle; }));
    using S = RefreshHeader::State;
    // Small moves before the threshold report "not past it yet" (idle).
    std::erase_if(states, [&, seenPull = false](S state) mutable {
        seenPull = seenPull || state == S::pulling;
        return !seenPull;
    });
    EXPECT_EQ(states, (std::vector{S::pulling, S::refreshing, S::idle}));
    watch.cancel();

    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_F5, Qt::NoModifier},
                                                              {Qt::Key_R, Qt::ControlModifier}};
    for (const auto &[key, modifiers] : keys) {
        SCOPED_TRACE(key);
        bool began = false;
        Token seen = window.page().header.changed.connect([&] { began = began || window.page().header.isRefreshing(); });
        QTest::keyClick(&window.window(), key, modifiers);
        EXPECT_TRUE(began);
        EXPECT_TRUE(spinUntil([&] { return !window.page().header.isRefreshing(); }));
    }
}

TEST_F(DesktopTest, AListSavedByAnotherProgramReachesTheOpenWindowAndIsNeverWrittenOver)
{
    DataModel &model = window.desktop.appDelegate().dataModel();
    const CityRef beijing = model.citys.front();
    // Another program (the terminal) adds 杭州 and removes 上海, replacing the file by rename.
    CityList theirs = unarchiveCitys(test::readText(home / "Citys.plist"));
    theirs.pop_back();
    theirs.push_back(std::make_shared<City>("杭州", "CN101210101", Weather::blank(pinnedDate)));
    test::writeText(home / "Citys.plist.tmp", archiveCitys(theirs));
    std::filesystem::rename(home / "Citys.plist.tmp", home / "Citys.plist");

    // The window follows the file (a hang guard, not a speed check), keeping the page's city object.
    ASSERT_TRUE(spinUntil([&] { return model.citys.size() == 2 && model.citys.back()->cityName == "杭州"; }));
    EXPECT_EQ(model.citys.front(), beijing);
    EXPECT_EQ(window.desktop.pager().count(), 2);

    // And again after the rename replaced the file it watched.
    theirs.push_back(std::make_shared<City>("广州", "CN101280101", Weather::blank(pinnedDate)));
    test::writeText(home / "Citys.plist.tmp", archiveCitys(theirs));
    std::filesystem::rename(home / "Citys.plist.tmp", home / "Citys.plist");
    ASSERT_TRUE(spinUntil([&] { return model.citys.size() == 3; }));

    // Going to the background saves: the other program's changes stay.
    window.window().hide();
    spinFor(100);
    window.desktop.appDelegate().saveData();
    std::vector<std::string> names;
    for (const auto &city : unarchiveCitys(test::readText(home / "Citys.plist")))
        names.push_back(city->cityName);
    EXPECT_EQ(names, (std::vector<std::string>{"北京", "杭州", "广州"}));
}

TEST_F(DesktopTest, DraggingAndKeysTurnThePagesAndTheParticlesFollow)
{
    RootViewController &root = window.desktop.root();
    ASSERT_TRUE(root.emitterLayer().has_value()) << "Beijing's snow";
    std::vector<bool> layers;
    Token watch = root.emitterChanged.connect([&] { layers.push_back(root.emitterLayer().has_value()); });

    // A short drag towards Shanghai, let go: the turn is abandoned and the snow comes back.
    drag({300, 300}, {260, 300});
    ASSERT_TRUE(spinUntil([&] { return root.pendingPage() == nullptr && layers.size() >= 2; }));
    EXPECT_EQ(window.cityName(), QStringLiteral("北京"));
    EXPECT_EQ(layers, (std::vector{false, true}));

    // A long one turns the page.
    layers.clear();
    drag({380, 300}, {40, 300});
    ASSERT_TRUE(spinUntil([&] { return root.pendingPage() == nullptr && window.cityName() == QStringLiteral("上海"); }));
    EXPECT_EQ(layers.front(), false);
    EXPECT_FALSE(root.emitterLayer().has_value());

    // Nothing lies right of the last page: a drag that way leaves it in place.
    drag({380, 300}, {40, 300});
    spinUntil([&] { return root.pendingPage() == nullptr; });
    spinFor(400);
    EXPECT_EQ(window.cityName(), QStringLiteral("上海"));

    const std::pair<Qt::Key, const char *> keys[] = {
        {Qt::Key_Left, "北京"}, {Qt::Key_Right, "上海"}, {Qt::Key_Home, "北京"}, {Qt::Key_End, "上海"}, {Qt::Key_Right, "上海"},
    };
    for (const auto &[key, city] : keys) {
        SCOPED_TRACE(city);
        QTest::keyClick(&window.window(), key);
        EXPECT_TRUE(spinUntil([&] { return root.pendingPage() == nullptr && window.cityName() == QString::fromUtf8(city); }));
        spinFor(50);
    }
}

// Pixels of two grabs of the window that are not the same.
int pixelsThatDiffer(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int differ = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column)
            differ += p[column] != q[column];
    }
    return differ;
}

ParticleView *particleViewOf(QQuickWindow &window)
{
    for (QQuickItem *item : Window::allItems(window.contentItem()))
        if (auto *particles = qobject_cast<ParticleView *>(item))
            return particles;
    return nullptr;
}

TEST_F(DesktopTest, TheParticleLayerDrawsItsParticlesAndNothingWithoutThem)
{
    ParticleView *particles = particleViewOf(window.window());
    ASSERT_NE(particles, nullptr);
    ASSERT_TRUE(spinUntil([&] { return particles->particleCount() > 50; }));

    // The page under the snow against the page with the layer faded out, one grab right after the
    // other: the snowflakes are the difference. The snow first, as the window draws it: fading the
    // layer makes the renderer take its node in afresh.
    const QImage snowing = window.window().grabWindow();
    particles->setOpacity(0);
    const QImage page = window.window().grabWindow();
    particles->setOpacity(1);
    EXPECT_GT(pixelsThatDiffer(page, snowing), 500) << particles->particleCount() << " particles";

    // A layer made anew for the same page (after a refresh, after a resize) draws as well: its
    // sprites replace the old ones in what the window draws.
    const ParticleEngine *before = window.desktop.root().particleEngine();
    window.page().updateEmitter();
    const ParticleEngine *remade = window.desktop.root().particleEngine();
    ASSERT_NE(remade, before);
    // Until the new flakes have fallen into view.
    ASSERT_TRUE(spinUntil([&] { return remade->elapsed() > 2.0 && particles->particleCount() > 50; }, 10000)) << remade->elapsed();
    const QImage snowingAgain = window.window().grabWindow();
    particles->setOpacity(0);
    const QImage pageAgain = window.window().grabWindow();
    particles->setOpacity(1);
    EXPECT_GT(pixelsThatDiffer(pageAgain, snowingAgain), 500) << particles->particleCount() << " particles of the new layer";

    // Shanghai's clear day has no layer: shown all the same, it leaves every pixel as it was. (The
    // pager turns the page: this test also runs on an X server without a window manager, where no
    // window has the keyboard.)
    window.desktop.pager().goToLastPage();
    ASSERT_TRUE(spinUntil([&] { return window.cityName() == QStringLiteral("上海") && !particles->running(); }));
    ASSERT_TRUE(spinUntil([&] { return window.desktop.root().pendingPage() == nullptr && window.settled(); }));
    const QImage clear = window.window().grabWindow();
    particles->setVisible(true);
    const QImage shown = window.window().grabWindow();
    EXPECT_EQ(pixelsThatDiffer(clear, shown), 0);
}

// Pixels that differ between two grabs of the same size, counted only in `columns` (device pixels).
int pixelsThatDifferIn(const QImage &a, const QImage &b, int fromColumn, int toColumn)
{
    const QRect columns(fromColumn, 0, toColumn - fromColumn, a.height());
    return pixelsThatDiffer(a.copy(columns), b.copy(columns));
}

// A wider window makes the layer again for its width; the new layer's sprites are drawn, over the
// whole of the new width and not only where the old one reached.
TEST_F(DesktopTest, TheParticleLayerDrawsAcrossTheWholeWidthOfAResizedWindow)
{
    ParticleView *particles = particleViewOf(window.window());
    ASSERT_NE(particles, nullptr);
    ASSERT_TRUE(spinUntil([&] { return particles->particleCount() > 50; }));
    QQuickWindow *shown = window.desktop.window();
    ASSERT_NE(shown, nullptr);
    const int oldWidth = shown->width();
    const ParticleEngine *before = window.desktop.root().particleEngine();

    const QSize wider(oldWidth + 480, shown->height());
    shown->resize(wider);
    ASSERT_TRUE(spinUntil([&] {
        const auto &layer = window.desktop.root().emitterLayer();
        return shown->size() == wider && particles->width() == wider.width() && layer
            && layer->emitterSize.width == wider.width() && window.desktop.root().particleEngine() != before;
    }, 5000)) << "the layer was not made again for the new width";
    const ParticleEngine *remade = window.desktop.root().particleEngine();
    // Until the new flakes have fallen well into view.
    ASSERT_TRUE(spinUntil([&] { return remade->elapsed() > 2.5 && particles->particleCount() > 50; }, 10000))
        << remade->elapsed();

    // The window as it draws, before the layer is touched: fading the layer out and in makes the
    // scene graph take its node in afresh, which would hide a node it had left out of its drawing.
    const QImage snowing = shown->grabWindow();
    particles->setOpacity(0);
    const QImage page = shown->grabWindow();
    particles->setOpacity(1);
    ASSERT_EQ(page.size(), snowing.size());
    const int oldEdge = static_cast<int>(oldWidth * snowing.devicePixelRatio());
    EXPECT_GT(pixelsThatDifferIn(page, snowing, oldEdge, snowing.width()), 200)
        << particles->particleCount() << " particles, none drawn beyond the old width";
    EXPECT_GT(pixelsThatDifferIn(page, snowing, 0, oldEdge), 200) << "nor within it";
}

// Every layer starts without particles and draws its first frame before one is born. Alone in a
// window, with nothing else that changes, its particles are drawn once they come.
TEST(ParticleViewTest, ALayerThatStartsWithoutParticlesIsDrawnOnceTheyAreBorn)
{
    application();
    const QtPictures pictures;
    // One large flake a second, born still at the middle: the first second has none.
    ParticleLayer layer;
    layer.frame = Rect{{0, 0}, {300, 300}};
    layer.emitterPosition = Point{150, 150};
    EmitterCell flake;
    flake.contents = std::string(EmitterManager::snowPicture);
    flake.birthRate = 1;
    flake.lifetime = 1000;
    flake.scale = 3;
    layer.emitterCells = {flake};
    SystemRandom random;
    ParticleEngine engine(layer, random);
    ASSERT_TRUE(engine.particles().empty());

    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(300, 300);
    ParticleView view(window.contentItem());
    view.setSize(QSizeF(300, 300));
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.isExposed(); }));
    view.show(&engine, &pictures);
    ASSERT_TRUE(spinUntil([&] { return view.particleCount() >= 2 && view.framesAdvanced() > 10; }))
        << view.particleCount() << " particles in " << view.framesAdvanced() << " frames";

    const QImage shot = window.grabWindow().convertToFormat(QImage::Format_RGB32);
    int lit = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            lit += shot.pixel(x, y) != QColor(Qt::black).rgb();
    EXPECT_GT(lit, 30) << view.particleCount() << " particles, none drawn";
}

TEST_F(DesktopTest, ParticlesMoveOnlyWhileALayerIsOnScreenAndTheWindowIsShown)
{
    ParticleView *particles = particleViewOf(window.window());
    ASSERT_NE(particles, nullptr);
    ASSERT_TRUE(particles->running());

    auto framesOver = [&](int ms) {
        const qint64 before = particles->framesAdvanced();
        spinFor(ms);
        return particles->framesAdvanced() - before;
    };
    // Frames keep coming: waited for as long as any condition here, since how soon they come is the
    // machine's speed (a loaded one draws slowly, and a page coming back refreshes first), while a
    // layer that stopped asking for frames never draws another.
    auto framesKeepComing = [&] {
        const qint64 before = particles->framesAdvanced();
        return spinUntil([&] { return particles->framesAdvanced() - before > 5; });
    };
    EXPECT_TRUE(framesKeepComing());
    EXPECT_GT(particles->particleCount(), 0);

    window.window().hide();
    spinFor(100);
    EXPECT_EQ(framesOver(500), 0) << "a hidden window draws no particles";
    window.window().show();
    // The window draws again once the server has put it back on screen, not when it is asked to show.
    ASSERT_TRUE(spinUntil([&] { return window.window().isExposed(); }));
    EXPECT_TRUE(framesKeepComing());

    // Shanghai's clear day has no layer: no frames at all.
    QTest::keyClick(&window.window(), Qt::Key_End);
    ASSERT_TRUE(spinUntil([&] { return window.cityName() == QStringLiteral("上海") && !particles->running(); }));
    spinFor(100);
    EXPECT_EQ(framesOver(500), 0);
    EXPECT_EQ(particles->particleCount(), 0);
}

// The average colours compiled in with the pictures are the ones drawing the pictures gives: a
// table the build left stale, or one read wrongly, would tint the pages with the wrong colour.
TEST(PictureAveragesTest, TheCompiledInColoursAreThoseOfThePictures)
{
    application();
    ASSERT_TRUE(QFile::exists(QStringLiteral(":/pictures/") + QLatin1String(QtPictures::averagesFile)));
    const QtPictures compiledIn;
    const QtPictures drawn(QStringLiteral(VELMORA_SOURCE_DIR "/resources/pictures")); // no table there
    const QStringList backgrounds = QDir(QStringLiteral(VELMORA_SOURCE_DIR "/resources/pictures"))
                                        .entryList({QStringLiteral("*BG.svg")}, QDir::Files);
    ASSERT_FALSE(backgrounds.isEmpty());
    for (const QString &file : backgrounds) {
        const std::string name = QFileInfo(file).completeBaseName().toStdString();
        SCOPED_TRACE(name);
        const auto expected = drawn.colorWithAverageColorFromImage(name);
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(compiledIn.colorWithAverageColorFromImage(name), expected);
    }
    EXPECT_EQ(compiledIn.colorWithAverageColorFromImage("NoSuchPicture"), std::nullopt);
}

// The window's icon is read as a PNG the build draws from the application's icon: a stale or
// blank one would show another icon in the title bar and the task switcher than the launcher's.
TEST(PictureAveragesTest, TheWindowIconIsTheApplicationIconDrawn)
{
    application();
    const QImage icon(QStringLiteral(":/pictures/velmora-icon.png"));
    ASSERT_EQ(icon.size(), QSize(128, 128));
    const QImage drawn = QtPictures(QStringLiteral(VELMORA_SOURCE_DIR "/resources/pictures")).image("velmora", QSize(128, 128));
    EXPECT_EQ(icon.convertToFormat(QImage::Format_ARGB32), drawn.convertToFormat(QImage::Format_ARGB32));
}

// Drawings kept between runs: the next run reads the pixels back for the same picture at the same
// size, and draws anew whatever else it is asked (another size, other picture bytes, a damaged file).
TEST(PictureProviderTest, AKeptDrawingAnswersOnlyForTheSamePictureAtTheSameSize)
{
    application();
    test::TempDir root, cache;
    const QString pictures = QString::fromStdString(root.path().string());
    const QString folder = QString::fromStdString(cache.path().string());
    const QString sky = pictures + QStringLiteral("/Sky.svg");
    const QString keptFile = folder + QStringLiteral("/Sky.pixels");
    const QString source = QStringLiteral(VELMORA_SOURCE_DIR "/resources/pictures/");
    const QSize size(90, 160);
    const auto drawnAfresh = [&](QSize at) { return QtPictures(pictures).image("Sky", at); };
    const auto keeping = [&] {
        auto kept = std::make_unique<QtPictures>(pictures);
        kept->keepDrawingsIn(folder);
        return kept;
    };
    // The kept pixels made recognisable: a picture read from the file is all red.
    const auto paintKeptRed = [&] {
        QFile file(keptFile);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 pixels = qint64(size.width()) * size.height();
        ASSERT_TRUE(file.seek(file.size() - pixels * 4)); // past the header
        for (qint64 i = 0; i < pixels; ++i)
            file.write("\x00\x00\xff\xff", 4); // premultiplied ARGB, little-endian
    };
    const QImage red = [&] {
        QImage all(size, QImage::Format_RGB32);
        all.fill(QColor(Qt::red));
        return all;
    }();

    ASSERT_TRUE(QFile::copy(source + QStringLiteral("SunnyBG.svg"), sky));
    EXPECT_EQ(keeping()->image("Sky", size), drawnAfresh(size));
    ASSERT_TRUE(QFile::exists(keptFile));
    // A picture without a transparent pixel is drawn without blending (RGB32), and read back so.
    EXPECT_EQ(drawnAfresh(size).format(), QImage::Format_RGB32);
    EXPECT_EQ(keeping()->image("Sky", size).format(), QImage::Format_RGB32);
    paintKeptRed();
    EXPECT_EQ(keeping()->image("Sky", size), red) << "the next run reads the kept pixels";
    EXPECT_EQ(keeping()->naturalSize("Sky"), QSize(750, 1334)) << "and the picture's own size with them";

    const struct {
        const char *what;
        std::function<void()> change;
        QSize asked;
    } cases[] = {
        {"another size", [] {}, QSize(45, 80)},
        {"other picture bytes under the name",
         [&] {
             QFile::remove(sky);
             QFile::copy(source + QStringLiteral("RainBG.svg"), sky);
         },
         size},
        {"a cut file", [&] { QFile(keptFile).resize(1000); }, size},
        {"a header that does not add up", [&] { QFile(keptFile).resize(QFile(keptFile).size() + 4); }, size},
        {"no file", [&] { QFile::remove(keptFile); }, size},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        keeping()->image("Sky", size); // kept, then made recognisable
        paintKeptRed();
        c.change();
        const QImage drawn = keeping()->image("Sky", c.asked);
        EXPECT_EQ(drawn, drawnAfresh(c.asked));
        EXPECT_NE(drawn, red);
        EXPECT_EQ(keeping()->image("Sky", c.asked), drawnAfresh(c.asked)) << "the file kept in its place is right";
    }
    // One with transparent pixels keeps them, kept or not.
    ASSERT_TRUE(QFile::copy(source + QStringLiteral("Close.svg"), pictures + QStringLiteral("/Mark.svg")));
    for (int run = 0; run < 2; ++run) {
        const QImage mark = keeping()->image("Mark", QSize(24, 24));
        EXPECT_EQ(mark.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(mark, QtPictures(pictures).image("Mark", QSize(24, 24)));
    }
    // A folder that cannot be written keeps nothing and draws as ever.
    QtPictures unwritable(pictures);
    unwritable.keepDrawingsIn(QStringLiteral("/proc/velmora-pictures"));
    EXPECT_EQ(unwritable.image("Sky", size), drawnAfresh(size));
}

// The size a picture is drawn at for an element that keeps its proportions: scaled to cover the
// box asked for (the element then fits or crops it), as Qt Quick's own loading does.
TEST(PictureProviderTest, APictureIsDrawnLargeEnoughToCoverTheBoxAsked)
{
    struct Case {
        const char *what;
        QSize natural, requested, expected;
    };
    const Case cases[] = {
        {"same proportions", {414, 736}, {414, 736}, {414, 736}},
        {"twice as large", {207, 368}, {414, 736}, {414, 736}},
        {"a wider box: the width decides", {414, 736}, {600, 500}, {600, 1067}},
        {"a taller box: the height decides", {150, 56}, {150, 150}, {402, 150}},
        {"smaller than the picture", {400, 400}, {100, 50}, {100, 100}},
        {"only a width asked", {24, 12}, {48, 0}, {48, 24}},
        {"only a height asked", {24, 12}, {-1, 36}, {72, 36}},
        {"nothing asked: its own size", {24, 12}, {}, {24, 12}},
        {"a picture without a size", {}, {414, 736}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(QtPictures::fitting(c.natural, c.requested), c.expected);
    }
}

TEST(PictureProviderTest, ServedPicturesAreNamedThroughTheProvider)
{
    application();
    QtPictures pictures;
    EXPECT_EQ(pictures.url("SunnyBG"), QUrl(QStringLiteral("qrc:/pictures/SunnyBG.svg")));
    pictures.serveThrough(QStringLiteral("pictures"));
    EXPECT_EQ(pictures.url("SunnyBG"), QUrl(QStringLiteral("image://pictures/SunnyBG")));
    EXPECT_EQ(pictures.url("Rain.png"), QUrl(QStringLiteral("image://pictures/Rain.png")));
    // A name without a picture shows nothing, and none climbs out of the picture folder.
    EXPECT_TRUE(pictures.url("NoSuchPicture").isEmpty());
    EXPECT_TRUE(pictures.url("../pictures/SunnyBG").isEmpty());
    EXPECT_TRUE(pictures.url("").isEmpty());
}

// An image element shows through the provider exactly what it showed from the picture's file
// through Qt's image plugins: same size, same proportions, same pixels (backgrounds cropped to the
// page, icons fitted to their box, sprites at any size).
TEST(PictureProviderTest, AnElementShowsThePictureAsQtsOwnLoadingDoes)
{
    application();
    QtPictures pictures;
    QQmlEngine engine;
    engine.addImageProvider(QString::fromLatin1(PictureProvider::id), new PictureProvider(pictures));
    const auto shot = [&](const QString &source, QSize box, const char *fillMode) {
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick\n"
                                         "Window { width: %2; height: %3; visible: true; color: \"#204060\"\n"
                                         "  Image { anchors.fill: parent; source: \"%1\"; sourceSize: Qt.size(%2, %3);"
                                         " fillMode: Image.%4; smooth: true; asynchronous: false } }")
                              .arg(source)
                              .arg(box.width())
                              .arg(box.height())
                              .arg(QLatin1String(fillMode))
                              .toUtf8(),
                          QUrl());
        std::unique_ptr<QObject> made(component.create());
        auto *window = qobject_cast<QQuickWindow *>(made.get());
        if (!window)
            return QImage();
        spinUntil([&] { return window->isExposed(); }, 2000);
        return window->grabWindow().convertToFormat(QImage::Format_ARGB32);
    };
    struct Case {
        const char *picture, *file;
        QSize box;
        const char *fillMode;
    };
    const Case cases[] = {
        {"SunnyBG", "SunnyBG.svg", {414, 736}, "PreserveAspectCrop"},
        {"SunnyBG", "SunnyBG.svg", {600, 500}, "PreserveAspectCrop"},
        {"RainBG", "RainBG.svg", {300, 700}, "PreserveAspectCrop"},
        {"Dialog", "Dialog.svg", {150, 56}, "PreserveAspectFit"},
        {"MenuWhite", "MenuWhite.svg", {24, 24}, "PreserveAspectFit"},
        {"Snow.png", "Snow.png", {40, 40}, "PreserveAspectFit"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " in " + std::to_string(c.box.width()) + "x" + std::to_string(c.box.height()));
        const QImage viaPlugins = shot(QStringLiteral("qrc:/pictures/") + QLatin1String(c.file), c.box, c.fillMode);
        const QImage viaProvider = shot(QStringLiteral("image://pictures/") + QLatin1String(c.picture), c.box, c.fillMode);
        ASSERT_FALSE(viaPlugins.isNull());
        ASSERT_EQ(viaProvider.size(), viaPlugins.size());
        int differing = 0, painted = 0;
        for (int y = 0; y < viaPlugins.height(); ++y)
            for (int x = 0; x < viaPlugins.width(); ++x) {
                const QRgb a = viaPlugins.pixel(x, y), b = viaProvider.pixel(x, y);
                painted += a != qRgb(0x20, 0x40, 0x60);
                differing += std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2
                    || std::abs(qBlue(a) - qBlue(b)) > 2;
            }
        EXPECT_GT(painted, 0) << "the picture was not drawn at all";
        EXPECT_EQ(differing, 0);
    }
}

// Jumps bring a page on screen as turns do: the particle layer is that city's at once, not the
// previous page's until the next refresh (Beijing snows, Shanghai is clear by day).
TEST_F(DesktopTest, EveryJumpRebuildsTheParticlesForThePageItShows)
{
    RootViewController &root = window.desktop.root();
    ASSERT_TRUE(root.emitterLayer().has_value());
    // Twice each way: the second showing of a city is not refreshed (its weather is fresh).
    const std::pair<Qt::Key, bool> jumps[] = {{Qt::Key_End, false}, {Qt::Key_Home, true}, {Qt::Key_End, false}, {Qt::Key_Home, true}};
    for (const auto &[key, snows] : jumps) {
        SCOPED_TRACE(key == Qt::Key_End ? "End" : "Home");
        ASSERT_TRUE(spinUntil([&] { return !window.page().header.isRefreshing(); }));
        QTest::keyClick(&window.window(), key);
        EXPECT_EQ(window.cityName(), snows ? QStringLiteral("北京") : QStringLiteral("上海"));
        EXPECT_EQ(root.emitterLayer().has_value(), snows);
        EXPECT_EQ(root.particleEngine() != nullptr, snows);
    }
}

// Closing the city list refreshes the page on screen as the list goes, however it was closed.
TEST_F(DesktopTest, ClosingTheCityListRefreshesThePageOnScreen)
{
    for (const bool reordered : {false, true}) {
        SCOPED_TRACE(reordered ? "after a reorder" : "plain close");
        ASSERT_TRUE(spinUntil([&] { return !window.page().header.isRefreshing(); }));
        window.page().menuButton.tap();
        const QtScreen *top = window.desktop.screens().top();
        ASSERT_NE(top, nullptr);
        auto *list = dynamic_cast<CityListViewController *>(top->controller());
        ASSERT_NE(list, nullptr);
        spinFor(100);
        EXPECT_FALSE(window.page().header.isRefreshing()) << "nothing refreshes behind the list";
        if (reordered)
            list->hasSort = true;
        list->close();
        EXPECT_EQ(window.desktop.screens().count(), 0);
        EXPECT_TRUE(window.page().header.isRefreshing());
        EXPECT_TRUE(spinUntil([&] { return !window.page().header.isRefreshing(); }));
        EXPECT_EQ(window.cityName(), QStringLiteral("北京"));
        EXPECT_TRUE(window.desktop.root().emitterLayer().has_value()) << "Beijing's snow after the close";
    }
}

// The couplets fade in on a page reached by a turn or a jump: its drawing, made after the page
// started its fades, starts where the fade stands, not at its end.
TEST_F(DesktopTest, CoupletsFadeInOnPagesReachedByATurnOrAJump)
{
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Home}) {
        SCOPED_TRACE(key == Qt::Key_Right ? "turn" : "jump");
        ASSERT_TRUE(spinUntil([&] { return window.settled(); }));
        QTest::keyClick(&window.window(), key);
        ASSERT_TRUE(spinUntil([&] { return window.desktop.root().pendingPage() == nullptr; }));
        QQuickItem *label = window.find(window.pageItem(), QStringLiteral("poemFirstLabel"));
        ASSERT_NE(label, nullptr);
        // The upper line waits 0.8 s, then fades in over 1.5 s.
        std::vector<double> seen{label->opacity()};
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000) {
            spinFor(50);
            seen.push_back(label->opacity());
        }
        EXPECT_LT(seen.front(), 0.5) << "the line starts hidden";
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](double o) { return o > 0.1 && o < 0.9; }))
            << "it passes through the middle of the fade";
        EXPECT_DOUBLE_EQ(seen.back(), 1.0);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    }
}

// The air-quality text of a city is shown again on a page made for a later visit, before (and
// without) a refresh of its own.
TEST_F(DesktopTest, TheAirQualityTextStaysOnEveryRevisit)
{
    const std::string first = window.page().weatherCell.aqiLabel.text();
    ASSERT_FALSE(first.empty()) << "the service gives Beijing's air quality";
    QTest::keyClick(&window.window(), Qt::Key_End);
    ASSERT_TRUE(spinUntil([&] { return window.settled(); }));
    QTest::keyClick(&window.window(), Qt::Key_Home);
    ASSERT_EQ(window.cityName(), QStringLiteral("北京"));
    EXPECT_FALSE(window.page().header.isRefreshing()) << "Beijing's weather is fresh";
    EXPECT_EQ(window.page().weatherCell.aqiLabel.text(), first);
    QQuickItem *drawn = window.find(window.pageItem(), QStringLiteral("aqiLabel"));
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->property("text").toString().toStdString(), first);
}

// Only coming back to the window is activation: focus moving to another window and back refreshes
// nothing; hiding the window and showing it again refreshes the page.
TEST_F(DesktopTest, FocusChangesAreNotActivation)
{
    int activations = 0;
    window.notifications.addObserver(this, std::string(notifications::becomeActive),
                                     [&](const Notification &) { ++activations; });
    const std::string couplet = window.page().weatherCell.poemFirstLabel.text();
    for (int i = 0; i < 3; ++i) {
        // As the platform reports the keyboard focus leaving for another program and returning.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        spinFor(20);
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        spinFor(20);
    }
    EXPECT_EQ(activations, 0);
    EXPECT_FALSE(window.page().header.isRefreshing());
    EXPECT_EQ(window.page().weatherCell.poemFirstLabel.text(), couplet);

    window.window().hide();
    spinFor(100);
    window.window().show();
    EXPECT_TRUE(spinUntil([&] { return activations == 1; }));
    EXPECT_TRUE(spinUntil([&] { return !window.page().header.isRefreshing(); }));
    spinFor(100);
    EXPECT_EQ(activations, 1);
    window.notifications.removeObserver(this);
}

// A pull of about a quarter of the page refreshes it.
TEST_F(DesktopTest, AQuarterPagePullRefreshes)
{
    bool began = false;
    Token seen = window.page().header.changed.connect([&] { began = began || window.page().header.isRefreshing(); });
    drag({200, 150}, {200, 150 + window.window().height() / 4 + 10});
    EXPECT_TRUE(spinUntil([&] { return began; }, 1000));
}

// A refresh that ends before the header has come all the way down still leaves the table at its
// top, not hanging past it.
TEST_F(DesktopTest, AQuickRefreshLeavesTheTableAtItsTop)
{
    QQuickItem *table = window.find(window.pageItem(), QStringLiteral("tableView"));
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(&window.window(), Qt::Key_F5);
        ASSERT_TRUE(spinUntil([&] { return !window.page().header.isRefreshing(); }));
        spinFor(500);
        EXPECT_EQ(table->property("contentY").toDouble(), 0.0);
    }
}

// A service that takes its time (it accepts the connection and never answers).
struct SlowServiceTest : ::testing::Test {
    QGuiApplication &app = application();
    test::TempDir home;
    QTcpServer silent;
    std::vector<QTcpSocket *> held;
    std::unique_ptr<Window> window;

    void SetUp() override
    {
        ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&silent, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = silent.nextPendingConnection())
                held.push_back(socket);
        });
        window = std::make_unique<Window>("http://127.0.0.1:" + std::to_string(silent.serverPort()), home.path());
        ASSERT_TRUE(window->open());
    }

    // The refresh header lies inside the table's visible area.
    bool headerInView()
    {
        QQuickItem *item = window->pageItem();
        QQuickItem *table = item ? window->find(item, QStringLiteral("tableView")) : nullptr;
        QQuickItem *header = item ? window->find(item, QStringLiteral("refreshHeader")) : nullptr;
        if (!table || !header)
            return false;
        const QRectF inTable = header->mapRectToItem(table, QRectF(0, 0, header->width(), header->height()));
        return inTable.top() >= -1 && inTable.bottom() <= table->height() + 1;
    }
};

TEST_F(SlowServiceTest, EveryRefreshShowsTheHeaderWhileItRuns)
{
    // The page's own refresh as it appears.
    ASSERT_TRUE(spinUntil([&] { return window->page().header.isRefreshing(); }));
    EXPECT_TRUE(spinUntil([&] { return headerInView(); }, 1000));
    // It ends (the client gives up, the error dialog shows) and the header goes away again.
    ASSERT_TRUE(spinUntil([&] { return window->desktop.host().alertShown(); }, 15000));
    EXPECT_TRUE(spinUntil([&] { return !headerInView(); }, 1000));
    window->desktop.host().alertButtonTapped(0);
    spinFor(100);

    // The refresh keys show it too.
    QTest::keyClick(&window->window(), Qt::Key_F5);
    ASSERT_TRUE(window->page().header.isRefreshing());
    EXPECT_TRUE(spinUntil([&] { return headerInView(); }, 1000));
}

// Nothing listens where the window looks for the service.
struct UnreachableServiceTest : ::testing::Test {
    QGuiApplication &app = application();
    test::TempDir home;
    Window window{"", home.path()};
};

TEST_F(UnreachableServiceTest, AFailedRefreshShowsOneErrorDialogThatItsButtonCloses)
{
    ASSERT_TRUE(window.open());
    QtHost &host = window.desktop.host();
    ASSERT_TRUE(spinUntil([&] { return host.alertShown() && !window.page().header.isRefreshing(); }));

    QQuickItem *content = window.window().contentItem();
    EXPECT_EQ(window.find(content, QStringLiteral("alertTitle"))->property("text").toString(), QStringLiteral("提示"));
    // The usual line, and below it why: nothing listens at the configured address.
    EXPECT_EQ(window.find(content, QStringLiteral("alertMessage"))->property("text").toString(),
              QStringLiteral("无法连接服务器，请稍后再试\n天气服务 127.0.0.1 拒绝连接"));
    QQuickItem *button = window.find(content, QStringLiteral("alertButton0"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("确认"));

    // Coming back to the window while the dialog is open does not refetch behind it.
    window.desktop.appDelegate().applicationDidBecomeActive();
    EXPECT_FALSE(window.page().header.isRefreshing());

    // A wheel turn over the dialog does not scroll the page below it.
    spinFor(400); // the refresh header has gone back up
    QQuickItem *table = window.find(window.pageItem(), QStringLiteral("tableView"));
    ASSERT_NE(table, nullptr);
    const double scrolled = table->property("contentY").toDouble();
    const QPointF over = button->mapToScene(QPointF(button->width() / 2, -40));
    QWheelEvent wheel(over, window.window().mapToGlobal(over), {}, QPoint(0, -360), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&window.window(), &wheel);
    spinFor(400);
    EXPECT_EQ(table->property("contentY").toDouble(), scrolled);

    const std::string clock = window.page().timeLabel.text();
    QTest::mouseClick(&window.window(), Qt::LeftButton, {}, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    EXPECT_TRUE(spinUntil([&] { return !host.alertShown(); }));
    spinFor(200);
    EXPECT_FALSE(host.alertShown()) << "one failure, one dialog";
    // The click was the dialog's alone: the page below did not take it as a tap on its clock.
    EXPECT_FALSE(window.page().showDateNow);
    EXPECT_EQ(window.page().timeLabel.text(), clock);

    // The keyboard is the page's again.
    QTest::keyClick(&window.window(), Qt::Key_Right);
    EXPECT_TRUE(spinUntil([&] { return window.desktop.root().pendingPage() == nullptr && window.cityName() == QStringLiteral("上海"); }));
}

// The first frame shows the first page and nothing it does not need: its refresh, the row below
// the fold, the screens and the dialog all wait until it is on screen.
TEST_F(UnreachableServiceTest, TheFirstPageIsDrawnBeforeAnythingItDoesNotShow)
{
    struct AtFirstFrame {
        bool seen = false;
        bool firstTime = false;
        bool refreshing = true;
        bool rowBelowMade = true;
        bool rowAboveMade = false;
        bool dialogMade = true;
        bool shown = true;
    } at;
    QObject::connect(&window.desktop, &Desktop::firstPageDrawn, [&] {
        at.seen = true;
        at.firstTime = window.page().city->firstTime;
        at.refreshing = window.page().header.isRefreshing();
        at.rowAboveMade = window.find(window.pageItem(), QStringLiteral("weatherCell")) != nullptr;
        at.rowBelowMade = window.find(window.pageItem(), QStringLiteral("detailCell")) != nullptr;
        at.dialogMade = window.find(window.window().contentItem(), QStringLiteral("alertDialog")) != nullptr;
        at.shown = window.desktop.firstPageShown();
    });
    ASSERT_TRUE(window.open());
    ASSERT_TRUE(spinUntil([&] { return at.seen; }));
    EXPECT_TRUE(at.firstTime) << "the automatic refresh had started";
    EXPECT_FALSE(at.refreshing);
    EXPECT_TRUE(at.rowAboveMade);
    EXPECT_FALSE(at.rowBelowMade);
    EXPECT_FALSE(at.dialogMade);
    EXPECT_FALSE(at.shown);

    // Then the page appears: it refreshes (and fails, into the dialog) and its second row is made.
    ASSERT_TRUE(spinUntil([&] { return window.desktop.firstPageShown(); }));
    EXPECT_FALSE(window.page().city->firstTime);
    EXPECT_NE(window.find(window.pageItem(), QStringLiteral("detailCell")), nullptr);
    ASSERT_TRUE(spinUntil([&] { return window.desktop.host().alertShown(); }));
    EXPECT_NE(window.find(window.window().contentItem(), QStringLiteral("alertDialog")), nullptr);
}

} // namespace

// --- The window's size: fitted to the screen, resizable, remembered ------------------------------

namespace {

TEST(InitialWindowGeometryTest, TheFirstGeometryFitsTheScreenAndKeepsWhatTheUserLeft)
{
    const QSize phone(414, 736);
    const QSize smallest(360, 640);
    const QRect large(0, 0, 1280, 900);
    const QRect halfOfLarge(0, 0, 640, 450); // the same screen at a scale factor of 2
    const QRect underAPanel(0, 30, 1280, 870);
    struct Case {
        const char *what;
        std::optional<SavedWindowGeometry> saved;
        QRect available;
        QRect content;
        QSize minimum;
        bool maximized;
    };
    // The window manager's frame takes 4 px at the sides and bottom and a 32 px title bar.
    const Case cases[] = {
        {"first run, a large screen: the phone size, centred", std::nullopt, large, {433, 96, 414, 736}, smallest, false},
        {"first run under a panel", std::nullopt, underAPanel, {433, 111, 414, 736}, smallest, false},
        {"first run at scale 2: as tall as fits, as narrow as allowed", std::nullopt, halfOfLarge, {140, 32, 360, 414},
         {360, 414}, false},
        {"as it was left", SavedWindowGeometry{{100, 60, 500, 800}, false}, large, {100, 60, 500, 800}, smallest, false},
        {"left maximised", SavedWindowGeometry{{100, 60, 500, 800}, true}, large, {100, 60, 500, 800}, smallest, true},
        {"left on a monitor that has gone", SavedWindowGeometry{{3000, 2000, 500, 700}, false}, large,
         {776, 196, 500, 700}, smallest, false},
        {"left larger than the screen now is", SavedWindowGeometry{{0, 0, 2000, 2000}, false}, halfOfLarge,
         {4, 32, 632, 414}, {360, 414}, false},
        {"left smaller than the smallest size", SavedWindowGeometry{{10, 40, 100, 100}, false}, large,
         {10, 40, 360, 640}, smallest, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const InitialWindowGeometry got = initialWindowGeometry(c.saved, c.available, phone, smallest);
        EXPECT_EQ(got.content, c.content);
        EXPECT_EQ(got.minimum, c.minimum);
        EXPECT_EQ(got.maximized, c.maximized);
        EXPECT_TRUE(c.available.marginsRemoved(QMargins(4, 32, 4, 4)).contains(got.content));
    }
}

TEST(WindowGeometryStoreTest, AFileThatIsNotAWholeGeometryReadsAsNone)
{
    test::TempDir home;
    const QString file = QString::fromStdString((home.path() / "state" / "window.ini").string());
    WindowGeometryStore store(file);
    EXPECT_FALSE(store.load()) << "no file yet";
    ASSERT_TRUE(store.save({{12, 34, 560, 780}, true})) << "the folder is made as it is needed";
    const auto back = store.load();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->normal, QRect(12, 34, 560, 780));
    EXPECT_TRUE(back->maximized);

    for (const char *content : {"", "garbage\n\x01\x02", "[Window]\nx=1\ny=2\nwidth=300\n", "[Window]\nx=1\ny=2\nwidth=-5\nheight=9\n",
                                "[Window]\nx=a\ny=2\nwidth=300\nheight=400\n"}) {
        SCOPED_TRACE(content);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content);
        out.close();
        EXPECT_FALSE(store.load());
    }
}

// The window against the service, at a size and a clock of the test's choosing.
struct WindowSizeTest : ::testing::Test {
    QGuiApplication &app = application();
    test::TempDir home;

    static bool resizeTo(Window &window, QSize size)
    {
        QQuickWindow *shown = window.desktop.window();
        if (!shown)
            return false;
        shown->resize(size);
        return spinUntil([&] {
            QQuickItem *item = window.pageItem();
            return item && shown->size() == size && item->width() == size.width() && item->height() == size.height();
        });
    }
    // An item's rectangle in the window.
    static QRectF inWindow(QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }
};

TEST_F(WindowSizeTest, AResizedPageKeepsItsComposition)
{
    test::ServiceProcess service{VELMORA_SERVICE_BINARY, {"--now", pinnedInstant, "--weather", "北京=大雪", "--weather", "上海=晴"}};
    ASSERT_FALSE(service.address().empty());
    Window window(service.address(), home.path());
    ASSERT_TRUE(window.open());
    ASSERT_TRUE(spinUntil([&] { return window.settled(); }));
    EXPECT_GE(window.window().minimumWidth(), 1);
    EXPECT_LT(window.window().minimumWidth(), window.window().maximumWidth()) << "the window can be resized";

    struct Placement {
        QRectF background, couplet, doubleHour, today, row;
        double emitterWidth, particlesWidth;
    };
    auto measure = [&]() {
        QQuickItem *page = window.pageItem();
        auto rect = [&](const char *name) {
            QQuickItem *item = window.find(page, QString::fromLatin1(name));
            return item ? inWindow(item) : QRectF();
        };
        const auto &layer = window.desktop.root().emitterLayer();
        QQuickItem *particles = window.find(window.window().contentItem(), QStringLiteral("particles"));
        return Placement{rect("bgImageView"), rect("poemFirstLabel"), rect("chineseTimeLabel"), rect("jinLabel"),
                         rect("weatherCell"), layer ? layer->emitterSize.width : 0.0, particles ? particles->width() : 0.0};
    };

    const QSize sizes[] = {{414, 736}, {900, 820}, {360, 640}};
    std::optional<Placement> first;
    for (const QSize size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        ASSERT_TRUE(resizeTo(window, size));
        // The particle layer is made again for the new width once the resize rests.
        ASSERT_TRUE(spinUntil([&] { return measure().emitterWidth == size.width(); }, 3000)) << measure().emitterWidth;
        const Placement now = measure();
        const QRectF page(0, 0, size.width(), size.height());
        EXPECT_TRUE(now.background.contains(page)) << "the background covers the page";
        EXPECT_EQ(now.particlesWidth, size.width());
        QQuickItem *particles = window.find(window.window().contentItem(), QStringLiteral("particles"));
        // ... and falls: the new layer moves on by itself, with nothing else on the page moving.
        const ParticleEngine *engine = window.desktop.root().particleEngine();
        ASSERT_NE(engine, nullptr);
        EXPECT_TRUE(spinUntil([&] { return engine->elapsed() > 1.0 && particles->property("particleCount").toInt() > 0; }, 3000))
            << "the snow stopped at " << engine->elapsed() << " s";
        EXPECT_EQ(now.row.height(), size.height() - 64) << "the weather row fills the page below the title";
        if (!first) {
            first = now;
            continue;
        }
        // The couplet keeps its distance to the right edge, the double hour to the top left, the
        // today row to the bottom.
        EXPECT_EQ(page.right() - now.couplet.right(), 414 - first->couplet.right());
        EXPECT_EQ(now.couplet.top(), first->couplet.top());
        EXPECT_EQ(now.doubleHour.topLeft(), first->doubleHour.topLeft());
        EXPECT_EQ(page.bottom() - now.today.bottom(), 736 - first->today.bottom());
    }

    // The screens above the pages take the new size too.
    window.desktop.openCityList();
    ASSERT_TRUE(spinUntil([&] { return window.desktop.screens().count() == 1; }));
    QQuickItem *table = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (table = window.find(window.window().contentItem(), QStringLiteral("cityTable"))); }));
    ASSERT_TRUE(resizeTo(window, {700, 800}));
    EXPECT_TRUE(spinUntil([&] { return table->width() == 700; }, 1000)) << table->width();
}

// However large the scale factor (the test runs again with QT_SCALE_FACTOR=2), the window fits in
// the screen's free area, and so does its smallest size.
TEST_F(WindowSizeTest, TheFirstSizeFitsTheScreen)
{
    Window window("", home.path(), pinnedDate, DesktopOptions{});
    ASSERT_TRUE(window.desktop.load(window.engine));
    const QRect available = window.window().screen()->availableGeometry();
    SCOPED_TRACE(testing::Message() << "screen " << available.width() << "x" << available.height() << " at "
                                    << window.window().devicePixelRatio());
    EXPECT_TRUE(available.contains(window.window().frameGeometry()))
        << window.window().frameGeometry().width() << "x" << window.window().frameGeometry().height();
    EXPECT_LE(window.window().minimumHeight(), available.height());
    EXPECT_LE(window.window().minimumWidth(), available.width());
    if (available.height() >= 736 + 36) {
        EXPECT_EQ(window.window().size(), QSize(414, 736)) << "room enough: the size the pages are drawn for";
    }
}

TEST_F(WindowSizeTest, TheWindowComesBackAtTheSizeAndPlaceItWasLeft)
{
    DesktopOptions options;
    options.geometryFile = QString::fromStdString((home.path() / "state" / "window.ini").string());
    const QRect left(60, 50, 480, 700);
    {
        Window window("", home.path(), pinnedDate, options);
        ASSERT_TRUE(window.desktop.load(window.engine));
        ASSERT_TRUE(spinUntil([&] { return window.window().isVisible(); }));
        window.window().setGeometry(left);
        ASSERT_TRUE(spinUntil([&] { return window.window().geometry() == left; }));
        spinFor(100); // closed before the write settles: the close writes it
    }
    {
        Window window("", home.path(), pinnedDate, options);
        ASSERT_TRUE(window.desktop.load(window.engine));
        EXPECT_EQ(window.window().geometry(), left);
        window.window().showMaximized();
        ASSERT_TRUE(spinUntil([&] { return window.window().visibility() == QWindow::Maximized; }));
        spinFor(700); // the write after a change
        ASSERT_TRUE(WindowGeometryStore(options.geometryFile).load());
        EXPECT_TRUE(WindowGeometryStore(options.geometryFile).load()->maximized);
    }
    {
        Window window("", home.path(), pinnedDate, options);
        ASSERT_TRUE(window.desktop.load(window.engine));
        EXPECT_TRUE(spinUntil([&] { return window.window().visibility() == QWindow::Maximized; }, 2000));
        window.window().showNormal();
        EXPECT_TRUE(spinUntil([&] { return window.window().geometry() == left; }, 2000))
            << "back from maximised to where it was";
    }
}

// Five-character dates (November, December) in the forecast's six narrow columns: each is set to fit
// its column, clear of its neighbours and of the panel's edges, at every window width.
TEST_F(WindowSizeTest, DecemberDatesFitTheirColumns)
{
    test::ServiceProcess service{VELMORA_SERVICE_BINARY, {"--now", "2016-12-10T10:00:00+08:00"}};
    ASSERT_FALSE(service.address().empty());
    Window window(service.address(), home.path(), Date(std::chrono::sys_days(std::chrono::year(2016) / 12 / 10) + 2h));
    ASSERT_TRUE(window.open());
    ASSERT_TRUE(spinUntil([&] { return window.settled(); }));
    ASSERT_TRUE(spinUntil([&] { return window.pageItem() && window.find(window.pageItem(), QStringLiteral("date6th")); }));
    EXPECT_EQ(window.page().detailCell.dates[0].text(), "十二月十一");

    const char *const ordinals[] = {"1st", "2nd", "3rd", "4th", "5th", "6th"};
    for (const QSize size : {QSize(414, 736), QSize(360, 640), QSize(1000, 800)}) {
        SCOPED_TRACE(size.width());
        ASSERT_TRUE(resizeTo(window, size));
        spinFor(50);
        QQuickItem *page = window.pageItem();
        const QRectF panel = inWindow(window.find(page, QStringLiteral("detailView")));
        for (const char *row : {"date", "temp"}) {
            SCOPED_TRACE(row);
            std::vector<QRectF> drawn;
            for (const char *ordinal : ordinals) {
                QQuickItem *label = window.find(page, QString::fromLatin1(row) + QString::fromLatin1(ordinal));
                ASSERT_NE(label, nullptr);
                const QRectF box = inWindow(label);
                const double inked = label->property("contentWidth").toDouble();
                ASSERT_GT(inked, 0);
                // Where the centred text is drawn.
                drawn.emplace_back(box.center().x() - inked / 2, box.top(), inked, box.height());
                EXPECT_GE(label->property("font").value<QFont>().pixelSize(), 9) << ordinal << ": still readable";
            }
            EXPECT_GE(drawn.front().left(), panel.left() + 2) << "clear of the panel's left edge";
            EXPECT_LE(drawn.back().right(), panel.right() - 2) << "clear of the panel's right edge";
            for (std::size_t i = 1; i < drawn.size(); ++i)
                EXPECT_GE(drawn[i].left() - drawn[i - 1].right(), 2.0) << ordinals[i - 1] << " runs into " << ordinals[i];
        }
    }
}

} // namespace

// --- Pictures and text --------------------------------------------------------------------------

namespace {

// A background drawn as the page draws it: scaled to cover the page, centred.
QImage coverPicture(const QString &name, QSize page)
{
    QSvgRenderer renderer(QStringLiteral(":/pictures/%1.svg").arg(name));
    QImage image(page, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!renderer.isValid())
        return {};
    const QSizeF picture = renderer.defaultSize();
    const double scale = std::max(page.width() / picture.width(), page.height() / picture.height());
    const QSizeF drawn = picture * scale;
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF((page.width() - drawn.width()) / 2, (page.height() - drawn.height()) / 2), drawn));
    return image;
}

// How many pixels of `rect` are within a few steps of `color`.
int pixelsOf(const QImage &image, const QRectF &rect, QColor color)
{
    int count = 0;
    const QRect area = rect.toAlignedRect().intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) <= 12 && std::abs(pixel.green() - color.green()) <= 12
                && std::abs(pixel.blue() - color.blue()) <= 12)
                ++count;
        }
    return count;
}

// The crescent of the night, the osmanthus of the Mid-Autumn page and the pines stay off the
// labels they used to cover: the double hour, the title bar with its clock, the today rows and
// the lower couplet, where the page draws them.
TEST_F(DesktopTest, ThePicturesLeaveTheTextClear)
{
    QQuickItem *page = window.pageItem();
    QQuickItem *table = window.find(page, QStringLiteral("tableView"));
    ASSERT_NE(table, nullptr);
    QQuickItem *content = table->property("contentItem").value<QQuickItem *>();
    ASSERT_NE(content, nullptr);
    const double rowHeight = page->height() - table->y();
    // Where a label lies on the page while its row is in view.
    auto onPage = [&](const char *name) {
        QQuickItem *label = window.find(page, QString::fromLatin1(name));
        if (!label)
            return QRectF();
        const QRectF inTable = label->mapRectToItem(content, QRectF(0, 0, label->width(), label->height()));
        const bool secondRow = inTable.top() >= rowHeight;
        return inTable.translated(0, table->y() - (secondRow ? rowHeight : 0)).adjusted(-2, -2, 2, 2);
    };
    ASSERT_TRUE(spinUntil([&] { return !onPage("lowerPoemSecondLabel").isEmpty(); }));
    // The longest couplets there are: nine characters a line.
    DataViewController &controller = window.page();
    for (Label *label : {&controller.weatherCell.poemFirstLabel, &controller.weatherCell.poemSecondLabel})
        label->setText("月\n月\n月\n月\n月\n月\n月\n月\n月");
    for (Label *label : {&controller.detailCell.poemFirstLabel, &controller.detailCell.poemSecondLabel})
        label->setText("月月月月月月月月月");
    spinFor(50);

    const auto titleBar = [&] {
        QQuickItem *bar = window.find(page, QStringLiteral("titleView"));
        return bar ? bar->mapRectToItem(page, QRectF(0, 0, bar->width(), bar->height())) : QRectF();
    };
    struct Case {
        const char *picture;
        QColor artwork;
        std::vector<QRectF> clear;
    };
    const std::vector<Case> cases = {
        {"ClearNightBG", QColor("#f4f1de"), {onPage("chineseTimeLabel"), onPage("chineseTimeDescription")}},
        {"ZhongQiuBG", QColor("#f2b93b"), {titleBar(), onPage("chineseTimeLabel"), onPage("chineseTimeDescription"),
                                         onPage("poemFirstLabel"), onPage("poemSecondLabel"), onPage("tempNowLabel")}},
        {"SunnyBG", QColor("#33403a"), {onPage("jinLabel"), onPage("tempTodayLabel"), onPage("windDirectionLabel"),
                                        onPage("aqiLabel"), onPage("lowerPoemFirstLabel"), onPage("lowerPoemSecondLabel")}},
        {"SnowBG", QColor("#3a4048"), {onPage("jinLabel"), onPage("tempTodayLabel"), onPage("windDirectionLabel"),
                                       onPage("aqiLabel"), onPage("lowerPoemFirstLabel"), onPage("lowerPoemSecondLabel")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.picture);
        const QImage picture = coverPicture(QString::fromLatin1(c.picture), page->size().toSize());
        ASSERT_FALSE(picture.isNull());
        ASSERT_GT(pixelsOf(picture, picture.rect(), c.artwork), 50) << "the artwork is in the picture";
        for (const QRectF &rect : c.clear) {
            ASSERT_FALSE(rect.isEmpty());
            EXPECT_EQ(pixelsOf(picture, rect, c.artwork), 0)
                << "under the text at " << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
        }
    }
}

} // namespace

// --- The window's identity -------------------------------------------------------------------------

namespace {

// The window calls itself what its dialogs and notices call it, carries the application's icon,
// and names the launcher entry that is installed, whose icon is the one installed beside it.
TEST_F(DesktopTest, TheWindowCallsItselfByOneNameAndCarriesItsIcon)
{
    const QString name = QString::fromUtf8(Desktop::displayName);
    EXPECT_EQ(window.window().title(), name);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), name);
    for (const char *file : {"resources/opensource.html", "platform/qt/QtLocationService.cpp", "app/LocationAlerts.h"}) {
        QFile source(QStringLiteral(VELMORA_SOURCE_DIR "/") + QLatin1String(file));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << file;
        EXPECT_TRUE(QString::fromUtf8(source.readAll()).contains(name)) << file << " calls it something else";
    }

    EXPECT_FALSE(window.window().icon().isNull());
    EXPECT_FALSE(QGuiApplication::windowIcon().pixmap(48, 48).isNull()) << "the icon draws";

    const QString id = QGuiApplication::desktopFileName();
    ASSERT_EQ(id, QString::fromLatin1(Desktop::desktopId));
    QFile entry(QStringLiteral(VELMORA_SOURCE_DIR "/resources/desktop/%1.desktop").arg(id));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly)) << "a launcher entry of that name";
    const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("Icon=") + id));
    EXPECT_TRUE(lines.contains(QStringLiteral("Name[zh_CN]=") + name));
    QFile install(QStringLiteral(VELMORA_SOURCE_DIR "/resources/desktop/CMakeLists.txt"));
    ASSERT_TRUE(install.open(QIODevice::ReadOnly));
    const QString rules = QString::fromUtf8(install.readAll());
    EXPECT_TRUE(rules.contains(QStringLiteral("icons/hicolor/scalable/apps RENAME %1.svg").arg(id))) << "the icon is installed by that name";
    EXPECT_TRUE(rules.contains(QStringLiteral("%1.desktop").arg(id)));
}

} // namespace
