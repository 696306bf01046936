#pragma once
#include "core/Weather.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <string>

namespace velmora {

// Row 1 of a city page: the forecast on a rounded panel and the lower couplet (horizontal).
struct DetailCell {
    static constexpr double detailViewCornerRadius = 5.0; // points

    View detailView; // the rounded panel
    View titleView1st; // the panel behind the row's caption
    Label title1stLabel; // the row's caption, "未来六日"
    // Forecast day i (0 … forecastLength - 1), published as "date1st", "weather1st", "temp1st", ….
    std::array<Label, forecastLength> dates;
    std::array<Label, forecastLength> weathers;
    std::array<Label, forecastLength> temps;
    Label poemFirstLabel;
    Label poemSecondLabel;

    // "1st", "2nd", "3rd", "4th", … "11th", "12th", "13th", … "21st": the English ordinal of `n`.
    static std::string ordinal(std::size_t n)
    {
        const std::size_t lastTwo = n % 100;
        const char *suffix = lastTwo >= 11 && lastTwo <= 13 ? "th"
            : n % 10 == 1                                   ? "st"
            : n % 10 == 2                                   ? "nd"
            : n % 10 == 3                                   ? "rd"
                                                            : "th";
        return std::to_string(n) + suffix;
    }

    void appendElements(ViewController::Elements &out, const std::string &prefix)
    {
        out.emplace_back(prefix + "detailView", &detailView);
        out.emplace_back(prefix + "titleView1st", &titleView1st);
        out.emplace_back(prefix + "title1stLabel", &title1stLabel);
        for (std::size_t i = 0; i < forecastLength; ++i) {
            const std::string day = ordinal(i + 1);
            out.emplace_back(prefix + "date" + day, &dates[i]);
            out.emplace_back(prefix + "weather" + day, &weathers[i]);
            out.emplace_back(prefix + "temp" + day, &temps[i]);
        }
        out.emplace_back(prefix + "poemFirstLabel", &poemFirstLabel);
        out.emplace_back(prefix + "poemSecondLabel", &poemSecondLabel);
    }
};

} // namespace velmora
