#include "platform/fake/FakeRunLoop.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velmora;
using namespace std::chrono_literals;

TEST(FakeRunLoop, TimersFireInDueOrderAndStopWithTheirToken)
{
    fake::FakeClock clock;
    fake::FakeRunLoop loop(clock);
    std::vector<std::string> fired;
    Token repeating = loop.schedule(1000ms, true, [&] { fired.push_back("tick"); });
    Token once = loop.schedule(1500ms, false, [&] { fired.push_back("once"); });
    loop.post([&] { fired.push_back("posted"); });

    loop.advance(2s);
    EXPECT_EQ(fired, (std::vector<std::string>{"posted", "tick", "once", "tick"}));

    repeating.cancel();
    loop.advance(5s);
    EXPECT_EQ(fired.size(), 4u);
    EXPECT_EQ(loop.activeTimers(), 0u);
}

TEST(FakeRunLoop, ClockReadsTheDueTimeInsideATimer)
{
    fake::FakeClock clock;
    fake::FakeRunLoop loop(clock);
    const Date start = clock.now();
    Date seen{};
    Token t = loop.schedule(600ms, false, [&] { seen = clock.now(); });
    loop.advance(10s);
    EXPECT_EQ(seen - start, 600ms);
    EXPECT_EQ(clock.now() - start, 10s);
}
