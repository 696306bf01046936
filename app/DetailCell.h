#pragma once
#include "platform/ui/ViewController.h"

#include <array>
#include <string>

namespace velmora {

// Row 1 of a city page: the six-day forecast on a rounded panel and the lower couplet (horizontal).
struct DetailCell {
    static constexpr double detailViewCornerRadius = 5.0; // points

    View detailView; // the rounded panel
    View titleView1st; // the panel behind the row's caption
    Label title1stLabel; // fixed caption from the layout; only coloured
    Label date1st, date2nd, date3rd, date4th, date5th, date6th;
    Label weather1st, weather2nd, weather3rd, weather4th, weather5th, weather6th;
    Label temp1st, temp2nd, temp3rd, temp4th, temp5th, temp6th;
    Label poemFirstLabel;
    Label poemSecondLabel;

    // Forecast day i (0 … 5).
    std::array<Label *, 6> dateLabels() { return {&date1st, &date2nd, &date3rd, &date4th, &date5th, &date6th}; }
    std::array<Label *, 6> weatherLabels()
    {
        return {&weather1st, &weather2nd, &weather3rd, &weather4th, &weather5th, &weather6th};
    }
    std::array<Label *, 6> tempLabels() { return {&temp1st, &temp2nd, &temp3rd, &temp4th, &temp5th, &temp6th}; }

    void appendElements(ViewController::Elements &out, const std::string &prefix)
    {
        static constexpr const char *ordinals[6] = {"1st", "2nd", "3rd", "4th", "5th", "6th"};
        out.emplace_back(prefix + "detailView", &detailView);
        out.emplace_back(prefix + "titleView1st", &titleView1st);
        out.emplace_back(prefix + "title1stLabel", &title1stLabel);
        const auto dates = dateLabels();
        const auto weathers = weatherLabels();
        const auto temps = tempLabels();
        for (std::size_t i = 0; i < 6; ++i) {
            out.emplace_back(prefix + "date" + ordinals[i], dates[i]);
            out.emplace_back(prefix + "weather" + ordinals[i], weathers[i]);
            out.emplace_back(prefix + "temp" + ordinals[i], temps[i]);
        }
        out.emplace_back(prefix + "poemFirstLabel", &poemFirstLabel);
        out.emplace_back(prefix + "poemSecondLabel", &poemSecondLabel);
    }
};

} // namespace velmora
