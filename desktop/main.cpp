// velmora: the application window.
#include "Desktop.h"

#include "core/NetworkManager.h"
#include "platform/NoLocationService.h"
#include "platform/PlistSettingsStore.h"
#include "platform/qt/QtHttpClient.h"
#include "platform/qt/QtRunLoop.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QGuiApplication>
#include <QQmlApplicationEngine>

#include <cstdio>
#include <memory>

using namespace velmora;

namespace {

// A clock that always answers the same instant (VELMORA_NOW), for screenshots of a chosen hour.
class FixedClock final : public Clock {
public:
    explicit FixedClock(Date now) : now_(now) {}
    Date now() const override { return now_; }

private:
    Date now_;
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("velmora"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Velmora"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Velmora: the weather of your cities, with classical couplets."));
    parser.addHelpOption();
    const QCommandLineOption selfTest(QStringLiteral("self-test"),
                                      QStringLiteral("Load every layout, draw the first page and quit; fails on any layout warning."));
    const QCommandLineOption screenshots(QStringLiteral("screenshots"),
                                         QStringLiteral("Save a picture of every city page into <dir>."), QStringLiteral("dir"));
    const QCommandLineOption quitAfterScreenshots(QStringLiteral("quit-after-screenshots"),
                                                  QStringLiteral("Quit once every page is saved."));
    const QCommandLineOption quitAfterFirstPage(QStringLiteral("quit-after-first-page"),
                                                QStringLiteral("Quit once the first page is drawn (start-up timing)."));
    parser.addOptions({selfTest, screenshots, quitAfterScreenshots, quitAfterFirstPage});
    parser.process(application);

    const Locations locations = Locations::fromProcessEnvironment();
    std::unique_ptr<Clock> clock = std::make_unique<SystemClock>();
    if (const QByteArray pinned = qgetenv("VELMORA_NOW"); !pinned.isEmpty()) {
        const QDateTime instant = QDateTime::fromString(QString::fromUtf8(pinned), Qt::ISODateWithMs);
        if (!instant.isValid() || instant.timeSpec() == Qt::LocalTime) {
            std::fprintf(stderr, "velmora: VELMORA_NOW must be an ISO-8601 instant with an offset, e.g. 2016-05-21T12:00:00+08:00\n");
            return 2;
        }
        clock = std::make_unique<FixedClock>(Date(std::chrono::milliseconds(instant.toMSecsSinceEpoch())));
    }

    PlistSettingsSystem settings(locations.configRoot);
    NotificationCenter notifications;
    QtRunLoop runLoop;
    SystemRandom random;
    NoLocationService location;
    QtHttpClient http;
    QtPictures pictures;
    const Platform platform{settings, notifications, runLoop, *clock, random, location, http, pictures, locations,
                            NetworkManager::loadFromProcessEnvironment(locations)};

    DesktopOptions options;
    options.selfTest = parser.isSet(selfTest);
    options.screenshotDir = parser.value(screenshots);
    options.quitAfterScreenshots = parser.isSet(quitAfterScreenshots);
    options.quitAfterFirstPage = parser.isSet(quitAfterFirstPage);

    Desktop::registerTypes();
    Desktop desktop(platform, pictures, options);
    QQmlApplicationEngine engine;
    if (!desktop.load(engine)) {
        std::fprintf(stderr, "velmora: the window's layouts could not be loaded\n");
        return 1;
    }
    return QGuiApplication::exec();
}
