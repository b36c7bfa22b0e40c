#pragma once

#include "core/math/Matrix4D.h"
#include "core/math/StaticRandom.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "render/particles/Particle.h"

#include <cstdint>

namespace Kestrum {

struct ParticleEmitterState;

// One playing emitter: its movement, counters, random sequence and particle arrays.
class ParticleEmitterInstance {
public:
    static constexpr std::uint16_t InvalidHandle = 0xFFFF;

    // Draws the initial burst, seeds the generator from the count of started instances and places the emitter.
    void Start(const ParticleEmitterState& state, const Matrix4D& worldMatrix);
    // low when low >= high, else a draw between them.
    float RandomInRange(const Vector2D& range);
    // Sets world, its inverse and keeps the current one as the previous frame's.
    void SetWorld(const Matrix4D& worldMatrix);

    // Resets the process-wide count of started instances (tests).
    static void ResetStartCounter(std::uint32_t value = 0);

    Vector3D movementOffset;
    Vector3D lastSpawnOrigin;
    Vector3D movementVelocity;
    Matrix4D world = Matrix4D::Identity;
    Matrix4D inverseWorld = Matrix4D::Identity;
    Matrix4D previousWorld = Matrix4D::Identity;
    float accumulator = 0.0f;
    std::int32_t visibleCount = 0;
    std::int32_t liveCount = 0;
    float rateScale = 1.0f;
    bool started = false;
    Vector4D rally;
    Vector3D targetPoint;
    bool hasTarget = false;
    StaticRandom random;
    std::uint16_t stateHandle = InvalidHandle;
    Particle* particles = nullptr;
    ParticleMotion* motions = nullptr;
    // Records the two arrays hold; the simulation never fills more.
    std::uint32_t capacity = 0;
    ParticleEmitterInstance* next = nullptr;
    ParticleEmitterInstance* previous = nullptr;
};

} // namespace Kestrum
