// velmora-cli as a user or a script runs it: the built program against the real velmora-service on
// loopback, in a fresh VELMORA_HOME, read back through the files the window and the widget share.
#include "core/City.h"
#include "core/SettingsKeys.h"
#include "platform/Json.h"
#include "platform/PlistSettingsStore.h"
#include "poetry/PoemCatalogue.h"
#include "tests/support/Exec.h"
#include "tests/support/FakeOpenMeteo.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <map>
#include <thread>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using namespace velmora;

namespace {

// Outcome of one child: code stays -1 unless it exited normally, and killed tells a signal death
// from an exit.
struct Result {
    int code = -1;
    bool killed = false; // ended by a signal
    std::string out;
    std::string err;
};

// Runs a program with extra environment; what it printed and its exit code. Killed after a minute
// (a hang guard, not a speed check).
Result runProgram(const std::string &program, const std::vector<std::string> &arguments,
                  const std::map<std::string, std::string> &environment,
                  const std::function<void(pid_t)> &started = {}, const std::function<void(pid_t)> &ended = {})
{
    // One pipe per stream, so stdout and stderr are captured apart.
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        throw std::runtime_error("pipe");
    // In the child the write ends replace stdout and stderr and the read ends are closed before
    // the program is started.
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(err[0]);
        // Set in the child after fork, so the test's own environment never changes.
        for (const auto &[name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        // Removed so the child's output does not depend on whether the runner sets NO_COLOR.
        unsetenv("NO_COLOR");
        test::execProgram(program, arguments);
    }
    // The parent closes its write ends; while any writer stays open, read never reports end of
    // file.
    close(out[1]);
    close(err[1]);
    // Called before any reading, so a caller can record the pid while the child runs, as the
    // killer thread needs.
    if (started)
        started(pid);
    Result result;
    // Both read ends are polled together; blocking on one while the child fills the other's pipe
    // could stall both.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int open = 2;
    // Runs until both streams reach end of file or sixty seconds pass; the one-second poll timeout
    // lets the deadline be checked even when nothing arrives.
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (poll(fds, 2, 1000) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts too, so a closed pipe is read once more to get its end of file.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            // A read of zero or less closes the stream, and fd -1 makes both poll and this loop
            // skip it.
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    // A stream still open at the deadline means a hang: killing the child lets waitpid below
    // return.
    if (open > 0)
        kill(pid, SIGKILL);
    for (auto &fd : fds)
        if (fd.fd >= 0)
            close(fd.fd);
    int status = 0;
    if (ended)
        ended(pid); // before the wait: the process id is not reused while the zombie remains
    waitpid(pid, &status, 0);
    // A child killed at the deadline ends with code -1 and killed true.
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.killed = WIFSIGNALED(status);
    return result;
}

// velmora-service on a free loopback port until stop() or the end of the test.
struct Service : test::ServiceProcess {
    // The address is taken once and kept, so it can still be used after stop().
    explicit Service(std::vector<std::string> arguments)
        : test::ServiceProcess(VELMORA_SERVICE_BINARY, std::move(arguments))
        , address(test::ServiceProcess::address())
    {
    }
    const std::string address;
};

// A day of ordinary weather in Beijing: no festival, with the service's clock pinned to it.
constexpr const char *noon = "2016-05-21T12:00:00+08:00";
// A second pinned time on the same day as noon, late enough to count as night.
constexpr const char *lateEvening = "2016-05-21T22:00:00+08:00";

struct CliTest : ::testing::Test {
    test::TempDir home;

    // Each run gets the temp home and both weather URLs on the one service, with different paths
    // for primary and backup.
    Result cli(const Service &service, const std::vector<std::string> &arguments)
    {
        return runProgram(VELMORA_CLI_BINARY, arguments,
                          {{"VELMORA_HOME", home.path().string()},
                           {"VELMORA_PRIMARY_URL", service.address + "/x3/weather"},
                           {"VELMORA_BACKUP_URL", service.address + "/heweather/pro/weather"}});
    }

    // Decodes the city file straight from disk, so tests see what was saved and not what a program
    // holds.
    CityList cityList() const
    {
        const auto bytes = test::readText(home / "Citys.plist");
        return unarchiveCitys(bytes);
    }
    std::vector<std::string> cityNames() const
    {
        std::vector<std::string> names;
        for (const auto &city : cityList())
            names.push_back(city->cityName);
        return names;
    }
    // A new store over the suite file on each call, so it reads the file as it is now.
    std::optional<std::string> suiteString(std::string_view key) const
    {
        PlistSettingsStore suite(home / (std::string(keys::suiteName) + ".plist"));
        return suite.stringForKey(key);
    }
};

// Throws with stdout in the message, so a failure shows what was printed.
JsonValue parseJson(const Result &result)
{
    auto value = JsonValue::parse(result.out);
    if (!value)
        throw std::runtime_error("not JSON: " + result.out);
    return *value;
}

// Returns a bracketed marker instead of throwing when the element, its text or a string value is
// absent, so a missing label is an ordinary mismatch.
std::string text(const JsonValue &page, std::string_view element)
{
    const auto member = page[element];
    if (!member)
        return "<missing " + std::string(element) + ">";
    return std::string((*member)["text"] ? (*member)["text"]->string().value_or("<not a string>") : "<no text>");
}

// The same for a plain string member: absent members and non-strings give <null>.
std::string string(const JsonValue &value, std::string_view key)
{
    const auto member = value[key];
    return member && member->string() ? std::string(*member->string()) : "<null>";
}

// Counts newline characters: one terminated line is 1, unterminated text is 0.
int lines(const std::string &text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// --- Start and the page ------------------------------------------------------------------------

TEST_F(CliTest, FirstStartSeedsBeijingAndShanghaiAndShowsBeijingRefreshed)
{
    // A fresh home seeds two cities, makes the first the widget city, refreshes only the page
    // shown and saves its weather.
    Service service({"--weather", "北京=晴", "--now", noon});
    ASSERT_FALSE(service.address.empty());

    const Result shown = cli(service, {"show"});
    EXPECT_EQ(shown.code, 0) << shown.err;
    EXPECT_EQ(shown.err, "");
    EXPECT_NE(shown.out.find("北京"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("未来六日"), std::string::npos);

    EXPECT_EQ(cityNames(), (std::vector<std::string>{"北京", "上海"}));
    EXPECT_EQ(suiteString(keys::displayCityID), "CN101010100");
    // The refreshed weather reached the file at the save point.
    const CityList saved = cityList();
    EXPECT_EQ(saved[0]->cityWeather->weatherNow, "晴");
    EXPECT_FALSE(saved[0]->firstTime);
    EXPECT_EQ(saved[0]->cityWeather->dateArray.size(), 2 * forecastLength);
    EXPECT_TRUE(saved[1]->firstTime) << "only the page shown was refreshed";

    const Result listed = cli(service, {"cities"});
    EXPECT_EQ(listed.code, 0);
    // Index, name, id and a widget mark, columns two spaces apart.
    EXPECT_EQ(listed.out, "0  北京  CN101010100  widget\n1  上海  CN101020100\n");
}

// The JSON maps owner-prefixed element names to state objects, plus three top-level extras; each
// label carries a seven-character colour and each image a null or string image.
TEST_F(CliTest, JsonNamesEveryLabelAndImageOfThePageWithItsFinalState)
{
    Service service({"--weather", "北京=大雪", "--now", noon});
    const Result result = cli(service, {"show", "--json", "--at", noon});
    ASSERT_EQ(result.code, 0) << result.err;
    const JsonValue page = parseJson(result);

    EXPECT_EQ(text(page, "page.placeLabel"), "北京");
    EXPECT_EQ(text(page, "page.timeLabel"), "12:00");
    EXPECT_EQ(text(page, "weatherCell.chineseTimeLabel"), "午时");
    EXPECT_EQ(text(page, "weatherCell.weatherNowLabel"), "大雪");
    EXPECT_EQ(text(page, "weatherCell.riyeLabel"), "日");
    EXPECT_EQ(text(page, "weatherCell.weatherTodayLabel"), "大雪");
    EXPECT_NE(text(page, "weatherCell.aqiLabel"), "") << "the answer's air quality is shown";
    EXPECT_EQ(string(page, "background"), "SnowBG");
    const auto particles = page["particles"];
    ASSERT_TRUE(particles && particles->isObject());
    EXPECT_EQ(string(*particles, "kind"), "snow");
    // A missing birthRate counts as 0 and fails.
    EXPECT_GT((*particles)["birthRate"]->number().value_or(0), 0);
    const std::string textColor = string(page, "textColor");
    // One of two hex colours, and the place label uses the same one.
    EXPECT_TRUE(textColor == "#000000" || textColor == "#FFFFFF") << textColor;
    EXPECT_EQ(*(*page["page.placeLabel"])["color"]->string(), textColor);

    // Couplets as the labels hold them: standing in the weather cell, lying in the detail cell.
    EXPECT_NE(text(page, "weatherCell.poemFirstLabel").find('\n'), std::string::npos);
    EXPECT_EQ(text(page, "detailCell.poemSecondLabel").find('\n'), std::string::npos);
    EXPECT_FALSE(text(page, "detailCell.poemSecondLabel").empty());
    EXPECT_EQ((*page["weatherCell.poemFirstLabel"])["alpha"]->number(), 1.0) << "the value after the fade";

    // Every member is a label or an image view of one of the three owners, or one of the three extras.
    int labels = 0, images = 0;
    // Walking every member also catches keys of any other shape.
    for (const auto &[key, value] : page.members()) {
        if (key == "background" || key == "textColor" || key == "particles")
            continue;
        EXPECT_TRUE(key.starts_with("page.") || key.starts_with("weatherCell.") || key.starts_with("detailCell.")) << key;
        ASSERT_TRUE(value.isObject()) << key;
        EXPECT_TRUE(value["hidden"] && value["hidden"]->boolean()) << key;
        EXPECT_TRUE(value["alpha"] && value["alpha"]->number()) << key;
        if (value["text"]) {
            ++labels;
            EXPECT_EQ(value["color"]->string()->size(), 7u) << key;
        } else {
            ++images;
            EXPECT_TRUE(value["image"] && (value["image"]->isNull() || value["image"]->isString())) << key;
        }
    }
    EXPECT_EQ(labels, 2 + 2 + 15 + 3 + 3 * static_cast<int>(forecastLength))
        << "place, time, the header's two, the weather cell's 15, the detail cell's caption, couplet and days";
    EXPECT_EQ(images, 4) << "menu, background, location mark, tip bubble";
    for (const char *name : {"detailCell.date1st", "detailCell.weather6th", "detailCell.temp6th", "weatherCell.tempNowLabel",
                             "weatherCell.windSCLabel", "page.bgImageView", "page.menuImageView"})
        EXPECT_TRUE(page[name]) << name;
}

// Fixed captions come from the program with the page's colour, the window's layouts write none of
// their own, and the terminal prints the same ones.
TEST_F(CliTest, JsonCarriesTheCaptionsTheWindowShows)
{
    Service service({"--weather", "北京=晴", "--now", noon});
    const Result result = cli(service, {"show", "--json", "--at", noon});
    ASSERT_EQ(result.code, 0) << result.err;
    const JsonValue page = parseJson(result);
    const std::pair<const char *, const char *> captions[] = {
        {"weatherCell.degreeLabel", "°"},
        {"weatherCell.jinLabel", "今"},
        {"detailCell.title1stLabel", "未来六日"},
    };
    for (const auto &[key, caption] : captions) {
        EXPECT_EQ(text(page, key), caption) << key;
        const auto label = page[key];
        ASSERT_TRUE(label) << key;
        EXPECT_EQ(*(*label)["color"]->string(), string(page, "textColor")) << key << ": coloured like the page";
    }

    // The window's page layouts carry no text of their own: what they show is what the json holds.
    for (const char *layout : {"DataView.qml", "WeatherCell.qml", "DetailCell.qml"}) {
        // Read from the source tree; a missing file fails the assertion rather than passing the
        // search.
        std::ifstream file(std::filesystem::path(VELMORA_SOURCE_DIR) / "desktop" / "qml" / layout);
        ASSERT_TRUE(file) << layout;
        std::ostringstream text;
        text << file.rdbuf();
        const std::string qml = text.str();
        EXPECT_EQ(qml.find("caption:"), std::string::npos) << layout << " writes a caption the terminal cannot see";
    }

    // The terminal's page prints the same captions.
    const Result shown = cli(service, {"show", "--at", noon});
    ASSERT_EQ(shown.code, 0) << shown.err;
    EXPECT_NE(shown.out.find("今日"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("未来六日"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find(text(page, "weatherCell.tempNowLabel") + "°"), std::string::npos) << shown.out;
}

// --at previews a moment and writes nothing, not even the first-start seed; with or without a
// refresh it gives the same background, double-hour label, day or night mark and particles.
TEST_F(CliTest, AtShowsFestivalsAndNightWithoutWritingAnything)
{
    Service service({"--weather", "北京=晴", "--now", noon});
    // Not even a first start is written by a preview: the next real start is still the first.
    ASSERT_EQ(cli(service, {"show", "--at", noon}).code, 0);
    // The home directory is still empty after the preview.
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
    ASSERT_EQ(cli(service, {"show"}).code, 0);
    EXPECT_EQ(cityNames(), (std::vector<std::string>{"北京", "上海"}));
    const std::string listBefore = test::readText(home / "Citys.plist");
    const std::string suiteBefore = test::readText(home / (std::string(keys::suiteName) + ".plist"));

    struct Case {
        const char *at;
        const char *background;
        const char *doubleHour;
        const char *dayOrNight;
        const char *particles; // null: none
    };
    // The UTC row names the same instant as the row above, so the result follows the instant, not
    // how it is written.
    const Case cases[] = {
        {noon, "SunnyBG", "午时", "日", nullptr},
        {lateEvening, "ClearNightBG", "亥时", "夜", "star"},
        {"2016-09-15T12:00:00+08:00", "ZhongQiuBG", "中秋", "日", nullptr},
        {"2016-09-15T04:00:00Z", "ZhongQiuBG", "中秋", "日", nullptr}, // the same moment written in UTC
        {"2016-08-09T21:00:00+08:00", "QiXiBG", "七夕", "夜", "star"},
        {"2016-01-01T08:30:00+08:00", "YuanDanBG", "元旦", "日", nullptr},
        // Every year has its festivals.
        {"2017-01-01T10:00:00+08:00", "YuanDanBG", "元旦", "日", nullptr},
        {"2026-02-16T20:00:00+08:00", "YuanDanBG", "除夕", "夜", "star"},
        {"2026-09-25T21:00:00+08:00", "ZhongQiuBG", "中秋", "夜", "star"},
        {"2026-09-26T21:00:00+08:00", "ClearNightBG", "亥时", "夜", "star"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.at);
        // Every moment is checked with and without --no-refresh.
        for (const bool refresh : {false, true}) {
            std::vector<std::string> arguments{"show", "--json", "--at", c.at};
            if (!refresh)
                arguments.push_back("--no-refresh");
            const Result result = cli(service, arguments);
            ASSERT_EQ(result.code, 0) << result.err;
            const JsonValue page = parseJson(result);
            EXPECT_EQ(string(page, "background"), c.background);
            EXPECT_EQ(text(page, "weatherCell.chineseTimeLabel"), c.doubleHour);
            EXPECT_EQ(text(page, "weatherCell.riyeLabel"), c.dayOrNight);
            const auto particles = page["particles"];
            if (c.particles)
                EXPECT_EQ(particles && particles->isObject() ? string(*particles, "kind") : "<none>", c.particles);
            else
                EXPECT_TRUE(particles && particles->isNull());
        }
    }
    EXPECT_EQ(test::readText(home / "Citys.plist"), listBefore) << "a preview leaves the city list as it was";
    EXPECT_EQ(test::readText(home / (std::string(keys::suiteName) + ".plist")), suiteBefore);
}

// The printed page carries the festival's name and phrase in place of the double-hour, and the
// first couplet line in the JSON must be one listed for kind 16.
TEST_F(CliTest, MidAutumnNightOfAnyYearPrintsTheFestivalAndAMidAutumnCouplet)
{
    // 25 September 2026 is the 15th of the eighth month.
    constexpr const char *midAutumnNight = "2026-09-25T21:00+08:00";
    Service service({"--weather", "北京=晴", "--now", "2026-09-25T21:00:00+08:00"});

    const Result printed = cli(service, {"show", "--at", midAutumnNight});
    ASSERT_EQ(printed.code, 0) << printed.err;
    EXPECT_NE(printed.out.find("中秋"), std::string::npos) << printed.out;
    EXPECT_NE(printed.out.find("千里婵娟"), std::string::npos) << printed.out;
    EXPECT_EQ(printed.out.find("亥时"), std::string::npos) << printed.out;

    const Result json = cli(service, {"show", "--json", "--at", midAutumnNight});
    ASSERT_EQ(json.code, 0) << json.err;
    const JsonValue page = parseJson(json);
    EXPECT_EQ(text(page, "weatherCell.chineseTimeDescription"), "千里婵娟");
    const std::string first = text(page, "weatherCell.poemFirstLabel");
    const auto &midAutumn = PoemManager::coupletsForKind(16);
    EXPECT_TRUE(std::any_of(midAutumn.begin(), midAutumn.end(), [&](const Couplet &c) { return c.first == first; }))
        << first;
}

// --all prints every page in list order and refreshes each one; with --json the output is an array
// with one page per city.
TEST_F(CliTest, AllPrintsEveryPageInListOrder)
{
    Service service({"--now", noon});
    // Seeds the list without asking for weather.
    ASSERT_EQ(cli(service, {"show", "--no-refresh"}).code, 0);
    ASSERT_EQ(cli(service, {"cities", "add", "杭州"}).code, 0);

    const Result printed = cli(service, {"show", "--all"});
    ASSERT_EQ(printed.code, 0) << printed.err;
    const auto beijing = printed.out.find("北京"), shanghai = printed.out.find("上海"), hangzhou = printed.out.find("杭州");
    ASSERT_NE(hangzhou, std::string::npos);
    EXPECT_LT(beijing, shanghai);
    EXPECT_LT(shanghai, hangzhou);
    for (const auto &city : cityList())
        EXPECT_FALSE(city->firstTime) << city->cityName << " was refreshed when its page appeared";

    const Result json = cli(service, {"show", "--all", "--json", "--no-refresh"});
    ASSERT_EQ(json.code, 0);
    const JsonValue pages = parseJson(json);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(text(*pages[std::size_t{2}], "page.placeLabel"), "杭州");
}

// --- The city list -----------------------------------------------------------------------------

TEST_F(CliTest, AddRemoveMoveAndWidgetRoundTripThroughTheSharedFiles)
{
    // An exact name is added at once; a name several places share lists them with code 4 and adds
    // nothing until --pick chooses by printed index; an unknown name exits 1; move, widget and
    // remove change the list and the suite as checked.
    Service service({"--now", noon});
    ASSERT_EQ(cli(service, {"cities"}).code, 0);

    // One match: added at the end with its weather.
    Result result = cli(service, {"cities", "add", "杭州市"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(cityNames(), (std::vector<std::string>{"北京", "上海", "杭州"}));
    EXPECT_FALSE(cityList().back()->cityWeather->weatherNow.empty());

    // Several places of one name: listed with the labels that tell them apart, nothing added.
    result = cli(service, {"cities", "add", "朝阳"});
    EXPECT_EQ(result.code, 4);
    EXPECT_NE(result.out.find("朝阳・北京"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("朝阳・辽宁"), std::string::npos);
    EXPECT_EQ(lines(result.err), 1);
    EXPECT_EQ(cityList().size(), 3u);
    // The candidates' order is read from the output, not assumed: each printed row starts with its
    // index and two spaces.
    std::size_t liaoning = 0;
    for (const auto &row : {std::string("0"), std::string("1"), std::string("2")})
        if (result.out.find(row + "  朝阳・辽宁") != std::string::npos)
            liaoning = static_cast<std::size_t>(std::stoi(row));
    result = cli(service, {"cities", "add", "朝阳", "--pick", std::to_string(liaoning)});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(cityList().back()->cityID, "CN101071201");
    EXPECT_EQ(cityList().back()->cityName, "朝阳") << "the city keeps the service's name";

    // Unknown names add nothing.
    result = cli(service, {"cities", "add", "不存在的城"});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("无可用城市"), std::string::npos);
    EXPECT_EQ(cityList().size(), 4u);

    // Move: taken out and put back, the cities between shift.
    result = cli(service, {"cities", "move", "2", "0"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(cityNames(), (std::vector<std::string>{"杭州", "北京", "上海", "朝阳"}));

    // The widget city follows the picker, and the widget reads it.
    result = cli(service, {"cities", "widget", "2"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(suiteString(keys::displayCityID), "CN101020100");
    EXPECT_EQ(suiteString(keys::displayCityName), "上海");
    result = cli(service, {"cities"});
    // The padding after the name varies, hence one or more spaces in the pattern.
    EXPECT_TRUE(std::regex_search(result.out, std::regex("\n2  上海 +CN101020100  widget\n"))) << result.out;

    // Removing the widget's city hands the widget to the first city.
    result = cli(service, {"cities", "remove", "2"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(cityNames(), (std::vector<std::string>{"杭州", "北京", "朝阳"}));
    EXPECT_EQ(suiteString(keys::displayCityID), cityList().front()->cityID);
    EXPECT_NE(result.out.find("the widget now shows 杭州"), std::string::npos) << result.out;

    // And the page of a city added here is shown like any other.
    result = cli(service, {"show", "2", "--json", "--no-refresh"});
    ASSERT_EQ(result.code, 0);
    EXPECT_EQ(text(parseJson(result), "page.placeLabel"), "朝阳");
}

// With one city left, remove 0 exits 1 with one line on stderr, nothing on stdout, and the file
// unchanged byte for byte.
TEST_F(CliTest, TheLastCityIsNeverRemoved)
{
    Service service({"--now", noon});
    ASSERT_EQ(cli(service, {"cities", "remove", "1"}).code, 0);
    const std::string before = test::readText(home / "Citys.plist");

    const Result refused = cli(service, {"cities", "remove", "0"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "velmora-cli: 提示: 请至少保留一个城市 :)\n");
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(test::readText(home / "Citys.plist"), before);
    EXPECT_EQ(cityNames(), (std::vector<std::string>{"北京"}));
}

// --- Failures ----------------------------------------------------------------------------------

TEST_F(CliTest, ServiceDownPrintsTheCachedPageAndLosesNothing)
{
    // After one good run the service stops: show exits 3 with one error line and the cached page,
    // the saved list keeps its weather, and add and widget fail the same way.
    Service service({"--weather", "北京=小雨", "--now", noon});
    ASSERT_EQ(cli(service, {"show"}).code, 0);
    const CityList before = cityList();
    // --no-refresh reads only the cache, giving the temperature to compare once the service is
    // down.
    const Result cached = cli(service, {"show", "--json", "--no-refresh"});
    service.stop();

    const Result down = cli(service, {"show", "--json"});
    EXPECT_EQ(down.code, 3);
    EXPECT_EQ(down.err, "velmora-cli: 北京: 提示: 无法连接服务器，请稍后再试：天气服务 127.0.0.1 拒绝连接\n");
    const JsonValue page = parseJson(down);
    EXPECT_EQ(text(page, "weatherCell.weatherNowLabel"), "小雨");
    EXPECT_EQ(text(page, "weatherCell.tempNowLabel"), text(parseJson(cached), "weatherCell.tempNowLabel"));
    EXPECT_EQ(string(*page["particles"], "kind"), "rain");

    const CityList after = cityList();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i]->cityID, before[i]->cityID);
        EXPECT_EQ(after[i]->cityWeather->tempNow, before[i]->cityWeather->tempNow);
        EXPECT_EQ(after[i]->cityWeather->dateArray, before[i]->cityWeather->dateArray);
    }

    // Text for people: the same page, the same one line of error.
    const Result plain = cli(service, {"show"});
    EXPECT_EQ(plain.code, 3);
    EXPECT_NE(plain.out.find("小雨"), std::string::npos);
    EXPECT_EQ(lines(plain.err), 1);

    // Adding a city needs the service: nothing is added, and the reason is said.
    const Result add = cli(service, {"cities", "add", "杭州"});
    EXPECT_EQ(add.code, 3);
    EXPECT_EQ(lines(add.err), 1);
    EXPECT_EQ(cityList().size(), 2u);

    // The widget says so too.
    const Result widget = cli(service, {"widget"});
    EXPECT_EQ(widget.code, 3);
    EXPECT_EQ(lines(widget.err), 1);
}

// An unparsable city file is renamed with an .unreadable- suffix, reported on one stderr line
// naming the new path, and a freshly seeded list takes its place.
TEST_F(CliTest, AnUnreadableCityListIsMovedAsideNotOverwritten)
{
    Service service({"--now", noon});
    test::writeText(home / "Citys.plist", "not a property list");

    const Result result = cli(service, {"cities"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(lines(result.err), 1) << result.err;
    EXPECT_NE(result.err.find("moved to"), std::string::npos) << result.err;
    std::vector<std::filesystem::path> aside;
    for (const auto &entry : std::filesystem::directory_iterator(home.path()))
        if (entry.path().filename().string().starts_with("Citys.plist.unreadable-"))
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::readText(aside.front()), "not a property list");
    EXPECT_NE(result.err.find(aside.front().string()), std::string::npos);
    EXPECT_EQ(cityNames(), (std::vector<std::string>{"北京", "上海"}));
}

// A delayed answer keeps a command running while another program saves; the command must keep that
// program's change and still save its own refresh or addition.
TEST_F(CliTest, AChangeByAnotherProgramDuringACommandIsMergedNotRefused)
{
    Service service({"--now", noon});
    ASSERT_EQ(cli(service, {"show", "--no-refresh"}).code, 0);
    // The next answer takes a while; meanwhile another program (the window) saves its own change.
    httplib::Client control(service.address);
    // Primary answers are delayed by 1500 ms; the 500 ms sleep below lands the other program's
    // write inside that window.
    ASSERT_TRUE(control.Get("/control/fault?kind=delay&ms=1500&endpoint=primary"));

    Result shown;
    std::thread slow([&] { shown = cli(service, {"show"}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    CityList theirs = cityList();
    theirs.pop_back(); // 上海 removed
    // Written to a temporary file and renamed over the list, so the running command never reads a
    // half-written file.
    test::writeText(home / "Citys.plist.tmp", archiveCitys(theirs));
    std::filesystem::rename(home / "Citys.plist.tmp", home / "Citys.plist");
    slow.join();

    EXPECT_EQ(shown.code, 0) << shown.err;
    EXPECT_EQ(shown.err, "");
    EXPECT_NE(shown.out.find("北京"), std::string::npos);
    ASSERT_EQ(cityNames(), (std::vector<std::string>{"北京"})) << "the removal stays";
    EXPECT_FALSE(cityList().front()->cityWeather->weatherNow.empty()) << "the refreshed weather is saved";

    // Changing the list itself: both changes are kept.
    ASSERT_TRUE(control.Get("/control/fault?kind=delay&ms=1500&endpoint=primary"));
    // With 北京 left and 上海 appended by the other program meanwhile, the added city goes after it,
    // as city 2.
    Result added;
    std::thread adding([&] { added = cli(service, {"cities", "add", "杭州"}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    theirs = cityList();
    theirs.push_back(std::make_shared<City>("上海", "CN101020100", Weather::blank(Date{})));
    test::writeText(home / "Citys.plist.tmp", archiveCitys(theirs));
    std::filesystem::rename(home / "Citys.plist.tmp", home / "Citys.plist");
    adding.join();
    EXPECT_EQ(added.code, 0) << added.err;
    EXPECT_NE(added.out.find("as city 2"), std::string::npos) << added.out;
    EXPECT_EQ(cityNames(), (std::vector<std::string>{"北京", "上海", "杭州"}));
}

// Three save failures, each exiting 1 with its message: a directory where the suite file goes, a
// read-only home, and a fresh home whose list path is a directory.
TEST_F(CliTest, ASaveThatFailsIsReportedAndExitsOne)
{
    Service service({"--now", noon});
    const auto suite = home / (std::string(keys::suiteName) + ".plist");
    // The widget city cannot be saved: a folder in the suite file's place.
    ASSERT_EQ(cli(service, {"cities"}).code, 0);
    std::filesystem::remove(suite);
    // The directory holds a child, so it cannot be removed or replaced by the file.
    std::filesystem::create_directories(suite / "x");
    Result result = cli(service, {"cities", "widget", "1"});
    EXPECT_EQ(result.code, 1) << result.out;
    EXPECT_NE(result.err.find("could not save the widget city"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    std::filesystem::remove_all(suite);

    // Root ignores directory permissions, so the read-only case would not fail there.
    if (::geteuid() != 0) {
        // A read-only folder (as a full disk): the suite exists and cannot be replaced.
        ::chmod(home.path().c_str(), 0500);
        // Permissions are restored before any check, so the temp directory stays removable
        // whatever the result.
        result = cli(service, {"cities", "widget", "1"});
        ::chmod(home.path().c_str(), 0700);
        EXPECT_EQ(result.code, 1);
        EXPECT_NE(result.err.find("could not save the widget city"), std::string::npos) << result.err;
        EXPECT_NE(suiteString(keys::displayCityID), "CN101020100");
    }

    // A first start that cannot save the list it seeds.
    test::TempDir fresh;
    std::filesystem::create_directories(fresh / "Citys.plist" / "x");
    result = runProgram(VELMORA_CLI_BINARY, {"cities"},
                        {{"VELMORA_HOME", fresh.path().string()}, {"VELMORA_PRIMARY_URL", service.address + "/x3/weather"}});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("could not save the city list"), std::string::npos) << result.err;
}

// Damaged standard and suite files are each set aside and named once on stderr; since the list
// still has cities, the lost first-start setting seeds nothing.
TEST_F(CliTest, ADamagedSettingsFileIsMovedAsideSaidOnceAndNoCitiesAreSeeded)
{
    Service service({"--now", noon});
    ASSERT_EQ(cli(service, {"cities", "add", "杭州"}).code, 0);
    const std::vector<std::string> three = {"北京", "上海", "杭州"};
    ASSERT_EQ(cityNames(), three);

    const auto standard = home / "com.tallowmere.Velmora.plist";
    const auto suite = home / (std::string(keys::suiteName) + ".plist");
    test::writeText(standard, "damaged settings");
    test::writeText(suite, "damaged group");
    Result result = cli(service, {"cities", "widget", "2"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(cityNames(), three) << "a lost FirstTime seeds nothing into a list that has cities";
    std::map<std::string, std::string> aside; // contents of the set-aside files
    for (const auto &entry : std::filesystem::directory_iterator(home.path()))
        if (entry.path().filename().string().find(".plist.unreadable-") != std::string::npos) {
            aside[entry.path().string()] = test::readText(entry.path());
            EXPECT_NE(result.err.find(entry.path().string()), std::string::npos) << result.err;
        }
    EXPECT_EQ(aside.size(), 2u);
    EXPECT_EQ(lines(result.err), 2) << result.err;
    EXPECT_EQ(suiteString(keys::displayCityID), cityList()[2]->cityID);

    // A folder where the settings file should be: said, reported, and the list does not grow.
    std::filesystem::remove(standard);
    std::filesystem::create_directories(standard / "x");
    // Three starts in a row each name the blocked path and exit 1, and none adds seed cities.
    for (int start = 0; start < 3; ++start) {
        result = cli(service, {"cities"});
        EXPECT_EQ(result.code, 1);
        EXPECT_NE(result.err.find(standard.string()), std::string::npos) << result.err;
    }
    EXPECT_EQ(cityNames(), three);
}

// Each malformed command exits 2 with one stderr line starting with the program's name and nothing
// on stdout.
TEST_F(CliTest, UsageErrorsAreOneLineAndExitTwo)
{
    Service service({"--now", noon});
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"bogus"},
        {"show", "x"},
        {"show", "7"},
        {"show", "0", "1"},
        {"show", "--all", "1"},
        {"show", "--at", "2016-09-15 12:00"}, // no offset
        {"show", "--at", "2016-02-30T12:00:00Z"},
        {"show", "--frobnicate"},
        {"show", "--timeout", "0"},
        {"cities", "add"},
        {"cities", "remove"},
        {"cities", "remove", "5"},
        {"cities", "move", "0"},
        {"cities", "widget", "-1"},
        {"cities", "rename", "0"},
        {"cities", "remove", "0", "--pick", "1"},
        {"widget", "0"},
        {"widget", "--at"},
    };
    for (const auto &arguments : cases) {
        std::string joined;
        for (const auto &argument : arguments)
            joined += argument + " ";
        SCOPED_TRACE(joined);
        const Result result = cli(service, arguments);
        EXPECT_EQ(result.code, 2);
        EXPECT_EQ(lines(result.err), 1) << result.err;
        EXPECT_TRUE(result.err.starts_with("velmora-cli: ")) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

// Help for each command exits 0 with usage on stdout and creates no city file.
TEST_F(CliTest, EveryCommandHasHelp)
{
    Service service({"--now", noon});
    for (const std::vector<std::string> &arguments : std::vector<std::vector<std::string>>{
             {"--help"}, {"show", "--help"}, {"cities", "--help"}, {"widget", "--help"}}) {
        const Result result = cli(service, arguments);
        EXPECT_EQ(result.code, 0);
        EXPECT_TRUE(result.out.starts_with("usage: velmora-cli")) << result.out;
        EXPECT_EQ(result.err, "");
    }
    EXPECT_FALSE(std::filesystem::exists(home / "Citys.plist")) << "help starts nothing";
}

// --- The widget card ---------------------------------------------------------------------------

TEST_F(CliTest, WidgetShowsTheWidgetCityAndKeepsItsCache)
{
    // The card reads the widget city from the suite and records it as the last city; asked again
    // soon with the service stopped it answers from its cache, while a preview far past the
    // cache's window fails with 3 and leaves the suite file as it was.
    Service service({"--weather", "上海=中雨", "--now", noon});
    ASSERT_EQ(cli(service, {"cities", "widget", "1"}).code, 0);

    const Result first = cli(service, {"widget", "--json"});
    ASSERT_EQ(first.code, 0) << first.err;
    const JsonValue card = parseJson(first);
    EXPECT_EQ(string(card, "nameLabel"), "上海");
    EXPECT_NE(string(card, "tempNowLabel"), "--");
    EXPECT_NE(string(card, "tempTodayLabel").find('/'), std::string::npos);
    EXPECT_EQ(string(card, "weatherImageView"), "ZhongYuLabel");
    EXPECT_TRUE(string(card, "poemImageView").starts_with("Rainy")) << string(card, "poemImageView");
    EXPECT_EQ(suiteString(keys::lastCityID), "CN101020100");

    // Within 1200 seconds the cache answers: still shown with the service gone.
    service.stop();
    const Result cached = cli(service, {"widget"});
    EXPECT_EQ(cached.code, 0) << cached.err;
    // The text line joins the fields with two spaces, the temperature followed by a degree sign.
    EXPECT_TRUE(cached.out.starts_with("上海  " + string(card, "tempNowLabel") + "°  " + string(card, "tempTodayLabel")
                                       + "  ZhongYuLabel  Rainy"))
        << cached.out;

    // A preview an hour later finds the cache stale and asks (and fails), writing nothing.
    const std::string suiteBefore = test::readText(home / (std::string(keys::suiteName) + ".plist"));
    const Result later = cli(service, {"widget", "--at", "2099-01-01T00:00:00Z"});
    EXPECT_EQ(later.code, 3);
    EXPECT_EQ(test::readText(home / (std::string(keys::suiteName) + ".plist")), suiteBefore);
}

TEST_F(CliTest, WidgetWithoutAWidgetCityAsksForOne)
{
    // With no widget city stored, the card shows its prompt in the name field, -- for the
    // temperature and a null image.
    Service service({"--now", noon});
    const Result result = cli(service, {"widget", "--json"});
    EXPECT_EQ(result.code, 0);
    const JsonValue card = parseJson(result);
    EXPECT_EQ(string(card, "nameLabel"), "请在主程序设置中添加挂件显示城市");
    EXPECT_EQ(string(card, "tempNowLabel"), "--");
    EXPECT_TRUE(card["weatherImageView"]->isNull());
}

// --- Live weather is credited --------------------------------------------------------------------

TEST_F(CliTest, LiveWeatherFromOpenMeteoIsCredited)
{
    // The fake upstream is set to today, so its forecast is current; the service is pointed at it
    // instead of its own weather.
    test::FakeOpenMeteo upstream;
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    upstream.setToday(std::chrono::year_month_day{today});
    Service service({"--upstream", "open-meteo", "--forecast-url", upstream.forecastUrl(), "--air-quality-url",
                     upstream.airQualityUrl()});
    ASSERT_FALSE(service.address.empty());

    const Result printed = cli(service, {"show"});
    ASSERT_EQ(printed.code, 0) << printed.err;
    // In text mode the credit is the last line of stdout; with --json it goes to stderr, so stdout
    // still parses as one value.
    EXPECT_TRUE(printed.out.ends_with("\nWeather data by Open-Meteo.com\n")) << printed.out;

    const Result json = cli(service, {"show", "--json"});
    ASSERT_EQ(json.code, 0);
    EXPECT_NO_THROW(parseJson(json)) << "stdout stays one JSON value";
    EXPECT_EQ(json.err, "Weather data by Open-Meteo.com\n");

    // Cached weather shown without asking cannot be credited to anyone in particular.
    EXPECT_EQ(cli(service, {"show", "--no-refresh"}).out.find("Open-Meteo"), std::string::npos);
}

// --- Places of one name --------------------------------------------------------------------------

TEST_F(CliTest, SharedNamesAreLabelledBesideTheirIds)
{
    // Candidates show region-suffixed labels beside their ids; after picking, the list keeps the
    // plain name under name and the suffixed one under label.
    Service service({"--now", noon});
    Result result = cli(service, {"cities", "add", "朝阳"});
    ASSERT_EQ(result.code, 4) << result.err;
    EXPECT_NE(result.out.find("朝阳・吉林  CN101060110"), std::string::npos) << "长春's 朝阳 too\n" << result.out;
    result = cli(service, {"cities", "add", "朝阳", "--pick", "1"});
    ASSERT_EQ(result.code, 0) << result.err;
    ASSERT_EQ(cityList().back()->cityID, "CN101060110");

    result = cli(service, {"cities"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("2  朝阳・吉林  CN101060110"), std::string::npos) << result.out;
    // The names are padded to the widest label (朝阳・吉林, ten columns): the ids stand in one column.
    EXPECT_TRUE(std::regex_search(result.out, std::regex("(^|\n)0  北京 {8}CN101010100"))) << result.out;
    const JsonValue list = parseJson(cli(service, {"cities", "--json"}));
    EXPECT_EQ(string(*list[2], "name"), "朝阳");
    EXPECT_EQ(string(*list[2], "label"), "朝阳・吉林");
    EXPECT_EQ(string(*list[0], "label"), "北京");
}

// Pinyin in any case or spacing, a name with its trailing 市, and the start of a name each resolve
// to one city; a reading several places share gives code 4 with every candidate labelled.
TEST_F(CliTest, CitiesAreFoundByPinyinAndByABeginningOfTheName)
{
    Service service({"--now", noon});
    ASSERT_EQ(cli(service, {"cities"}).code, 0);
    for (const std::string typed : {"hangzhou", " Hang Zhou ", "杭州市"}) {
        const Result result = cli(service, {"cities", "add", typed});
        ASSERT_EQ(result.code, 0) << typed << ": " << result.err;
        EXPECT_EQ(cityList().back()->cityID, "CN101210101") << typed;
        EXPECT_EQ(cityList().back()->cityName, "杭州") << typed;
    }
    Result result = cli(service, {"cities", "add", "哈尔"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(cityList().back()->cityName, "哈尔滨");

    // Every place of a shared reading, told apart.
    result = cli(service, {"cities", "add", "tongzhou"});
    EXPECT_EQ(result.code, 4) << result.err;
    EXPECT_NE(result.out.find("通州・北京  CN101010600"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("通州・江苏  CN101190509"), std::string::npos) << result.out;
    result = cli(service, {"cities", "add", "xian"});
    EXPECT_EQ(result.code, 4) << result.err;
    for (const char *label : {"西安・陕西  CN101110101", "西安・黑龙江  CN101050311", "西安・吉林  CN101060705"})
        EXPECT_NE(result.out.find(label), std::string::npos) << label << "\n" << result.out;
}

// --- The window's current location --------------------------------------------------------------

// The terminal cannot locate: that says nothing of whether the window may. Whatever it runs, the
// location setting and the city the window located stay.
TEST_F(CliTest, CommandsLeaveTheLocationSettingAndTheLocationCityAlone)
{
    // After each command the located city is still first with its id, it is the only location
    // city, and enableLocation is still true in the standard store.
    Service service({"--now", noon});
    const std::filesystem::path standardFile = home / "com.tallowmere.Velmora.plist";
    const std::vector<std::vector<std::string>> commands = {
        {"show", "--no-refresh"}, {"show"}, {"show", "--all"}, {"cities"}, {"cities", "add", "杭州"},
        {"cities", "move", "2", "1"}, {"cities", "remove", "3"}, {"cities", "widget", "1"}, {"widget"},
    };
    ASSERT_EQ(cli(service, {"cities"}).code, 0); // the first start seeds 北京 and 上海
    // The window located 南京 and keeps locating.
    CityList list = cityList();
    auto located = std::make_shared<City>("南京", "CN101190101", Weather::blank(Date{}));
    located->isLocation = true;
    list.insert(list.begin(), located);
    // The list is rewritten directly with the located city in front, as the window would save it.
    test::writeText(home / "Citys.plist", archiveCitys(list));
    {
        // Scoped so the store has synchronized and is gone before any command runs.
        PlistSettingsStore standard(standardFile);
        standard.setBool(keys::enableLocation, true);
        ASSERT_TRUE(standard.synchronize());
    }

    for (const auto &command : commands) {
        std::string line;
        for (const auto &word : command)
            line += word + " ";
        SCOPED_TRACE(line);
        const Result result = cli(service, command);
        EXPECT_EQ(result.code, 0) << result.err;
        const CityList after = cityList();
        ASSERT_FALSE(after.empty());
        EXPECT_TRUE(after.front()->isLocation);
        EXPECT_EQ(after.front()->cityID, "CN101190101");
        // Exactly one city is flagged as location.
        EXPECT_EQ(std::ranges::count_if(after, [](const CityRef &city) { return city->isLocation; }), 1);
        PlistSettingsStore standard(standardFile);
        EXPECT_EQ(standard.boolForKey(keys::enableLocation), true);
    }
    EXPECT_NE(cli(service, {"cities"}).out.find("南京  CN101190101  location"), std::string::npos);
}

// The list printed after a move marks the widget city the settings name, wherever it went.
TEST_F(CliTest, AMovePrintsTheWidgetMarkOnTheWidgetCity)
{
    // After each move the printed list has one w, on the widget city's row wherever it ended up,
    // and matches a fresh listing.
    Service service({"--now", noon});
    ASSERT_EQ(cli(service, {"cities", "add", "杭州"}).code, 0); // 北京 上海 杭州; the widget shows 北京
    ASSERT_EQ(suiteString(keys::displayCityID), "CN101010100");
    struct Case {
        std::string from, to;
        std::string widgetLine; // the one line with the mark
    };
    // The cases run in order on one list: 北京 上海 杭州 becomes 杭州 北京 上海, then 杭州 上海 北京, then 上海 杭州 北京.
    const std::vector<Case> cases = {
        {"2", "0", "1  北京  CN101010100  widget"}, // 杭州 moves into the widget city's row
        {"1", "2", "2  北京  CN101010100  widget"}, // the widget city itself moves
        {"0", "1", "2  北京  CN101010100  widget"}, // a move that leaves it in place
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from + " → " + c.to);
        const Result result = cli(service, {"cities", "move", c.from, c.to});
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_NE(result.out.find(c.widgetLine + "\n"), std::string::npos) << result.out;
        // Counting w works because the mark is the only printed text containing it.
        EXPECT_EQ(std::ranges::count(result.out, 'w'), 1) << "one mark\n" << result.out;
        EXPECT_EQ(cli(service, {"cities"}).out, result.out) << "the same as the list read again";
    }
}

} // namespace

// --- Sharing the list ----------------------------------------------------------------------------

namespace {

// The text between the first "(" and the ")" after it: the city id in "added 杭州 (CN101210101) …".
std::string idIn(const std::string &text)
{
    // find from npos also gives npos, so a missing '(' leads to the empty result too.
    const auto open = text.find('(');
    const auto close = text.find(')', open);
    return open == std::string::npos || close == std::string::npos ? std::string() : text.substr(open + 1, close - open - 1);
}

// A program left running in the background (the window), its output in a file, SIGKILLed at the end
// unless it ended before.
struct Background {
    // -1 once the child has been reaped.
    pid_t pid = -1;
    Background(const std::string &program, const std::vector<std::string> &arguments,
               const std::map<std::string, std::string> &environment, const std::filesystem::path &log)
    {
        // The child appends both streams to the log, so a restarted window writes to the same
        // file.
        pid = fork();
        if (pid == 0) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            for (const auto &[name, value] : environment)
                setenv(name.c_str(), value.c_str(), 1);
            test::execProgram(program, arguments);
        }
    }
    // The exit status after `signal`, or -1 when it did not end within ten seconds.
    int stop(int signal)
    {
        if (pid < 0)
            return -1;
        kill(pid, signal);
        int status = 0;
        // Up to 1000 non-blocking checks 10 ms apart, ten seconds in all; a reaped child clears
        // pid so the destructor skips it.
        for (int i = 0; i < 1000; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A child still running keeps its pid, so the destructor kills and reaps it.
        return -1;
    }
    // Kills and waits for anything still running, so no child outlives the test.
    ~Background()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

} // namespace

// Several terminal programs add, remove and move cities at once while the window and the widget run,
// and some of them (and the window, once) are killed mid-way: every change that was reported done is
// in the file at the end, nothing reported removed comes back, nothing is refused because another
// program saved first, and nothing crashes or hangs. VELMORA_SHARING_SECONDS runs it longer
// (the sharing-attack target: two minutes).
TEST_F(CliTest, ConcurrentChangesWithTheWindowAndKillsLoseNothing)
{
    // The environment's value when it is a positive number, 12 otherwise.
    const char *configured = std::getenv("VELMORA_SHARING_SECONDS");
    const int seconds = configured && std::atoi(configured) > 0 ? std::atoi(configured) : 12;
    Service service({"--now", noon});
    // Seeds the list before any program runs alongside.
    ASSERT_EQ(cli(service, {"cities"}).code, 0);
    // QT_QPA_PLATFORM=offscreen lets the window run without a display.
    const std::map<std::string, std::string> environment = {
        {"VELMORA_HOME", home.path().string()},
        {"VELMORA_PRIMARY_URL", service.address + "/x3/weather"},
        {"VELMORA_BACKUP_URL", service.address + "/heweather/pro/weather"},
        {"QT_QPA_PLATFORM", "offscreen"},
    };
    test::TempDir logs;
    auto window = std::make_unique<Background>(VELMORA_WINDOW_BINARY, std::vector<std::string>{}, environment, logs / "window.log");

    std::mutex mutex;
    // Everything from here to the counters is shared by the workers, the killer and the widget
    // thread and read or written under mutex; stopping is atomic instead.
    std::set<pid_t> running;      // terminal programs now running, for the killer
    std::set<pid_t> killedByTest;
    std::map<std::string, std::string> added; // id → name, reported done
    std::set<std::string> removed;             // ids reported removed
    std::vector<std::string> refusals, crashes;
    int done = 0, killed = 0, staleIndexes = 0, lastCityRefusals = 0;
    std::atomic<bool> stopping = false;

    // Adds and moves may be killed at any moment; a killed remove would leave unknown which city it
    // took, and the check below needs to know every city that may have gone.
    auto runCli = [&](const std::vector<std::string> &arguments) {
        if (arguments[1] == "remove")
            return runProgram(VELMORA_CLI_BINARY, arguments, environment);
        return runProgram(VELMORA_CLI_BINARY, arguments, environment,
                          [&](pid_t pid) { std::lock_guard lock(mutex); running.insert(pid); },
                          [&](pid_t pid) { std::lock_guard lock(mutex); running.erase(pid); });
    };
    auto fileList = [&] {
        try {
            return cityList();
        } catch (...) {
            return CityList{}; // never expected: the check at the end says so
        }
    };

    // Each worker adds names of its own: places the service's table names once (so every add is one
    // city no other worker adds), never 北京 or 上海.
    std::vector<std::vector<std::string>> pools(3);
    {
        // Counts the rows of each name; only names listed once go into the pools, dealt
        // round-robin, so no two workers add the same place.
        std::map<std::string, int> count;
        std::vector<std::string> order;
        std::istringstream table(test::readText(std::filesystem::path(VELMORA_SOURCE_DIR) / "resources/data/cities.csv"));
        std::string row;
        std::getline(table, row); // the header
        while (std::getline(table, row)) {
            // The name is the second comma-separated column, between the first and second commas.
            const auto first = row.find(',');
            const auto second = row.find(',', first + 1);
            const std::string name = row.substr(first + 1, second - first - 1);
            if (count[name]++ == 0)
                order.push_back(name);
        }
        std::size_t next = 0;
        for (const auto &name : order)
            // A trailing "市" is dropped from what is searched.
            if (count[name] == 1 && name != "北京" && name != "上海" && !name.ends_with("市"))
                pools[next++ % pools.size()].push_back(name);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> workers;
    for (std::size_t w = 0; w < pools.size(); ++w) {
        workers.emplace_back([&, w] {
            // A fixed seed per worker keeps its choices repeatable, though the timing still
            // differs from run to run.
            std::mt19937 random(static_cast<unsigned>(20161214 + w));
            std::size_t nextName = 0;
            while (std::chrono::steady_clock::now() < deadline) {
                // 0 or 1 adds, 2 removes, 3 moves; fewer than three cities forces an add while the
                // pool still has names.
                const int choice = static_cast<int>(random() % 4);
                std::vector<std::string> arguments;
                const CityList now = fileList();
                if ((choice <= 1 || now.size() < 3) && nextName < pools[w].size()) {
                    arguments = {"cities", "add", pools[w][nextName++], "--pick", "0"};
                } else {
                    // Remove and move need at least two cities.
                    if (now.size() < 2)
                        continue;
                    // Indices come from a snapshot; the list may shrink before the command runs,
                    // which is counted as a stale index below.
                    const auto a = std::to_string(random() % now.size());
                    const auto b = std::to_string(random() % now.size());
                    arguments = choice == 2 ? std::vector<std::string>{"cities", "remove", a}
                                            : std::vector<std::string>{"cities", "move", a, b};
                }
                const Result result = runCli(arguments);
                // The lock covers classifying the result and updating the records the final check
                // reads.
                std::lock_guard lock(mutex);
                // A killed command's effect is unknown, so it is neither credited nor flagged.
                if (result.killed) {
                    ++killed;
                    continue;
                }
                const std::string line = arguments[1] + " " + arguments[2] + ": " + result.err;
                if (result.code == 0) {
                    ++done;
                    // The id comes from the parenthesised part of the success line.
                    if (arguments[1] == "add")
                        added[idIn(result.out)] = arguments[2];
                    else if (arguments[1] == "remove")
                        removed.insert(idIn(result.out));
                } else if (result.err.find("there is no city") != std::string::npos
                           || result.err.find("current-location city") != std::string::npos) {
                    ++staleIndexes; // the list shrank between reading it and the command
                } else if (result.err.find("请至少保留一个城市") != std::string::npos
                           || result.err.find("the last city is never removed") != std::string::npos) {
                    ++lastCityRefusals;
                } else if (result.code < 0) {
                    crashes.push_back(line);
                } else {
                    refusals.push_back(line);
                }
            }
        });
    }
    // Every 150 to 499 ms, with even odds, SIGKILLs one running add or move at random; once past
    // the halfway point it kills the window and starts a new one.
    std::thread killer([&] {
        std::mt19937 random(7);
        bool windowKilled = false;
        while (!stopping) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150 + random() % 350));
            std::lock_guard lock(mutex);
            // Removes never enter running, so only adds and moves can be picked.
            if (!running.empty() && random() % 2 == 0) {
                auto it = running.begin();
                std::advance(it, static_cast<long>(random() % running.size()));
                kill(*it, SIGKILL);
                killedByTest.insert(*it);
            }
            // The deadline less half the duration is the run's midpoint.
            if (!windowKilled && std::chrono::steady_clock::now() > deadline - std::chrono::seconds(seconds / 2)) {
                windowKilled = true;
                window->stop(SIGKILL);
                window = std::make_unique<Background>(VELMORA_WINDOW_BINARY, std::vector<std::string>{}, environment,
                                                      logs / "window.log");
            }
        }
    });
    // Runs the widget program over and over, 200 ms apart, reading the shared files beside the
    // others.
    std::thread widget([&] {
        while (!stopping) {
            runProgram(VELMORA_WIDGET_BINARY, {"--print"}, environment);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    for (auto &worker : workers)
        worker.join();
    // Set only once every worker has finished, so the killer and the widget run for the whole
    // time.
    stopping = true;
    killer.join();
    widget.join();

    // The window quits on SIGTERM (as at logout) and saves on the way out.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // A window still running after stop's ten seconds gives -1, which fails the check below.
    const int windowStatus = window->stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(windowStatus) && WEXITSTATUS(windowStatus) == 0)
        << "window status " << windowStatus << "\n" << test::readText(logs / "window.log");

    // Set VELMORA_SHARING_WINDOW_LOG to print the window's log.
    if (std::getenv("VELMORA_SHARING_WINDOW_LOG"))
        std::printf("%s", test::readText(logs / "window.log").c_str());
    const CityList final = cityList(); // throws when the file is damaged
    std::set<std::string> ids;
    for (const auto &city : final)
        ids.insert(city->cityID);
    int lost = 0, back = 0;
    // An added id absent at the end counts as lost unless a reported remove took it.
    for (const auto &[id, name] : added)
        if (!removed.contains(id) && !ids.contains(id)) {
            ++lost;
            ADD_FAILURE() << name << " (" << id << ") was added and reported so, and is missing";
        }
    // A removed id present at the end came back.
    for (const auto &id : removed)
        if (ids.contains(id)) {
            ++back;
            ADD_FAILURE() << id << " was removed and reported so, and came back";
        }
    EXPECT_TRUE(refusals.empty()) << refusals.front();
    EXPECT_TRUE(crashes.empty()) << crashes.front();
    std::printf("sharing: %d s, %d changes reported done (%zu adds, %zu removes), %d killed, %d stale indexes, "
                "%d last-city refusals; lost %d, came back %d, refused %zu, crashed or hung %zu; %zu cities at the end\n",
                seconds, done, added.size(), removed.size(), killed, staleIndexes, lastCityRefusals, lost, back,
                refusals.size(), crashes.size(), final.size());
}

// The window saves a refresh's weather when it arrives, takes the terminal's changes instead of
// writing its own older list over them, and quits on SIGTERM (as at logout) through its save.
TEST_F(CliTest, TheWindowSavesAtOnceFollowsOtherProgramsAndSavesWhenStoppedBySignal)
{
    // The window refreshes and saves the first city's weather by itself; the test waits for that
    // in the file, changes the list from the terminal, then stops the window with SIGTERM and
    // checks that its quit save kept those changes.
    Service service({"--weather", "北京=晴", "--now", noon});
    ASSERT_EQ(cli(service, {"cities"}).code, 0);
    // Seeded cities start with empty weather, so a non-empty value later means the window saved.
    ASSERT_TRUE(cityList().front()->cityWeather->weatherNow.empty());
    test::TempDir logs;
    Background window(VELMORA_WINDOW_BINARY, {},
                      {{"VELMORA_HOME", home.path().string()},
                       {"VELMORA_PRIMARY_URL", service.address + "/x3/weather"},
                       {"VELMORA_BACKUP_URL", service.address + "/heweather/pro/weather"},
                       {"QT_QPA_PLATFORM", "offscreen"}},
                      logs / "window.log");
    // A hang guard, not a speed check.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (cityList().front()->cityWeather->weatherNow.empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(cityList().front()->cityWeather->weatherNow, "晴") << test::readText(logs / "window.log");
    EXPECT_FALSE(cityList().front()->firstTime) << "its page has refreshed in this run";

    Result result = cli(service, {"cities", "add", "杭州"});
    ASSERT_EQ(result.code, 0) << result.err;
    result = cli(service, {"cities", "remove", "1"});
    ASSERT_EQ(result.code, 0) << result.err;
    // Gives the window time to notice the file's changes before it is stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const int status = window.stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << test::readText(logs / "window.log");
    // remove 1 takes 上海 out of 北京 上海 杭州, leaving 北京 杭州.
    EXPECT_EQ(cityNames(), (std::vector<std::string>{"北京", "杭州"}));
    EXPECT_EQ(cityList().front()->cityWeather->weatherNow, "晴");
    for (const auto &city : cityList())
        EXPECT_TRUE(city->firstTime) << city->cityName << ": the quit's save marks every city";
}
