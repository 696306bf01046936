#include "platform/Json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora;

namespace {

TEST(Json, AcceptsAnyTopLevelValueAndRefusesWhatIsNotJson)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {R"({"a":1})", true},
        {"[1,2]", true},
        {R"("text")", true},
        {"23", true},
        {"null", true},
        {" \n{} \n", true},
        {"", false},
        {"   ", false},
        {"<html></html>", false},
        {R"({"a":1)", false},
        {R"({"a":1}})", false},
        {"{'a':1}", false},
        {"[1,]", false},
        {std::string("\"\xff\xfe\""), false},  // not UTF-8
        {std::string(5000, '['), false},      // nested beyond the parser's depth limit
        {std::string("{\"a\":1}\0", 8), false}, // a NUL after the value
    };
    for (const auto &[text, ok] : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_EQ(JsonValue::parse(text).has_value(), ok);
    }
}

TEST(Json, KeepsKeyOrderAndAnswersAbsentOnTheWrongType)
{
    auto value = JsonValue::parse(R"({"z":"1","a":{"n":2.5,"i":-7,"t":true},"m":[null,"x"],"z":"dup"})");
    ASSERT_TRUE(value);

    std::vector<std::string> keys;
    for (const auto &[key, member] : value->members())
        keys.emplace_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m", "z"}));
    EXPECT_EQ(value->string("z"), "1") << "a repeated key answers its first value";

    const JsonValue a = *(*value)["a"];
    EXPECT_EQ(a.string("n"), std::nullopt) << "a number is not a string";
    EXPECT_EQ((*a["n"]).number(), 2.5);
    EXPECT_EQ((*a["n"]).integer(), std::nullopt);
    EXPECT_EQ((*a["i"]).integer(), -7);
    EXPECT_EQ((*a["t"]).boolean(), true);
    EXPECT_FALSE(a["missing"]);
    EXPECT_FALSE(a[std::size_t{0}]) << "an object has no elements";
    EXPECT_TRUE(a.elements().empty());

    const JsonValue m = *(*value)["m"];
    EXPECT_EQ(m.size(), 2u);
    EXPECT_TRUE((*m[std::size_t{0}]).isNull());
    EXPECT_EQ((*m[1]).string(), "x");
    EXPECT_FALSE(m[2]);
    EXPECT_FALSE(m["x"]) << "an array has no members";
    EXPECT_TRUE(m.members().empty());
    EXPECT_EQ((*m[1]).size(), 0u);
}

TEST(Json, ValuesKeepTheirDocumentAliveAndParsesDoNotDisturbEachOther)
{
    std::optional<JsonValue> inner;
    std::string_view text;
    {
        auto first = JsonValue::parse(R"({"city":{"name":"北京"}})");
        ASSERT_TRUE(first);
        inner = (*first)["city"];
        text = *inner->string("name");
    }
    // A second parse on the same thread must not reuse the first document's memory.
    auto second = JsonValue::parse(R"({"city":{"name":"上海上海上海上海"}})");
    ASSERT_TRUE(second);
    EXPECT_EQ(text, "北京");
    EXPECT_EQ(inner->toJson(), R"({"name":"北京"})");
}

} // namespace
