/*
 * Runs particle emitters in fixed time steps without a device and checks emission, movement,
 * lifetimes, sorting, flipbook frames and rotation helpers. A test builds the fixture, fills the
 * state's tables, starts the instance and then steps it, reading the live records back from the
 * instance. The first step after a start spawns nothing, so tests that count particles take an
 * extra step before the first ones appear. The flipbook and rotation tests also call the helper
 * functions directly, with no emitter involved.
 */
#include "render/draw/Camera.h"
#include "render/particles/ParticleSimulation.h"
#include "render/particles/ParticleSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace Kestrum {
namespace {

// One storage, one state and one started instance of it.
class EmitterFixture {
public:
    // The maximum is set before the instance is acquired from the state. Tables, shape and flags
    // are left for the test to fill before it calls Start.
    explicit EmitterFixture(std::int32_t maximum = 16, const ParticleRenderGroupKey& key = {})
        : storage(nullptr)
    {
        state = storage.AcquireEmitterState(key, stateHandle);
        state->maximumParticleCount = maximum;
        ParticleSystem::SetUpdateFunction(*state);
        instance = storage.AcquireEmitterInstance(stateHandle, instanceHandle);
    }
    void Start(const Matrix4D& world = Matrix4D::Identity) { instance->Start(*state, world); }
    // The emitter time picks the place in the state's tables. Tests that fill a table with one
    // value get the same result at any time, so the default of 0.5 suits them.
    void Update(float dt, float emitterTime = 0.5f)
    {
        ParticleSystem::RunUpdate(*state, camera, dt, emitterTime, *instance);
    }
    // Copies the raw bytes of the live particle records, so comparing two snapshots is exact and
    // also catches a changed count. Ages are kept in the separate motions array and are not
    // covered.
    std::vector<std::uint8_t> Snapshot() const
    {
        std::vector<std::uint8_t> bytes(sizeof(Particle) * static_cast<std::size_t>(instance->liveCount));
        std::memcpy(bytes.data(), instance->particles, bytes.size());
        return bytes;
    }

    ParticleSystem storage;
    Camera camera;
    std::uint16_t stateHandle = ParticleSystem::InvalidHandle;
    std::uint16_t instanceHandle = ParticleSystem::InvalidHandle;
    ParticleEmitterState* state = nullptr;
    ParticleEmitterInstance* instance = nullptr;
};

TEST(ParticleEmitter, RuleOfEmissionAccumulatesFractionsAndDropsTheSurplus)
{
    EmitterFixture emitter(10);
    FillTable(emitter.state->emitRate, 10.0f);
    FillTable(emitter.state->lifetime, Vector2D(100.0f, 100.0f));
    emitter.Start();
    // Each step after the first adds 10 * 0.25 = 2.5. That spawns 2 and keeps 0.5, then 3 with
    // nothing left over, giving 2, 5, 7 and 10, where the maximum stops it. The long lifetime
    // keeps deaths out of the count.
    const std::int32_t expected[] = {0, 2, 5, 7, 10, 10, 10};
    for (const std::int32_t live : expected) {
        emitter.Update(0.25f);
        EXPECT_EQ(emitter.instance->liveCount, live);
        EXPECT_EQ(emitter.instance->visibleCount, live);
    }
    // The dropped surplus is not kept for later.
    EXPECT_LT(emitter.instance->accumulator, 1.0f);
}

TEST(ParticleEmitter, TheSameSeedGivesTheSameParticles)
{
    std::vector<std::uint8_t> runs[2];
    for (auto& run : runs) {
        // Both runs start from the same counter value. Without this the second emitter would start
        // from wherever the first left the counter.
        ParticleEmitterInstance::ResetStartCounter(7);
        EmitterFixture emitter(64);
        ParticleEmitterState& state = *emitter.state;
        state.shape = ParticleEmitterShape::Sphere;
        FillTable(state.sphereRadius, Vector2D(0.5f, 2.0f));
        FillTable(state.emitRate, 40.0f);
        FillTable(state.emitAngleRange, Vector2D(0.0f, 0.8f));
        FillTable(state.initialVelocity, Vector2D(1.0f, 3.0f));
        FillTable(state.lifetime, Vector2D(0.5f, 1.5f));
        FillTable(state.angularAcceleration, Vector2D(-1.0f, 1.0f));
        state.flags = ParticleEmitterFlags::RandomInitialRotation;
        state.initialParticleCount = Vector2D(3.0f, 6.0f);
        emitter.Start(Matrix4D::CreateTranslation(1.0f, 2.0f, 3.0f));
        for (int frame = 0; frame < 30; ++frame)
            emitter.Update(1.0f / 30.0f);
        // Two empty snapshots would also be equal, so this makes sure there is something to
        // compare.
        EXPECT_GT(emitter.instance->liveCount, 10);
        run = emitter.Snapshot();
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(ParticleEmitter, TimeScaleZeroFreezesEverything)
{
    EmitterFixture emitter;
    FillTable(emitter.state->emitRate, 20.0f);
    FillTable(emitter.state->initialVelocity, Vector2D(1.0f, 1.0f));
    emitter.Start();
    emitter.Update(0.25f);
    emitter.Update(0.25f);
    // 20 * 0.25 = 5, all from the second step.
    ASSERT_EQ(emitter.instance->liveCount, 5);
    const std::vector<std::uint8_t> before = emitter.Snapshot();
    // Read through the record's motionIndex because the age is not part of the snapshot.
    const float age = emitter.instance->motions[emitter.instance->particles[0].motionIndex].age;
    // The emission rate stays at 20, so a scale of 0 has to stop spawning as well as movement and
    // ageing; five new records would change the snapshot.
    FillTable(emitter.state->timeScale, 0.0f);
    emitter.Update(0.25f);
    EXPECT_EQ(emitter.Snapshot(), before);
    EXPECT_EQ(emitter.instance->motions[emitter.instance->particles[0].motionIndex].age, age);
}

TEST(ParticleEmitter, SpawnsSpreadAlongTheEmitterPathAndSnapAndLineRules)
{
    EmitterFixture emitter;
    FillTable(emitter.state->emitRate, 8.0f);
    FillTable(emitter.state->lifetime, Vector2D(10.0f, 10.0f));
    emitter.Start();
    emitter.Update(0.25f);
    // Moved between two steps, so the 8 * 0.25 = 2 particles of the next step are spread over the
    // path from x = 0 to x = 4, one at each end. Either storage order is accepted.
    emitter.instance->SetWorld(Matrix4D::CreateTranslation(4.0f, 0.0f, 0.0f));
    emitter.Update(0.25f);
    ASSERT_EQ(emitter.instance->liveCount, 2);
    std::vector<float> xs;
    for (std::int32_t i = 0; i < 2; ++i)
        xs.push_back(emitter.instance->particles[i].position.x);
    EXPECT_TRUE((xs[0] == 4.0f && xs[1] == 0.0f) || (xs[0] == 0.0f && xs[1] == 4.0f));

    // Snapped on X, a line emitter of width 0 with moving particles keeps the spawn x plus the offset.
    EmitterFixture snapped;
    snapped.state->shape = ParticleEmitterShape::Line;
    snapped.state->flags = ParticleEmitterFlags::SnapX;
    FillTable(snapped.state->emitterOffset, Vector3D(0.5f, 1.0f, 0.0f));
    FillTable(snapped.state->emitRate, 4.0f);
    FillTable(snapped.state->lifetime, Vector2D(10.0f, 10.0f));
    // Without the snap, a speed of 3 along X would carry a particle 0.75 further at each step.
    FillTable(snapped.state->initialVelocity, Vector2D(3.0f, 3.0f));
    snapped.state->emitDirection = Vector3D(1.0f, 0.0f, 0.0f);
    snapped.Start();
    snapped.Update(0.25f);
    snapped.Update(0.25f);
    ASSERT_EQ(snapped.instance->liveCount, 1);
    EXPECT_FLOAT_EQ(snapped.instance->particles[0].position.x, 0.5f);
    EXPECT_FLOAT_EQ(snapped.instance->particles[0].position.y, 1.0f);
    for (int frame = 0; frame < 4; ++frame)
        snapped.Update(0.25f);
    for (std::int32_t i = 0; i < snapped.instance->liveCount; ++i)
        EXPECT_FLOAT_EQ(snapped.instance->particles[i].position.x, 0.5f);
}

TEST(ParticleEmitter, ParticlesDieOnlyPastTheirLifetimeAndFadedOnesSortLast)
{
    EmitterFixture emitter;
    FillTable(emitter.state->emitRate, 4.0f);
    FillTable(emitter.state->lifetime, Vector2D(0.5f, 0.5f));
    emitter.Start();
    emitter.Update(0.25f);
    emitter.Update(0.25f); // one particle, age 0
    emitter.Update(0.25f); // age 0.25, one more
    ASSERT_EQ(emitter.instance->liveCount, 2);
    // Stops new spawns, so that from here on the live count can only change through deaths.
    FillTable(emitter.state->emitRate, 0.0f);
    emitter.Update(0.25f); // first reaches 0.5 = its lifetime: still alive
    EXPECT_EQ(emitter.instance->liveCount, 2);
    // The first particle reaches 0.75 and dies; the second reaches exactly 0.5 and stays.
    emitter.Update(0.25f);
    EXPECT_EQ(emitter.instance->liveCount, 1);

    // Alpha 3 is invisible, alpha 4 visible; invisible records sort behind every visible one.
    std::vector<Particle> records(4);
    const std::uint32_t alphas[] = {3, 4, 0, 255};
    // By key alone the order would be alpha 0, 4, 255, 3. Visible records go first, so -5 and -2
    // lead, followed by the invisible -9 and -1; each half is still sorted by rising key.
    const float keys[] = {-1.0f, -5.0f, -9.0f, -2.0f};
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].color = alphas[i] << 24;
        records[i].sortKey = keys[i];
    }
    SortParticles(records.data(), records.data() + records.size());
    EXPECT_EQ(records[0].color >> 24, 4u);
    EXPECT_EQ(records[1].color >> 24, 255u);
    EXPECT_EQ(records[2].color >> 24, 0u);
    EXPECT_EQ(records[3].color >> 24, 3u);
}

TEST(ParticleEmitter, FlipbookModes)
{
    struct Case {
        std::int32_t mode;
        std::uint32_t frames;
        float start;
        float rate;
        float imageController;
        float expectedFrame;
        std::uint32_t expectedShown; // frame x 256
        bool dies;
    };
    // The step is one second, so the rate is the number of frames moved. Mode 1 wraps: 3.5 + 1 =
    // 4.5 becomes 0.5, shown as 128. Mode 2 adds the controller's share of the frames: 1 + 0.5 * 4
    // = 3. Modes 3 and 4 stop at the ends: 2.5 + 4 is held at 3 and 0.5 - 4 at 0. In mode 5, a
    // step from 2.5 to 3.5 passes the last frame, so the frame stays and the particle dies.
    const Case cases[] = {
        {0, 4, 1.0f, 10.0f, 0.0f, 1.0f, 0xFFFFu, false},
        {1, 4, 3.5f, 1.0f, 0.0f, 0.5f, 128, false},
        {1, 4, 0.5f, -2.0f, 0.0f, 2.5f, 640, false},
        {1, 0, 0.5f, 1.0f, 0.0f, 0.5f, 128, false},       // no frames count as one: wraps once
        {1, 4, 0.0f, 1e30f, 0.0f, -1.0f, 0, false},       // a huge step still ends
        {2, 4, 1.0f, 0.0f, 0.5f, 1.0f, 3 * 256, false},
        {2, 0, 0.0f, 0.5f, 0.25f, 0.5f, 0, false},         // remainder by 1, never by 0
        {3, 4, 2.5f, 4.0f, 0.0f, 3.0f, 768, false},
        {4, 4, 0.5f, -4.0f, 0.25f, 0.0f, 256, false},
        {5, 4, 2.5f, 1.0f, 0.0f, 2.5f, 640, true},
        {5, 4, 1.0f, 1.0f, 0.0f, 2.0f, 512, false},
        {5, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0, false},
        {6, 4, 1.0f, 1.0f, 0.5f, 2.0f, 0, false},
    };
    for (const Case& c : cases) {
        ParticleMotion motion;
        motion.frame = c.start;
        motion.age = 0.2f;
        motion.lifetime = 1.0f;
        Particle particle;
        // A value no animated case expects, so mode 0 can be seen to leave the shown frame
        // untouched.
        particle.frame = 0xFFFF;
        UpdateParticleFlipbook(c.mode, c.frames, c.rate, c.imageController, 1.0f, motion, particle);
        // A negative expectation means the exact frame is not fixed, because 1e30 is too large for
        // a float to hold a fraction; only the range is checked.
        if (c.expectedFrame >= 0.0f)
            EXPECT_FLOAT_EQ(motion.frame, c.expectedFrame) << "mode " << c.mode << " rate " << c.rate;
        else
            EXPECT_TRUE(motion.frame >= 0.0f && motion.frame <= 4.0f) << motion.frame;
        EXPECT_EQ(particle.frame, c.expectedShown) << "mode " << c.mode << " rate " << c.rate;
        // Age starts at 0.2 and lifetime at 1, so they are equal only if the call ended the
        // particle by setting its age.
        EXPECT_EQ(motion.age == motion.lifetime, c.dies) << "mode " << c.mode;
    }
}

TEST(ParticleEmitter, FlipbookOfAGroupWithNoImagesAndEmitterTimesPastTheEnd)
{
    ParticleRenderGroupKey key;
    key.horizontalCount = 0;
    key.verticalCount = 3;
    EmitterFixture emitter(8, key);
    // A horizontal count of 0 is taken as 1, giving 1 * 3 frames.
    EXPECT_EQ(emitter.state->GetFrameCount(), 3u);
    emitter.state->flipbookMode = 2;
    FillTable(emitter.state->frameRate, 5.0f);
    FillTable(emitter.state->emitRate, 0.0f);
    // Only the last entry emits, so the live count tells which end of the table was read: 8 * 0.25
    // = 2 spawn at time 5, and none at time -3.
    emitter.state->emitRate[31] = 8.0f;
    FillTable(emitter.state->lifetime, Vector2D(10.0f, 10.0f));
    emitter.Start();
    // Emitter times above 1 read the last table entries; below 0 the first.
    emitter.Update(0.25f, 5.0f);
    emitter.Update(0.25f, 5.0f);
    EXPECT_EQ(emitter.instance->liveCount, 2);
    emitter.Update(0.25f, -3.0f);
    EXPECT_EQ(emitter.instance->liveCount, 2);
    for (std::int32_t i = 0; i < emitter.instance->liveCount; ++i)
        EXPECT_LT(emitter.instance->particles[i].frame, 3u * 256u);
}

TEST(ParticleEmitter, RotationHelpers)
{
    // Height plays no part: the angle is measured from x towards z, and a velocity straight up,
    // with neither, gives 0.
    EXPECT_FLOAT_EQ(GetVelocityRotation(Vector3D(1.0f, 5.0f, 0.0f)), 0.0f);
    EXPECT_FLOAT_EQ(GetVelocityRotation(Vector3D(0.0f, 5.0f, 0.0f)), 0.0f);
    EXPECT_NEAR(GetVelocityRotation(Vector3D(0.0f, 0.0f, 2.0f)), 1.5707964f, 1e-6f);
    EXPECT_NEAR(GetVelocityRotation(Vector3D(0.0f, 0.0f, -2.0f)), -1.5707964f, 1e-6f);
    EXPECT_FLOAT_EQ(GetInitialRotation(0, {}, {}, {}, 0.7f), 0.7f);
    // Mode 1 takes its angle from the third vector and mode 3 from the first, each less a quarter
    // turn. The result is not wrapped, so mode 3 gives about -4.71 here and not 1.57.
    EXPECT_NEAR(GetInitialRotation(1, {}, {}, Vector3D(1.0f, 0.0f, 0.0f), 0.0f), -1.5707964f, 1e-6f);
    EXPECT_NEAR(GetInitialRotation(3, Vector3D(-1.0f, 0.0f, 0.0f), {}, {}, 0.0f), -3.1415927f - 1.5707964f, 1e-5f);
    Vector3D a;
    Vector3D b;
    ParticleSystem::PerpendicularBasis(Vector3D(0.0f, 0.0f, 1.0f), a, b);
    EXPECT_NEAR(Vector3D::Dot(a, Vector3D(0.0f, 0.0f, 1.0f)), 0.0f, 1e-6f);
    EXPECT_NEAR(Vector3D::Dot(b, Vector3D(0.0f, 0.0f, 1.0f)), 0.0f, 1e-6f);
    EXPECT_NEAR(b.Length(), 1.0f, 1e-6f);
}

} // namespace
} // namespace Kestrum
