#include "game/level/campfire/CampfireTrack.h"

#include "fx/engine/FxManager.h"
#include "fx/engine/FxUserData.h"
#include "game/level/campfire/CampfireMoment.h"

namespace Kestrum {

CampfireMoment* GetCampfireMomentFromUserData(void* const userData)
{
    return userData ? FxUserDataAs<CampfireMoment>(userData) : nullptr;
}

CampfireTrack::CampfireTrack(const Lumora::ComponentCreationRecord& creation, void* const userData)
    : FxComponentBase(creation), m_pMoment(GetCampfireMomentFromUserData(userData))
{
}

ICampfireActor* CampfireTrack::GetActorInSlot(const std::int32_t slot) const
{
    return m_pMoment && IsValidCampfireActorSlot(slot) ? m_pMoment->GetActor(slot) : nullptr;
}

Object* CampfireTrack::GetAnchorInSlot(const std::int32_t anchor) const
{
    return m_pMoment && IsValidCampfireAnchor(anchor) ? m_pMoment->GetAnchorObject(anchor) : nullptr;
}

void RegisterCampfireFxFactories(FxManager&) {}

} // namespace Kestrum
