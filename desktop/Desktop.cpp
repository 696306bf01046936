#include "Desktop.h"

#include "ParticleView.h"
#include "PictureProvider.h"
#include "StartupTrace.h"

#include "platform/qt/QtElement.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QScreen>
#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif
#include <QTimer>

#include "app/Notifications.h"

#include <cstdio>
#include <ctime>
#include <utility>

namespace velmora {

namespace {

// "LiSongPro" first, where it is installed; then the Song and Ming faces Debian ships.
const QStringList songFaces = {QStringLiteral("LiSongPro"),         QStringLiteral("AR PL UMing TW"),
                               QStringLiteral("AR PL UMing CN"),    QStringLiteral("Noto Serif CJK TC"),
                               QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Serif CJK JP")};

// A city's name as part of a file name: nothing in it may lead out of the folder.
QString fileNamePart(QString name)
{
    for (QChar &c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.isSpace() || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    if (name.startsWith(QLatin1Char('.')))
        name.replace(0, 1, QLatin1Char('_'));
    return name;
}

InitialWindowGeometry fittedGeometry(const WindowGeometryStore &store, const DesktopOptions &options)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize preferred(static_cast<int>(options.windowSize.width), static_cast<int>(options.windowSize.height));
    const QSize minimum(static_cast<int>(options.minimumWindowSize.width), static_cast<int>(options.minimumWindowSize.height));
    // Without a screen (never on a desktop), and for pictures of the pages, the window has the
    // size the pages are drawn for.
    if (!options.fitToScreen || !screen) {
        InitialWindowGeometry fixed;
        fixed.content = QRect(QPoint(0, 0), preferred);
        fixed.minimum = minimum.boundedTo(preferred);
        return fixed;
    }
    return initialWindowGeometry(store.load(), screen->availableGeometry(), preferred, minimum);
}

QString installedSongFamily()
{
    const QStringList installed = QFontDatabase::families();
    for (const QString &face : songFaces)
        if (installed.contains(face))
            return face;
    return QStringLiteral("serif");
}

} // namespace

Desktop::Desktop(const Platform &platform, QtPictures &pictures, DesktopOptions options, QObject *parent)
    : QObject(parent), platform_(platform), pictures_(pictures), options_(std::move(options)),
      geometry_(options_.geometryFile), initial_(fittedGeometry(geometry_, options_)),
      host_(Size{static_cast<double>(initial_.content.width()), static_cast<double>(initial_.content.height())}, nullptr), app_(platform), root_(platform, host_, app_.dataModel()), launch_(host_),
      pager_(root_, pictures), screens_(platform, host_, pictures), observers_(platform.notifications, this)
{
    startupMark("delegate made");
    // The pages' pictures come through the layouts' image provider (installed by `load`).
    pictures_.serveThrough(QString::fromLatin1(PictureProvider::id));
    started_.start();
    // A page is on top only while no screen covers the pages.
    host_.setShownPage(
        [this](const ViewController &controller) { return !screens_.anyOpen() && root_.isShownPage(controller); });
    host_.setSegueHandler([this](ViewController &from, const std::string &identifier) {
        return screens_.performSegue(from, identifier);
    });
    // The list posts its close while it is still on screen, when no page is on top yet: the page's
    // refresh is run once the list has gone.
    observers_.observe(std::string(notifications::closeList), [this](const Notification &) {
        if (screens_.anyOpen())
            listCloseAsked_ = true;
    });
    // The desktop has no "going to the background" after the list: its changes are saved when it closes.
    screens_.setListClosed([this] {
        app_.saveData();
        if (std::exchange(listCloseAsked_, false))
            if (DataViewController *page = root_.currentPage())
                page->refreshWhenActive();
    });
    // The pages disappear under the screens and appear again when the last one goes.
    screens_.setCovered([this](bool covered) {
        if (covered) {
            root_.viewDidDisappear();
            return;
        }
        root_.viewWillAppear();
        root_.viewDidAppear();
    });
    // The header asks for "LiSongPro" by name; where it is missing, a Song face stands in.
    QFont::insertSubstitutions(QStringLiteral("LiSongPro"), songFaces.mid(1));
    songFamily_ = installedSongFamily();
    QGuiApplication::setFont(QFont(songFamily_));
    startupMark("fonts");
    app_.applicationDidFinishLaunching();
    launch_.viewDidLoad();
}

Desktop::~Desktop() = default;

void Desktop::registerTypes()
{
    qmlRegisterType<ParticleView>("Velmora", 1, 0, "ParticleView");
}

void Desktop::startCompilingLayouts(QQmlEngine &engine)
{
    // Held by the engine: its compiled types stay in the engine's cache until they are used.
    for (const char *layout : {"qrc:/velmora/Main.qml", "qrc:/velmora/RootView.qml"})
        new QQmlComponent(&engine, QUrl(QString::fromLatin1(layout)), QQmlComponent::Asynchronous, &engine);
}

QColor Desktop::launchTop() const
{
    return toQColor(launch_.background.top);
}

QColor Desktop::launchBottom() const
{
    return toQColor(launch_.background.bottom);
}

bool Desktop::load(QQmlApplicationEngine &engine)
{
    // One name everywhere: the title bar, the dialogs ("允许“澄岚”使用您的位置？") and the notices
    // call the program 澄岚; the launcher entry and the icon are found by the application's id.
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(displayName));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(desktopId));
    // Made from the pixmap: an icon made from a file name asks every icon plugin whether it reads it.
    QGuiApplication::setWindowIcon(QIcon(QPixmap(QStringLiteral(":/pictures/velmora-icon.png"))));
    connect(&engine, &QQmlEngine::warnings, this, [this](const QList<QQmlError> &warnings) {
        qmlWarnings_ += static_cast<int>(warnings.size());
        for (const auto &warning : warnings)
            std::fprintf(stderr, "%s\n", qPrintable(warning.toString()));
    });
    engine.addImageProvider(QString::fromLatin1(PictureProvider::id), new PictureProvider(pictures_));
    engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue<QObject *>(this)}});
    startupMark("launched");
    engine.load(QUrl(QStringLiteral("qrc:/velmora/Main.qml")));
    startupMark("window loaded");
    window_ = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window_)
        return false;

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &Desktop::applicationStateChanged);
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] { app_.applicationWillTerminate(); });
#ifndef QT_NO_SESSIONMANAGER
    // The desktop session is ending: the list is saved now, before the session manager ends the
    // process (which may come as a signal or not at all).
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { app_.saveData(); });
#endif
    // Hiding or minimising the window is going to the background; showing it again is coming back.
    connect(window_, &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
        if (visibility == QWindow::Minimized || visibility == QWindow::Hidden)
            wentAway();
        else if (window_->isExposed())
            cameBack();
    });
    // Another workspace: the window stays "visible" but is no longer exposed.
    window_->installEventFilter(this);
    // A resized window lays its pages out anew; the particles span the new width once it rests.
    resizeSettle_.setSingleShot(true);
    resizeSettle_.setInterval(150);
    connect(&resizeSettle_, &QTimer::timeout, this, &Desktop::resized);
    connect(window_, &QWindow::widthChanged, &resizeSettle_, qOverload<>(&QTimer::start));
    connect(window_, &QWindow::heightChanged, &resizeSettle_, qOverload<>(&QTimer::start));
    if (!options_.geometryFile.isEmpty()) {
        geometry_.watch(window_);
        connect(qGuiApp, &QCoreApplication::aboutToQuit, &geometry_, &WindowGeometryStore::flush);
    }
    watchForResume();
    return true;
}

void Desktop::resized()
{
    if (!window_)
        return;
    const Size size{static_cast<double>(window_->width()), static_cast<double>(window_->height())};
    if (size.width == host_.screenSize().width && size.height == host_.screenSize().height)
        return;
    host_.setScreenSize(size);
    // The layer of the page on screen, made again for the new width.
    if (DataViewController *page = root_.currentPage(); page && appeared_ && !root_.pendingPage())
        page->updateEmitter();
}

void Desktop::watchCityList()
{
    // The terminal program and others save the list too: their changes are taken in as they land,
    // so that this window never holds (or writes) an older list. A save replaces the file by rename,
    // so the folder is watched as well and the file's watch is set again after every change.
    // The watch starts with the activation, which reads the list itself: the first page does not
    // wait for it, and a start that ends there (the start-up timing) does not pay for closing it
    // (closing a watch waits for the kernel, some 15 ms).
    const QString file = QString::fromStdString(app_.dataModel().dataFilePath());
    const QString folder = QString::fromStdString(app_.dataModel().documentsDirectory());
    // The folder exists by now (the launch saved the list), made private by that save; a folder
    // that could not be made is not watched, and the list is taken in at each activation still.
    auto *watcher = new QFileSystemWatcher(this);
    if (!watcher->addPath(folder))
        std::fprintf(stderr, "velmora: cannot watch %s for changes of the city list by other programs\n", qPrintable(folder));
    if (QFileInfo::exists(file))
        watcher->addPath(file);
    auto *settle = new QTimer(this);
    settle->setSingleShot(true);
    settle->setInterval(50); // a burst of changes (temporary file, rename) is taken once
    auto changed = [watcher, settle, file] {
        if (!watcher->files().contains(file) && QFileInfo::exists(file))
            watcher->addPath(file);
        settle->start();
    };
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, changed);
    connect(watcher, &QFileSystemWatcher::fileChanged, this, changed);
    connect(settle, &QTimer::timeout, this, [this] { app_.cityListChangedElsewhere(); });
}

void Desktop::rootLoaded()
{
    if (loaded_)
        return;
    loaded_ = true;
    startupMark("page container loaded");
    root_.viewDidLoad();
    startupMark("first page made");
    root_.viewWillAppear();
    startupMark("first page laid out");

    // The page has appeared once it is on screen: its refresh, its tip and the activation (which
    // may refresh and locate as well) wait for the first frame, so that nothing the first page does
    // not need holds it back. The start-up timing quits right there.
    connect(this, &Desktop::firstPageDrawn, this, [this] {
        if (options_.quitAfterFirstPage || options_.selfTest) {
            std::printf("first page drawn after %lld ms\n", static_cast<long long>(started_.elapsed()));
            std::fflush(stdout);
        }
        if (options_.quitAfterFirstPage) {
            QCoreApplication::exit(0);
            return;
        }
        // On the next turn of the loop, once the frame is delivered.
        QTimer::singleShot(0, this, &Desktop::appeared);
    }, Qt::SingleShotConnection);
    if (window_) {
        connect(window_, &QQuickWindow::frameSwapped, this, [this] {
            startupMark("first page drawn");
            Q_EMIT firstPageDrawn();
        }, Qt::SingleShotConnection);
        window_->update();
        // A window that is never exposed (started minimised, or a compositor that holds it back)
        // draws no frame; its page still refreshes and the application still becomes active.
        if (!options_.quitAfterFirstPage)
            QTimer::singleShot(2000, this, &Desktop::appeared);
    } else {
        appeared();
    }
    if (options_.selfTest) {
        connect(this, &Desktop::firstPageDrawn, this, [this] {
            // The layouts the start leaves until they are needed are compiled here (each error
            // is printed as it is found).
            QVariant errors;
            QMetaObject::invokeMethod(window_, "compileLayouts", Q_RETURN_ARG(QVariant, errors));
            qmlWarnings_ += static_cast<int>(errors.toList().size());
            // Give the layouts a moment to report late warnings (images, bindings) before judging.
            QTimer::singleShot(500, this, [this] { QCoreApplication::exit(qmlWarnings_ > 0 ? 1 : 0); });
        }, Qt::SingleShotConnection);
    }
    if (!options_.screenshotDir.isEmpty())
        takeScreenshots();
}

void Desktop::openCityList()
{
    DataViewController *page = root_.currentPage();
    if (!page || screens_.anyOpen() || host_.alertShown() || root_.pendingPage())
        return;
    page->menuButton.tap();
}

void Desktop::openSettings()
{
    openCityList();
    QtScreen *top = screens_.top();
    if (top && top->kind() == QLatin1String("CityList") && screens_.count() == 1)
        top->tapButton(QStringLiteral("settingButton"));
}

void Desktop::appeared()
{
    if (appeared_)
        return;
    appeared_ = true;
    watchCityList();
    root_.viewDidAppear();
    active_ = true;
    app_.applicationDidBecomeActive();
    Q_EMIT firstPageShownChanged();
    startupMark("active");
}

void Desktop::applicationStateChanged(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        // Where the platform itself hid the application, its return is coming back.
        if (away_ && window_ && window_->isExposed())
            cameBack();
        break;
    case Qt::ApplicationInactive:
        // The keyboard focus went to another window: the page stays as it is.
        break;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        wentAway();
        break;
    }
}

void Desktop::wentAway()
{
    // Until the first page has appeared the application has not become active yet.
    if (!appeared_ || away_)
        return;
    away_ = true;
    if (active_)
        app_.applicationWillResignActive();
    active_ = false;
    app_.applicationDidEnterBackground();
}

void Desktop::cameBack()
{
    if (!appeared_ || !away_)
        return;
    away_ = false;
    active_ = true;
    app_.applicationWillEnterForeground();
    app_.applicationDidBecomeActive();
}

bool Desktop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window_ && event->type() == QEvent::Expose) {
        if (!window_->isExposed())
            wentAway();
        else if (window_->isVisible() && window_->visibility() != QWindow::Minimized)
            cameBack();
    }
    return QObject::eventFilter(watched, event);
}

namespace {

qint64 clockMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<qint64>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

} // namespace

void Desktop::watchForResume()
{
    // Sleep stops the monotonic clock but not the boot clock: a gap between them that grew since
    // the last look is a resume. A look every few seconds costs nothing.
    lastBootMs_ = clockMs(CLOCK_BOOTTIME);
    lastMonotonicMs_ = clockMs(CLOCK_MONOTONIC);
    resumeWatch_ = new QTimer(this);
    resumeWatch_->setInterval(5000);
    connect(resumeWatch_, &QTimer::timeout, this, [this] {
        const qint64 boot = clockMs(CLOCK_BOOTTIME);
        const qint64 monotonic = clockMs(CLOCK_MONOTONIC);
        const qint64 slept = (boot - lastBootMs_) - (monotonic - lastMonotonicMs_);
        lastBootMs_ = boot;
        lastMonotonicMs_ = monotonic;
        if (slept < 2000 || !appeared_ || away_)
            return;
        // Back from sleep with the window on screen: as if it had come back to it.
        if (active_)
            app_.applicationWillResignActive();
        active_ = true;
        app_.applicationWillEnterForeground();
        app_.applicationDidBecomeActive();
    });
    resumeWatch_->start();
}

// --- Screenshots ---------------------------------------------------------------------------------

void Desktop::takeScreenshots()
{
    if (!QDir().mkpath(options_.screenshotDir)) {
        std::fprintf(stderr, "velmora: cannot create %s\n", qPrintable(options_.screenshotDir));
        QCoreApplication::exit(1);
        return;
    }
    shotIndex_ = 0;
    shotWait_.start();
    auto *poll = new QTimer(this);
    poll->setInterval(100);
    connect(poll, &QTimer::timeout, this, [this, poll] {
        screenshotNext();
        if (shotIndex_ >= pager_.count())
            poll->deleteLater();
    });
    poll->start();
}

void Desktop::screenshotNext()
{
    const QtPage *page = pager_.current();
    if (shotForecastAt_ > 0) {
        // The forecast row has scrolled into view: save it and scroll back.
        if (shotWait_.elapsed() < shotForecastAt_)
            return;
        saveScreenshot(page, QStringLiteral("-forecast"));
        showRow(0);
        shotForecastAt_ = 0;
        nextScreenshotPage();
        return;
    }
    // A page is ready once its refresh has ended, its fades have run out and the particles have had
    // time to fall into view; a service that never answers only delays it.
    const bool settled = page && !page->refreshing() && elementClockMs() >= page->fadesEndAt() + 200
        && shotWait_.elapsed() >= 1500;
    if (!settled && shotWait_.elapsed() < 30'000)
        return;
    saveScreenshot(page, QString());
    showRow(1);
    shotForecastAt_ = shotWait_.elapsed() + 600;
}

void Desktop::showRow(int row)
{
    // Straight to the layout: a window that never gets the keyboard focus (no window manager) still
    // scrolls.
    auto *rootView = window_ ? window_->findChild<QQuickItem *>(QStringLiteral("rootView")) : nullptr;
    if (rootView)
        QMetaObject::invokeMethod(rootView, "showRow", Q_ARG(QVariant, QVariant(row)));
}

void Desktop::saveScreenshot(const QtPage *page, const QString &suffix)
{
    if (!window_ || !page)
        return;
    const QString file = QDir(options_.screenshotDir)
                             .filePath(QStringLiteral("%1-%2%3.png")
                                           .arg(shotIndex_ + 1, 2, 10, QLatin1Char('0'))
                                           .arg(fileNamePart(page->cityName()), suffix));
    if (window_->grabWindow().save(file))
        std::printf("screenshot %s\n", qPrintable(file));
    else
        std::fprintf(stderr, "velmora: could not save %s\n", qPrintable(file));
    std::fflush(stdout);
}

void Desktop::nextScreenshotPage()
{
    ++shotIndex_;
    if (shotIndex_ < pager_.count()) {
        pager_.goToPage(shotIndex_);
        shotWait_.restart();
        return;
    }
    Q_EMIT screenshotsDone();
    if (options_.quitAfterScreenshots)
        QCoreApplication::quit();
}

} // namespace velmora
