#pragma once
#include "LocationService.h"

namespace velmora {

// For programs on a system without a location service: never permitted, never delivers a fix.
class NoLocationService final : public LocationService {
public:
    AuthorizationStatus authorizationStatus() const override { return AuthorizationStatus::notDetermined; }
    bool locationServicesEnabled() const override { return false; }
    void requestWhenInUseAuthorization() override {}
    void setDesiredAccuracy(double) override {}
    void startUpdatingLocation() override {}
    void stopUpdatingLocation() override {}
};

} // namespace velmora
