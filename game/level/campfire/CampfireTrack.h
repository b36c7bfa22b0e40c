#pragma once

#include "fx/engine/FxComponentBase.h"

#include <cstdint>

namespace Kestrum {

class CampfireMoment;
class FxManager;
class ICampfireActor;
class Object;

// Index conventions of the campfire tracks.
constexpr std::int32_t InvalidCampfireActorSlot = 15;
constexpr std::int32_t InvalidCampfireAnchor = 12;
inline bool IsValidCampfireActorSlot(const std::int32_t slot) { return slot >= 0 && slot <= 13; }
inline bool IsValidCampfireAnchor(const std::int32_t anchor) { return anchor >= 0 && anchor <= 10; }
inline bool IsValidCampfireActorEvent(const std::int32_t event) { return event == 0 || event == 1; }

// The moment an effect instance was made for; null for no user data or data of another kind.
CampfireMoment* GetCampfireMomentFromUserData(void* userData);

// What every campfire track shares: the moment its instance was made for (null outside a moment).
class CampfireTrack : public FxComponentBase {
public:
    CampfireTrack(const Lumora::ComponentCreationRecord& creation, void* userData);

    CampfireMoment* GetMoment() const { return m_pMoment; }
    // The moment's actor in the slot; null without a moment, for an invalid slot or an empty one.
    ICampfireActor* GetActorInSlot(std::int32_t slot) const;
    // The moment's anchor object; null without a moment, for an invalid anchor or a missing object.
    Object* GetAnchorInSlot(std::int32_t anchor) const;

private:
    CampfireMoment* m_pMoment = nullptr;
};

// Appends one factory per campfire track to the effects manager's component factories, in their fixed order.
void RegisterCampfireFxFactories(FxManager& manager);

} // namespace Kestrum
