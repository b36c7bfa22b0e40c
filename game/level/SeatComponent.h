#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector3D.h"
#include "core/objects/Component.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "game/level/PlayerInteractionComponent.h"

#include <cstdint>

namespace Kestrum {

class Object;
class Player;

// A seat of the level ("Seat"): a player who presses interact within its reach sits on it, hanging on the
// owner object through the player's attachment component, and gets up by pressing interact again. One player
// at a time. Sitting down also equips the items its data names, a short way to a set of abilities for levels
// without an inventory terminal (the inventory itself is a screen that a "PlayerUIInteraction" terminal asks for).
// The press reaches the seat through the object's interaction component (made with the seat when the object has
// none, its range the seat's reach), which decides on the host and plays the interaction on every machine.
class SeatComponent : public Component, public PlayerInteractionHandler {
public:
    SeatComponent();
    ~SeatComponent() override;

    // "Reach" (world units, 100), "Offset" (Vector3D from the owner to the seated player, zero),
    // "AttachmentName" ("SeatAttachment") and "Items" (item names, comma separated, none). The reach becomes the
    // interaction component's range.
    void LoadSettings(const IniSection& section) override;

    // The interaction component's offer: the player's Interact.
    bool OnPlayerInteract(ObjectHandle player) override;

    // A player pressed interact: the seated player gets up; a player within reach of the free seat sits
    // down and the seat's items are unlocked for it and equipped. False when nothing changed.
    bool Interact(Player& player);
    bool IsOccupied() const { return m_hSeated.IsValid(); }
    ObjectHandle GetSeatedPlayer() const { return m_hSeated; }
    float GetReach() const { return m_fReach; }
    std::uint32_t GetItemCount() const { return m_aItems.GetSize(); }

    // The factory's creator: a further component of the object, with an interaction component networked at
    // place 26 unless the object has one.
    static Component* CreateForLevelObject(Object& object);

private:
    float m_fReach = 100.0f;
    Vector3D m_vOffset;
    String m_sAttachmentName{"SeatAttachment"};
    Vector<String, MemoryBudgets::Game> m_aItems;
    ObjectHandle m_hSeated;
};

} // namespace Kestrum
