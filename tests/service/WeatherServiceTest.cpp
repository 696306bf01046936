#include "ServiceTables.h"

#include "platform/fake/FakeClock.h"
#include "service/AnswerWriter.h"
#include "service/LocalTime.h"
#include "service/SyntheticWeather.h"
#include "service/WeatherService.h"

#include <gtest/gtest.h>

#include <thread>

namespace velmora::service {
namespace {

using nlohmann::json;

constexpr const char *primaryKey = "3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95";
constexpr const char *backupKey = "b6e1d4a8c2f7095e3d1a6b4c8f2e7d03";

class WeatherServiceTest : public ::testing::Test {
protected:
    explicit WeatherServiceTest(ServiceSettings settings = {}) : state_(withPinnedClock(std::move(settings)), clock_) {}

    static ServiceSettings withAllowance(long long primaryAllowance)
    {
        ServiceSettings settings;
        settings.primaryAllowance = primaryAllowance;
        return settings;
    }

    static ServiceSettings withPinnedClock(ServiceSettings settings)
    {
        if (!settings.pinnedNow)
            settings.pinnedNow = parseInstant("2016-05-21T12:00:00+08:00");
        return settings;
    }

    Reply primary(const std::string &query, const std::string &key = primaryKey)
    {
        Request request;
        request.path = "/x3/weather";
        addQuery(request, query);
        if (!key.empty())
            request.params.emplace("key", key);
        request.target = request.path + "?" + query + "&key=" + key;
        return service_.handle(request);
    }

    Reply backup(const std::string &query, const std::string &header = backupKey)
    {
        Request request;
        request.path = "/heweather/pro/weather";
        addQuery(request, query);
        request.apikey = header;
        request.target = request.path + "?" + query;
        return service_.handle(request);
    }

    Reply control(const std::string &command, const std::string &query = "", bool loopback = true)
    {
        Request request;
        request.path = "/control/" + command;
        addQuery(request, query);
        request.fromLoopback = loopback;
        return service_.handle(request);
    }

    static void addQuery(Request &request, const std::string &query)
    {
        std::size_t start = 0;
        while (start < query.size()) {
            const std::size_t end = std::min(query.find('&', start), query.size());
            const std::string pair = query.substr(start, end - start);
            const std::size_t equals = pair.find('=');
            request.params.emplace(pair.substr(0, equals), equals == std::string::npos ? "" : pair.substr(equals + 1));
            start = end + 1;
        }
    }

    static json elements(const Reply &reply) { return json::parse(reply.body).at("HeWeather data service 3.0"); }
    static std::string statusOf(const Reply &reply) { return elements(reply).at(0).at("status"); }

    fake::FakeClock clock_;
    SyntheticWeather source_;
    ServiceState state_;
    WeatherService service_{test::shippedCities(), test::shippedTerms(), source_, state_};
};

TEST_F(WeatherServiceTest, KeysAreCheckedPerPath)
{
    struct Case {
        const char *name;
        bool onPrimary;
        std::string key;
        const char *status;
    };
    const Case cases[] = {
        {"primary key on primary", true, primaryKey, "ok"},
        {"wrong key on primary", true, "00000000000000000000000000000000", "invalid key"},
        {"no key on primary", true, "", "invalid key"},
        {"backup key on primary", true, backupKey, "invalid key"},
        {"key in other case", true, "3F9C2A7D5E1B4C8A9D0E6F2B7A4C1D95", "invalid key"},
        {"backup key in header", false, backupKey, "ok"},
        {"no header on backup", false, "", "invalid key"},
        {"primary key in backup header", false, primaryKey, "invalid key"},
    };
    for (const Case &c : cases) {
        const Reply reply = c.onPrimary ? primary("cityid=CN101010100", c.key) : backup("cityid=CN101010100", c.key);
        EXPECT_EQ(reply.status, 200) << c.name;
        EXPECT_EQ(statusOf(reply), c.status) << c.name;
    }
    // The backup path reads the header only, never a key in the query.
    EXPECT_EQ(statusOf(backup("cityid=CN101010100&key=" + std::string(backupKey), "")), "invalid key");
}

TEST_F(WeatherServiceTest, CitiesAreFoundByIdOrByEveryCityOfAName)
{
    struct Case {
        std::string query;
        std::vector<std::string> ids; // empty: the status below
        const char *status;
    };
    const Case cases[] = {
        {"cityid=CN101010100", {"CN101010100"}, "ok"},
        {"cityid=101010100", {"CN101010100"}, "ok"},
        {"city=北京", {"CN101010100"}, "ok"},
        {"city=通州", {"CN101010600", "CN101190509"}, "ok"},
        {"city=朝阳", {"CN101010300", "CN101060110", "CN101071201"}, "ok"},
        {"city=北京市", {}, "unknown city"},
        {"city=", {}, "unknown city"},
        // Without a Chinese input method: the pinyin, and a beginning of the name.
        {"city=hangzhou", {"CN101210101"}, "ok"},
        {"city=Hang Zhou", {"CN101210101"}, "ok"},
        {"city=tongzhou", {"CN101010600", "CN101190509"}, "ok"},
        {"city=哈尔", {"CN101050101"}, "ok"}, // 哈尔滨 alone
        {"city= 北京 ", {"CN101010100"}, "ok"},
        {"city=beijing1", {}, "unknown city"},
        {"cityid=CN999999999", {}, "unknown city"},
        {"cityid=", {}, "unknown city"},
        {"cityid=CN101020100&city=北京", {"CN101020100"}, "ok"},
        {"", {}, "param invalid"},
    };
    for (const Case &c : cases) {
        for (const Reply &reply : {primary(c.query), backup(c.query)}) {
            const json found = elements(reply);
            if (c.ids.empty()) {
                ASSERT_EQ(found.size(), 1u) << c.query;
                EXPECT_EQ(found[0].at("status"), c.status) << c.query;
                EXPECT_EQ(found[0].size(), 1u) << c.query << ": a bare status";
                continue;
            }
            ASSERT_EQ(found.size(), c.ids.size()) << c.query;
            for (std::size_t i = 0; i < c.ids.size(); ++i) {
                EXPECT_EQ(found[i].at("status"), "ok");
                EXPECT_EQ(found[i].at("basic").at("id"), c.ids[i]) << c.query;
                EXPECT_EQ(found[i].at("daily_forecast").size(), 7u);
            }
        }
    }
}

TEST_F(WeatherServiceTest, BothPathsGiveTheSameWeather)
{
    EXPECT_EQ(primary("cityid=CN101280101").body, backup("cityid=CN101280101").body);
}

class AllowanceTest : public WeatherServiceTest {
protected:
    AllowanceTest() : WeatherServiceTest(withAllowance(2)) {}
};

TEST_F(AllowanceTest, PrimaryKeyRunsOutWhileTheBackupKeepsAnswering)
{
    EXPECT_EQ(statusOf(primary("cityid=CN101010100")), "ok");
    EXPECT_EQ(statusOf(primary("cityid=CN101010100", "wrong")), "invalid key"); // uses nothing
    EXPECT_EQ(statusOf(primary("city=朝阳")), "ok");                            // one request, three cities
    const Reply spent = primary("cityid=CN101010100");
    EXPECT_EQ(spent.body, R"({"HeWeather data service 3.0":[{"status":"no more requests"}]})");
    EXPECT_EQ(statusOf(primary("city=unknown")), "no more requests");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(statusOf(backup("cityid=CN101010100")), "ok");
    // An exhausted key with a wrong key is still a wrong key.
    EXPECT_EQ(statusOf(primary("cityid=CN101010100", "wrong")), "invalid key");
}

TEST_F(AllowanceTest, ControlSetsAndResetRestoresTheAllowance)
{
    EXPECT_EQ(control("allowance", "remaining=0").status, 200);
    EXPECT_EQ(statusOf(primary("cityid=CN101010100")), "no more requests");
    control("allowance", "remaining=unlimited");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(statusOf(primary("cityid=CN101010100")), "ok");
    control("allowance", "remaining=1&endpoint=backup");
    EXPECT_EQ(statusOf(backup("cityid=CN101010100")), "ok");
    EXPECT_EQ(statusOf(backup("cityid=CN101010100")), "no more requests");

    control("reset");
    EXPECT_EQ(statusOf(backup("cityid=CN101010100")), "ok");
    EXPECT_EQ(statusOf(primary("cityid=CN101010100")), "ok");
    EXPECT_EQ(statusOf(primary("cityid=CN101010100")), "ok");
    EXPECT_EQ(statusOf(primary("cityid=CN101010100")), "no more requests");
}

TEST_F(WeatherServiceTest, FaultsApplyInOrderToTheirPathAndCount)
{
    control("fault", "kind=nonjson&count=2&endpoint=primary");
    control("fault", "kind=drop");
    control("fault", "kind=http500&status=503&endpoint=backup");

    // The backup's first request skips the primary-only fault and meets the drop armed for both.
    EXPECT_TRUE(backup("cityid=CN101010100").dropConnection);
    const Reply gatewayError = backup("cityid=CN101010100");
    EXPECT_EQ(gatewayError.status, 503);
    EXPECT_EQ(statusOf(gatewayError), "ok"); // the body is still the answer
    EXPECT_EQ(backup("cityid=CN101010100").status, 200);

    for (int i = 0; i < 2; ++i) {
        const Reply page = primary("cityid=CN101010100");
        EXPECT_EQ(page.status, 200);
        EXPECT_EQ(page.contentType, "text/html");
        EXPECT_FALSE(json::accept(page.body));
    }
    EXPECT_EQ(statusOf(primary("cityid=CN101010100")), "ok");
}

TEST_F(WeatherServiceTest, WrongTypesCarryNumbersWhereStringsBelong)
{
    control("fault", "kind=wrongtypes");
    const json element = elements(primary("cityid=CN101010100"))[0];
    EXPECT_TRUE(element["now"]["tmp"].is_number());
    EXPECT_TRUE(element["daily_forecast"][0]["tmp"]["min"].is_number());
    EXPECT_TRUE(element["status"].is_string());
    EXPECT_TRUE(element["now"]["cond"]["txt"].is_string());
    EXPECT_TRUE(elements(primary("cityid=CN101010100"))[0]["now"]["tmp"].is_string());
}

class FaultAllowanceTest : public WeatherServiceTest {
protected:
    FaultAllowanceTest() : WeatherServiceTest(withAllowance(1)) {}
};

TEST_F(FaultAllowanceTest, LostExchangesUseNoAllowance)
{
    control("fault", "kind=drop");
    control("fault", "kind=nonjson");
    EXPECT_TRUE(primary("cityid=CN101010100").dropConnection);
    EXPECT_EQ(primary("cityid=CN101010100").contentType, "text/html");
    EXPECT_EQ(statusOf(primary("cityid=CN101010100")), "ok");
    EXPECT_EQ(statusOf(primary("cityid=CN101010100")), "no more requests");
}

TEST_F(WeatherServiceTest, DelayedAnswerIsDroppedWhenTheServiceStops)
{
    control("fault", "kind=delay&ms=600000");
    Reply reply;
    std::thread waiting([&] { reply = primary("cityid=CN101010100"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    state_.stop();
    waiting.join();
    EXPECT_TRUE(reply.dropConnection);
}

TEST_F(WeatherServiceTest, ShortDelayStillAnswers)
{
    control("fault", "kind=delay&ms=1");
    EXPECT_EQ(statusOf(primary("cityid=CN101010100")), "ok");
}

TEST_F(WeatherServiceTest, ForcedConditionReplacesTodaysConditionsOnly)
{
    const json before = elements(primary("cityid=CN101010100"))[0];
    const std::string shanghai = primary("cityid=CN101020100").body;
    ASSERT_EQ(control("weather", "city=北京&condition=大雪").status, 200);
    const json after = elements(primary("cityid=CN101010100"))[0];
    EXPECT_EQ(after["now"]["cond"]["txt"], "大雪");
    EXPECT_EQ(after["now"]["cond"]["code"], "402");
    EXPECT_EQ(after["daily_forecast"][0]["cond"]["txt_d"], "大雪");
    EXPECT_EQ(after["daily_forecast"][0]["cond"]["txt_n"], "大雪");
    EXPECT_EQ(after["daily_forecast"][1], before["daily_forecast"][1]);
    EXPECT_EQ(after["now"]["tmp"], before["now"]["tmp"]);
    EXPECT_EQ(primary("cityid=CN101020100").body, shanghai);

    control("weather", "city=CN101010100&condition=Heavy Rain");
    EXPECT_EQ(elements(primary("cityid=CN101010100"))[0]["now"]["cond"]["txt"], "大雨");
    control("weather", "city=北京&condition=none");
    EXPECT_EQ(elements(primary("cityid=CN101010100"))[0], before);
}

TEST_F(WeatherServiceTest, EnglishSwitchAndClockAreControlled)
{
    control("english", "on=1");
    const json english = elements(primary("cityid=CN101010100"))[0];
    EXPECT_EQ(english["now"]["cond"]["txt"],
              test::shippedTerms().condition(std::stoi(english["now"]["cond"]["code"].get<std::string>()))->english);
    control("english", "on=0");
    EXPECT_EQ(elements(primary("cityid=CN101010100"))[0]["now"]["cond"]["txt"],
              test::shippedTerms().condition(std::stoi(english["now"]["cond"]["code"].get<std::string>()))->chinese);

    control("now", "instant=2017-01-02T09:00:00+08:00");
    EXPECT_EQ(elements(primary("cityid=CN101010100"))[0]["daily_forecast"][0]["date"], "2017-01-02");
    control("now", "instant=system"); // the fake clock: 2016-02-06T08:00:00Z
    EXPECT_EQ(elements(primary("cityid=CN101010100"))[0]["basic"]["update"]["utc"], "2016-02-06 08:00");
}

TEST_F(WeatherServiceTest, ControlRefusesBadValuesAndStrangers)
{
    const std::pair<const char *, const char *> bad[] = {
        {"allowance", "remaining=-1"},       {"allowance", "remaining=many"},
        {"allowance", "remaining=1&endpoint=side"}, {"fault", "kind=explode"},
        {"fault", "kind=drop&count=0"},      {"fault", "kind=delay&ms=-5"},
        {"fault", "kind=http500&status=200"}, {"fault", "kind=drop&endpoint=third"},
        {"weather", "city=Atlantis&condition=大雪"}, {"weather", "city=北京&condition=大大雪"},
        {"english", "on=yes"},               {"now", "instant=2016-05-21T12:00:00"},
    };
    for (const auto &[command, query] : bad) {
        const Reply reply = control(command, query);
        EXPECT_EQ(reply.status, 400) << command << "?" << query;
        EXPECT_EQ(json::parse(reply.body)["ok"], false);
    }
    EXPECT_EQ(control("nonsense").status, 404);
    EXPECT_EQ(control("reset", "", false).status, 403);
    EXPECT_EQ(control("fault", "kind=drop", false).status, 403);
    // Loopback, but another user of the machine.
    Request other;
    other.path = "/control/requests";
    other.fromOwner = false;
    EXPECT_EQ(service_.handle(other).status, 403);
    // Nothing armed by the refused requests.
    EXPECT_EQ(statusOf(primary("cityid=CN101010100")), "ok");
}

TEST_F(WeatherServiceTest, RequestLogShowsWhatClientsSentWithoutTheirKeys)
{
    primary("cityid=CN101010100");
    backup("city=上海");
    primary("cityid=CN101010100", "wrong-key-1");
    backup("cityid=CN101010100", "");
    const json log = json::parse(control("requests").body)["requests"];
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0]["endpoint"], "primary");
    EXPECT_EQ(log[0]["target"], "/x3/weather?cityid=CN101010100&key=REDACTED");
    EXPECT_EQ(log[0]["apikey"], "");
    EXPECT_EQ(log[0]["key"], "right");
    EXPECT_EQ(log[1]["endpoint"], "backup");
    EXPECT_EQ(log[1]["apikey"], "REDACTED");
    EXPECT_EQ(log[1]["key"], "right");
    EXPECT_EQ(log[2]["key"], "wrong");
    EXPECT_EQ(log[3]["key"], "missing");
    const std::string text = control("requests").body;
    for (const char *key : {primaryKey, backupKey, "wrong-key-1"})
        EXPECT_EQ(text.find(key), std::string::npos) << key;
    control("reset");
    EXPECT_TRUE(json::parse(control("requests").body)["requests"].empty());
}

TEST(RequestLog, OnlyTheProtocolsParametersAreShownAndNeverAKey)
{
    const std::pair<const char *, const char *> cases[] = {
        {"/x3/weather?cityid=CN101010100&key=s3cret", "/x3/weather?cityid=CN101010100&key=REDACTED"},
        {"/x3/weather?key=s3cret&city=%E5%8C%97", "/x3/weather?key=REDACTED&city=%E5%8C%97"},
        {"/x3/weather?cityid=101010100&city=Beijing", "/x3/weather?cityid=101010100&city=Beijing"},
        // The server decodes names: read as "key" too.
        {"/x3/weather?k%65y=s3cret", "/x3/weather?k%65y=REDACTED"},
        {"/x?key=a&key=b", "/x?key=REDACTED&key=REDACTED"},
        {"/x3/weather?key", "/x3/weather?key=REDACTED"},
        // Misspelt key parameters: names the protocol does not define, shown neither name nor value.
        {"/x3/weather?KEY=s3cret", "/x3/weather?REDACTED"},
        {"/x3/weather?apikey=s3cret&cityid=CN101010100", "/x3/weather?REDACTED&cityid=CN101010100"},
        {"/x3/weather?cityid=CN101010100&k+ey=s3cret", "/x3/weather?cityid=CN101010100&REDACTED"},
        {"/x3/weather?cityid=CN101010100&%20key=s3cret", "/x3/weather?cityid=CN101010100&REDACTED"},
        {"/x3/weather?cityid=CN101010100&;key=s3cret", "/x3/weather?cityid=CN101010100&REDACTED"},
        {"/x3/weather?cityid=CN101010100&key:s3cret", "/x3/weather?cityid=CN101010100&REDACTED"},
        {"/x3/weather?cityid=CN101010100&s3cret", "/x3/weather?cityid=CN101010100&REDACTED"},
        // ... run into a defined parameter's value, or into the path.
        {"/x3/weather?cityid=CN101010100;key=s3cret", "/x3/weather?cityid=REDACTED"},
        {"/x3/weather?city=%E5%8C%97%3Bkey%3Ds3cret", "/x3/weather?city=REDACTED"},
        {"/x3/weather?city=Beijing;key=s3cret", "/x3/weather?city=REDACTED"},
        {"/x3/weather;key=s3cret?cityid=CN101010100", "/x3/weather;REDACTED?cityid=CN101010100"},
        {"/x3/weather?cityid=CN101010100", "/x3/weather?cityid=CN101010100"},
        {"/x3/weather", "/x3/weather"},
        {"/x3/weather?", "/x3/weather?"},
    };
    for (const auto &[target, redacted] : cases) {
        EXPECT_EQ(redactTarget(target), redacted) << target;
        EXPECT_EQ(redactTarget(target).find("s3cret"), std::string::npos) << target;
    }
}

TEST_F(WeatherServiceTest, StateCountsServedAndRefusedRequests)
{
    control("allowance", "remaining=1");
    primary("cityid=CN101010100");
    primary("cityid=CN101010100");
    backup("cityid=CN101010100");
    const json state = json::parse(control("state").body)["state"];
    EXPECT_EQ(state["primary"]["served"], 1);
    EXPECT_EQ(state["primary"]["refused"], 1);
    EXPECT_EQ(state["primary"]["remaining"], 0);
    EXPECT_EQ(state["backup"]["served"], 1);
    EXPECT_EQ(state["backup"]["remaining"], "unlimited");
    EXPECT_EQ(control("state").body.find(primaryKey), std::string::npos);
}

TEST_F(WeatherServiceTest, OtherPathsAreNotFound)
{
    Request request;
    request.path = "/x3/weather/extra";
    EXPECT_EQ(service_.handle(request).status, 404);
    request.path = "/";
    EXPECT_EQ(service_.handle(request).status, 404);
}

} // namespace
} // namespace velmora::service
