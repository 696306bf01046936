#pragma once
#include <functional>
#include <string>
#include <vector>

namespace velmora {

// A modal message with buttons. Tapping any button closes the alert, then runs its handler (if any).
struct Alert {
    struct Action {
        enum class Style { defaultStyle, cancel, destructive };
        std::string title;
        Style style = Style::defaultStyle;
        std::function<void()> handler;
    };

    std::string title;
    std::string message;
    std::vector<Action> actions;
};

} // namespace velmora
