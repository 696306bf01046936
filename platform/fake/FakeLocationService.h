#pragma once
#include "platform/LocationService.h"

namespace velmora::fake {

class FakeLocationService final : public LocationService {
public:
    AuthorizationStatus authorizationStatus() const override { return status; }
    bool locationServicesEnabled() const override { return enabled; }

    AuthorizationStatus status = AuthorizationStatus::authorizedWhenInUse;
    bool enabled = true;
};

} // namespace velmora::fake
