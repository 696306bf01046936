#pragma once
#include "platform/Locations.h"

#include <QLockFile>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace velmora {

// What the arguments of a launch ask for. The only address the application answers is
// "velmora://velmora" (the today card opens it): it shows the window, as a plain launch does.
// Every other argument is ignored, so a link cannot make the program do anything else.
struct LaunchArguments {
    QStringList ignored; // the arguments that were not understood

    static bool isAppUrl(const QString &argument);
    static LaunchArguments parse(const QStringList &positional);
};

// One running window per user and data folder. The first launch holds a lock file and listens on a
// local socket that only its user may open; a later launch finds the lock taken, asks the running
// one to show its window, and ends. Nothing but the fixed word "raise" is accepted on the socket.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary,   // this process shows the window; raiseRequested() fires for every later launch
        forwarded, // another process shows the window and was asked to raise it
        failed,    // another process holds the lock but does not answer
        refused,   // the private folder for the lock and the socket failed its check: problem() says why
    };

    // `key` names the socket and the lock; keyFor() derives it from the user and the data folders.
    explicit SingleInstance(QString key, QObject *parent = nullptr);
    ~SingleInstance() override;

    static QString keyFor(const Locations &locations);
    // Where the socket and the lock live: in Locations::runtimeDir(), a folder only this user may
    // enter, so no other user can plant a lock (no window) or a socket (a launch that "raises" no
    // window). Empty when that folder was refused.
    QString socketPath() const { return socketPath_; }
    // Why the folder was refused; empty otherwise.
    QString problem() const { return problem_; }

    // `patienceMs`: how long a later launch keeps trying while the first one is still starting.
    Role start(int patienceMs = 5000);

Q_SIGNALS:
    void raiseRequested();

private:
    void accept();

    QString socketPath_;
    QString problem_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};

} // namespace velmora
