#pragma once
#include "QtPager.h"
#include "QtScreens.h"
#include "WindowGeometry.h"

#include "app/AppDelegate.h"
#include "app/LaunchViewController.h"
#include "app/RootViewController.h"
#include "platform/Platform.h"
#include "platform/qt/QtHost.h"
#include "platform/qt/QtPictures.h"

#include <QColor>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

class QQmlApplicationEngine;
class QQmlEngine;

namespace velmora {

struct DesktopOptions {
    Size windowSize{414, 736};  // points; the phone-sized window the pages are drawn for, the first size where it fits
    Size minimumWindowSize{360, 640}; // the smallest the user may make it (less on a screen smaller than that)
    QString geometryFile;       // non-empty: the window's size and place are kept there between runs
    bool fitToScreen = true;    // false: exactly `windowSize`, whatever the screen (screenshots compare at one size)
    QString screenshotDir;      // non-empty: save every city page there once it has settled
    bool quitAfterScreenshots = false;
    bool quitAfterFirstPage = false;
    bool selfTest = false;      // load every layout, draw the first page, quit; fail on any QML warning
};

// The window of the application: the launch gradient, then the page container with its pages, the
// particle layer and the dialog. It owns the application delegate and the controllers, hands them
// to the layouts, and maps the window's life (shown, active, hidden, closed) to the delegate's calls.
class Desktop : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *pager READ pagerObject CONSTANT)
    Q_PROPERTY(QObject *host READ hostObject CONSTANT)
    Q_PROPERTY(QObject *screens READ screensObject CONSTANT)
    Q_PROPERTY(QColor launchTop READ launchTop CONSTANT)
    Q_PROPERTY(QColor launchBottom READ launchBottom CONSTANT)
    // The window's first geometry (fitted to the screen, or as it was left) and its smallest size.
    Q_PROPERTY(int windowX READ windowX CONSTANT)
    Q_PROPERTY(int windowY READ windowY CONSTANT)
    Q_PROPERTY(int windowWidth READ windowWidth CONSTANT)
    Q_PROPERTY(int windowHeight READ windowHeight CONSTANT)
    Q_PROPERTY(bool windowMaximized READ windowMaximized CONSTANT)
    Q_PROPERTY(int minimumWidth READ minimumWidth CONSTANT)
    Q_PROPERTY(int minimumHeight READ minimumHeight CONSTANT)
    Q_PROPERTY(QString songFamily READ songFamily CONSTANT)
    // The first page is on screen and has appeared: what it did not need may be made now.
    Q_PROPERTY(bool firstPageShown READ firstPageShown NOTIFY firstPageShownChanged)

public:
    Desktop(const Platform &platform, QtPictures &pictures, DesktopOptions options, QObject *parent = nullptr);
    ~Desktop() override;

    // What the program calls itself in the window's title (as in its dialogs and notices), and the
    // id its launcher entry, icon and AppStream data are installed under.
    static constexpr const char *displayName = "澄岚";
    static constexpr const char *desktopId = "com.tallowmere.Velmora";

    // Registers the layouts' own item types; once per process, before any layout loads.
    static void registerTypes();
    // Starts compiling the window's layout and its first page's on the engine's loading thread, so
    // that `load` finds them ready; the work runs beside whatever this thread does meanwhile.
    static void startCompilingLayouts(QQmlEngine &engine);
    // Loads the window. False when the layouts cannot be loaded.
    bool load(QQmlApplicationEngine &engine);

    QObject *pagerObject() { return &pager_; }
    QObject *hostObject() { return &host_; }
    QObject *screensObject() { return &screens_; }
    QColor launchTop() const;
    QColor launchBottom() const;
    int windowX() const { return initial_.content.x(); }
    int windowY() const { return initial_.content.y(); }
    int windowWidth() const { return initial_.content.width(); }
    int windowHeight() const { return initial_.content.height(); }
    bool windowMaximized() const { return initial_.maximized; }
    int minimumWidth() const { return initial_.minimum.width(); }
    int minimumHeight() const { return initial_.minimum.height(); }
    // The Song (Ming) face for every Chinese text, the header's "LiSongPro" included.
    QString songFamily() const { return songFamily_; }
    bool firstPageShown() const { return appeared_; }

    // The layouts call this once the page container's layout is ready: the container loads and the
    // first page shows.
    Q_INVOKABLE void rootLoaded();
    // Keyboard shortcuts of the window: the city list over the page on screen (Ctrl+L), and the
    // settings over that list (Ctrl+,). Nothing while a screen or dialog is already up.
    Q_INVOKABLE void openCityList();
    Q_INVOKABLE void openSettings();

    AppDelegate &appDelegate() { return app_; }
    RootViewController &root() { return root_; }
    QtPager &pager() { return pager_; }
    QtHost &host() { return host_; }
    QtScreens &screens() { return screens_; }
    QQuickWindow *window() const { return window_; }
    int qmlWarnings() const { return qmlWarnings_; }

Q_SIGNALS:
    void firstPageDrawn();
    void firstPageShownChanged();
    void screenshotsDone();

private:
    void appeared();
    void watchCityList();
    void applicationStateChanged(Qt::ApplicationState state);
    // The window left the screen (hidden, minimised, another workspace) or came back to it; the
    // system resumed from sleep. Only these are activations: focus moving between windows is not.
    void wentAway();
    void cameBack();
    void watchForResume();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void takeScreenshots();
    void screenshotNext();
    void saveScreenshot(const QtPage *page, const QString &suffix);
    void nextScreenshotPage();
    void showRow(int row);
    void resized();

    const Platform &platform_;
    QtPictures &pictures_;
    DesktopOptions options_;
    WindowGeometryStore geometry_;
    InitialWindowGeometry initial_; // before the host: the controllers lay out for this size
    QtHost host_;
    AppDelegate app_; // before the root: the root is made on its city list
    RootViewController root_;
    LaunchViewController launch_;
    QtPager pager_;
    QtScreens screens_; // after the root: the city list points at its pages
    QString songFamily_;
    QPointer<QQuickWindow> window_;
    bool active_ = false;
    bool away_ = false;          // hidden, minimised or not exposed since the first page appeared
    bool listCloseAsked_ = false; // the city list posted its close and is still on screen
    ObserverScope observers_;
    QTimer *resumeWatch_ = nullptr;
    QTimer resizeSettle_; // the particle layer is made again once a resize has come to rest
    qint64 lastBootMs_ = 0;      // CLOCK_BOOTTIME runs on through sleep, CLOCK_MONOTONIC does not
    qint64 lastMonotonicMs_ = 0;
    bool loaded_ = false;
    bool appeared_ = false; // the first page has been drawn and told so
    int qmlWarnings_ = 0;
    QElapsedTimer started_;

    // Screenshots.
    int shotIndex_ = 0;
    QElapsedTimer shotWait_;
    qint64 shotForecastAt_ = 0; // when the forecast row is in view (ms of shotWait_); 0: not asked
};

} // namespace velmora
