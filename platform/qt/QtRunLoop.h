#pragma once
#include "platform/RunLoop.h"

#include <QObject>

namespace velmora {

// The main run loop on the Qt event loop of the thread that creates it (the GUI thread in practice).
class QtRunLoop final : public RunLoop {
public:
    QtRunLoop();
    ~QtRunLoop() override;
    QtRunLoop(const QtRunLoop &) = delete;
    QtRunLoop &operator=(const QtRunLoop &) = delete;

    void post(Task task) override;
    Token schedule(Duration delay, bool repeats, Task task) override;

private:
    // Parent of every timer and receiver of posted tasks: when the loop dies, nothing of it runs.
    QObject context_;
};

} // namespace velmora
