#pragma once

#include "core/containers/Vector.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "engine/sound/SoundEvent.h"
#include "game/settings/EffectSettings.h"
#include "world/components/GameComponent.h"

#include <cstdint>

namespace Kestrum {

class Component;
class IniSection;
class Object;
class Player;

// A place the players come back to ("Checkpoint"): the spawn manager keeps the level's checkpoints in order and
// the players' respawn records of the last one reached. Reaching it (Activate) makes it the active checkpoint,
// revives the dead players once on the host and plays its activation effect, sound and request on its effect
// object in place of the idle ones.
class CheckpointComponent : public GameComponent {
public:
    static constexpr std::uint16_t NoAnimationId = 0xFFFF;

    CheckpointComponent();
    ~CheckpointComponent() override;

    // "Spawns" (names in the owner's scope), "OrderOverride" (negative: none), "ActivatedEffectObjectName",
    // "ActivatedRequestName", "ActivatedRequestNodeName", "IdleEffect", "ActivatedEffect", "ActivatedSound",
    // "IdleSound" and "BeginLevel".
    void LoadSettings(const IniSection& section) override;
    // Hides the owner, lists it with the spawn manager, finds the effect object and starts the idle effect and
    // sound on it.
    void OnPostLoad() override;

    // Every call makes this the active checkpoint; the first on the host also revives the dead players.
    void Activate();
    bool IsActivated() const { return m_activated; }

    // The player spawn object's name for that player place (scope-qualified); empty past the list.
    String GetSpawnName(std::uint32_t index) const;
    const Vector<String, MemoryBudgets::Game>& GetSpawnNames() const { return m_spawnNames; }
    // -1 without an override.
    std::int32_t GetOrderOverride() const { return m_orderOverride; }
    bool IsBeginLevel() const { return m_beginLevel; }

    // Invalid without an effect object, or before post-load found it.
    ObjectHandle GetEffectObject() const { return m_effectObject; }
    // NoAnimationId unless the effect object's animation network knows the names.
    std::uint16_t GetActivationRequestId() const { return m_activationRequestId; }
    std::uint16_t GetRequestNodeId() const { return m_requestNodeId; }
    const EffectSettings& GetIdleEffect() const { return m_idleEffect; }
    const EffectSettings& GetActivatedEffect() const { return m_activatedEffect; }
    const SoundEvent& GetIdleSound() const { return m_idleSound; }
    const SoundEvent& GetActivatedSound() const { return m_activatedSound; }

    // The factory's creator: the object's game component.
    static Component* CreateForLevelObject(Object& object);

private:
    void ReviveDeadPlayers();
    void PlayActivation();

    Vector<String, MemoryBudgets::Game> m_spawnNames;
    std::int32_t m_orderOverride = -1;
    bool m_activated = false;
    ObjectHandle m_effectObject;
    String m_effectObjectName;
    std::uint16_t m_activationRequestId = NoAnimationId;
    String m_activationRequestName;
    std::uint16_t m_requestNodeId = NoAnimationId;
    String m_requestNodeName;
    EffectSettings m_idleEffect;
    EffectSettings m_activatedEffect;
    SoundEvent m_activatedSound;
    SoundEvent m_idleSound;
    bool m_beginLevel = false;
    // Calls of Activate on this machine, for the log (the activated flag is the host's).
    std::uint32_t m_activations = 0;
};

} // namespace Kestrum
