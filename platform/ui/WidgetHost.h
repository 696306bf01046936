#pragma once
#include "Geometry.h"

namespace velmora {

// Space the host keeps free around a widget's content, in points.
struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    bool operator==(const EdgeInsets &) const = default;
};

// What a widget tells its host after a periodic update request (the values of the phone platform).
enum class WidgetUpdateResult { newData = 0, noData = 1, failed = 2 };

// What a widget controller asks of the window or status bar that shows it. The host in turn asks the
// controller for its margins and for periodic updates by calling the controller directly.
class WidgetHost {
public:
    virtual ~WidgetHost() = default;
    // The size the content would like; a width of 0 leaves the width to the host.
    virtual void setPreferredContentSize(Size size) = 0;
};

} // namespace velmora
