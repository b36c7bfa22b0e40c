#pragma once

#include "core/files/FilePath.h"
#include "core/text/String.h"
#include "fx/engine/FxComponentBase.h"
#include "game/level/StaticCallIdentity.h"

#include <cstdint>

namespace Lumora {
class BaseProperty;
}

namespace Kestrum {

class CampfireMoment;
class FxManager;
class ICampfireActor;
class NetworkManager;
class Object;

// Index conventions of the campfire tracks.
constexpr std::int32_t InvalidCampfireActorSlot = 15;
constexpr std::int32_t InvalidCampfireAnchor = 12;
inline bool IsValidCampfireActorSlot(const std::int32_t slot) { return slot >= 0 && slot <= 13; }
inline bool IsValidCampfireAnchor(const std::int32_t anchor) { return anchor >= 0 && anchor <= 10; }
inline bool IsValidCampfireActorEvent(const std::int32_t event) { return event == 0 || event == 1; }

// The moment an effect instance was made for; null for no user data or data of another kind.
CampfireMoment* GetCampfireMomentFromUserData(void* userData);

// What every campfire track shares: the moment its instance was made for (null outside a moment). Tracks read
// their properties when they need them, always with a default, so an unbound property yields the default.
class CampfireTrack : public FxComponentBase {
public:
    CampfireTrack(const Lumora::ComponentCreationRecord& creation, void* userData);

    CampfireMoment* GetMoment() const { return m_pMoment; }
    // The moment's actor in the slot; null without a moment, for an invalid slot or an empty one.
    ICampfireActor* GetActorInSlot(std::int32_t slot) const;
    // The moment's anchor object; null without a moment, for an invalid anchor or a missing object.
    Object* GetAnchorInSlot(std::int32_t anchor) const;

    // An actor-slot property: its value (0 when the definition gives none) when bound, else the invalid slot.
    static std::int32_t ReadActorSlotProperty(const Lumora::BaseProperty& property);
    // An anchor property the same way, with the invalid anchor when unbound.
    static std::int32_t ReadAnchorProperty(const Lumora::BaseProperty& property);
    // The slot's name for log lines: "Actor0".."Actor9", "Player0".."Player3", else "slot N".
    static String GetSlotName(std::int32_t slot);
    // Offline or hosting: this machine decides what happens once for every peer.
    static bool IsAuthority(const NetworkManager* network);

protected:
    // A track whose effect happens once for all peers calls the clients through its own network identity. Only a
    // track with a moment takes one: the identity gets the track as its parent and the next static id, the same on
    // every peer because every peer makes the moment's tracks in the same order. A throw-away instance's tracks
    // take none. True when attached.
    template <typename T>
    bool AttachNetworkIdentity(StaticCallIdentity& identity, T* track)
    {
        if (!m_pMoment)
            return false;
        identity.Attach(track);
        return true;
    }

private:
    CampfireMoment* m_pMoment = nullptr;
};

// A content file named by a track: the text up to and including its first "Data\Content\" (any case) is dropped
// and the rest names a file of the content folder. Rooted texts, drive letters and ".." segments name no file
// (the invalid path): a track never reaches outside the content folder.
FilePath MakeContentPath(const String& text);

// Appends one factory per campfire track to the effects manager's component factories, in their fixed order. A
// manager that already has the campfire factories gets none again.
void RegisterCampfireFxFactories(FxManager& manager);
// The type names RegisterCampfireFxFactories registers, in its order.
std::uint32_t GetCampfireFxFactoryCount();
const char* GetCampfireFxFactoryTypeName(std::uint32_t index);

} // namespace Kestrum
