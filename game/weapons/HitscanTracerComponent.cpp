/*
 * Moves its object in a straight line at constant speed, then removes it. Attaching the component
 * places the object at the start; each tick advances the distance travelled, and the position is
 * computed from the start, so errors do not build up.
 */
#include "game/weapons/HitscanTracerComponent.h"

#include "core/math/MathFunctions.h"
#include "core/math/Quaternion.h"
#include "core/objects/IObjectOwner.h"
#include "core/objects/Object.h"

namespace Kestrum {

HitscanTracerComponent::HitscanTracerComponent(const Vector3D& start, const Vector3D& end, const float speed)
    : Component(ComponentTypes::HitscanTracer, String("Unknown Hitscan Tracer Component"))
    , m_start(start)
    , m_speed(speed)
{
    const Vector3D delta = end - start;
    m_length = delta.Length();
    // Without length or speed there is no direction to compute, so the first tick removes the
    // object.
    if (m_length > FloatEpsilon && m_speed > FloatEpsilon)
        m_direction = delta / m_length;
    else
        m_finished = true;
}

void HitscanTracerComponent::SetOwner(Object* const owner)
{
    Component::SetOwner(owner);
    if (owner && !m_finished) {
        owner->SetPosition(m_start);
        owner->SetRotation(Quaternion::CreateFromDirections(m_direction, Vector3D(1.0f, 0.0f, 0.0f)));
    }
}

void HitscanTracerComponent::Tick(const float seconds)
{
    Object* owner = GetOwner();
    if (m_finished) {
        if (owner && owner->GetOwner())
            owner->GetOwner()->DestroyObject(owner);
        return;
    }
    const float step = Min(m_length - m_travelled, m_speed * seconds);
    // Length 100 at 50 units a tick: two ticks arrive, the third has step 0 and finishes, the
    // fourth destroys.
    if (step <= ArrivalStep)
        m_finished = true;
    m_travelled = Min(m_travelled + step, m_length);
    if (owner)
        owner->SetPosition(m_start + m_direction * m_travelled);
}

} // namespace Kestrum
