#pragma once
#include "FakeClock.h"
#include "platform/RunLoop.h"

#include <memory>
#include <vector>

namespace velmora::fake {

// Runs nothing by itself: a test runs posted tasks and moves time, and due timers fire in order.
class FakeRunLoop final : public RunLoop {
public:
    explicit FakeRunLoop(FakeClock &clock) : clock_(clock) {}

    void post(Task task) override;
    Token schedule(Duration delay, bool repeats, Task task) override;

    // Runs posted tasks (and those they post) until none is left; returns how many ran.
    std::size_t runPending();
    // Moves the clock forward, firing every timer that falls due on the way, and running posted tasks.
    void advance(std::chrono::microseconds by);
    std::size_t activeTimers() const;

private:
    struct Timer {
        Date due;
        Duration interval;
        bool repeats;
        Task task;
        bool cancelled = false;
    };
    FakeClock &clock_;
    std::vector<Task> posted_;
    std::vector<std::shared_ptr<Timer>> timers_;
};

} // namespace velmora::fake
