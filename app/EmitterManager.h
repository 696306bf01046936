#pragma once
#include "core/Weather.h"
#include "platform/ColorUtilities.h"
#include "platform/Date.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One kind of particle an emitter makes. A field not set keeps the engine's default: no speed, no
// spread, no acceleration, no fading, unscaled and untinted.
struct EmitterCell {
    std::string contents;          // picture of one particle
    double birthRate = 0;          // particles per second
    double lifetime = 0;           // seconds
    double lifetimeRange = 0;      // seconds either side of `lifetime`
    double velocity = 0;           // points per second
    double velocityRange = 0;      // points per second either side
    double emissionLongitude = 0;  // radians; 0 points along +x, π/2 down the screen
    double emissionRange = 0;      // radians either side of the longitude
    double xAcceleration = 0;      // points per second squared
    double yAcceleration = 0;
    double zAcceleration = 0;
    double scale = 1;
    double scaleRange = 0;
    double scaleSpeed = 0;         // per second
    double alphaRange = 0;         // either side of the colour's alpha
    double alphaSpeed = 0;         // per second
    Color color = Color::white();

    bool operator==(const EmitterCell &) const = default;
};

enum class EmitterShape { point, rectangle };

// A particle layer as it is put over the city pages. Its frame is in the coordinates of the view it
// is added to; the emitter's position and size are in the layer's own coordinates.
struct ParticleLayer {
    Rect frame;
    EmitterShape emitterShape = EmitterShape::point;
    Point emitterPosition;
    Size emitterSize;
    bool preservesDepth = false;
    std::vector<EmitterCell> emitterCells;

    bool operator==(const ParticleLayer &) const = default;
};

// Rain, snow, or at night stars, for the weather of the city on screen.
//
// `screenWidth` is the main screen's width in points: the caller reads it once and passes the same
// value for the rest of the run. A particle picture that `pictures` cannot load gives no layer.
namespace EmitterManager {

inline constexpr std::string_view rainPicture = "Rain.png";
inline constexpr std::string_view snowPicture = "Snow.png";
inline constexpr std::string_view starPicture = "Star.png";

// Stars at night unless it snows or rains; snow before rain (so sleet snows); otherwise none. Reads
// only `weatherNow`.
std::optional<ParticleLayer> particleLayer(const Weather &weather, Date instant, std::string_view regionCode,
                                           double screenWidth, const Pictures &pictures);

std::optional<ParticleLayer> snowLayer(double birthRate, double screenWidth, const Pictures &pictures);
std::optional<ParticleLayer> rainLayer(double birthRate, double screenWidth, const Pictures &pictures);
std::optional<ParticleLayer> starLayer(double screenWidth, const Pictures &pictures);

// The birth rates the conditions call for.
double snowBirthRate(std::string_view condition);
double rainBirthRate(std::string_view condition);

} // namespace EmitterManager

} // namespace velmora
