/*
 * Derives the particle component's update priority from the attachment helper, with 250 passed as
 * the minimum, and answers the partition and always-drawn questions from the owning object.
 */
#include "world/components/ParticleComponent.h"

#include "core/objects/Object.h"
#include "world/components/AttachmentComponent.h"

namespace Kestrum {

ParticleComponent::ParticleComponent()
    : Component(ComponentTypes::Particle, String("Unknown ParticleComponent"))
{
}

std::int32_t ParticleComponent::GetUpdatePriority() const
{
    return GetPriorityAfterAttachment(*this, MinimumPriority);
}

bool ParticleComponent::IsUnpartitioned() const
{
    const Object* const owner = GetOwner();
    // Without an owner the answer is false.
    return owner && owner->IsUnpartitioned();
}

bool ParticleComponent::IsAlwaysDrawn() const
{
    const Object* const owner = GetOwner();
    return owner && owner->IsAlwaysDrawn();
}

} // namespace Kestrum
