#pragma once
#include "Date.h"

#include "platform/ui/Signal.h"

#include <vector>

namespace velmora {

// The platform's location permission states, with the platform's numeric values.
enum class AuthorizationStatus {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorizedAlways = 3,
    authorizedWhenInUse = 4,
};

struct Coordinate {
    double latitude;  // degrees, north positive
    double longitude; // degrees, east positive
    bool operator==(const Coordinate &) const = default;
};

// One fix of the device's position.
struct Position {
    Coordinate coordinate;
    double horizontalAccuracy; // metres; negative means the fix is invalid
    Date timestamp;
};

// Error codes of a location failure; the service may report others.
namespace locationError {
inline constexpr int locationUnknown = 0; // no position yet; the service keeps trying
inline constexpr int denied = 1;
inline constexpr int network = 2;
} // namespace locationError

// The device's location service. Permission answers, fixes and failures arrive on the main run
// loop through the three signals; whoever wants them holds the tokens (dropping them is "removing the
// delegate"). Every call returns at once and never emits inside the call.
class LocationService {
public:
    virtual ~LocationService() = default;
    virtual AuthorizationStatus authorizationStatus() const = 0;
    virtual bool locationServicesEnabled() const = 0;
    // False for a program that never locates (the terminal, the widget): what it sees of permission
    // says nothing about the device, so it leaves the location setting and the location city alone.
    virtual bool locates() const { return true; }

    // Asks the user for permission while in use; the answer comes through `authorizationChanged`.
    virtual void requestWhenInUseAuthorization() = 0;
    virtual void setDesiredAccuracy(double metres) = 0;
    virtual void startUpdatingLocation() = 0;
    virtual void stopUpdatingLocation() = 0;

    Signal<AuthorizationStatus> authorizationChanged;
    Signal<const std::vector<Position> &> locationsUpdated; // oldest first: the last is the newest
    Signal<int> failed;                                     // a code of locationError or the platform's own
};

// The platform's "three kilometres" accuracy.
inline constexpr double accuracyThreeKilometers = 3000.0;

} // namespace velmora
