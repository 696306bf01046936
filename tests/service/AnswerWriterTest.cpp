#include "ServiceTables.h"

#include "service/AnswerWriter.h"
#include "service/LocalTime.h"
#include "service/SyntheticWeather.h"

#include <gtest/gtest.h>

namespace velmora::service {
namespace {

using nlohmann::json;

json writtenAnswer(const CityRecord &city, AnswerStyle style = {}, const char *instant = "2016-05-21T12:00:00+08:00")
{
    const SyntheticWeather source;
    const auto weather = source.weather(city, *parseInstant(instant));
    return json::parse(answerText({cityElement(city, *weather, test::shippedTerms(), style)}));
}

const CityRecord &beijing() { return *test::shippedCities().byId("CN101010100"); }

// Everything a client reads, present and a string.
TEST(AnswerWriter, AnswerHasTheServiceShapeWithStringLeaves)
{
    const json answer = writtenAnswer(beijing());
    ASSERT_EQ(answer.size(), 1u);
    const json &elements = answer.at("HeWeather data service 3.0");
    ASSERT_TRUE(elements.is_array());
    ASSERT_EQ(elements.size(), 1u);
    const json &element = elements[0];

    std::vector<std::string> wrong;
    test::nonStringLeaves(element, "", wrong);
    EXPECT_TRUE(wrong.empty()) << wrong.front();

    EXPECT_EQ(element.at("status"), "ok");
    EXPECT_EQ(element.at("basic").at("city"), "北京");
    EXPECT_EQ(element.at("basic").at("id"), "CN101010100");
    const std::string aqi = element.at("aqi").at("city").at("aqi");
    EXPECT_EQ(element.at("aqi").at("city").at("qlty"), test::shippedTerms().gradeFor(std::stoi(aqi)).chinese);
    const json &now = element.at("now");
    for (const char *pointer : {"/tmp", "/cond/txt", "/cond/code", "/wind/dir", "/wind/sc"})
        EXPECT_FALSE(now.at(json::json_pointer(pointer)).get<std::string>().empty()) << pointer;
    EXPECT_EQ(test::shippedTerms().condition(std::stoi(now.at("cond").at("code").get<std::string>()))->chinese,
              now.at("cond").at("txt"));

    const json &days = element.at("daily_forecast");
    ASSERT_EQ(days.size(), 7u);
    EXPECT_EQ(days[0].at("date"), "2016-05-21");
    EXPECT_EQ(days[6].at("date"), "2016-05-27");
    for (const json &day : days) {
        for (const char *pointer : {"/date", "/cond/txt_d", "/cond/txt_n", "/tmp/min", "/tmp/max"})
            EXPECT_FALSE(day.at(json::json_pointer(pointer)).get<std::string>().empty()) << pointer;
        EXPECT_LT(std::stoi(day.at("tmp").at("min").get<std::string>()),
                  std::stoi(day.at("tmp").at("max").get<std::string>()));
    }
}

TEST(AnswerWriter, KeysComeInTheServicesOrderAndStatusLast)
{
    const std::string text = answerText({cityElement(beijing(),
                                                     *SyntheticWeather().weather(beijing(), *parseInstant("2016-05-21T12:00:00Z")),
                                                     test::shippedTerms(), {})});
    const auto position = [&](const char *key) { return text.find(std::string("\"") + key + "\":"); };
    EXPECT_LT(position("aqi"), position("basic"));
    EXPECT_LT(position("basic"), position("daily_forecast"));
    EXPECT_LT(position("daily_forecast"), position("now"));
    EXPECT_LT(position("now"), position("status"));
    EXPECT_EQ(text.rfind("{\"HeWeather data service 3.0\":[", 0), 0u);
}

TEST(AnswerWriter, EnglishAnswersCarryEnglishConditionsAndCompassWinds)
{
    const json chinese = writtenAnswer(beijing())["HeWeather data service 3.0"][0];
    const json english = writtenAnswer(beijing(), {.english = true})["HeWeather data service 3.0"][0];
    const WeatherTerms &terms = test::shippedTerms();
    const int code = std::stoi(english["now"]["cond"]["code"].get<std::string>());
    EXPECT_EQ(english["now"]["cond"]["txt"], terms.condition(code)->english);
    EXPECT_EQ(english["daily_forecast"][2]["cond"]["txt_d"],
              terms.condition(std::stoi(english["daily_forecast"][2]["cond"]["code_d"].get<std::string>()))->english);
    // Same weather, other words; grades stay Chinese because clients only translate those.
    EXPECT_EQ(english["now"]["tmp"], chinese["now"]["tmp"]);
    EXPECT_EQ(english["aqi"]["city"]["qlty"], chinese["aqi"]["city"]["qlty"]);
}

TEST(AnswerWriter, WindWords)
{
    struct Case {
        int degrees, force;
        bool variable, english;
        const char *direction, *scale;
    };
    const Case cases[] = {
        {0, 3, false, false, "北风", "3-4"},
        {22, 3, false, false, "北风", "3-4"},
        {23, 4, false, false, "东北风", "4-5"},
        {135, 5, false, false, "东南风", "5-6"},
        {350, 2, false, false, "北风", "微风"},
        {200, 1, true, false, "无持续风向", "微风"},
        {90, 0, true, false, "无持续风向", "平静"},
        {270, 6, false, false, "西风", "强风/劲风"},
        {315, 7, false, false, "西北风", "疾风"},
        {225, 8, false, false, "西南风", "大风"},
        {180, 9, false, false, "南风", "烈风"},
        {157, 3, false, true, "SSE", "3-4"},
        {200, 1, true, true, "SSW", "1-2"},
        {0, 0, true, true, "N", "0"},
        {349, 8, false, true, "N", "8-9"},
        {-45, 3, false, true, "NW", "3-4"},
    };
    for (const Case &c : cases) {
        const Wind wind{c.degrees, c.force, 0, c.variable};
        EXPECT_EQ(windDirectionWord(wind, c.english), c.direction) << c.degrees << "°";
        EXPECT_EQ(windForceWord(wind, test::shippedTerms(), c.english), c.scale) << "force " << c.force;
    }
}

TEST(AnswerWriter, NamesAreEscapedIntoValidJson)
{
    CityRecord odd = beijing();
    odd.name = "北\"京\\\n\t\x01";
    const json answer = writtenAnswer(odd);
    EXPECT_EQ(answer["HeWeather data service 3.0"][0]["basic"]["city"], odd.name);
}

TEST(AnswerWriter, StatusElementsCarryOnlyTheirStatus)
{
    EXPECT_EQ(answerText({statusElement(status::noMoreRequests)}),
              R"({"HeWeather data service 3.0":[{"status":"no more requests"}]})");
    EXPECT_EQ(answerText({}), R"({"HeWeather data service 3.0":[]})");
}

TEST(AnswerWriter, WrongTypesTurnOnlyNumbersIntoNumbers)
{
    nlohmann::ordered_json element = nlohmann::ordered_json::parse(
        R"({"tmp":"23","neg":"-3","pcpn":"0.5","date":"2016-05-21","sc":"3-4","id":"CN101010100","sr":"04:56",
            "txt":"晴","empty":"","list":[{"min":"12"}]})");
    numbersAsNumbers(element);
    EXPECT_EQ(element["tmp"], 23);
    EXPECT_EQ(element["neg"], -3);
    EXPECT_DOUBLE_EQ(element["pcpn"].get<double>(), 0.5);
    EXPECT_EQ(element["list"][0]["min"], 12);
    for (const char *key : {"date", "sc", "id", "sr", "txt", "empty"})
        EXPECT_TRUE(element[key].is_string()) << key;
}

} // namespace
} // namespace velmora::service
