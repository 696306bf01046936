#pragma once
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <optional>
#include <string_view>

// Colour arithmetic the screens share: hex colours, black-or-white text on a background, the three
// flat colours of the dark screens, vertical gradients, and the pictures that give a page its colour.
namespace velmora {

// Six hexadecimal digits without a prefix ("E8ECEE"), either case, and an alpha (clamped to 0…1).
// Anything else (a prefix, a wrong length, a non-digit, a non-finite alpha) gives none.
std::optional<Color> colorWithHexString(std::string_view hex, double alpha);

// Pure black on light colours, pure white on dark ones, always opaque: callers pick their icon set by
// testing whether the red component is at least 1.0, so nothing in between may come out.
Color colorWithContrastingBlackOrWhiteColorOn(const Color &background);

// The flat colours of the dark screens; all three read best under white text.
Color flatNavyBlueColor();
Color flatNavyBlueColorDark();
Color flatBlackColor();

// A vertical gradient over a frame: `top` along the top edge, `bottom` along the bottom edge.
struct Gradient {
    Rect frame;
    Color top;
    Color bottom;
    bool operator==(const Gradient &) const = default;

    // The colour of the row at `y` (in the frame's coordinates); rows outside the frame take the
    // nearer edge's colour.
    Color colorAt(double y) const;
};

enum class GradientStyle { topToBottom };

Gradient colorWithGradientStyle(GradientStyle style, const Rect &frame, const Color &first, const Color &second);

// The application's pictures, addressed by name. A real implementation loads them; the fake answers
// from a table.
class Pictures {
public:
    virtual ~Pictures() = default;
    // Whether a picture of this name can be loaded.
    virtual bool hasPicture(std::string_view name) const = 0;
    // The average colour of the picture: the same every time for the same picture, so comparing a
    // page's background colour with it tells whether the page shows that picture. None when the
    // picture cannot be loaded.
    virtual std::optional<Color> colorWithAverageColorFromImage(std::string_view name) const = 0;
};

} // namespace velmora
