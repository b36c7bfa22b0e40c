#pragma once

#include "core/math/Matrix4D.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "render/particles/Particle.h"

#include <cstdint>

namespace Kestrum {

class Camera;
class ParticleEmitterInstance;
struct ParticleEmitterState;

// The per-frame entry of an emitter: moves it, ages and integrates its particles, emits new ones and sorts
// the records for drawing. dt is the frame time, emitterTime the normalised playing time (held to 0..1).
void UpdateParticleEmitter(const Camera& camera, float dt, float emitterTime, const ParticleEmitterState& state,
                           ParticleEmitterInstance& instance);
void UpdateParticles(const Camera& camera, float dt, const ParticleEmitterState& state,
                     ParticleEmitterInstance& instance);
void SpawnParticles(const Camera& camera, float dt, float emitterTime, const ParticleEmitterState& state,
                    ParticleEmitterInstance& instance);
// Stable sort: visible before invisible, then farthest first. Allocation-free.
void SortParticles(Particle* first, Particle* last);
bool ParticleDrawOrder(const Particle& a, const Particle& b);

// The space particles are simulated in: identity (world), the world matrix (emitter) or its translation.
Matrix4D GetEmitterSpaceMatrix(const ParticleEmitterState& state, const ParticleEmitterInstance& instance);
Vector3D SampleEmitterShape(const ParticleEmitterState& state, float emitterTime, const Vector3D& center,
                            ParticleEmitterInstance& instance);
float GetVelocityRotation(const Vector3D& velocity);
float GetInitialRotation(std::int32_t alignment, const Vector3D& offset, const Vector3D& velocity,
                         const Vector3D& emitDirection, float base);
// One flipbook step over frameCount frames (a count of 0 counts as 1); writes the shown frame x 256.
void UpdateParticleFlipbook(std::int32_t mode, std::uint32_t frameCount, float frameRate, float imageController,
                            float dt, ParticleMotion& motion, Particle& particle);

} // namespace Kestrum
