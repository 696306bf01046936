#include "ParticleEngine.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// A rate that is not a positive number makes nothing.
double usableRate(const EmitterCell &cell)
{
    return std::isfinite(cell.birthRate) && cell.birthRate > 0 ? cell.birthRate : 0.0;
}

void move(double &position, double &velocity, double acceleration, double seconds)
{
    position += velocity * seconds + 0.5 * acceleration * seconds * seconds;
    velocity += acceleration * seconds;
}

} // namespace

ParticleEngine::ParticleEngine(ParticleLayer layer, RandomSource &random)
    : layer_(std::move(layer)), random_(random), pending_(layer_.emitterCells.size(), 0.0)
{
    double expected = 0;
    for (const auto &cell : layer_.emitterCells) {
        const double longest = cell.lifetime + std::abs(cell.lifetimeRange);
        if (std::isfinite(longest))
            horizon_ = std::max(horizon_, longest);
        if (std::isfinite(longest) && longest > 0)
            expected += usableRate(cell) * longest;
    }
    particles_.reserve(static_cast<std::size_t>(std::min(expected, 1e6)));
}

double ParticleEngine::unit()
{
    return random_.uniform(drawSteps) / static_cast<double>(drawSteps - 1);
}

double ParticleEngine::symmetric() { return 2 * unit() - 1; }

void ParticleEngine::advance(Particle &particle, double seconds) const
{
    const auto &cell = layer_.emitterCells[particle.cell];
    move(particle.x, particle.vx, cell.xAcceleration, seconds);
    move(particle.y, particle.vy, cell.yAcceleration, seconds);
    move(particle.z, particle.vz, cell.zAcceleration, seconds);
    // Scale and alpha change in one direction per cell, so clamping them keeps every frame rate alike.
    particle.scale = std::max(0.0, particle.scale + cell.scaleSpeed * seconds);
    particle.alpha = std::clamp(particle.alpha + cell.alphaSpeed * seconds, 0.0, 1.0);
    particle.age += seconds;
}

void ParticleEngine::bear(std::size_t cellIndex, double secondsLeftInStep)
{
    const auto &cell = layer_.emitterCells[cellIndex];
    // Always the same seven draws, whatever the shape, so a queue of draws lines up with births.
    const double across = unit() - 0.5;
    const double down = unit() - 0.5;
    const double lifetime = cell.lifetime + cell.lifetimeRange * symmetric();
    const double speed = cell.velocity + cell.velocityRange * symmetric();
    const double angle = cell.emissionLongitude + cell.emissionRange * symmetric();
    const double scale = cell.scale + cell.scaleRange * symmetric();
    const double alpha = cell.color.alpha + cell.alphaRange * symmetric();

    // Born dead, or dead before the step ends: nothing to show.
    if (!std::isfinite(lifetime) || !(lifetime > secondsLeftInStep))
        return;

    Particle particle;
    particle.x = layer_.emitterPosition.x;
    particle.y = layer_.emitterPosition.y;
    if (layer_.emitterShape == EmitterShape::rectangle) {
        particle.x += across * layer_.emitterSize.width;
        particle.y += down * layer_.emitterSize.height;
    }
    particle.x += layer_.frame.origin.x;
    particle.y += layer_.frame.origin.y;
    particle.vx = speed * std::cos(angle);
    particle.vy = speed * std::sin(angle);
    particle.scale = std::max(0.0, scale);
    particle.alpha = std::clamp(alpha, 0.0, 1.0);
    particle.lifetime = lifetime;
    particle.cell = cellIndex;
    advance(particle, secondsLeftInStep);
    particles_.push_back(particle);
}

void ParticleEngine::step(double seconds)
{
    if (!std::isfinite(seconds) || !(seconds > 0))
        return;
    elapsed_ += seconds;

    if (seconds > horizon_) {
        // Whatever lives now, and whatever is born before the last lifetime of this step, is dead by
        // its end: skip straight to that last stretch.
        particles_.clear();
        for (std::size_t c = 0; c < pending_.size(); ++c)
            pending_[c] = std::fmod(pending_[c] + usableRate(layer_.emitterCells[c]) * (seconds - horizon_), 1.0);
        seconds = horizon_;
        if (!(seconds > 0))
            return;
    }

    for (auto &particle : particles_)
        advance(particle, seconds);
    std::erase_if(particles_, [](const Particle &p) { return !(p.age < p.lifetime); });

    for (std::size_t c = 0; c < pending_.size(); ++c) {
        const double rate = usableRate(layer_.emitterCells[c]);
        if (rate == 0)
            continue;
        const double start = pending_[c];
        const double accumulated = start + rate * seconds;
        const double births = std::floor(accumulated);
        // Birth k happens when the accumulated count reaches k, that is (k − start) / rate into the step.
        for (double k = 1; k <= births; ++k)
            bear(c, seconds - std::min(seconds, (k - start) / rate));
        pending_[c] = accumulated - births;
    }
}

} // namespace velmora
