#include "core/NetworkManager.h"

#include "platform/Log.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>

using namespace velmora;

namespace {

TEST(NetworkManager, BuiltInEndpointsAreTheLocalGatewayWithTheFixedPathsAndKeys)
{
    const auto service = NetworkManager::builtIn();
    EXPECT_EQ(service.url, "http://127.0.0.1:27811/x3/weather");
    EXPECT_EQ(service.apikey, "3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95");
    EXPECT_EQ(service.urlBackup, "http://127.0.0.1:27811/heweather/pro/weather");
    EXPECT_EQ(service.apikeyBackup, "b6e1d4a8c2f7095e3d1a6b4c8f2e7d03");
}

TEST(NetworkManager, WeatherFormsJoinTheIdAndCarryTheKeyInQueryOrHeader)
{
    const ServiceEndpoints service{"https://p.example/x3/weather", "k1", "http://b.example/heweather/pro/weather", "k2"};
    const auto primary = NetworkManager::weatherRequest(service.url, service.apikey, "CN101010100");
    EXPECT_EQ(primary.url, "https://p.example/x3/weather?cityid=CN101010100&key=k1");
    EXPECT_TRUE(primary.headers.empty());
    const auto backup = NetworkManager::backupWeatherRequest(service, "CN101010100");
    EXPECT_EQ(backup.url, "http://b.example/heweather/pro/weather?cityid=CN101010100");
    EXPECT_EQ(backup.headers, (HttpHeaders{{"apikey", "k2"}}));
}

TEST(NetworkManager, SearchedNamesCannotAddOrAlterQueryParameters)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"beijing", "beijing"},
        {"北京", "%E5%8C%97%E4%BA%AC"},
        {"x&key=stolen", "x%26key%3Dstolen"},
        {"a+b c#frag", "a%2Bb%20c%23frag"},
        {"?/%:@!$'()*,;", "%3F%2F%25%3A%40%21%24%27%28%29%2A%2C%3B"},
        {"Aa0-._~", "Aa0-._~"},
        {std::string("a\0b\n", 4), "a%00b%0A"},
    };
    for (const auto &[name, encoded] : cases) {
        EXPECT_EQ(NetworkManager::percentEncode(name), encoded) << name;
        EXPECT_EQ(NetworkManager::searchRequest("https://h/x3/weather", "k", name).url,
                  "https://h/x3/weather?city=" + encoded + "&key=k");
    }
}

struct NetworkManagerConfigTest : ::testing::Test {
    test::TempDir root;
    std::map<std::string, std::string> environment;
    std::vector<std::string> logged;
    LogCapture capture{[this](std::string_view line) { logged.emplace_back(line); }};

    NetworkManager::Configuration configuration()
    {
        return NetworkManager::loadConfiguration(
            [this](const char *name) -> std::optional<std::string> {
                if (auto it = environment.find(name); it != environment.end())
                    return it->second;
                return std::nullopt;
            },
            root.path());
    }
    ServiceEndpoints load() { return configuration().endpoints; }
};

TEST_F(NetworkManagerConfigTest, EnvironmentWinsOverTheFileWhichWinsOverTheBuiltInValues)
{
    EXPECT_EQ(load().url, NetworkManager::builtIn().url) << "nothing configured";

    test::writeText(root / "service.conf", "# local service\n"
                                           "VELMORA_PRIMARY_URL = http://127.0.0.1:8080/x3/weather\r\n"
                                           "\n"
                                           "VELMORA_PRIMARY_KEY=filekey\n"
                                           "VELMORA_BACKUP_URL=http://127.0.0.1:8080/heweather/pro/weather\n"
                                           "VELMORA_BACKUP_KEY=\n");
    environment["VELMORA_PRIMARY_KEY"] = "envkey";
    environment["VELMORA_BACKUP_URL"] = ""; // empty means unset

    const auto service = load();
    EXPECT_EQ(service.url, "http://127.0.0.1:8080/x3/weather");
    EXPECT_EQ(service.apikey, "envkey");
    EXPECT_EQ(service.urlBackup, "http://127.0.0.1:8080/heweather/pro/weather");
    EXPECT_EQ(service.apikeyBackup, NetworkManager::builtInApikeyBackup);
    EXPECT_TRUE(logged.empty());
}

TEST_F(NetworkManagerConfigTest, TheLocalGatewayIsStartedOnlyForEndpointsThatAreIt)
{
    struct Case {
        const char *name;
        std::map<std::string, std::string> environment;
        std::optional<int> gatewayPort; // nothing: no gateway to start
        std::string url;
    };
    const Case cases[] = {
        {"nothing configured", {}, 27811, "http://127.0.0.1:27811/x3/weather"},
        {"another port", {{"VELMORA_GATEWAY_PORT", "31000"}}, 31000, "http://127.0.0.1:31000/x3/weather"},
        {"not a port", {{"VELMORA_GATEWAY_PORT", "70000"}}, 27811, "http://127.0.0.1:27811/x3/weather"},
        {"both endpoints elsewhere",
         {{"VELMORA_PRIMARY_URL", "https://p.example/x3/weather"}, {"VELMORA_BACKUP_URL", "http://b.example/b"}},
         std::nullopt,
         "https://p.example/x3/weather"},
        {"the backup still the gateway", {{"VELMORA_PRIMARY_URL", "https://p.example/x3/weather"}}, 27811,
         "https://p.example/x3/weather"},
        {"a look-alike host is not the gateway",
         {{"VELMORA_PRIMARY_URL", "http://127.0.0.1:278111/x3/weather"}, {"VELMORA_BACKUP_URL", "http://b.example/b"}},
         std::nullopt,
         "http://127.0.0.1:278111/x3/weather"},
    };
    for (const auto &c : cases) {
        environment = c.environment;
        const auto loaded = configuration();
        EXPECT_EQ(loaded.endpoints.url, c.url) << c.name;
        EXPECT_EQ(loaded.localGateway ? std::optional<int>(loaded.localGateway->port) : std::nullopt, c.gatewayPort)
            << c.name;
    }
}

TEST_F(NetworkManagerConfigTest, TheAuthorityFileIsReadLikeTheOtherSettings)
{
    EXPECT_EQ(configuration().caFile, std::filesystem::path()) << "the system's authorities only";

    struct Case {
        const char *name;
        std::string line;      // in service.conf
        const char *variable;  // VELMORA_CA_FILE, or nothing
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"relative to the configuration folder", "VELMORA_CA_FILE = certs/local-ca.pem\n", nullptr,
         root.path() / "certs/local-ca.pem"},
        {"absolute", "VELMORA_CA_FILE=/etc/velmora/ca.pem\n", nullptr, "/etc/velmora/ca.pem"},
        {"the environment wins", "VELMORA_CA_FILE=/etc/velmora/ca.pem\n", "/tmp/ca.pem", "/tmp/ca.pem"},
        {"empty means unset", "VELMORA_CA_FILE=\n", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::writeText(root / "service.conf", "VELMORA_PRIMARY_URL=https://127.0.0.1:8443/x3/weather\n" + c.line);
        environment.erase("VELMORA_CA_FILE");
        if (c.variable)
            environment["VELMORA_CA_FILE"] = c.variable;
        const NetworkManager::Configuration loaded = configuration();
        EXPECT_EQ(loaded.caFile, c.expected);
        EXPECT_EQ(loaded.endpoints.url, "https://127.0.0.1:8443/x3/weather");
    }
    EXPECT_TRUE(logged.empty()) << logged.front();
}

TEST_F(NetworkManagerConfigTest, UnreadableLinesAreReportedWithoutTheirContent)
{
    test::writeText(root / "service.conf", "VELMORA_PRIMARY_KEY=good\n"
                                           "VELMORA_PRIMARY_KEY secretvalue1\n"
                                           "VELMORA_BACKUP_KEYS=secretvalue2\n");
    EXPECT_EQ(load().apikey, "good");
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[0].find("line 2"), std::string::npos);
    EXPECT_NE(logged[1].find("line 3"), std::string::npos);
    for (const auto &line : logged)
        EXPECT_EQ(line.find("secretvalue"), std::string::npos) << line;
}

} // namespace
