#pragma once

#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "world/components/TriggerComponentBase.h"

#include <cstdint>

namespace Kestrum {

class Object;
class Player;

// Makes a level object something a player uses by pressing interact near it (a switch, a terminal, a seat, a
// pickup that needs a hand): the host decides each interaction, fires the trigger's events, offers it to the
// object's game component and plays the interaction's sound, effect and animation on every machine. Icons above
// the object show whether a local player is in reach.
class PlayerInteractionComponent : public TriggerComponentBase {
public:
    PlayerInteractionComponent();
    ~PlayerInteractionComponent() override;

    bool IsEnabled() const { return m_bEnabled; }
    // Also sent as "PlayerInteractionComponent::SetEnabled" by the host.
    void SetEnabled(bool enabled);
    // Within "Range" in the ground plane (x and z).
    bool IsInRange(const Player& player) const;
    // Host only.
    void OnInteract(Player& player, bool automatic);
    void PlayInteractEffects(std::int32_t sessionIndex);

    // The factory's creator: a further component of the object, networked at place 26.
    static Component* CreateForLevelObject(Object& object);

private:
    bool m_bEnabled = true;
};

} // namespace Kestrum
