#pragma once
#include "LocationService.h"

namespace velmora {

// For programs on a system without a location service: never permitted.
class NoLocationService final : public LocationService {
public:
    AuthorizationStatus authorizationStatus() const override { return AuthorizationStatus::notDetermined; }
    bool locationServicesEnabled() const override { return false; }
};

} // namespace velmora
