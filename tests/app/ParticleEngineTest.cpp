#include "app/ParticleEngine.h"

#include "platform/fake/FakePictures.h"
#include "platform/fake/FakeRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace velmora;

namespace {

constexpr double width = 375;
constexpr double frame = 1.0 / 60;
constexpr std::uint32_t low = 0;                                  // a draw at the low end of its range
constexpr std::uint32_t high = ParticleEngine::drawSteps - 1;     // …and at the high end

struct ParticleEngineTest : ::testing::Test {
    fake::FakePictures pictures;
    fake::FakeRandom random;

    ParticleLayer rain(double rate) { return *EmitterManager::rainLayer(rate, width, pictures); }
    ParticleLayer snow(double rate) { return *EmitterManager::snowLayer(rate, width, pictures); }
    ParticleLayer stars() { return *EmitterManager::starLayer(width, pictures); }

    static void run(ParticleEngine &engine, double seconds, double dt = frame)
    {
        for (int i = 0, n = static_cast<int>(std::lround(seconds / dt)); i < n; ++i)
            engine.step(dt);
    }
};

} // namespace

TEST_F(ParticleEngineTest, BirthsFollowTheRateAndLifetimesBoundThePopulation)
{
    for (const auto &layer : {rain(30), rain(50), rain(70), snow(50), snow(100), snow(150)}) {
        const double rate = layer.emitterCells[0].birthRate;
        ParticleEngine engine(layer, random);
        // No particle lives less than 2.5 s, so until then every birth is still there.
        run(engine, 2.45);
        EXPECT_EQ(engine.particles().size(), static_cast<std::size_t>(std::floor(rate * 2.45))) << rate;

        // From 4.5 s on, as many live as are born in a mean lifetime of 3.5 s, give or take the spread
        // of lifetimes (each birth of the last two seconds alive or not, variance at most rate / 2).
        run(engine, 10);
        double sum = 0;
        int samples = 0;
        const double tolerance = 5 * std::sqrt(rate / 2) + 1;
        for (int i = 0; i < 600; ++i) {
            engine.step(frame);
            const double alive = static_cast<double>(engine.particles().size());
            EXPECT_NEAR(alive, rate * 3.5, tolerance) << rate;
            sum += alive;
            ++samples;
        }
        EXPECT_NEAR(sum / samples, rate * 3.5, rate * 3.5 * 0.03) << rate;
        for (const auto &p : engine.particles()) {
            EXPECT_GE(p.lifetime, 2.5);
            EXPECT_LE(p.lifetime, 4.5);
            EXPECT_LT(p.age, p.lifetime);
        }
    }
}

TEST_F(ParticleEngineTest, AStarIsBornEveryFiveSeconds)
{
    ParticleEngine engine(stars(), random);
    run(engine, 4.9);
    EXPECT_TRUE(engine.particles().empty());
    run(engine, 0.2);
    ASSERT_EQ(engine.particles().size(), 1u);
    EXPECT_NEAR(engine.particles()[0].age, 0.1, 1e-9);
}

TEST_F(ParticleEngineTest, ParticlesAreBornInsideTheEmitterRectangleInViewCoordinates)
{
    struct Case {
        ParticleLayer layer;
        double minX, maxX;
    };
    auto still = [](ParticleLayer layer) {
        // Without motion every particle stays where it was born.
        auto &cell = layer.emitterCells[0];
        cell.velocity = cell.velocityRange = cell.xAcceleration = cell.yAcceleration = cell.zAcceleration = 0;
        cell.birthRate = 100;
        return layer;
    };
    const Case cases[] = {{still(rain(70)), 0, 375}, {still(snow(150)), 0, 375}, {still(stars()), -187.5, 187.5}};
    for (const auto &c : cases) {
        ParticleEngine engine(c.layer, random);
        run(engine, 2);
        ASSERT_EQ(engine.particles().size(), 200u);
        double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
        for (const auto &p : engine.particles()) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
        // Inside the band 70 to 20 points above the view, and spread across all of it.
        EXPECT_GE(minX, c.minX);
        EXPECT_LE(maxX, c.maxX);
        EXPECT_LT(minX, c.minX + 20);
        EXPECT_GT(maxX, c.maxX - 20);
        EXPECT_GE(minY, -70);
        EXPECT_LE(maxY, -20);
        EXPECT_LT(minY, -65);
        EXPECT_GT(maxY, -25);
    }
}

TEST_F(ParticleEngineTest, ARaindropFallsUnderItsAccelerationShrinksAndFades)
{
    auto layer = rain(1); // one birth, at the end of the first second
    ParticleEngine engine(layer, random);
    for (auto draw : {low, low, high, high, high, high, high}) // x, y, lifetime, speed, angle, scale, alpha
        random.queue(draw);
    engine.step(1.0);
    ASSERT_EQ(engine.particles().size(), 1u);
    Particle p = engine.particles()[0];
    EXPECT_DOUBLE_EQ(p.x, 0);   // left edge of the band
    EXPECT_DOUBLE_EQ(p.y, -70); // top edge
    EXPECT_DOUBLE_EQ(p.lifetime, 4.5);
    EXPECT_DOUBLE_EQ(p.scale, 1.6);
    EXPECT_DOUBLE_EQ(p.alpha, 1.0); // 1 + 0.75, clamped

    engine.step(0.5);
    p = engine.particles()[0];
    EXPECT_DOUBLE_EQ(p.x, 0);
    EXPECT_DOUBLE_EQ(p.y, -70 + 0.5 * 1000 * 0.25);
    EXPECT_DOUBLE_EQ(p.vy, 500);
    EXPECT_DOUBLE_EQ(p.scale, 1.6 - 0.075);
    EXPECT_DOUBLE_EQ(p.alpha, 1.0 - 0.075);

    // It dies when its 4.5 seconds are up, while later drops live on.
    engine.step(3.99);
    EXPECT_DOUBLE_EQ(engine.particles()[0].lifetime, 4.5);
    engine.step(0.01);
    for (const auto &q : engine.particles())
        EXPECT_LT(q.age, 4.0);
}

TEST_F(ParticleEngineTest, SnowLeavesAlongItsEmissionFanAndDrifts)
{
    // Longitude −π ± π/2 with speed 20 ± 200 (y grows downwards).
    struct Case {
        std::uint32_t speed, angle;
        double vx, vy;
    };
    const Case cases[] = {
        {high, high, 0, -220}, // 220 at −π/2: straight up
        {high, low, 0, 220},   // 220 at −3π/2: straight down
        {low, high, 0, 180},   // −180 at −π/2: reversed, down
    };
    for (const auto &c : cases) {
        fake::FakeRandom draws;
        ParticleEngine engine(snow(1), draws);
        for (auto draw : {high, high, high, c.speed, c.angle, low, low})
            draws.queue(draw);
        engine.step(1.0);
        ASSERT_EQ(engine.particles().size(), 1u);
        Particle p = engine.particles()[0];
        EXPECT_NEAR(p.vx, c.vx, 1e-9);
        EXPECT_NEAR(p.vy, c.vy, 1e-9);
        EXPECT_DOUBLE_EQ(p.scale, 0);    // 0.8 − 0.8
        EXPECT_DOUBLE_EQ(p.alpha, 0.25); // 1 − 0.75

        engine.step(1.0);
        const Particle q = engine.particles()[0];
        EXPECT_NEAR(q.x, p.x + 5, 1e-9);               // ½ · 10 · 1²
        EXPECT_NEAR(q.y, p.y + c.vy + 35, 1e-9);       // v · 1 + ½ · 70 · 1²
        EXPECT_NEAR(q.vx, 10, 1e-9);
        EXPECT_DOUBLE_EQ(q.scale, 0);                  // shrinking stops at nothing
        EXPECT_NEAR(q.alpha, 0.1, 1e-12);
    }
}

TEST_F(ParticleEngineTest, StarsGrowAndFallAwayInDepth)
{
    ParticleEngine engine(stars(), random);
    run(engine, 5.5);
    ASSERT_EQ(engine.particles().size(), 1u);
    const Particle p = engine.particles()[0];
    EXPECT_NEAR(p.z, 0.5 * 600 * 0.25, 1e-6);
    EXPECT_NEAR(p.vx, 300, 1e-6);
    EXPECT_NEAR(p.vy, 300, 1e-6);
    EXPECT_NEAR(p.vz, 300, 1e-6);
    run(engine, 1.0);
    EXPECT_NEAR(engine.particles()[0].scale, p.scale + 0.15, 1e-9);
    EXPECT_EQ(engine.particles()[0].alpha, p.alpha); // stars do not fade
}

TEST_F(ParticleEngineTest, TheFrameRateDoesNotChangeWhatIsOnScreen)
{
    for (const auto &layer : {snow(150), rain(70), stars()}) {
        fake::FakeRandom smooth(7), coarse(7);
        ParticleEngine a(layer, smooth), b(layer, coarse);
        run(a, 12, frame);
        run(b, 12, 0.5);
        ASSERT_EQ(a.particles().size(), b.particles().size()) << layer.emitterCells[0].contents;
        for (std::size_t i = 0; i < a.particles().size(); ++i) {
            const auto &p = a.particles()[i], &q = b.particles()[i];
            EXPECT_NEAR(p.x, q.x, 1e-6);
            EXPECT_NEAR(p.y, q.y, 1e-6);
            EXPECT_NEAR(p.z, q.z, 1e-6);
            EXPECT_NEAR(p.scale, q.scale, 1e-9);
            EXPECT_NEAR(p.alpha, q.alpha, 1e-9);
        }
    }
}

TEST_F(ParticleEngineTest, ALongSleepEndsInTheUsualStateNotAPileOfParticles)
{
    ParticleEngine engine(snow(150), random);
    run(engine, 1);
    engine.step(3600);
    EXPECT_NEAR(engine.elapsed(), 3601, 1e-6);
    EXPECT_NEAR(static_cast<double>(engine.particles().size()), 525, 5 * std::sqrt(75.0) + 1);
    for (const auto &p : engine.particles())
        EXPECT_LT(p.age, p.lifetime);
    run(engine, 1);
    EXPECT_NEAR(static_cast<double>(engine.particles().size()), 525, 5 * std::sqrt(75.0) + 1);
}

TEST_F(ParticleEngineTest, StepsThatAreNotPositiveNumbersChangeNothing)
{
    ParticleEngine engine(rain(70), random);
    run(engine, 1);
    const auto before = engine.particles().size();
    const auto draws = random.draws();
    for (double dt : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
        engine.step(dt);
    EXPECT_EQ(engine.particles().size(), before);
    EXPECT_EQ(random.draws(), draws);
    EXPECT_NEAR(engine.elapsed(), 1, 1e-9);
}

TEST_F(ParticleEngineTest, ALayerThatMakesNothingStaysEmpty)
{
    for (double rate : {0.0, -5.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        ParticleEngine engine(rain(rate), random);
        run(engine, 2);
        EXPECT_TRUE(engine.particles().empty()) << rate;
    }
    ParticleEngine none(ParticleLayer{}, random);
    none.step(1);
    EXPECT_TRUE(none.particles().empty());
}
