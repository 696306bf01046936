#include "platform/fake/FakeHttp.h"
#include "platform/fake/FakeRunLoop.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

TEST(FakeHttp, PlaysBackTheQueueInOrderThroughTheRunLoop)
{
    fake::FakeClock clock;
    fake::FakeRunLoop loop(clock);
    fake::FakeHttp http(loop);
    http.deliver(std::string_view(R"({"n":1})"));
    http.fail();
    http.deliver(std::string_view("not json"));
    http.deliver(std::string_view("[]"));

    std::vector<std::string> seen;
    auto record = [&](std::optional<JsonValue> value) { seen.push_back(value ? value->toJson() : "nothing"); };
    Token a = http.get("u1", {{"apikey", "k"}}, record);
    Token b = http.get("u2", {}, record);
    Token c = http.get("u3", {}, record);
    Token cancelled = http.get("u4", {}, record);
    cancelled.cancel();
    EXPECT_TRUE(seen.empty()) << "answers arrive through the run loop, never inside get()";

    loop.runPending();
    EXPECT_EQ(seen, (std::vector<std::string>{R"({"n":1})", "nothing", "nothing"}));
    ASSERT_EQ(http.requests.size(), 4u);
    EXPECT_EQ(http.requests[0].header("apikey"), "k");
    EXPECT_EQ(http.requests[1].header("apikey"), std::nullopt);
    EXPECT_TRUE(http.requests[3].cancelled());
}

TEST(FakeHttp, ARequestWithNothingQueuedFailsTheTestLoudly)
{
    fake::FakeClock clock;
    fake::FakeRunLoop loop(clock);
    fake::FakeHttp http(loop);
    EXPECT_THROW(http.get("https://unexpected.test/x", {}, [](std::optional<JsonValue>) {}), std::logic_error);
    EXPECT_EQ(http.requests.size(), 1u) << "still recorded, so the test can show what was asked";
}

} // namespace
