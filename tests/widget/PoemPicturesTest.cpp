#include "widget/PoemPictures.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

TEST(PoemPicturesTest, ANumberedPictureIsThatCoupletOfItsFamilysTable)
{
    const std::pair<const char *, const CoupletTable *> families[] = {
        {"SunnySpringPoem", &PoemManager::coupletsForKind(0)}, {"RainySpringPoem", &PoemManager::coupletsForKind(1)},
        {"SunnySummerPoem", &PoemManager::coupletsForKind(3)}, {"RainySummerPoem", &PoemManager::coupletsForKind(4)},
        {"SunnyAutumnPoem", &PoemManager::coupletsForKind(5)}, {"RainyAutumnPoem", &PoemManager::coupletsForKind(6)},
        {"SunnyWinterPoem", &PoemManager::coupletsForKind(7)}, {"SnowWinterPoem", &PoemManager::coupletsForKind(8)},
    };
    for (const auto &[family, table] : families) {
        ASSERT_GE(table->size(), 13u);
        for (std::size_t n = 1; n <= 13; ++n)
            EXPECT_EQ(PoemPictures::coupletForPicture(family + std::to_string(n)), (*table)[n - 1]) << family << n;
    }
    // One known couplet, so a shifted table would show.
    const auto first = PoemPictures::coupletForPicture("SunnySpringPoem1");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->first, "人\n面\n不\n知\n何\n处\n去");
}

TEST(PoemPicturesTest, FogPicturesWrapRoundTheFiveFogCoupletsAndSandIsTheOneSandCouplet)
{
    const auto &fog = PoemManager::fogCouplets();
    ASSERT_EQ(fog.size(), 5u);
    for (std::size_t n = 1; n <= 13; ++n)
        EXPECT_EQ(PoemPictures::coupletForPicture("FoggyPoem" + std::to_string(n)), fog[(n - 1) % 5]) << n;
    EXPECT_EQ(PoemPictures::coupletForPicture("SandPoem1"), PoemManager::sandDustCouplets().front());
}

TEST(PoemPicturesTest, OtherNamesAreNoPoemPicture)
{
    for (const char *name : {"SandPoem2", "SandPoem", "SunnySummerPoem0", "SunnySummerPoem14", "SunnySummerPoem07",
                             "SunnySummerPoem", "SunnySummerPoem-1", "SunnySummerPoem1x", "FoggyPoem99", "DuoYunLabel",
                             "", "SpringPoem3", "sunnySummerPoem3"})
        EXPECT_FALSE(PoemPictures::coupletForPicture(name)) << name;
}

TEST(PoemPicturesTest, TheListNamesEveryPictureOnce)
{
    const auto names = PoemPictures::allPictureNames();
    EXPECT_EQ(names.size(), 9u * 13u + 1u);
    EXPECT_EQ(names.front(), "SunnySpringPoem1");
    EXPECT_EQ(names.back(), "SandPoem1");
    for (const auto &name : names)
        EXPECT_TRUE(PoemPictures::coupletForPicture(name)) << name;
}

} // namespace
