#pragma once
#include "platform/ui/ViewController.h"

#include <string>

namespace velmora {

// Row 0 of a city page: the current weather, today's weather, wind, air quality, the double hour and
// the upper couplet (written vertically, one character a row).
struct WeatherCell {
    Label chineseTimeLabel;
    Label chineseTimeDescription;
    Label poemFirstLabel;
    Label poemSecondLabel;
    Label poemThirdLabel; // the layout's own; never written
    Label tempNowLabel;
    Label degreeLabel; // the caption "°" after the temperature
    Label weatherNowLabel;
    Label jinLabel; // the caption "今" before "日" or "夜"
    Label riyeLabel;
    Label weatherTodayLabel;
    Label tempTodayLabel;
    Label windDirectionLabel;
    Label windSCLabel;
    Label aqiLabel;

    void appendElements(ViewController::Elements &out, const std::string &prefix)
    {
        const std::pair<const char *, View *> all[] = {
            {"chineseTimeLabel", &chineseTimeLabel},     {"chineseTimeDescription", &chineseTimeDescription},
            {"poemFirstLabel", &poemFirstLabel},         {"poemSecondLabel", &poemSecondLabel},
            {"poemThirdLabel", &poemThirdLabel},         {"tempNowLabel", &tempNowLabel},
            {"degreeLabel", &degreeLabel},               {"weatherNowLabel", &weatherNowLabel},
            {"jinLabel", &jinLabel},                     {"riyeLabel", &riyeLabel},
            {"weatherTodayLabel", &weatherTodayLabel},   {"tempTodayLabel", &tempTodayLabel},
            {"windDirectionLabel", &windDirectionLabel}, {"windSCLabel", &windSCLabel},
            {"aqiLabel", &aqiLabel},
        };
        for (const auto &[name, view] : all)
            out.emplace_back(prefix + name, view);
    }
};

} // namespace velmora
