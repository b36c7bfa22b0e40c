/*
 * Turns elapsed time into an absolute orientation for the owning object. Loading reads the three
 * rates, may scatter the start angles and settles whether the component is active. While it is
 * active, a tick advances the stored angles, builds one quaternion from them and overwrites the
 * owner's rotation with it, so a rotation set on the owner elsewhere does not last. The angles are
 * kept in radians.
 */
#include "world/components/RotationComponent.h"

#include "core/math/GlobalRandom.h"
#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"

#include <cmath>

namespace Kestrum {
namespace {

constexpr float Epsilon = 1.1920929e-7f;
constexpr float FullTurn = 6.2831855f;

bool IsZero(float value)
{
    return std::fabs(value) < Epsilon;
}

} // namespace

RotationComponent::RotationComponent()
    : Component(ComponentTypes::Rotation, String("Unknown RotationComponent"))
{
}

Component* RotationComponent::Clone() const
{
    // The angles are not copied: a clone starts from zero, or from random angles of its own, and
    // so need not turn in step with its source.
    RotationComponent* const copy = new (MemoryBudgets::Game) RotationComponent();
    copy->m_active = m_active;
    copy->m_rotationsPerSecond = m_rotationsPerSecond;
    copy->m_randomStartAngle = m_randomStartAngle;
    if (m_randomStartAngle)
        copy->ApplyRandomStartAngles();
    return copy;
}

void RotationComponent::ApplyRandomStartAngles()
{
    // An axis without a rate keeps its angle, so a random start never tilts the object about an
    // axis it does not spin on. The rates must be set before this runs.
    const float rates[3] = {m_rotationsPerSecond.x, m_rotationsPerSecond.y, m_rotationsPerSecond.z};
    float* const angles[3] = {&m_angles.x, &m_angles.y, &m_angles.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (!IsZero(rates[axis]))
            *angles[axis] = GlobalRandom::UniformRandomFloat32() * FullTurn;
    }
}

void RotationComponent::LoadSettings(const IniSection& section)
{
    Component::LoadSettings(section);
    section.GetValue(String("RotationsPerSecondX"), m_rotationsPerSecond.x);
    section.GetValue(String("RotationsPerSecondY"), m_rotationsPerSecond.y);
    section.GetValue(String("RotationsPerSecondZ"), m_rotationsPerSecond.z);
    section.GetValue(String("ApplyRandomStartAngle"), m_randomStartAngle);
    if (m_randomStartAngle)
        ApplyRandomStartAngles();
    m_active = !IsZero(m_rotationsPerSecond.x) || !IsZero(m_rotationsPerSecond.y) || !IsZero(m_rotationsPerSecond.z);
    UpdateOwnerTickState();
}

void RotationComponent::Tick(const float seconds)
{
    if (!m_active)
        return;
    Quaternion rotation = Quaternion::Identity;
    const float rates[3] = {m_rotationsPerSecond.x, m_rotationsPerSecond.y, m_rotationsPerSecond.z};
    float* const angles[3] = {&m_angles.x, &m_angles.y, &m_angles.z};
    const Vector3D axes[3] = {Vector3D::UnitX, Vector3D::UnitY, Vector3D::UnitZ};
    for (int axis = 0; axis < 3; ++axis) {
        // A rate of 0.25 over 2 seconds adds 2 * 6.2831855 * 0.25, about 3.14 radians or half a
        // turn.
        if (IsZero(rates[axis]))
            continue;
        *angles[axis] += seconds * FullTurn * rates[axis];
        // Quaternion products do not commute, so the X, Y, Z order is part of the result.
        rotation = rotation * Quaternion::CreateFromAxisAngle(axes[axis], *angles[axis]);
    }
    if (Object* const owner = GetOwner())
        owner->SetRotation(rotation);
}

} // namespace Kestrum
