#pragma once

namespace velmora {

// The platform's location permission states, with the platform's numeric values.
enum class AuthorizationStatus {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorizedAlways = 3,
    authorizedWhenInUse = 4,
};

// What the start sequence asks of the location service; the locating itself comes with the
// current-location city.
class LocationService {
public:
    virtual ~LocationService() = default;
    virtual AuthorizationStatus authorizationStatus() const = 0;
    virtual bool locationServicesEnabled() const = 0;
};

} // namespace velmora
