#include "world/components/OnlineComponent.h"

#include "core/objects/Object.h"

namespace Kestrum {

OnlineComponent::OnlineComponent()
    : Component(ComponentTypes::Online, String("Unknown OnlineComponent"))
{
}

void OnlineComponent::SetServerPosition(const Vector3D& position)
{
    m_serverPosition = position;
    m_pendingPosition.store(true, std::memory_order_release);
}

void OnlineComponent::ApplyServerPosition()
{
    if (!IsServerPositionPending())
        return;
    if (Object* const owner = GetOwner())
        owner->SetPosition(m_serverPosition);
    m_pendingPosition.store(false, std::memory_order_release);
}

} // namespace Kestrum
