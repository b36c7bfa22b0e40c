#pragma once

#include "core/containers/SharedPtr.h"
#include "core/containers/Vector.h"
#include "core/math/Matrix3x4.h"
#include "core/memory/MemoryBudgets.h"

#include <cstdint>

namespace Kestrum {

class Material;
class ParticleEmitterInstance;
class ParticleSystem;
class VertexBuffer;

// What makes emitter states draw alike: one material (by identity), blend codes and flipbook layout.
struct ParticleRenderGroupKey {
    Material* material = nullptr;
    std::uint32_t destBlend = 0;
    std::uint32_t srcBlend = 0;
    std::uint32_t horizontalCount = 1;
    std::uint32_t verticalCount = 1;

    bool Matches(const ParticleRenderGroupKey& other) const
    {
        return material == other.material && destBlend == other.destBlend && srcBlend == other.srcBlend &&
               horizontalCount == other.horizontalCount && verticalCount == other.verticalCount;
    }
};

// The emitter states that share one draw; during a frame it also collects the visible instances.
class ParticleRenderGroup : public RefCounted {
public:
    ParticleRenderGroup(ParticleSystem* owner, const ParticleRenderGroupKey& key);
    ~ParticleRenderGroup() override;

    ParticleRenderGroupKey GetKey() const;
    // Flipbook frames H x V; a zero image count counts as 1, so the flipbook always has a frame.
    std::uint32_t GetFrameCount() const;

    SharedPtr<Material> material;
    std::uint32_t destBlend = 0;
    std::uint32_t srcBlend = 0;
    std::uint32_t horizontalCount = 1;
    std::uint32_t verticalCount = 1;
    ParticleRenderGroup* next = nullptr;
    ParticleRenderGroup* previous = nullptr;
    ParticleEmitterInstance* firstInstance = nullptr;
    ParticleEmitterInstance* lastInstance = nullptr;
    ParticleSystem* owner = nullptr;
    VertexBuffer* vertexBuffer = nullptr;
    // The frame's records at the front of the gathered run that did not fit the vertex buffer: the buffer
    // holds the rest, from record uncopiedRecords on.
    std::uint32_t uncopiedRecords = 0;
    Vector<Matrix3x4, MemoryBudgets::Particles> matrices;
    Vector<std::uint16_t, MemoryBudgets::Particles> chunkSizes;
};

} // namespace Kestrum
