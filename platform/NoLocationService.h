#pragma once
#include "LocationService.h"

namespace velmora {

// For programs that do not locate (the terminal, the widget): never permitted, never delivers a fix,
// and no judge of whether the window may.
class NoLocationService final : public LocationService {
public:
    AuthorizationStatus authorizationStatus() const override { return AuthorizationStatus::notDetermined; }
    bool locationServicesEnabled() const override { return false; }
    bool locates() const override { return false; }
    void requestWhenInUseAuthorization() override {}
    void setDesiredAccuracy(double) override {}
    void startUpdatingLocation() override {}
    void stopUpdatingLocation() override {}
};

} // namespace velmora
