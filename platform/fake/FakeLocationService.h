#pragma once
#include "platform/LocationService.h"

#include <optional>
#include <vector>

namespace velmora::fake {

// A location service the test drives by hand: it sets the permission state and the services flag,
// then answers a permission request, delivers fixes or fails. Whatever the controller asked is
// recorded.
class FakeLocationService final : public LocationService {
public:
    AuthorizationStatus authorizationStatus() const override { return status; }
    bool locationServicesEnabled() const override
    {
        ++serviceChecks; // on a desktop, a call to the system
        return enabled;
    }
    void requestWhenInUseAuthorization() override { ++authorizationRequests; }
    void setDesiredAccuracy(double metres) override { desiredAccuracy = metres; }
    void startUpdatingLocation() override
    {
        updating = true;
        ++starts;
    }
    void stopUpdatingLocation() override { updating = false; }

    // The user answered the permission request (or changed the setting).
    void changeAuthorization(AuthorizationStatus newStatus)
    {
        status = newStatus;
        authorizationChanged.emit(newStatus);
    }
    void deliver(const Position &position) { locationsUpdated.emit(std::vector<Position>{position}); }
    void fail(int code) { failed.emit(code); }

    AuthorizationStatus status = AuthorizationStatus::authorizedWhenInUse;
    bool enabled = true;
    int authorizationRequests = 0;
    mutable int serviceChecks = 0;
    std::optional<double> desiredAccuracy;
    bool updating = false;
    int starts = 0;
};

} // namespace velmora::fake
