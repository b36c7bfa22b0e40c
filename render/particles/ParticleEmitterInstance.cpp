/*
 * Places a playing emitter and draws its starting values. Start sets up the movement and counters
 * before the simulation runs; SetWorld then follows the emitter, keeping the two matrices from
 * which SpawnParticles derives the parent velocity. Random values come from the instance's own
 * generator.
 */
#include "render/particles/ParticleEmitterInstance.h"

#include "core/math/MathFunctions.h"
#include "render/particles/ParticleEmitterState.h"
#include "render/particles/ParticleSystem.h"

#include <atomic>

namespace Kestrum {

namespace {

// Atomic, so instances started on different threads still take distinct seeds.
std::atomic<std::uint32_t> g_startedInstances{0};

} // namespace

void ParticleEmitterInstance::ResetStartCounter(std::uint32_t value) { g_startedInstances.store(value); }

float ParticleEmitterInstance::RandomInRange(const Vector2D& range)
{
    // Equal or reversed bounds consume no random number, so a fixed range leaves the sequence
    // where it was.
    if (range.x >= range.y)
        return range.x;
    return Lerp(range.x, range.y, random.UniformRandomFloat32());
}

void ParticleEmitterInstance::SetWorld(const Matrix4D& worldMatrix)
{
    // Saved before world is overwritten; otherwise the derived parent velocity would be zero.
    previousWorld = world;
    world = worldMatrix;
    inverseWorld = worldMatrix.Inverse();
}

void ParticleEmitterInstance::Start(const ParticleEmitterState& state, const Matrix4D& worldMatrix)
{
    accumulator = RandomInRange(state.initialParticleCount);
    rateScale = 1.0f;
    liveCount = 0;
    visibleCount = 0;
    random.Seed(g_startedInstances.fetch_add(1));
    world = worldMatrix;
    inverseWorld = worldMatrix.Inverse();
    // Equal to world, so a new instance shows no parent movement.
    previousWorld = worldMatrix;
    const float tilt = RandomInRange(state.emitterVelocityAngleRange);
    const float spin = RandomInRange(Vector2D(0.0f, 6.2831853f));
    const float speed = RandomInRange(state.initialEmitterVelocity);
    Vector3D a;
    Vector3D b;
    ParticleSystem::PerpendicularBasis(state.emitterVelocityAxis, a, b);
    // Tilts away from the axis first, then spins around it, giving a direction on a cone.
    const Matrix4D tiltRotation = Matrix4D::CreateRotationFromAxisAngle(b, tilt);
    const Matrix4D spinRotation = Matrix4D::CreateRotationFromAxisAngle(state.emitterVelocityAxis, spin);
    movementVelocity = spinRotation.TransformDirection(tiltRotation.TransformDirection(state.emitterVelocityAxis)) * speed;
    movementOffset = Vector3D();
    lastSpawnOrigin = Vector3D();
    started = false;
}

} // namespace Kestrum
