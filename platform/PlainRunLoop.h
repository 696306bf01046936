#pragma once
#include "RunLoop.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace velmora {

// A run loop without a toolkit, for programs that have no event loop of their own. Single-threaded:
// tasks and timers run inside run().
class PlainRunLoop final : public RunLoop {
public:
    void post(Task task) override;
    Token schedule(Duration delay, bool repeats, Task task) override;

    // Runs tasks and due timers until `done` answers true or `timeout` passes; returns `done()`.
    bool run(const std::function<bool()> &done, std::chrono::milliseconds timeout);

private:
    struct Timer {
        std::chrono::steady_clock::time_point due;
        Duration interval;
        bool repeats;
        Task task;
        bool cancelled = false;
    };
    std::vector<Task> posted_;
    std::vector<std::shared_ptr<Timer>> timers_;
};

} // namespace velmora
