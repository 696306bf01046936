#pragma once
// Shared by the tests of velmora-widget and the desktop integration: the Qt application, the real
// velmora-service on loopback, and the shared suite written as the application writes it.
#include "core/SettingsKeys.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/PlistSettingsStore.h"
#include "platform/qt/QtHttpClient.h"
#include "tests/support/SpinUntil.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

inline QGuiApplication &guiApplication()
{
    static int argc = 1;
    static char name[] = "widgetapp_tests";
    static char *argv[] = {name, nullptr};
    // Always headless, whatever display the machine has.
    static const bool headless = qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at exit, Qt's own globals (the input devices of a window the test showed) may
    // already be gone, and tearing the application down after them crashes.
    static QGuiApplication *app = new QGuiApplication(argc, argv);
    (void)headless;
    return *app;
}

// velmora-service on a free loopback port for the life of the object.
class Service {
public:
    explicit Service(const QStringList &arguments = {})
    {
        process_.setProgram(QStringLiteral(VELMORA_SERVICE_BINARY));
        process_.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        QElapsedTimer clock;
        clock.start();
        while (!process_.canReadLine() && clock.elapsed() < 10'000)
            process_.waitForReadyRead(100);
        const QString line = QString::fromUtf8(process_.readLine()).trimmed();
        const QString prefix = QStringLiteral("velmora-service listening on ");
        if (line.startsWith(prefix))
            address_ = line.mid(prefix.size());
    }
    ~Service()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }
    Service(const Service &) = delete;
    Service &operator=(const Service &) = delete;

    // "http://127.0.0.1:PORT", or empty when the service did not start.
    const QString &address() const { return address_; }
    std::string primaryUrl() const { return (address_ + QStringLiteral("/x3/weather")).toStdString(); }
    std::string backupUrl() const { return (address_ + QStringLiteral("/heweather/pro/weather")).toStdString(); }

private:
    QProcess process_;
    QString address_;
};

// The targets of the weather requests velmora-service has seen ("/x3/weather?cityid=…&key=REDACTED"),
// in order; nothing when its log could not be read.
inline std::optional<std::vector<std::string>> requestTargets(const Service &service)
{
    QtHttpClient control;
    std::optional<JsonValue> log;
    bool done = false;
    Token token = control.get(service.address().toStdString() + "/control/requests", {}, [&](std::optional<JsonValue> answer) {
        log = std::move(answer);
        done = true;
    });
    if (!spinUntil([&] { return done; }) || !log || !(*log)["requests"])
        return std::nullopt;
    const auto requests = (*log)["requests"];
    std::vector<std::string> targets;
    for (std::size_t i = 0; i < requests->size(); ++i)
        targets.emplace_back((*requests)[i]->string("target").value_or(std::string_view()));
    return targets;
}

// The system's time, moved on by what the test says.
class ShiftedClock final : public Clock {
public:
    Date now() const override { return std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now()) + shift; }
    std::chrono::seconds shift{0};
};

// The widget city chosen, as the application writes it into the shared suite (other keys are kept).
inline void writeWidgetCity(const std::filesystem::path &home, const std::string &id, const std::string &name)
{
    PlistSettingsSystem settings(home);
    SettingsStore *suite = settings.suite(keys::suiteName);
    suite->setString(keys::displayCityID, id);
    suite->setString(keys::displayCityName, name);
    suite->synchronize();
}

// velmora-widget's environment: its files in `home`, the service at `address`, no display of the
// machine's (a test adds the one it wants).
inline QProcessEnvironment widgetEnvironment(const std::filesystem::path &home, const QString &address)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_HOME"), QString::fromStdString(home.string()));
    env.insert(QStringLiteral("VELMORA_PRIMARY_URL"), address + QStringLiteral("/x3/weather"));
    env.insert(QStringLiteral("VELMORA_BACKUP_URL"), address + QStringLiteral("/heweather/pro/weather"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

struct Run {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program to its end (thirty seconds at most) in the given environment.
inline Run runProgram(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run run;
    if (!process.waitForFinished(30'000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

} // namespace velmora::test
