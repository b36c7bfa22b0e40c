#include "game/level/OilPool.h"

#include "core/objects/Object.h"
#include "game/services/GameServices.h"

#include <cmath>

namespace Kestrum {

HString OilPool::GetTypeName() const
{
    static const HString name("OilPool");
    return name;
}

void OilPool::SetState(const std::int32_t state)
{
    if (GameServices::IsAuthority() && state >= Oiled && state <= Spent)
        m_state = static_cast<State>(state);
}

void OilPool::Ignite()
{
    if (m_state == Oiled)
        SetState(Burning);
}

void OilPool::Place(const Vector3D& point, const float width, const ObjectHandle robot)
{
    if (Object* const owner = GetOwner(); owner && std::isfinite(point.x) && std::isfinite(point.y) &&
                                          std::isfinite(point.z))
        owner->SetPosition(point);
    m_fWidth = std::isfinite(width) && width > 0.0f ? width : -1.0f;
    m_robot = robot;
}

void OilPool::Link(Object* const previous, Object* const next)
{
    auto* const before = previous ? dynamic_cast<OilPool*>(previous->GetGameComponent()) : nullptr;
    auto* const after = next ? dynamic_cast<OilPool*>(next->GetGameComponent()) : nullptr;
    if (before && next)
        before->m_next = next->GetHandle();
    if (after && previous)
        after->m_previous = previous->GetHandle();
}

} // namespace Kestrum
