#include "platform/ColorUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace velmora;

TEST(ColorUtilities, HexColoursTakeSixDigitsOfEitherCaseAndClampTheAlpha)
{
    struct Case {
        const char *hex;
        double alpha;
        std::optional<Color> expected;
    };
    const Case cases[] = {
        {"E8ECEE", 0.25, Color{0xE8 / 255.0, 0xEC / 255.0, 0xEE / 255.0, 0.25}},
        {"202020", 0.3, Color{0x20 / 255.0, 0x20 / 255.0, 0x20 / 255.0, 0.3}},
        {"e8ecee", 0.25, Color{0xE8 / 255.0, 0xEC / 255.0, 0xEE / 255.0, 0.25}},
        {"FFFFFF", 1.0, Color::white()},
        {"000000", 2.0, Color::black()},           // alpha clamped
        {"000000", -1.0, Color{0, 0, 0, 0}},
        {"#E8ECEE", 1.0, std::nullopt},            // no prefix allowed
        {"E8ECE", 1.0, std::nullopt},
        {"E8ECEE0", 1.0, std::nullopt},
        {"", 1.0, std::nullopt},
        {"G8ECEE", 1.0, std::nullopt},
        {"E8 CEE", 1.0, std::nullopt},
        {"E8ECEE", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(colorWithHexString(c.hex, c.alpha), c.expected) << c.hex << " alpha " << c.alpha;
}

TEST(ColorUtilities, ContrastIsExactlyBlackOrWhite)
{
    struct Case {
        Color background;
        Color expected;
    };
    const Case cases[] = {
        {Color::white(), Color::black()},
        {Color::black(), Color::white()},
        {Color{1, 1, 0, 1}, Color::black()},    // yellow is light
        {Color{0, 0, 1, 1}, Color::white()},    // blue is dark
        {Color{0.9, 0.9, 0.9, 0}, Color::black()}, // a transparent colour still decides by its components
        {flatNavyBlueColor(), Color::white()},
        {flatNavyBlueColorDark(), Color::white()},
        {flatBlackColor(), Color::white()},
        {Color{std::nan(""), 0, 0, 1}, Color::white()},
    };
    for (const auto &c : cases) {
        const Color got = colorWithContrastingBlackOrWhiteColorOn(c.background);
        EXPECT_EQ(got, c.expected) << c.background.red << "," << c.background.green << "," << c.background.blue;
    }
    // Every grey, light or dark, gets one of the two pure colours.
    for (int level = 0; level <= 255; ++level) {
        const double v = level / 255.0;
        const Color got = colorWithContrastingBlackOrWhiteColorOn({v, v, v, 1});
        EXPECT_TRUE(got == Color::black() || got == Color::white()) << level;
        EXPECT_EQ(got.red >= 1.0, got == Color::white()) << level;
    }
}

TEST(ColorUtilities, FlatNavyIsDarkerInItsDarkVariant)
{
    const Color navy = flatNavyBlueColor(), dark = flatNavyBlueColorDark();
    EXPECT_LT(dark.red + dark.green + dark.blue, navy.red + navy.green + navy.blue);
    EXPECT_GT(navy.blue, navy.red); // blue, not grey
}

TEST(ColorUtilities, TopToBottomGradientRunsFromTheFirstColourToTheSecond)
{
    const Rect screen{{0, 0}, {375, 667}};
    const auto gradient = colorWithGradientStyle(GradientStyle::topToBottom, screen, flatNavyBlueColorDark(), flatBlackColor());
    EXPECT_EQ(gradient.frame, screen);
    EXPECT_EQ(gradient.colorAt(0), flatNavyBlueColorDark());
    EXPECT_EQ(gradient.colorAt(667), flatBlackColor());
    EXPECT_EQ(gradient.colorAt(-10), flatNavyBlueColorDark());
    EXPECT_EQ(gradient.colorAt(1000), flatBlackColor());
    EXPECT_EQ(gradient.colorAt(std::nan("")), flatNavyBlueColorDark());
    const Color middle = gradient.colorAt(333.5);
    EXPECT_NEAR(middle.blue, (flatNavyBlueColorDark().blue + flatBlackColor().blue) / 2, 1e-12);

    // A frame in a view's own coordinates, not at the origin, and one with no height.
    const Gradient offset{{{0, 100}, {10, 100}}, Color::white(), Color::black()};
    EXPECT_NEAR(offset.colorAt(150).red, 0.5, 1e-12);
    const Gradient flat{{{0, 0}, {10, 0}}, Color::white(), Color::black()};
    EXPECT_EQ(flat.colorAt(0), Color::white());
}
