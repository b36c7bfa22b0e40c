/*
 * Copies a key's material, blend codes and flipbook layout into a group and rebuilds the key from
 * them, so that groups can be compared by key.
 */
#include "render/particles/ParticleRenderGroup.h"

#include "render/draw/Material.h"

namespace Kestrum {

ParticleRenderGroup::ParticleRenderGroup(ParticleSystem* owner_, const ParticleRenderGroupKey& key)
    : material(key.material)
    , destBlend(key.destBlend)
    , srcBlend(key.srcBlend)
    , horizontalCount(key.horizontalCount)
    , verticalCount(key.verticalCount)
    , owner(owner_)
{
}

// Defined here, where Material is a complete type; the header only forward-declares it.
ParticleRenderGroup::~ParticleRenderGroup() = default;

ParticleRenderGroupKey ParticleRenderGroup::GetKey() const
{
    return {material.Get(), destBlend, srcBlend, horizontalCount, verticalCount};
}

std::uint32_t ParticleRenderGroup::GetFrameCount() const
{
    const std::uint32_t horizontal = horizontalCount ? horizontalCount : 1u;
    const std::uint32_t vertical = verticalCount ? verticalCount : 1u;
    return horizontal * vertical;
}

} // namespace Kestrum
