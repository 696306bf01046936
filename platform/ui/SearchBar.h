#pragma once
#include "View.h"

#include <string>

namespace velmora {

// A one-line search field with a search and a cancel button. The controller decides what a press
// means; the host draws the text and the keyboard and reports the user's presses.
class SearchBar : public View {
public:
    const char *kind() const override { return "searchBar"; }

    const std::string &text() const { return text_; }
    void setText(std::string text) { assign(text_, text); }

    const std::string &placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder) { assign(placeholder_, placeholder); }

    // Dark keys over the dark screens.
    bool darkKeyboard() const { return darkKeyboard_; }
    void setDarkKeyboard(bool dark) { assign(darkKeyboard_, dark); }

    // Whether the field holds the keyboard.
    bool isFirstResponder() const { return firstResponder_; }
    void becomeFirstResponder() { assign(firstResponder_, true); }
    void resignFirstResponder() { assign(firstResponder_, false); }

    // User events (hosts and tests call these).
    void enterText(std::string text) { setText(std::move(text)); }
    void pressSearch() { searchButtonClicked.emit(); }
    void pressCancel() { cancelButtonClicked.emit(); }

    Signal<> searchButtonClicked;
    Signal<> cancelButtonClicked;

private:
    std::string text_;
    std::string placeholder_;
    bool darkKeyboard_ = false;
    bool firstResponder_ = false;
};

} // namespace velmora
