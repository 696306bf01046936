#pragma once
#include "app/EmitterManager.h"
#include "platform/Random.h"

#include <cstddef>
#include <vector>

namespace velmora {

// One live particle. Position is in the coordinates of the view the layer is added to (the layer's
// frame origin included), so a host draws it where it stands.
struct Particle {
    double x = 0, y = 0, z = 0;    // points
    double vx = 0, vy = 0, vz = 0; // points per second
    double scale = 1;              // never below 0
    double alpha = 1;              // 0…1
    double age = 0;                // seconds since birth
    double lifetime = 0;           // seconds; the particle dies when its age reaches this
    std::size_t cell = 0;          // index into the layer's emitterCells (picture and tint)
};

// Animates a particle layer the way the phone's emitter layer does, in plain C++. Deterministic for
// a given RandomSource: each birth takes seven draws, in this order: x and y inside the emitter
// rectangle, lifetime, velocity, emission angle, scale, alpha. A draw u maps linearly onto −1…1 for
// the ± ranges (0…1 for the rectangle), so u = 0 gives the low end and the largest draw the high end.
//
// Births follow the birth rate exactly (a rate of 0.2 gives one every five seconds), each at its own
// moment within a step, so a trajectory does not depend on the frame rate. Motion is exact for the
// constant accelerations.
class ParticleEngine {
public:
    ParticleEngine(ParticleLayer layer, RandomSource &random);

    // Advances births, motion and deaths by `seconds`. Nothing happens for a step that is not a
    // positive number. A step longer than any particle lives (a window that slept) ends in the same
    // state as the last lifetime of it alone would, at the cost of one lifetime.
    void step(double seconds);

    const std::vector<Particle> &particles() const { return particles_; }
    const ParticleLayer &layer() const { return layer_; }
    double elapsed() const { return elapsed_; }

    // Values of one draw, for tests that queue draws: the smallest and the largest.
    static constexpr std::uint32_t drawSteps = 1u << 24;

private:
    void advance(Particle &particle, double seconds) const;
    void bear(std::size_t cellIndex, double secondsLeftInStep);
    double unit();      // 0…1
    double symmetric(); // −1…1

    ParticleLayer layer_;
    RandomSource &random_;
    std::vector<Particle> particles_;
    std::vector<double> pending_; // per cell: fraction of the next birth already accumulated
    double horizon_ = 0;          // the longest any particle of the layer can live
    double elapsed_ = 0;
};

} // namespace velmora
