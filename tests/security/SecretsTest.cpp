// The weather service's keys are secrets: the real programs, run with keys of their own in their
// configuration, never show them where another user of the machine or a log could read them. Not in
// any process's command line while they run, not in anything they print (with --verbose, in failing
// runs, when they crash), not in the service's request log, not in the files they write.
#include "Programs.h"

#include "core/City.h"
#include "core/SettingsKeys.h"
#include "platform/PlistSettingsStore.h"
#include "tests/support/TempDir.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <random>

using namespace velmora;

namespace {

std::string randomHex(std::size_t bytes)
{
    std::random_device random;
    std::string text;
    for (std::size_t i = 0; i < bytes; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>(random() & 0xFF));
        text += pair;
    }
    return text;
}

// Where any of the secrets showed.
struct Sightings {
    std::vector<std::string> secrets;
    std::set<std::string> places = {};

    void inText(const std::string &where, const std::string &text)
    {
        for (const std::string &secret : secrets)
            if (text.find(secret) != std::string::npos)
                places.insert(where + " holds " + secret + ":\n" + text);
    }
    void inCommandLines()
    {
        for (const std::string &secret : secrets)
            for (const std::string &line : test::commandLinesHolding(secret))
                places.insert("the command line of " + line);
    }
    // Every file under `home` but the configuration the test wrote itself.
    void inFiles(const std::filesystem::path &home)
    {
        for (const auto &[file, bytes] : test::filesUnder(home))
            if (file.filename() != "service.conf")
                inText(file.string(), bytes);
    }
};

// velmora-service in a process of its own, with its keys from the environment or a keys file.
class Service {
public:
    Service(const std::vector<std::string> &arguments, const std::map<std::string, std::string> &environment,
            Sightings &sightings)
        : child_(VELMORA_SERVICE_BINARY, arguments, environment), sightings_(sightings)
    {
        child_.runUntil([this] { return child_.out().find('\n') != std::string::npos || child_.closed(); },
                        [this] { sightings_.inCommandLines(); });
        const std::string prefix = "velmora-service listening on ";
        const std::string &out = child_.out();
        if (out.starts_with(prefix) && out.find('\n') != std::string::npos)
            address_ = out.substr(prefix.size(), out.find('\n') - prefix.size());
    }

    const std::string &address() const { return address_; }
    pid_t pid() const { return child_.pid(); }

    std::string get(const std::string &pathAndQuery)
    {
        httplib::Client control(address_);
        const auto answer = control.Get(pathAndQuery.c_str());
        return answer ? answer->body : std::string();
    }
    int weatherRequests()
    {
        const auto log = nlohmann::json::parse(get("/control/requests"), nullptr, false);
        return log.is_object() && log.contains("requests") ? static_cast<int>(log["requests"].size()) : -1;
    }

    // Ends it with `signal` and looks at everything it printed.
    test::Finished end(int signal)
    {
        kill(child_.pid(), signal);
        test::Finished done = child_.finish();
        sightings_.inText("the service's stdout", done.out);
        sightings_.inText("the service's stderr", done.err);
        return done;
    }

private:
    test::Child child_;
    Sightings &sightings_;
    std::string address_;
};

enum class Program { cli, widget, window };
enum class Trouble { none, wrongKey, serviceDown, notJson, primaryUsedUp };

const char *binary(Program program)
{
    switch (program) {
    case Program::cli:
        return VELMORA_CLI_BINARY;
    case Program::widget:
        return VELMORA_WIDGET_BINARY;
    case Program::window:
        return VELMORA_APP_BINARY;
    }
    return "";
}

struct SecretsTest : ::testing::Test {
    // Distinctive and new for every run, so nothing else on the machine can hold them.
    const std::string primaryKey = "k3y-" + randomHex(16);
    const std::string backupKey = "k3y-" + randomHex(16);
    const std::string wrongKey = "k3y-" + randomHex(16);
    Sightings seen{{primaryKey.substr(4), backupKey.substr(4), wrongKey.substr(4)}};
    test::TempDir keys;

    std::unique_ptr<Service> startService(bool fromKeysFile)
    {
        std::vector<std::string> arguments{"--now", "2016-05-21T12:00:00+08:00"};
        std::map<std::string, std::string> environment;
        if (fromKeysFile) {
            const auto file = keys / "service.keys";
            test::writeText(file, "primary=" + primaryKey + "\nbackup=" + backupKey + "\n");
            chmod(file.c_str(), 0600);
            arguments.insert(arguments.end(), {"--keys-file", file.string()});
        } else {
            environment = {{"VELMORA_SERVICE_PRIMARY_KEY", primaryKey}, {"VELMORA_SERVICE_BACKUP_KEY", backupKey}};
        }
        return std::make_unique<Service>(arguments, environment, seen);
    }

    // The clients' configuration, as a user writes it, and a widget city so the widget asks too.
    void configure(const std::filesystem::path &home, const std::string &address, bool rightKeys)
    {
        test::writeText(home / "service.conf", "VELMORA_PRIMARY_URL=" + address + "/x3/weather\n"
                                               "VELMORA_BACKUP_URL=" + address + "/heweather/pro/weather\n"
                                               "VELMORA_PRIMARY_KEY=" + (rightKeys ? primaryKey : wrongKey) + "\n"
                                               "VELMORA_BACKUP_KEY=" + (rightKeys ? backupKey : wrongKey) + "\n");
        PlistSettingsSystem settings(home);
        SettingsStore *suite = settings.suite(keys::suiteName);
        suite->setString(keys::displayCityID, "CN101010100");
        suite->setString(keys::displayCityName, "北京");
        suite->synchronize();
    }

    // The program's run; with `asked`, until a second after `asked` first says yes, then SIGTERM.
    test::Finished run(Program program, const std::vector<std::string> &arguments, const std::filesystem::path &home,
                       const std::function<bool()> &asked = {})
    {
        test::Child child(binary(program), arguments, {{"VELMORA_HOME", home.string()}});
        if (asked) {
            std::optional<std::chrono::steady_clock::time_point> answered;
            int polls = 0;
            child.runUntil(
                [&] {
                    if (!answered && ++polls % 5 == 0 && asked())
                        answered = std::chrono::steady_clock::now();
                    return answered && std::chrono::steady_clock::now() - *answered > std::chrono::seconds(1);
                },
                [this] { seen.inCommandLines(); });
            kill(child.pid(), SIGTERM);
        }
        test::Finished done = child.finish([this] { seen.inCommandLines(); });
        seen.inText(std::string(binary(program)) + "'s stdout", done.out);
        seen.inText(std::string(binary(program)) + "'s stderr", done.err);
        return done;
    }

    void expectUnseen()
    {
        for (const std::string &place : seen.places)
            ADD_FAILURE() << "a key shows in " << place;
    }
};

TEST_F(SecretsTest, KeysShowNowhereInNormalOrFailingRuns)
{
    struct Case {
        const char *name;
        Program program;
        std::vector<std::string> arguments;
        Trouble trouble;
        bool keysFile; // the service's keys from a keys file, else from its environment
        int exitCode;  // minus the signal that ends it
    };
    const Case cases[] = {
        {"cli show", Program::cli, {"show"}, Trouble::none, false, 0},
        {"cli show --verbose", Program::cli, {"show", "--verbose"}, Trouble::none, true, 0},
        {"cli show, wrong key", Program::cli, {"show", "--verbose"}, Trouble::wrongKey, false, 3},
        {"cli show, service down", Program::cli, {"show", "--verbose"}, Trouble::serviceDown, false, 3},
        {"cli show, not JSON", Program::cli, {"show", "--verbose"}, Trouble::notJson, true, 3},
        {"cli show, backup key in the header", Program::cli, {"show", "--verbose"}, Trouble::primaryUsedUp, false, 0},
        {"cli search", Program::cli, {"cities", "add", "杭州", "--verbose"}, Trouble::none, false, 0},
        {"cli search, wrong key", Program::cli, {"cities", "add", "杭州", "--verbose"}, Trouble::wrongKey, true, 3},
        {"cli widget, backup key", Program::cli, {"widget", "--verbose"}, Trouble::primaryUsedUp, false, 0},
        {"widget --print", Program::widget, {"--print"}, Trouble::none, true, 0},
        {"widget --json, wrong key", Program::widget, {"--json"}, Trouble::wrongKey, false, 1},
        {"widget --print, service down", Program::widget, {"--print"}, Trouble::serviceDown, false, 1},
        // The window runs until a second after its refresh reached the service, then is told to stop
        // (SIGTERM): it quits as when closed, with its save.
        {"window", Program::window, {}, Trouble::none, false, 0},
        {"window, wrong key", Program::window, {}, Trouble::wrongKey, true, 0},
        {"window, not JSON", Program::window, {}, Trouble::notJson, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir home;
        auto service = startService(c.keysFile);
        ASSERT_FALSE(service->address().empty());
        configure(home.path(), c.trouble == Trouble::serviceDown ? "http://127.0.0.1:9" : service->address(),
                  c.trouble != Trouble::wrongKey);
        // One page is enough for the window to show.
        if (c.program == Program::window)
            test::writeText(home / "Citys.plist",
                            archiveCitys({std::make_shared<City>("北京", "CN101010100", Weather::blank(Date{}))}));
        if (c.trouble == Trouble::notJson)
            service->get("/control/fault?kind=nonjson&count=4");
        if (c.trouble == Trouble::primaryUsedUp)
            service->get("/control/allowance?endpoint=primary&remaining=0");

        const test::Finished done =
            c.program == Program::window
                ? run(c.program, c.arguments, home.path(), [&] { return service->weatherRequests() > 0; })
                : run(c.program, c.arguments, home.path());
        if (c.exitCode < 0) {
            EXPECT_EQ(done.signal, -c.exitCode) << done.err;
        } else {
            EXPECT_EQ(done.exitCode, c.exitCode) << done.err;
        }
        if (c.trouble != Trouble::serviceDown) {
            EXPECT_GT(service->weatherRequests(), 0) << "the program asked the service";
        }
        // The request log and state end up in test output and bug reports.
        seen.inText("the service's request log", service->get("/control/requests"));
        seen.inText("the service's state", service->get("/control/state"));
        EXPECT_EQ(service->end(SIGTERM).exitCode, 0);
        seen.inFiles(home.path());
        expectUnseen();
        seen.places.clear();
    }
}

TEST_F(SecretsTest, CrashesPrintNoKey)
{
    for (const int signal : {SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(strsignal(signal));
        test::TempDir home;
        auto service = startService(false);
        ASSERT_FALSE(service->address().empty());
        configure(home.path(), service->address(), true);
        ASSERT_EQ(run(Program::cli, {"show"}, home.path()).exitCode, 0);

        // The next answer stalls: the program is caught waiting for it, its keys in its requests.
        service->get("/control/fault?kind=delay&ms=60000&endpoint=primary");
        test::Child waiting(VELMORA_CLI_BINARY, {"show", "--verbose"}, {{"VELMORA_HOME", home.path().string()}});
        int polls = 0;
        ASSERT_TRUE(waiting.runUntil([&] { return ++polls % 5 == 0 && service->weatherRequests() == 2; },
                                     [&] { seen.inCommandLines(); }));
        kill(waiting.pid(), signal);
        const test::Finished crashed = waiting.finish();
        EXPECT_EQ(crashed.signal, signal) << crashed.err;
        seen.inText("the crashed client's stdout", crashed.out);
        seen.inText("the crashed client's stderr", crashed.err);

        const test::Finished serviceCrash = service->end(signal);
        EXPECT_EQ(serviceCrash.signal, signal);
        seen.inFiles(home.path());
        expectUnseen();
        seen.places.clear();
    }
}

TEST_F(SecretsTest, AKeysFileOtherUsersCanReadIsRefused)
{
    const auto file = keys / "service.keys";
    test::writeText(file, "primary=" + primaryKey + "\n");
    chmod(file.c_str(), 0644);
    test::Child service(VELMORA_SERVICE_BINARY, {"--keys-file", file.string()}, {});
    const test::Finished refused = service.finish([this] { seen.inCommandLines(); });
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find(file.string() + ": other users can read or write it (mode 0644)"), std::string::npos)
        << refused.err;
    seen.inText("the refusal", refused.err);
    expectUnseen();
}

} // namespace
