#pragma once
#include "Token.h"

#include <chrono>
#include <functional>

namespace velmora {

// The main thread's run loop: every callback of the program runs here, one at a time.
class RunLoop {
public:
    using Task = std::function<void()>;
    using Duration = std::chrono::milliseconds;

    virtual ~RunLoop() = default;

    // Runs the task after the current one finishes.
    virtual void post(Task task) = 0;

    // Runs the task after `delay` (and every `delay` after that when `repeats`) until the token dies.
    virtual Token schedule(Duration delay, bool repeats, Task task) = 0;
};

} // namespace velmora
