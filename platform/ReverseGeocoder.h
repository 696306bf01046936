#pragma once
#include "LocationService.h"
#include "Token.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// What a reverse geocoder says about a position.
struct Placemark {
    std::optional<std::string> locality;           // the city, e.g. 南通市
    std::optional<std::string> administrativeArea; // the province, e.g. 江苏省
    std::optional<std::string> name;               // the nearest named place
};

// Turns a position into placemarks.
//
// Contract for implementations: reverseGeocode() returns at once; the completion then runs exactly
// once, on the main run loop and never inside the call, unless the returned token is cancelled (or
// destroyed) first, after which it never runs. An empty list without an error means nothing is known
// about the position.
class ReverseGeocoder {
public:
    using Completion = std::function<void(std::vector<Placemark> placemarks, std::optional<int> error)>;

    virtual ~ReverseGeocoder() = default;
    [[nodiscard]] virtual Token reverseGeocode(const Coordinate &coordinate, Completion completion) = 0;
};

} // namespace velmora
