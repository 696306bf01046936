#pragma once
// The one Qt application of the integration test program and a bounded way to run its event loop.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace velmora::test {

// One per process, whichever test file asks first.
inline QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "integration_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until `done` holds or `limitMs` passes (a hang guard, not a speed check).
inline bool spinUntil(const std::function<bool()> &done, int limitMs = 20'000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace velmora::test
