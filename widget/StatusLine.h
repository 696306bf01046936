#pragma once
#include "TodayViewController.h"

#include <string>
#include <string_view>

// The today card as one line of a status bar: what the card shows, read from its elements, so a bar
// and the card never disagree. `--print` writes `text` (polybar, i3blocks); `--json` writes every
// field for bars that read JSON (waybar).
namespace velmora::StatusLine {

struct Status {
    std::string text;       // "北京 18° 12°/25°"; one line, safe for the bars' own tag languages
    std::string tooltip;    // the text, then the couplet of the poem picture, one line each
    std::string alt;        // the weather icon's name ("DuoYunLabel"), empty without weather
    std::string cssClass;   // "sunny", "cloudy", … by the icon; "nocity" or "unavailable" without weather
    bool hasWeather = false; // false: no widget city, or the weather could not be fetched
};

Status of(const TodayViewController &card);

// The class of a weather icon: sunny, cloudy, overcast, rain, storm, snow, sleet, fog, haze, dust.
std::string conditionClass(std::string_view iconName);
// "18" → "18°"; anything that is not a whole number of degrees ("--") as it stands.
std::string degrees(std::string_view temperature);
// Today's range as the card's controller holds it ("-11/1") in degrees ("-11°/1°"), each side by
// `degrees`: the placeholder "-/-" stays as it is.
std::string degreeRange(std::string_view range);

// `--print`: the text and a line feed.
std::string printLine(const Status &status);
// `--json`: one JSON object on one line, text and tooltip escaped for Pango markup (waybar's default).
std::string jsonLine(const Status &status);

} // namespace velmora::StatusLine
