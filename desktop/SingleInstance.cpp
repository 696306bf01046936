#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

namespace velmora {

namespace {

constexpr QByteArrayView raiseWord = "raise\n";

} // namespace

bool LaunchArguments::isAppUrl(const QString &argument)
{
    const QUrl url(argument, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("velmora") && url.host() == QLatin1String("velmora")
        && url.userInfo().isEmpty() && url.port() == -1 && (url.path().isEmpty() || url.path() == QLatin1String("/"))
        && !url.hasQuery() && !url.hasFragment();
}

LaunchArguments LaunchArguments::parse(const QStringList &positional)
{
    LaunchArguments arguments;
    for (const QString &argument : positional)
        if (!isAppUrl(argument))
            arguments.ignored << argument;
    return arguments;
}

SingleInstance::SingleInstance(QString key, QObject *parent) : QObject(parent)
{
    std::string problem;
    if (const auto folder = Locations::runtimeDir(&problem))
        socketPath_ = QDir(QString::fromStdString(folder->string())).filePath(key);
    else
        problem_ = QString::fromStdString(problem);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance()
{
    server_.close();
}

QString SingleInstance::keyFor(const Locations &locations)
{
    // The same data folders are the same application, whoever started it and from where.
    const QString folders = QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromStdString(locations.dataRoot.string())))
        + QLatin1Char('\n')
        + QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromStdString(locations.configRoot.string())));
    const QByteArray hash = QCryptographicHash::hash(folders.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("velmora-%1-%2").arg(static_cast<qulonglong>(getuid())).arg(QString::fromLatin1(hash));
}

SingleInstance::Role SingleInstance::start(int patienceMs)
{
    if (socketPath_.isEmpty())
        return Role::refused;
    auto lock = std::make_unique<QLockFile>(socketPath_ + QStringLiteral(".lock"));
    // Only a lock whose process is gone is stale; the window may well run for days.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        lock_ = std::move(lock);
        QLocalServer::removeServer(socketPath_); // left behind by a window that crashed
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        if (!server_.listen(socketPath_))
            qWarning("velmora: later launches cannot reach this window: %s", qPrintable(server_.errorString()));
        return Role::primary;
    }
    // The lock is taken: the first window may still be starting, so keep trying for a while.
    QDeadlineTimer deadline(patienceMs);
    do {
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(500)) {
            socket.write(raiseWord.data(), raiseWord.size());
            if (socket.waitForBytesWritten(1000)) {
                socket.disconnectFromServer();
                if (socket.state() != QLocalSocket::UnconnectedState)
                    socket.waitForDisconnected(1000);
                return Role::forwarded;
            }
        }
        // The holder may have ended meanwhile: then this launch becomes the window.
        if (lock->tryLock(0)) {
            lock_ = std::move(lock);
            QLocalServer::removeServer(socketPath_);
            server_.setSocketOptions(QLocalServer::UserAccessOption);
            server_.listen(socketPath_);
            return Role::primary;
        }
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    return Role::failed;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A caller that says nothing useful in a second is dropped.
        QTimer::singleShot(1000, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() < raiseWord.size())
                return;
            const QByteArray said = socket->read(raiseWord.size());
            socket->abort();
            if (said == raiseWord)
                Q_EMIT raiseRequested();
        });
    }
}

} // namespace velmora
