// velmora-widget --print and --json as a status bar runs them: a new process each time, against
// velmora-service, with the shared suite in a temporary VELMORA_HOME.
#include "Support.h"

#include "platform/Json.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <filesystem>

using namespace velmora;

namespace {

// Fixture for runs of the widget as separate processes. Members are built in order, so the GUI
// application exists first, then a fresh temporary home, then a service of this test's own.
// guiApplication also sets QT_QPA_PLATFORM=offscreen in this process's environment.
struct StatusProgramTest : ::testing::Test {
    QGuiApplication &app = test::guiApplication();
    test::TempDir home;
    // The service gets one --weather entry for each city the tests choose. The --json checks
    // further down expect the class and picture name that the second entry yields.
    test::Service service{{QStringLiteral("--weather"), QStringLiteral("北京=多云"), QStringLiteral("--weather"),
                           QStringLiteral("广州=雷阵雨")}};

    // Starts from the shared widget environment. systemEnvironment() copies this process's
    // variables, so the offscreen platform that guiApplication set would otherwise reach the
    // child.
    QProcessEnvironment environment(const QString &address)
    {
        QProcessEnvironment env = test::widgetEnvironment(home.path(), address);
        env.remove(QStringLiteral("QT_QPA_PLATFORM")); // no window system is needed, nor used
        return env;
    }
    // Runs the widget binary to its end. An empty address means this fixture's service; any other
    // address points the widget elsewhere, such as a port where nothing listens.
    test::Run widget(const QStringList &arguments, const QString &address = {})
    {
        return test::runProgram(QStringLiteral(VELMORA_WIDGET_BINARY), arguments,
                                environment(address.isEmpty() ? service.address() : address));
    }
    // Asks the service's control endpoint, through curl, for the requests it has logged. Returns
    // -1 when curl's output does not parse or has no "requests" member, so a failed query never
    // matches an expected count.
    int serviceRequests()
    {
        const auto run = test::runProgram(QStringLiteral("curl"), {QStringLiteral("-s"), service.address() + QStringLiteral("/control/requests")},
                                          QProcessEnvironment::systemEnvironment());
        const auto log = JsonValue::parse(run.out);
        if (!log || !(*log)["requests"])
            return -1;
        return static_cast<int>((*log)["requests"]->size());
    }
};

// A first --print fetches and prints one line. A second run gives the same line without a new
// request. Choosing another city costs exactly one more request.
TEST_F(StatusProgramTest, PrintFetchesOnceAndThenReadsTheCache)
{
    // An empty address means the service never reported its port, and every later check would fail
    // for that reason alone.
    ASSERT_FALSE(service.address().isEmpty());
    test::writeWidgetCity(home.path(), "CN101010100", "北京");
    // One line: the city's name, a possibly negative temperature in degrees, then two degree
    // values separated by a slash, ending in exactly one newline.
    const QRegularExpression line(QStringLiteral("^北京 -?\\d+° -?\\d+°/-?\\d+°\\n$"));

    const auto first = widget({QStringLiteral("--print")});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_TRUE(line.match(QString::fromStdString(first.out)).hasMatch()) << first.out;
    EXPECT_EQ(first.err, "");
    // Counting after each run shows whether that particular run reached the service.
    EXPECT_EQ(serviceRequests(), 1);

    const auto second = widget({QStringLiteral("--print")});
    EXPECT_EQ(second.exitCode, 0);
    // Same output and still one request: the second process read what the first left under
    // VELMORA_HOME.
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(serviceRequests(), 1);

    // The application chose another city: one request, the new city's line.
    test::writeWidgetCity(home.path(), "CN101280101", "广州");
    const auto third = widget({QStringLiteral("--json")});
    EXPECT_EQ(third.exitCode, 0) << third.err;
    EXPECT_EQ(serviceRequests(), 2);
    // The JSON object must fit on a single line, since each run produces one line for the bar.
    ASSERT_EQ(std::count(third.out.begin(), third.out.end(), '\n'), 1) << third.out;
    const auto json = JsonValue::parse(third.out);
    ASSERT_TRUE(json) << third.out;
    const auto text = json->string("text");
    ASSERT_TRUE(text);
    // The text field has the same shape as the --print line, without the trailing newline.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^广州 -?\\d+° -?\\d+°/-?\\d+°$")).match(QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size()))).hasMatch()) << *text;
    EXPECT_EQ(json->string("class"), "storm");
    EXPECT_EQ(json->string("alt"), "LeiZhenYuLabel");
    const auto tooltip = json->string("tooltip");
    ASSERT_TRUE(tooltip);
    // The text, then the two lines of the couplet.
    EXPECT_TRUE(tooltip->starts_with(*text));
    // Two newlines separate the three lines: the text, then the couplet's two lines.
    EXPECT_EQ(std::count(tooltip->begin(), tooltip->end(), '\n'), 2) << *tooltip;
}

// Each failure still prints a line the bar can show, exits with 1, and explains itself on stderr.
TEST_F(StatusProgramTest, WithoutWeatherTheLineSaysWhyAndTheExitStatusIsOne)
{
    // No widget city chosen yet.
    auto run = widget({QStringLiteral("--print")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "请在主程序设置中添加挂件显示城市\n");
    EXPECT_NE(run.err.find("no widget city"), std::string::npos) << run.err;

    run = widget({QStringLiteral("--json")});
    EXPECT_EQ(run.exitCode, 1);
    const auto json = JsonValue::parse(run.out);
    ASSERT_TRUE(json) << run.out;
    // The class names which failure happened, so a bar can style it.
    EXPECT_EQ(json->string("class"), "nocity");

    // A city, but nothing answers where the service should be.
    test::writeWidgetCity(home.path(), "CN101010100", "北京");
    run = widget({QStringLiteral("--print")}, QStringLiteral("http://127.0.0.1:9"));
    EXPECT_EQ(run.exitCode, 1);
    // The chosen city is still shown, with placeholders for the temperature and the range.
    EXPECT_EQ(run.out, "北京 -- -/-\n");
    run = widget({QStringLiteral("--json")}, QStringLiteral("http://127.0.0.1:9"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(JsonValue::parse(run.out)->string("class"), "unavailable");
    // Neither failing run reached this fixture's service, so its log stays empty.
    EXPECT_EQ(serviceRequests(), 0);
}

// An unparsable suite file is renamed with an ".unreadable-" prefix for its suffix. stderr names
// the original path and the new one, not just a missing city.
TEST_F(StatusProgramTest, ADamagedGroupFileIsMovedAsideAndNamedInsteadOfNoWidgetCity)
{
    // The suite file the widget reads from VELMORA_HOME.
    const auto suite = home / "group.com.tallowmere.Velmora.plist";
    test::writeText(suite, "damaged group file");
    const auto run = widget({QStringLiteral("--print")});
    EXPECT_EQ(run.exitCode, 1);
    // The part after the dash is not fixed, so the renamed file is found by prefix.
    std::filesystem::path aside;
    for (const auto &entry : std::filesystem::directory_iterator(home.path()))
        if (entry.path().filename().string().starts_with("group.com.tallowmere.Velmora.plist.unreadable-"))
            aside = entry.path();
    ASSERT_FALSE(aside.empty());
    // The rename keeps the file's content.
    EXPECT_EQ(test::readText(aside), "damaged group file");
    EXPECT_NE(run.err.find("no widget city is known: cannot read the settings file " + suite.string()), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(aside.string()), std::string::npos) << run.err;
}

// LD_DEBUG=files makes the glibc loader report each shared object on stderr. This shows which Qt
// libraries each --print run loads.
TEST_F(StatusProgramTest, StatusLinesLoadNoGuiLibrary)
{
    // A bar runs these every few seconds: Qt Quick, QML and the GUI libraries belong to the card.
    test::writeWidgetCity(home.path(), "CN101010100", "北京");
    // The city was just written and nothing is cached, so the first pass fetches and the second
    // reads the cache.
    for (const bool stale : {true, false}) { // the first run asks the service, the second reads the cache
        QProcessEnvironment env = environment(service.address());
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        const auto run = test::runProgram(QStringLiteral(VELMORA_WIDGET_BINARY), {QStringLiteral("--print")}, env);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // Without Core in the report, LD_DEBUG had no effect, and the missing GUI libraries below
        // would prove nothing.
        EXPECT_NE(run.err.find("libQt6Core.so"), std::string::npos) << "LD_DEBUG did not report the libraries";
        for (const char *library : {"libQt6Gui.so", "libQt6Qml.so", "libQt6Quick.so", "libQt6Svg.so", "libQt6DBus.so"})
            EXPECT_EQ(run.err.find(library), std::string::npos) << library << (stale ? " (asking the service)" : "");
    }
}

// Copied into a folder without the card program, the widget run with no arguments fails with exit
// 1 and names that program. --print still succeeds.
TEST_F(StatusProgramTest, WithoutItsCardProgramTheCardIsRefusedPlainly)
{
    // velmora-widget alone in a folder, as if the card program had not been installed.
    const auto lone = home.path() / "bin" / "velmora-widget";
    std::filesystem::create_directories(lone.parent_path());
    std::filesystem::copy_file(VELMORA_WIDGET_BINARY, lone);
    // No arguments asks for the card.
    const auto run = test::runProgram(QString::fromStdString(lone.string()), {}, environment(service.address()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot start the card's window (velmora-widget-card)"), std::string::npos) << run.err;
    // The status lines do not need it.
    test::writeWidgetCity(home.path(), "CN101010100", "北京");
    // Exit 0 here shows that --print does not depend on the card binary being beside it.
    EXPECT_EQ(test::runProgram(QString::fromStdString(lone.string()), {QStringLiteral("--print")},
                               environment(service.address())).exitCode, 0);
}

// Each of these exits with 2, prints nothing on stdout and shows usage on stderr: a misspelt
// option, two modes together, an unknown option, or a bare address. --help instead exits 0 with
// usage on stdout.
TEST_F(StatusProgramTest, ArgumentsItDoesNotKnowAreAUsageError)
{
    for (const QStringList &arguments : {QStringList{QStringLiteral("--prin")}, QStringList{QStringLiteral("--print"), QStringLiteral("--json")},
                                         QStringList{QStringLiteral("--screenshot")}, QStringList{QStringLiteral("velmora://velmora")}}) {
        const auto run = widget(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("Usage: velmora-widget"), std::string::npos);
    }
    const auto help = widget({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--json"), std::string::npos);
}

} // namespace
