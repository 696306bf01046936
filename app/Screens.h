#pragma once
#include <span>
#include <string_view>

namespace velmora {

// A screen opened above the pages, as a host shows it. The controller itself comes from the screen
// that opens it (ViewController::destinationForSegue); this says how it is shown.
struct ScreenEntry {
    std::string_view segue; // the transition that opens it
    std::string_view kind;  // the name of its layout; empty for a return transition
    std::string_view title; // the title on its navigation bar
    // Pushed onto the opener's navigation stack (a back button) rather than presented over the rest.
    bool pushed = false;
    // The transition opens nothing: it returns from the screen that takes it to the one below.
    bool returns = false;
    // The screen edits the city list in place: a host that has no "going to the background" writes
    // the list when it closes.
    bool editsCityList = false;
};

// Every screen a transition opens above the pages, one row a transition.
std::span<const ScreenEntry> screenTable();
// The row of `segue`, or none for a transition that no screen answers.
const ScreenEntry *screenForSegue(std::string_view segue);

} // namespace velmora
