#pragma once

#include "core/containers/SharedPtr.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "render/particles/ParticleRenderGroup.h"
#include "render/particles/ParticleTables.h"

#include <cstdint>

namespace Kestrum {

class Camera;
class ParticleEmitterInstance;
struct ParticleEmitterState;

namespace ParticleEmitterFlags {
enum : std::uint32_t {
    AlignOffsetToEmitVelocity = 1u << 0,
    EmitAlongParentVelocity = 1u << 1,
    OppositeParentVelocity = 1u << 2,
    InheritVelocity = 1u << 3,
    RandomInitialRotation = 1u << 4,
    ParentSpaceEmitDirection = 1u << 5,
    ParentSpaceEmitterOffset = 1u << 6,
    SnapX = 1u << 7,
    SnapY = 1u << 8,
    SnapZ = 1u << 9,
    SoftParticles = 1u << 10,
    AlignToVelocity = 1u << 11,
    UseRallyPoint = 1u << 12,
    FixedViewpoint = 1u << 13,
};
}

namespace ParticleEmitterShape {
enum : std::int32_t { Point = 0, Line = 1, Box = 2, Sphere = 3 };
}

namespace ParticleCoordinateSpace {
enum : std::int32_t { World = 0, Emitter = 1, EmitterTranslation = 2 };
}

using ParticleUpdateFunction = void (*)(const Camera& camera, float dt, float emitterTime,
                                        const ParticleEmitterState& state, ParticleEmitterInstance& instance);

// The authored look and behaviour of an emitter, as tables of 32 samples over emitter time or particle life.
// Defaults describe a plain white emitter that emits nothing.
struct ParticleEmitterState {
    ParticleEmitterState();

    Vector3D emitDirection{0.0f, 1.0f, 0.0f};
    std::int32_t maximumParticleCount = 1;
    std::int32_t shape = ParticleEmitterShape::Point;
    std::int32_t coordinateSpace = ParticleCoordinateSpace::World;
    std::int32_t rotationAlignment = 0;
    float initialFrame = 0.0f;
    std::int32_t flipbookMode = 0;
    float frameRate[ParticleTableSize];               // life
    float imageController[ParticleTableSize];         // life
    Vector2D initialParticleCount;
    float offsetAlongEmitDirection = 0.0f;
    Vector3D boxInnerSize[ParticleTableSize];         // emitter time
    Vector3D boxOuterSize[ParticleTableSize];         // emitter time
    float lineWidth[ParticleTableSize];               // emitter time
    Vector2D sphereRadius[ParticleTableSize];         // emitter time
    Vector3D emitterVelocityAxis{0.0f, 1.0f, 0.0f};
    Vector2D emitterVelocityAngleRange;
    Vector2D initialEmitterVelocity;
    Vector4D emitterAcceleration[ParticleTableSize];  // emitter time
    Vector2D angularAcceleration[ParticleTableSize];  // life
    std::uint32_t color[ParticleTableSize];           // life, ARGB
    Vector2D emitAngleRange[ParticleTableSize];       // emitter time
    float emitRate[ParticleTableSize];                // emitter time
    Vector3D emitterOffset[ParticleTableSize];        // emitter time
    float initialRotation[ParticleTableSize];         // emitter time
    Vector2D initialScale[ParticleTableSize];         // emitter time
    Vector2D initialVelocity[ParticleTableSize];      // emitter time
    Vector2D lifetime[ParticleTableSize];             // emitter time
    Vector4D acceleration[ParticleTableSize];         // life
    Vector2D localOrigin[ParticleTableSize];          // life
    Vector2D size[ParticleTableSize];                 // life
    Vector4D textureTransform[ParticleTableSize];     // life
    float timeScale[ParticleTableSize];               // emitter time
    Vector4D rallyPoint[ParticleTableSize];           // emitter time
    std::uint32_t flags = 0;
    ParticleUpdateFunction updateFunction = nullptr;
    class ParticleSystem* owner = nullptr;
    SharedPtr<ParticleRenderGroup> renderGroup;

    static ParticleUpdateFunction GetUpdateFunction();
    bool HasFlag(std::uint32_t flag) const { return (flags & flag) != 0; }
    // The flipbook frame count of the render group, at least 1.
    std::uint32_t GetFrameCount() const { return renderGroup ? renderGroup->GetFrameCount() : 1u; }
};

} // namespace Kestrum
