#pragma once
#include "Alert.h"

namespace velmora {

// What a controller asks of the screen it is shown on.
class Host {
public:
    virtual ~Host() = default;
    // Shows the alert above the controller's view, animated.
    virtual void present(const Alert &alert) = 0;
};

} // namespace velmora
