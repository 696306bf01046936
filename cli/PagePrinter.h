#pragma once
#include "app/DataViewController.h"
#include "app/EmitterManager.h"
#include "widget/TodayViewController.h"

#include <optional>
#include <string>

// How the terminal shows what the controllers hold: a page or the widget card as text for people, or
// as JSON for scripts. Only what the elements say is printed; nothing is decided here.
namespace velmora::cli {

struct TextStyle {
    int width = 64;     // columns
    bool color = false; // ANSI colours and bold (a terminal without NO_COLOR)
};

// "#RRGGBB" of a colour's red, green and blue.
std::string hexColor(const Color &color);

// "rain", "snow" or "star" for a particle layer, by the picture its emitter throws.
std::string particleKind(const ParticleLayer &layer);

// One object: every label and image view of the page and its two cells as "<owner>.<element>",
// then "background", "textColor" and "particles".
std::string pageJson(DataViewController &page, const std::optional<ParticleLayer> &particles);

// The page laid out for a terminal: title bar, double hour, now, today, wind and air, the upper
// couplet in vertical columns (first line rightmost), the forecast, the lower couplet.
std::string pageText(DataViewController &page, const std::optional<ParticleLayer> &particles, const TextStyle &style);

// The widget card: name, temperature, range, icon and poem picture names.
std::string widgetJson(const TodayViewController &widget);
std::string widgetText(const TodayViewController &widget, const TextStyle &style);

} // namespace velmora::cli
