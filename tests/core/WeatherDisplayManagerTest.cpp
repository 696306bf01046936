#include "core/WeatherDisplayManager.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(WeatherDisplayManager, Smoke)
{
    EXPECT_EQ(WeatherDisplayManager::chineseDateText("2016-05-21"), "五月廿一");
}
