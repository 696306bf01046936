// What an attacker controls, fed to the real programs: the weather service's texts (a hostile or
// hijacked service), the files in the user's folders (a link or a FIFO in place of a stored file),
// the shared temporary folder (a planted lock or socket), and a run without a display.
#include "Programs.h"

#include "core/City.h"
#include "platform/Json.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <optional>

using namespace velmora;

namespace {

// Every kind of text that drives a terminal, in the places the service fills. Each stays within its
// field's bound, so only printing can make it safe.
const std::string hostileName = "\x1b]52;c;cm0gLXJmIH4=\x07\xE2\x80\xAE" "京北\xC2\x9B" "2J"; // OSC 52, RLO, CSI
const std::string hostileCondition = "\x1b]8;;http://evil.test\x07晴";                         // a hyperlink
const std::string hostileTemperature = "\x1b[2J";                                                // clear the screen

// A JSON string of any UTF-8 text (controls escaped).
std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// One city's answer in the service's format, good for a search, a page and the widget alike.
std::string answer(const std::string &name, const std::string &condition, const std::string &temperature,
                   const std::string &dayTemperature = "12")
{
    // Seven daily entries, one per value of d, each with its own date; the hostile condition goes
    // into every daytime text and dayTemperature into every minimum, while the night text and
    // maximum stay fixed.
    std::string days;
    for (int d = 0; d < 7; ++d)
        days += std::string(d ? "," : "") + R"({"date":"2016-05-2)" + std::to_string(1 + d) + R"(","cond":{"txt_d":)"
            + quoted(condition) + R"(,"txt_n":"晴"},"tmp":{"min":)" + quoted(dayTemperature) + R"(,"max":"25"}})";
    // The condition also fills the air quality label and the current condition, and the wind
    // direction always carries a sequence that terminalDriver reports as a bidirectional isolate,
    // so even a plain name and condition still exercise that check.
    return R"({"HeWeather data service 3.0":[{"status":"ok","basic":{"city":)" + quoted(name)
        + R"(,"id":"CN101280101"},"aqi":{"city":{"aqi":"80","qlty":)" + quoted(condition) + R"(}},"now":{"tmp":)"
        + quoted(temperature) + R"(,"cond":{"code":"100","txt":)" + quoted(condition) + R"(},"wind":{"dir":)"
        + quoted("\xE2\x81\xA6北风") + R"(,"sc":"3"}},"daily_forecast":[)" + days + "]}]}";
}

// The first thing in `text` that a terminal would obey rather than show, or empty.
std::string terminalDriver(const std::string &text)
{
    // Scans byte by byte and reports only the first offender. For hostileName, index 0 is ESC, so
    // the result is "control byte 27 at 0". A newline is the only control byte allowed; a tab is
    // reported.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Past the end, next and third read as 0, which matches none of the checked ranges, so a
        // lead byte cut off at the tail is never taken for a sequence.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        const auto third = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0;
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F)
            return "control byte " + std::to_string(byte) + " at " + std::to_string(i);
        if (byte == 0xC2 && next >= 0x80 && next <= 0x9F)
            return "C1 control at " + std::to_string(i);
        if (byte == 0xE2 && ((next == 0x80 && third >= 0xAA && third <= 0xAE) || (next == 0x81 && third >= 0xA6 && third <= 0xA9)))
            return "bidirectional override or isolate at " + std::to_string(i);
    }
    return {};
}

// Each test gets a fresh home folder; the programs find it through the environment built below and
// run with the offscreen platform.
struct HostileInputTest : ::testing::Test {
    test::TempDir home;

    std::map<std::string, std::string> environment(const test::LoopbackServer *service) const
    {
        std::map<std::string, std::string> values{{"VELMORA_HOME", home.path().string()}, {"QT_QPA_PLATFORM", "offscreen"}};
        // Nothing listens on port 9: a run that should not ask the service fails fast if it does.
        const std::string address = service ? service->address() : "http://127.0.0.1:9";
        values["VELMORA_PRIMARY_URL"] = address + "/x3/weather";
        values["VELMORA_BACKUP_URL"] = address + "/heweather/pro/weather";
        return values;
    }
    // Entries in extra are applied after the defaults and replace them, which is how a test points
    // VELMORA_HOME at another folder or clears the display settings.
    test::Finished run(const char *program, const std::vector<std::string> &arguments,
                       const test::LoopbackServer *service = nullptr, std::map<std::string, std::string> extra = {})
    {
        auto values = environment(service);
        for (auto &[name, value] : extra)
            values[name] = value;
        return test::Child(program, arguments, values).finish();
    }
    // Reads the stored city list straight from disk rather than through a program, so the checks
    // see the file exactly as written.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto &city : unarchiveCitys(test::readText(home / "Citys.plist")))
            out.push_back(city->cityName);
        return out;
    }
};

TEST_F(HostileInputTest, TextFromTheServiceNeverDrivesTheTerminal)
{
    // The handler ignores the request and gives the same hostile answer for every path, so the
    // primary and the backup URL are equally hostile.
    test::LoopbackServer service([](const std::string &) {
        return test::LoopbackServer::json(answer(hostileName, hostileCondition, hostileTemperature, hostileTemperature));
    });
    // Run without a service, so it can only succeed from local data.
    ASSERT_EQ(run(VELMORA_CLI_BINARY, {"cities"}).exitCode, 0); // seeds 北京 and 上海

    struct Step {
        const char *program;
        std::vector<std::string> arguments;
    };
    // Order matters: the add stores 广州 at index 2, which the later show and widget steps address,
    // and the removal comes last.
    const Step steps[] = {
        {VELMORA_CLI_BINARY, {"cities", "add", "广州"}},
        {VELMORA_CLI_BINARY, {"cities"}},
        {VELMORA_CLI_BINARY, {"show", "2"}},
        {VELMORA_CLI_BINARY, {"show", "2", "--no-refresh"}}, // the name and texts as stored by the runs before
        {VELMORA_CLI_BINARY, {"show", "2", "--verbose"}},   // the diagnostic lines too
        {VELMORA_CLI_BINARY, {"cities", "widget", "2"}},
        {VELMORA_CLI_BINARY, {"widget"}},
        {VELMORA_WIDGET_BINARY, {"--print"}},
        {VELMORA_WIDGET_BINARY, {"--json"}},
        {VELMORA_CLI_BINARY, {"cities", "remove", "2"}},
    };
    for (const auto &step : steps) {
        const test::Finished result = run(step.program, step.arguments, &service);
        // The trace label uses the program and at most its first two arguments, enough to tell the
        // steps apart.
        const std::string what = std::string(step.program) + " " + step.arguments.front() + " "
            + (step.arguments.size() > 1 ? step.arguments[1] : "");
        SCOPED_TRACE(what);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(terminalDriver(result.out), "") << result.out;
        EXPECT_EQ(terminalDriver(result.err), "") << result.err;
        // Only the plain listing matches. The expected text means ESC is dropped and the BEL with
        // the override after it, and the C1 byte, each show as a single space.
        if (step.arguments == std::vector<std::string>{"cities"}) {
            EXPECT_NE(result.out.find("]52;c;cm0gLXJmIH4= 京北 2J"), std::string::npos) << "shown, not obeyed: " << result.out;
            EXPECT_EQ(names().back(), hostileName) << "stored exactly as the service sent it";
        }
        // Each of the three show steps must display the condition the same way: ESC gone and the
        // BEL turned into the space before 晴.
        if (step.arguments.front() == "show") {
            EXPECT_NE(result.out.find(" ]8;;http://evil.test 晴"), std::string::npos) << result.out;
        }
    }

    // JSON stays exact: the same characters, escaped, so a program reads what the service sent.
    ASSERT_EQ(run(VELMORA_CLI_BINARY, {"cities", "add", "广州"}, &service).exitCode, 0);
    // Both JSON runs use port 9, and the page uses --no-refresh, so their output comes only from
    // what was stored.
    const test::Finished list = run(VELMORA_CLI_BINARY, {"cities", "--json"});
    const test::Finished page = run(VELMORA_CLI_BINARY, {"show", "2", "--json", "--no-refresh"});
    for (const auto *json : {&list, &page}) {
        EXPECT_EQ(terminalDriver(json->out), "") << json->out;
        // In JSON the same bytes come back escaped, including the override and the C1 character,
        // rather than printed.
        EXPECT_NE(json->out.find("\\u001b]52;c;cm0gLXJmIH4=\\u0007\\u202e京北\\u009b2J"), std::string::npos) << json->out;
    }
    const auto listed = JsonValue::parse(list.out);
    ASSERT_TRUE(listed) << list.out;
    // Index 2 is the re-added entry, whose name must parse back to exactly the hostile bytes.
    EXPECT_EQ((*listed)[std::size_t{2}]->string("name"), hostileName);
    const auto shown = JsonValue::parse(page.out);
    ASSERT_TRUE(shown) << page.out;
    EXPECT_EQ((*(*shown)["page.placeLabel"]).string("text"), hostileName);
    EXPECT_EQ((*(*shown)["weatherCell.weatherNowLabel"]).string("text"), hostileCondition);
}

TEST_F(HostileInputTest, AnAnswerWithAnAbsurdFieldIsRefusedAndNothingIsStored)
{
    // 300,000 copies of a three-byte character make a name of about 900,000 bytes.
    std::string hugeName;
    for (int i = 0; i < 300'000; ++i)
        hugeName += "京";
    const std::string hugeTemperature(1'000'000, '9'); // once stored whole
    std::string body = answer(hugeName, "晴", "23");
    // The lambda captures body by reference, so reassigning it below changes later answers without
    // restarting the server.
    test::LoopbackServer service([&](const std::string &) { return test::LoopbackServer::json(body); });
    ASSERT_EQ(run(VELMORA_CLI_BINARY, {"cities", "widget", "1"}).exitCode, 0); // seeds 北京 and 上海
    // The exact bytes before the refused add, to prove the file is untouched and not merely still
    // valid.
    const std::string before = test::readText(home / "Citys.plist");

    const test::Finished added = run(VELMORA_CLI_BINARY, {"cities", "add", "广州"}, &service);
    EXPECT_EQ(added.exitCode, 3) << "refused like a malformed answer: " << added.err;
    EXPECT_EQ(test::readText(home / "Citys.plist"), before);

    // Same city, but now the current and daily temperatures are a million digits long.
    body = answer("北京", "晴", hugeTemperature);
    const test::Finished shown = run(VELMORA_CLI_BINARY, {"show", "0"}, &service);
    EXPECT_EQ(shown.exitCode, 3) << shown.err;
    EXPECT_EQ(shown.out.find("99999999999999999"), std::string::npos);
    const auto file = std::filesystem::file_size(home / "Citys.plist");
    // 20,000 bytes is far below the million-digit temperature, so any stored copy of it would fail
    // this bound.
    EXPECT_LT(file, 20'000u) << "the temperature reached the list";
    EXPECT_EQ(names(), (std::vector<std::string>{"北京", "上海"}));

    const test::Finished widget = run(VELMORA_WIDGET_BINARY, {"--print"}, &service);
    EXPECT_EQ(widget.exitCode, 1) << widget.out;
    EXPECT_EQ(widget.out.find("99999999999999999"), std::string::npos);
    // Every file under home is checked, not only the city list, so no other stored file may hold
    // the huge field either.
    for (const auto &[path, bytes] : test::filesUnder(home.path()))
        EXPECT_LT(bytes.size(), 20'000u) << path;
}

// Whatever stands where a stored file should be, every program ends, and says so where it matters.
TEST_F(HostileInputTest, ALinkOrAFifoInPlaceOfAStoredFileNeitherHangsNorCrashes)
{
    struct Case {
        std::string name;
        std::string file;
        std::function<void(const std::filesystem::path &)> plant;
    };
    // Reading /dev/zero never ends, and opening a FIFO for reading blocks until a writer appears,
    // so both catch a program that opens or reads without limits.
    const auto zero = [](const std::filesystem::path &p) { std::filesystem::create_symlink("/dev/zero", p); };
    const auto fifo = [](const std::filesystem::path &p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); };
    const auto dangling = [](const std::filesystem::path &p) { std::filesystem::create_symlink("/nonexistent/velmora", p); };
    const Case cases[] = {
        {"city list: link to /dev/zero", "Citys.plist", zero},
        {"city list: FIFO", "Citys.plist", fifo},
        {"city list: dangling link", "Citys.plist", dangling},
        {"shared settings: link to /dev/zero", "group.com.tallowmere.Velmora.plist", zero},
        {"shared settings: FIFO", "group.com.tallowmere.Velmora.plist", fifo},
        {"settings: link to /dev/zero", "com.tallowmere.Velmora.plist", zero},
        {"service configuration: link to /dev/zero", "service.conf", zero},
        {"service configuration: FIFO", "service.conf", fifo},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case, replacing the fixture's home through extra, so a moved-aside
        // file from one case cannot affect another.
        test::TempDir folder;
        c.plant(folder / c.file);
        auto extra = std::map<std::string, std::string>{{"VELMORA_HOME", folder.path().string()}};
        for (const auto &[program, arguments] :
             {std::pair<const char *, std::vector<std::string>>{VELMORA_CLI_BINARY, {"cities"}},
              {VELMORA_CLI_BINARY, {"show", "--no-refresh"}},
              {VELMORA_WIDGET_BINARY, {"--print"}}}) {
            // Wall time is measured so that a program that blocks on the FIFO or keeps reading
            // shows up as a failure, not as a hung test.
            const auto started = std::chrono::steady_clock::now();
            const test::Finished result = run(program, arguments, nullptr, extra);
            const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            SCOPED_TRACE(std::string(program) + " " + arguments.front());
            EXPECT_EQ(result.signal, 0) << result.err;
            EXPECT_NE(result.exitCode, -1);
            EXPECT_LT(seconds, 30.0) << "it waited";
            // Only the listing on a bad city list must succeed, report the move and start a new
            // list, which holds the seeded 北京.
            if (c.file == "Citys.plist" && program == std::string(VELMORA_CLI_BINARY) && arguments.front() == "cities") {
                EXPECT_EQ(result.exitCode, 0) << result.err;
                EXPECT_NE(result.err.find("the city list could not be read: it was moved to"), std::string::npos) << result.err;
                EXPECT_NE(result.out.find("北京"), std::string::npos) << "a new list was started";
            }
        }
        if (c.file == "Citys.plist") {
            // The planted thing was moved aside, not read, not replaced unseen.
            int asides = 0;
            // Exactly one aside after all three programs: once the listing has started a new
            // regular file, the later runs find nothing to move.
            for (const auto &entry : std::filesystem::directory_iterator(folder.path()))
                asides += entry.path().filename().string().starts_with("Citys.plist.unreadable-");
            EXPECT_EQ(asides, 1);
            // symlink_status does not follow links, so a link left in place would fail this even
            // if its target were a regular file.
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(folder / "Citys.plist")));
        }
    }

    // The extra certificate authority file, read at the first https request.
    using Plant = std::function<void(const std::filesystem::path &)>;
    // The CA check must come before any connection: port 9 would fail anyway, but the message must
    // name the file, and --timeout 2 bounds the wait.
    for (const Plant &plant : {Plant(zero), Plant(fifo)}) {
        test::TempDir folder;
        plant(folder / "ca.pem");
        const test::Finished result =
            run(VELMORA_CLI_BINARY, {"show", "--verbose", "--timeout", "2"}, nullptr,
                {{"VELMORA_HOME", folder.path().string()}, {"VELMORA_CA_FILE", (folder / "ca.pem").string()},
                 {"VELMORA_PRIMARY_URL", "https://127.0.0.1:9/x3/weather"}});
        EXPECT_EQ(result.exitCode, 3) << result.err;
        EXPECT_NE(result.err.find("cannot use the certificate authority file " + (folder / "ca.pem").string()
                                  + " (not a regular file)"),
                  std::string::npos)
            << result.err;
    }
}

// The window's lock and socket: a folder another user planted in the shared temporary folder is
// refused with a reason, where it once kept the window from starting or made a launch "raise" nothing.
TEST_F(HostileInputTest, APlantedRuntimeFolderIsRefused)
{
    test::TempDir tmp;
    // The folder is named with the current uid, and chmod sets 0777 because the permissions given
    // at creation are reduced by the umask.
    const auto planted = tmp / ("velmora-" + std::to_string(::getuid()));
    std::filesystem::create_directory(planted);
    ::chmod(planted.c_str(), 0777);
    // An empty XDG_RUNTIME_DIR and TMPDIR pointing here make the app look for its private folder
    // inside tmp, as the expected message shows.
    auto extra = std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", tmp.path().string()}};
    const test::Finished open = run(VELMORA_APP_BINARY, {}, nullptr, extra);
    EXPECT_EQ(open.exitCode, 1);
    EXPECT_NE(open.err.find("velmora: cannot make sure this is the only window: the private folder " + planted.string()
                            + " is open to other users"),
              std::string::npos)
        << open.err;

    // Only root can give the folder to another uid; without root this half is skipped.
    if (::getuid() == 0) {
        ::chmod(planted.c_str(), 0700);
        ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
        const test::Finished foreign = run(VELMORA_APP_BINARY, {}, nullptr, extra);
        EXPECT_EQ(foreign.exitCode, 1);
        EXPECT_NE(foreign.err.find("belongs to user 65534"), std::string::npos) << foreign.err;
    }
}

TEST_F(HostileInputTest, HelpAndUsageErrorsNeedNoDisplay)
{
    // No display of any kind: QGuiApplication would abort.
    const std::map<std::string, std::string> noDisplay{{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    const test::Finished help = run(VELMORA_APP_BINARY, {"--help"}, nullptr, noDisplay);
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_NE(help.out.find("--self-test"), std::string::npos) << help.out;
    // An unknown option must exit with code 2, name the option and not die by a signal.
    const test::Finished wrong = run(VELMORA_APP_BINARY, {"--frobnicate"}, nullptr, noDisplay);
    EXPECT_EQ(wrong.exitCode, 2) << wrong.err;
    EXPECT_NE(wrong.err.find("frobnicate"), std::string::npos) << wrong.err;
    EXPECT_EQ(wrong.signal, 0);
}

} // namespace
