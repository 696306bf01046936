// The city list survives the process dying at any moment of a save: a child process saves an ever
// longer list as fast as it can and is killed with SIGKILL at a random moment, a thousand times.
// After every kill the file must load and hold the list of some completed save: never fewer cities
// than before, never a damaged one.
#include "core/DataModel.h"

#include "platform/fake/FakePlatform.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <random>

using namespace velmora;

namespace {

const Date stamp = Date(std::chrono::microseconds(1481700000123456LL));

CityRef numberedCity(std::size_t i)
{
    auto weather = Weather::blank(stamp);
    weather->tempNow = std::to_string(i);
    for (int day = 0; day < 6; ++day) {
        weather->dateArray.insert(weather->dateArray.end(), {"2016-12-1" + std::to_string(day), "星期一"});
        weather->weatherArray.push_back("晴");
        weather->minTempArray.push_back(std::to_string(day));
        weather->maxTempArray.push_back(std::to_string(day + 10));
    }
    return std::make_shared<City>("城市" + std::to_string(i), "CN" + std::to_string(101000000 + i), weather);
}

// Appends a city and saves, again and again, until killed.
[[noreturn]] void saveForever(const std::filesystem::path &home)
{
    fake::FakePlatform fakes(home);
    DataModel model(fakes.platform);
    for (;;) {
        model.citys.push_back(numberedCity(model.citys.size()));
        model.saveCitys();
    }
}

} // namespace

TEST(CitySaveCrash, AKilledSaveLeavesTheOldOrTheNewListNeverLess)
{
    test::TempDir home;
    std::mt19937 random(20161214);
    // Past the first few saves quickly, and then across writes, flushes and renames alike.
    std::uniform_int_distribution<int> killAfterMicroseconds(0, 4000);
    std::size_t known = 0;
    int kills = 0;
    for (int round = 0; round < 1000; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            saveForever(home.path());
        ::usleep(static_cast<useconds_t>(killAfterMicroseconds(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        kills += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;

        fake::FakePlatform fakes(home.path());
        DataModel model(fakes.platform);
        ASSERT_TRUE(model.setAsidePath().empty()) << "round " << round << ": the list file could not be read";
        ASSERT_GE(model.citys.size(), known) << "round " << round << ": cities were lost";
        for (std::size_t i = 0; i < model.citys.size(); ++i) {
            const City &city = *model.citys[i];
            ASSERT_EQ(city.cityName, "城市" + std::to_string(i)) << "round " << round;
            ASSERT_EQ(city.cityWeather->tempNow, std::to_string(i)) << "round " << round;
            ASSERT_EQ(city.cityWeather->dateArray.size(), 12u) << "round " << round;
        }
        known = model.citys.size();
        // A killed save leaves its temporary file behind; clear them so a thousand rounds stay small.
        for (const auto &entry : std::filesystem::directory_iterator(home.path()))
            if (entry.path().filename().string().starts_with("Citys.plist.tmp-"))
                std::filesystem::remove(entry.path());
    }
    EXPECT_EQ(kills, 1000);
    // Many rounds ended inside a save; otherwise this test proves nothing.
    EXPECT_GT(known, 50u);
    std::cout << "[ figures  ] " << kills << " kills during saves, the list grew to " << known << " cities\n";
}
