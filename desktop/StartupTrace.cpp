#include "StartupTrace.h"

#include <QElapsedTimer>

namespace velmora {

Q_LOGGING_CATEGORY(startupLog, "velmora.startup", QtWarningMsg)

namespace {

// Started while the program is loaded, before main().
const QElapsedTimer loaded = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
}();

} // namespace

void startupMark(const char *step)
{
    if (startupLog().isDebugEnabled())
        qCDebug(startupLog, "%6.1f ms  %s", static_cast<double>(loaded.nsecsElapsed()) / 1e6, step);
}

} // namespace velmora
