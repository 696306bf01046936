#pragma once
#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace velmora {

// What keeps the card current while it stays on the desktop, where it never comes into view again
// as a phone's widget does: the refresh decision runs again on a timer and after the system resumes
// from sleep, and a change of the shared settings file (the application chose another widget city)
// is passed on at once.
//
// Resuming is seen two ways: logind's PrepareForSleep signal on the system bus, where there is one,
// and a jump between the wall clock and the monotonic clock (which stops while the system sleeps),
// compared every few seconds; a clock set by hand counts as well, and costs at most one check.
class CardUpdates final : public QObject {
    Q_OBJECT
public:
    struct Options {
        // How often the refresh decision runs again: a few minutes, well inside the cache's 1200 s.
        std::chrono::milliseconds period{std::chrono::minutes(5)};
        // How often the two clocks are compared.
        std::chrono::milliseconds wakeCheck{std::chrono::seconds(10)};
        // A difference between them beyond this is a resume (or a clock set).
        std::chrono::milliseconds wakeJump{std::chrono::seconds(30)};
        // After a resume the decision runs at once and again this much later: the network often
        // comes back some seconds after the system, and a refresh that failed meanwhile would
        // otherwise wait a whole period.
        std::chrono::milliseconds afterResume{std::chrono::seconds(30)};
        // The bus that carries logind's signal: empty for the system bus (tests give one of theirs).
        QString sleepBus = {};
    };
    // The defaults, with the period from VELMORA_CARD_REFRESH_SECONDS when that holds a positive
    // number of seconds (for tests; fractions allowed). `error` says why a value set there is unused.
    static Options optionsFromEnvironment(std::string *error = nullptr);
    // The period a VELMORA_CARD_REFRESH_SECONDS text gives; nothing when it gives none.
    static std::optional<std::chrono::milliseconds> periodFromText(const char *text);

    // `recheck`: run the refresh decision again. `settingsChanged`: the shared settings file was
    // replaced or changed (debounced: one call for a burst of changes).
    CardUpdates(const Clock &wallClock, std::filesystem::path suiteFile, Options options, std::function<void()> recheck,
                std::function<void()> settingsChanged, QObject *parent = nullptr);
    ~CardUpdates() override;

    // Starts the timers, the file watch and the system bus subscription.
    void start();

    // Whether logind's signal is subscribed (false without a system bus, or built without QtDBus).
    bool watchesSleep() const { return watchesSleep_; }

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    void watch();
    void compareClocks();
    void resumed();
    void listenForSleep();

    const Clock &wallClock_;
    std::filesystem::path suiteFile_;
    Options options_;
    std::function<void()> recheck_;
    std::function<void()> settingsChanged_;

    QTimer period_;
    QTimer wake_;
    QTimer settle_;
    QTimer afterResume_;
    QFileSystemWatcher watcher_;
    QElapsedTimer monotonic_;
    Date lastWall_{};
    bool watchesSleep_ = false;
};

} // namespace velmora
