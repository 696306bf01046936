#pragma once
#include "platform/Token.h"

#include <functional>
#include <memory>
#include <vector>

namespace velmora {

// A tiny observer list. connect() answers a Token; the connection ends when the token dies, so no
// slot is called on an object that is gone. Emitting delivers to a snapshot: slots may connect or
// disconnect while it runs, and one disconnected meanwhile is skipped.
template <typename... Args>
class Signal {
public:
    using Slot = std::function<void(Args...)>;

    Signal() = default;
    Signal(const Signal &) = delete;
    Signal &operator=(const Signal &) = delete;

    [[nodiscard]] Token connect(Slot slot)
    {
        auto entry = std::make_shared<Entry>(Entry{std::move(slot), true});
        state_->entries.push_back(entry);
        std::weak_ptr<State> weakState = state_;
        std::weak_ptr<Entry> weakEntry = entry;
        return Token([weakState, weakEntry] {
            auto state = weakState.lock();
            auto e = weakEntry.lock();
            if (!state || !e)
                return;
            e->connected = false;
            std::erase(state->entries, e);
        });
    }

    void emit(Args... args) const
    {
        const auto snapshot = state_->entries;
        for (const auto &entry : snapshot)
            if (entry->connected)
                entry->slot(args...);
    }

    std::size_t connectionCount() const { return state_->entries.size(); }

private:
    struct Entry {
        Slot slot;
        bool connected;
    };
    struct State {
        std::vector<std::shared_ptr<Entry>> entries;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace velmora
