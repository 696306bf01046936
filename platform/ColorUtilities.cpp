#include "ColorUtilities.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

double mix(double from, double to, double t) { return from + (to - from) * t; }

} // namespace

std::optional<Color> colorWithHexString(std::string_view hex, double alpha)
{
    if (hex.size() != 6 || !std::isfinite(alpha))
        return std::nullopt;
    double channels[3];
    for (int i = 0; i < 3; ++i) {
        const int high = hexDigit(hex[static_cast<std::size_t>(2 * i)]);
        const int low = hexDigit(hex[static_cast<std::size_t>(2 * i + 1)]);
        if (high < 0 || low < 0)
            return std::nullopt;
        channels[i] = (high * 16 + low) / 255.0;
    }
    return Color{channels[0], channels[1], channels[2], std::clamp(alpha, 0.0, 1.0)};
}

Color colorWithContrastingBlackOrWhiteColorOn(const Color &background)
{
    // Relative luminance with the sRGB weights, taken on the components as they stand. Above the
    // middle, black reads better; a colour that is not a number counts as dark.
    const double luminance = 0.2126 * background.red + 0.7152 * background.green + 0.0722 * background.blue;
    return luminance > 0.5 ? Color::black() : Color::white();
}

// The classic flat palette: midnight blue, its darker shade, and a soft black.
Color flatNavyBlueColor() { return {0x34 / 255.0, 0x49 / 255.0, 0x5E / 255.0, 1}; }
Color flatNavyBlueColorDark() { return {0x2C / 255.0, 0x3E / 255.0, 0x50 / 255.0, 1}; }
Color flatBlackColor() { return {0x2B / 255.0, 0x2B / 255.0, 0x2B / 255.0, 1}; }

Color Gradient::colorAt(double y) const
{
    if (!(frame.size.height > 0))
        return top;
    double t = (y - frame.minY()) / frame.size.height;
    t = t > 0 ? std::min(t, 1.0) : 0.0; // also keeps a row that is not a number on the top colour
    return {mix(top.red, bottom.red, t), mix(top.green, bottom.green, t), mix(top.blue, bottom.blue, t),
            mix(top.alpha, bottom.alpha, t)};
}

// Top to bottom is the only style the screens use.
Gradient colorWithGradientStyle(GradientStyle, const Rect &frame, const Color &first, const Color &second)
{
    return Gradient{frame, first, second};
}

} // namespace velmora
