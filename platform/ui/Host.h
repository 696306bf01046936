#pragma once
#include "Alert.h"
#include "Geometry.h"

#include <string>

namespace velmora {

class ViewController;

// What a controller asks of the screen it is shown on.
class Host {
public:
    virtual ~Host() = default;
    // Shows the alert above the controller's view, animated.
    virtual void present(const Alert &alert) = 0;
    // Opens the screen the transition `identifier` leads to: the one from.destinationForSegue(identifier)
    // makes, or for a return transition, the screen below `from`.
    virtual void performSegue(ViewController &from, const std::string &identifier) = 0;
    // Whether the controller's view is the topmost view of the window: the page on screen with
    // nothing opened above it.
    virtual bool isTopViewInWindow(const ViewController &controller) const = 0;
    // Closes the screen the controller was presented on (a modal screen closing itself).
    virtual void dismiss(bool animated) = 0;
    // The main screen's size in points.
    virtual Size screenSize() const = 0;
};

} // namespace velmora
