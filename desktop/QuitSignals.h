#pragma once
#include <QObject>

class QSocketNotifier;

namespace velmora {

// SIGTERM (logout, a service manager) and SIGINT (Ctrl-C) end the window as closing it does: the
// application quits through its event loop, so the save on quitting runs. The handler itself only
// writes one byte to a pipe that the event loop watches; nothing else is safe in a signal handler.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;
    // False when the pipe or the handlers could not be set up (the signals then end the process).
    bool installed() const { return notifier_ != nullptr; }

Q_SIGNALS:
    void quitRequested(int signal);

private:
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace velmora
