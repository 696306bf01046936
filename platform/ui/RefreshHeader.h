#pragma once
#include "View.h"

#include <functional>
#include <string>

namespace velmora {

// The header above a page that the user pulls down to start a refresh. The bound action runs when
// refreshing begins, whoever began it (the user's release or the program).
class RefreshHeader : public View {
public:
    enum class State { idle, pulling, refreshing };

    const char *kind() const override { return "refreshHeader"; }

    State state() const { return state_; }
    bool isRefreshing() const { return state_ == State::refreshing; }

    void setTitle(State state, std::string title)
    {
        titles_[static_cast<int>(state)] = std::move(title);
        updateStateLabel();
    }
    const std::string &title(State state) const { return titles_[static_cast<int>(state)]; }

    void setAction(std::function<void()> action) { action_ = std::move(action); }

    void beginRefreshing()
    {
        if (state_ == State::refreshing)
            return;
        setState(State::refreshing);
        if (action_)
            action_();
    }
    void endRefreshing()
    {
        if (state_ == State::refreshing)
            setState(State::idle);
    }

    // User events from the host: dragging past the threshold, dragging back, letting go.
    void pull(bool pastThreshold)
    {
        if (state_ != State::refreshing)
            setState(pastThreshold ? State::pulling : State::idle);
    }
    void release()
    {
        if (state_ == State::pulling)
            beginRefreshing();
    }

    Label stateLabel;
    Label lastUpdatedLabel;

private:
    void setState(State state)
    {
        state_ = state;
        updateStateLabel();
        changed.emit();
    }
    void updateStateLabel() { stateLabel.setText(titles_[static_cast<int>(state_)]); }

    State state_ = State::idle;
    std::string titles_[3];
    std::function<void()> action_;
};

} // namespace velmora
