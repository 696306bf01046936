#pragma once
// Runs the Qt event loop until a condition holds, for the tests of the Qt programs.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace velmora::test {

// Until `done` holds or `limitMs` passes (a hang guard, not a speed check); whether it holds.
inline bool spinUntil(const std::function<bool()> &done, int limitMs = 20'000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace velmora::test
