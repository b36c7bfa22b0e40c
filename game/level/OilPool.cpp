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
    if (!GameServices::IsAuthority() || state < Oiled || state > Spent)
        return;
    if (state == Burning && m_state != Burning)
        m_fBurnTime = 0.0f;
    m_state = static_cast<State>(state);
}

void OilPool::Tick(const float seconds)
{
    if (m_state != Burning || !GameServices::IsAuthority() || !std::isfinite(seconds) || seconds <= 0.0f)
        return;
    const float before = m_fBurnTime;
    m_fBurnTime += seconds;
    if (before < SpreadDelay && m_fBurnTime >= SpreadDelay) {
        for (const ObjectHandle neighbour : {m_previous, m_next}) {
            Object* const object = neighbour.GetPtr();
            if (auto* const pool = object ? dynamic_cast<OilPool*>(object->GetGameComponent()) : nullptr)
                pool->Ignite();
        }
    }
    if (m_fBurnTime >= BurnDuration)
        SetState(Spent);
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
