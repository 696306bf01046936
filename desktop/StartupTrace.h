#pragma once
#include <QLoggingCategory>

namespace velmora {

// The steps of the window's start, in milliseconds since the program was loaded, for finding what
// holds the first page back: QT_LOGGING_RULES="velmora.startup.debug=true" velmora --quit-after-first-page
Q_DECLARE_LOGGING_CATEGORY(startupLog)

// One step, when the category is on.
void startupMark(const char *step);

} // namespace velmora
