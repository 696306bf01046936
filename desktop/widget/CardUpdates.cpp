#include "CardUpdates.h"

#include <QFileInfo>

#ifdef VELMORA_CARD_DBUS
#include <QDBusConnection>
#endif

#include <cmath>
#include <cstdlib>
#include <string>

namespace velmora {

namespace {
// Several change events arrive for one atomic rewrite (the new file created, renamed over the old).
constexpr int settleMs = 150;
} // namespace

std::optional<std::chrono::milliseconds> CardUpdates::periodFromText(const char *text)
{
    if (!text || !*text)
        return std::nullopt;
    char *end = nullptr;
    const double seconds = std::strtod(text, &end);
    // At least a tenth of a second, at most a day: anything else is a typing error.
    if (*end != '\0' || !std::isfinite(seconds) || seconds < 0.1 || seconds > 86'400.0)
        return std::nullopt;
    return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

CardUpdates::Options CardUpdates::optionsFromEnvironment(std::string *error)
{
    Options options;
    const char *text = std::getenv("VELMORA_CARD_REFRESH_SECONDS");
    if (const auto period = periodFromText(text))
        options.period = *period;
    else if (text && *text && error)
        *error = std::string("VELMORA_CARD_REFRESH_SECONDS=") + text
            + " is not a number of seconds from 0.1 to 86400; the card checks every five minutes";
    return options;
}

CardUpdates::CardUpdates(const Clock &wallClock, std::filesystem::path suiteFile, Options options,
                         std::function<void()> recheck, std::function<void()> settingsChanged, QObject *parent)
    : QObject(parent), wallClock_(wallClock), suiteFile_(std::move(suiteFile)), options_(options),
      recheck_(std::move(recheck)), settingsChanged_(std::move(settingsChanged))
{
    period_.setInterval(options_.period);
    wake_.setInterval(options_.wakeCheck);
    settle_.setInterval(settleMs);
    settle_.setSingleShot(true);
    afterResume_.setInterval(options_.afterResume);
    afterResume_.setSingleShot(true);
    connect(&afterResume_, &QTimer::timeout, this, [this] { recheck_(); });
    connect(&period_, &QTimer::timeout, this, [this] {
        watch(); // the folder may have been made since
        recheck_();
    });
    connect(&wake_, &QTimer::timeout, this, &CardUpdates::compareClocks);
    connect(&settle_, &QTimer::timeout, this, [this] { settingsChanged_(); });
    const auto changed = [this] {
        // A rewrite by rename leaves the old file's watch behind: watch the new file.
        watch();
        settle_.start();
    };
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, changed);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, changed);
}

CardUpdates::~CardUpdates() = default;

void CardUpdates::start()
{
    watch();
    monotonic_.start();
    lastWall_ = wallClock_.now();
    period_.start();
    wake_.start();
    // Once the card is drawn: connecting to the system bus is a round trip it need not wait for.
    QTimer::singleShot(0, this, &CardUpdates::listenForSleep);
}

void CardUpdates::listenForSleep()
{
#ifdef VELMORA_CARD_DBUS
    QDBusConnection bus = options_.sleepBus.isEmpty()
        ? QDBusConnection::systemBus()
        : QDBusConnection::connectToBus(options_.sleepBus, QStringLiteral("velmora-card-sleep"));
    watchesSleep_ = bus.isConnected()
        && bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                       SLOT(prepareForSleep(bool)));
#endif
}

void CardUpdates::watch()
{
    // The folder sees the settings file appear and be replaced; the file itself, changes in place.
    const QString folder = QString::fromStdString(suiteFile_.parent_path().string());
    const QString file = QString::fromStdString(suiteFile_.string());
    if (!watcher_.directories().contains(folder) && QFileInfo(folder).isDir())
        watcher_.addPath(folder);
    if (!watcher_.files().contains(file) && QFileInfo(file).isFile())
        watcher_.addPath(file);
}

void CardUpdates::compareClocks()
{
    const Date wall = wallClock_.now();
    const auto wallElapsed = std::chrono::duration_cast<std::chrono::milliseconds>(wall - lastWall_);
    const std::chrono::milliseconds monotonicElapsed(monotonic_.restart());
    lastWall_ = wall;
    if (std::chrono::abs(wallElapsed - monotonicElapsed) > options_.wakeJump)
        resumed();
}

void CardUpdates::resumed()
{
    recheck_();
    afterResume_.start();
}

void CardUpdates::prepareForSleep(bool sleeping)
{
    if (sleeping)
        return;
    // The clocks are compared afresh from here, so the same resume is not counted twice.
    monotonic_.restart();
    lastWall_ = wallClock_.now();
    resumed();
}

} // namespace velmora
