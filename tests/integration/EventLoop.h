#pragma once
// The one Qt application of the integration test program and a bounded way to run its event loop.
#include "tests/support/SpinUntil.h"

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

} // namespace velmora::test
