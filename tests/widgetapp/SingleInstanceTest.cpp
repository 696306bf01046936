// One Velmora window per user and data folder: the launch arguments understood, the handshake between
// a first and a later launch, and two real velmora processes.
#include "Support.h"

#include "SingleInstance.h"

#include <QLocalSocket>
#include <QLockFile>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace velmora;

namespace {

TEST(LaunchArguments, OnlyTheApplicationsOwnAddressIsUnderstood)
{
    const std::pair<const char *, bool> cases[] = {
        {"velmora://velmora", true},
        {"velmora://velmora/", true},
        {"VELMORA://VELMORA", true}, // scheme and host are case-blind
        {"velmora://velmora/settings", false},
        {"velmora://velmora?city=CN101010100", false},
        {"velmora://velmora#x", false},
        {"velmora://evil", false},
        {"velmora://user@velmora", false},
        {"velmora://velmora:80", false},
        {"velmora:velmora", false},
        {"http://velmora", false},
        {"file:///etc/passwd", false},
        {"/tmp/Citys.plist", false},
        {"", false},
        {"velmora://velmora\nrm", false},
    };
    for (const auto &[argument, understood] : cases) {
        EXPECT_EQ(LaunchArguments::isAppUrl(QString::fromUtf8(argument)), understood) << argument;
        EXPECT_EQ(LaunchArguments::parse({QString::fromUtf8(argument)}).ignored.isEmpty(), understood) << argument;
    }
    EXPECT_TRUE(LaunchArguments::parse({}).ignored.isEmpty());
    EXPECT_EQ(LaunchArguments::parse({QStringLiteral("velmora://velmora"), QStringLiteral("x")}).ignored, QStringList{QStringLiteral("x")});
}

struct SingleInstanceTest : ::testing::Test {
    QGuiApplication &app = test::guiApplication();
    test::TempDir runtime;
    QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");

    // Where the lock and the socket go: the program's private folder inside XDG_RUNTIME_DIR.
    std::filesystem::path folder() const { return runtime.path() / "velmora"; }

    void SetUp() override
    {
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path().string()));
        std::filesystem::create_directory(folder());
        std::filesystem::permissions(folder(), std::filesystem::perms::owner_all);
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", previousRuntime); }
};

TEST_F(SingleInstanceTest, TheKeyFollowsTheDataFolders)
{
    const Locations one{"/home/a/.local/share/velmora", "/home/a/.config/velmora"};
    const Locations other{"/tmp/demo", "/tmp/demo"};
    EXPECT_EQ(SingleInstance::keyFor(one), SingleInstance::keyFor(Locations{"/home/a/.local/share/velmora/", "/home/a/.config/velmora"}));
    EXPECT_NE(SingleInstance::keyFor(one), SingleInstance::keyFor(other));
    EXPECT_TRUE(SingleInstance::keyFor(one).startsWith(QStringLiteral("velmora-%1-").arg(getuid())));
    // Short enough for a socket address, whatever the folders are called.
    const Locations deep{std::string(300, 'd'), std::string(300, 'c')};
    EXPECT_LT(SingleInstance(SingleInstance::keyFor(deep)).socketPath().toUtf8().size(), 100);
}

TEST_F(SingleInstanceTest, ALaterLaunchRaisesTheFirstInsteadOfRunning)
{
    SingleInstance first(QStringLiteral("velmora-test"));
    int raised = 0;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&] { ++raised; });
    ASSERT_EQ(first.start(), SingleInstance::Role::primary);
    EXPECT_TRUE(first.socketPath().startsWith(QString::fromStdString(folder().string() + "/")));

    for (int launch = 1; launch <= 2; ++launch) {
        SingleInstance later(QStringLiteral("velmora-test"));
        EXPECT_EQ(later.start(), SingleInstance::Role::forwarded);
        EXPECT_TRUE(test::spinUntil([&] { return raised == launch; }));
    }
    // Another data folder is another application.
    SingleInstance elsewhere(QStringLiteral("velmora-test-elsewhere"));
    EXPECT_EQ(elsewhere.start(), SingleInstance::Role::primary);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(raised, 2);
}

TEST_F(SingleInstanceTest, AnythingButTheOneWordIsIgnored)
{
    SingleInstance first(QStringLiteral("velmora-test"));
    int raised = 0;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&] { ++raised; });
    ASSERT_EQ(first.start(), SingleInstance::Role::primary);

    for (const QByteArray &said : {QByteArray("RAISE\n"), QByteArray("raise"), QByteArray("quit\n"), QByteArray(1 << 20, 'r'),
                                   QByteArray("velmora://velmora\n"), QByteArray()}) {
        QLocalSocket socket;
        socket.connectToServer(first.socketPath());
        ASSERT_TRUE(socket.waitForConnected(1000));
        socket.write(said);
        socket.flush();
        // Let the first window read and judge it; a caller that says too little is dropped in time.
        test::spinUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 3000);
        EXPECT_EQ(socket.state(), QLocalSocket::UnconnectedState) << said.left(20).toStdString();
    }
    EXPECT_EQ(raised, 0);
}

TEST_F(SingleInstanceTest, TheLockOfAWindowThatCrashedIsTakenOver)
{
    const QString key = QStringLiteral("velmora-test");
    // What a killed window leaves: its lock file naming a process that is gone, and its socket file.
    pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const QString base = QString::fromStdString((folder() / key.toStdString()).string());
    test::writeText((base + QStringLiteral(".lock")).toStdString(),
                    std::to_string(gone) + "\nvelmora\n" + QSysInfo::machineHostName().toStdString() + "\n");
    test::writeText(base.toStdString(), "");

    SingleInstance next(key);
    EXPECT_EQ(next.start(1000), SingleInstance::Role::primary);
    int raised = 0;
    QObject::connect(&next, &SingleInstance::raiseRequested, [&] { ++raised; });
    SingleInstance later(key);
    EXPECT_EQ(later.start(), SingleInstance::Role::forwarded);
    EXPECT_TRUE(test::spinUntil([&] { return raised == 1; }));
}

TEST_F(SingleInstanceTest, AHolderThatNeverAnswersIsReportedNotJoined)
{
    const QString key = QStringLiteral("velmora-test");
    QLockFile held(QString::fromStdString((folder() / key.toStdString()).string()) + QStringLiteral(".lock"));
    ASSERT_TRUE(held.tryLock(0)); // held by this live process, which listens on nothing
    SingleInstance later(key);
    EXPECT_EQ(later.start(600), SingleInstance::Role::failed);
}

// Two real velmora processes on one data folder: one window.
TEST_F(SingleInstanceTest, TwoLaunchesOfTheProgramMakeOneWindow)
{
    test::TempDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA_HOME"), QString::fromStdString(home.path().string()));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.path().string()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Nothing listens there: the pages fail their refresh quietly.
    environment.insert(QStringLiteral("VELMORA_PRIMARY_URL"), QStringLiteral("http://127.0.0.1:9/x3/weather"));
    environment.insert(QStringLiteral("VELMORA_BACKUP_URL"), QStringLiteral("http://127.0.0.1:9/heweather/pro/weather"));

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(VELMORA_APP_BINARY), {});
    ASSERT_TRUE(first.waitForStarted());
    const QString key = SingleInstance::keyFor(Locations{home.path(), home.path()});
    const std::filesystem::path socket = folder() / key.toStdString();
    ASSERT_TRUE(test::spinUntil([&] { return std::filesystem::exists(socket); }))
        << "the first window never listened: " << first.readAllStandardError().toStdString();

    struct Launch {
        QStringList arguments;
        bool complains; // says on stderr that it ignored something
    };
    const Launch launches[] = {
        {{}, false},
        {{QStringLiteral("velmora://velmora")}, false},
        {{QStringLiteral("velmora://velmora/settings?x=1")}, true},
        {{QStringLiteral("/etc/passwd")}, true},
    };
    for (const auto &launch : launches) {
        SCOPED_TRACE(launch.arguments.join(QLatin1Char(' ')).toStdString());
        const auto run = test::runProgram(QStringLiteral(VELMORA_APP_BINARY), launch.arguments, environment);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err.find("ignoring") != std::string::npos, launch.complains) << run.err;
        std::string said;
        EXPECT_TRUE(test::spinUntil([&] {
            first.waitForReadyRead(50);
            said += first.readAllStandardError().toStdString();
            std::size_t count = 0;
            for (std::size_t at = said.find("showing the window"); at != std::string::npos; at = said.find("showing the window", at + 1))
                ++count;
            return static_cast<int>(count) >= 1;
        })) << said;
        EXPECT_EQ(first.state(), QProcess::Running);
    }

    // Once the window is gone, the next launch is the window.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10'000));
    QProcess next;
    next.setProcessEnvironment(environment);
    next.start(QStringLiteral(VELMORA_APP_BINARY), {});
    ASSERT_TRUE(next.waitForStarted());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(next.state(), QProcess::Running) << next.readAllStandardError().toStdString();
    next.terminate();
    next.waitForFinished(10'000);
}

} // namespace
