#include "game/characters/CampfireGameComponent.h"

#include "core/objects/Object.h"
#include "world/animation/AnimationComponent.h"

namespace Kestrum {

CampfireGameComponent::~CampfireGameComponent() = default;

HString CampfireGameComponent::GetTypeName() const { return HString("CampfireGameComponent"); }

std::int32_t CampfireGameComponent::GetUpdatePriority() const { return Component::GetUpdatePriority(); }

void CampfireGameComponent::BeginShutdown() { WorldGeometryComponent::BeginShutdown(); }

void CampfireGameComponent::Tick(const float seconds) { WorldGeometryComponent::Tick(seconds); }

bool CampfireGameComponent::BeginMovementControl() { return GetOwner() != nullptr; }

Vector3D CampfireGameComponent::GetCampfireTargetPosition() const
{
    return GetOwner() ? GetOwner()->GetPosition() : Vector3D();
}

void CampfireGameComponent::SetCampfireTargetPosition(const Vector3D& position)
{
    if (Object* const owner = GetOwner())
        owner->SetPosition(position);
}

AnimationComponent* CampfireGameComponent::GetAnimationComponent() const
{
    const Object* const owner = GetOwner();
    return owner ? static_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
}

void CampfireGameComponent::DestroyCampfireActor() {}

ICampfireActorHolder* CampfireGameComponent::GetCampfireMoment() const { return nullptr; }

void CampfireGameComponent::SetCampfireMoment(ICampfireActorHolder*) {}

bool CampfireGameComponent::GetActorStateBool(std::int32_t) const { return false; }

void CampfireGameComponent::SetActorStateBool(std::int32_t, bool) {}

float CampfireGameComponent::GetActorStateFloat(std::int32_t) const { return 0.0f; }

void CampfireGameComponent::SetActorStateFloat(std::int32_t, float) {}

void CampfireGameComponent::OnCampfireActorEvent(std::int32_t) {}

} // namespace Kestrum
