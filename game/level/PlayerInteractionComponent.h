#pragma once

#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "engine/sound/SoundEvent.h"
#include "game/settings/EffectSettings.h"
#include "world/components/TriggerComponentBase.h"

#include <cstdint>

namespace Kestrum {

class NetworkManager;
class Object;
class Player;

namespace Net {
class NetworkIDObject;
}

// A further component of an interaction object that takes the interaction the way the object's game component
// does (a seat): asked after the game component; true when it took the interaction.
class PlayerInteractionHandler {
public:
    virtual ~PlayerInteractionHandler() = default;
    virtual bool OnPlayerInteract(ObjectHandle player) = 0;
};

// Makes a level object something a player uses by pressing interact near it (a switch, a terminal, a seat, a
// pickup that needs a hand): the host decides each interaction, fires the trigger's events, offers it to the
// object's game component and plays the interaction's sound, effect and animation on every machine. Icons above
// the object show whether a local player is in reach.
class PlayerInteractionComponent : public TriggerComponentBase {
public:
    static constexpr std::int32_t NetworkPlace = ComponentTypes::PlayerInteraction;
    static constexpr std::uint16_t NoAnimId = 0xFFFF;
    static constexpr std::int32_t MaxSessionIndex = 15;

    PlayerInteractionComponent();
    ~PlayerInteractionComponent() override;

    // The settings without the icons, the effects' runs or the animation ids.
    Component* Clone() const override;
    bool NeedsTick() const override { return true; }
    // The base, then both icon objects are queued for destruction.
    void BeginShutdown() override;
    // Icons and automatic activation follow the players every frame.
    void Tick(float seconds) override;
    // The trigger's keys, then "Range", "InRangeInteractIconName", "OutOfRangeInteractIconName", "InteractSound",
    // "IdleEffect", "InteractEffect", "ShiftIdlePhaseOnInteract", "IdleEffectPhaseIndex",
    // "InteractEffectPhaseIndex", "InteractEffectPlayTime", "IconOffset", "AutomaticActivation",
    // "AutomaticInteractionTestDelay", "AnimStateMachineName", "AnimTransitionInteractName",
    // "DisableAfterInteraction" and "ActivateOnClients"; then the icons are made.
    void LoadSettings(const IniSection& section) override;
    // The base, then the idle effect starts.
    void OnPostLoad() override;

    bool IsEnabled() const { return m_bEnabled; }
    // Also sent as "PlayerInteractionComponent::SetEnabled" by the host.
    void SetEnabled(bool enabled);
    // Within "Range" in the ground plane (x and z); any height.
    bool IsInRange(const Player& player) const;
    // Host only: the player interacts (automatic: by coming close). Ignored while disabled, out of range, or when
    // automatic differs from the automatic-activation setting.
    void OnInteract(Player& player, bool automatic);
    // Sound, effects and animation of an interaction by the session player of that index; the host passes them on.
    void PlayInteractEffects(std::int32_t sessionIndex);

    // "Range" as a distance; the squared value is kept.
    void SetRange(float range);
    float GetRangeValue() const { return m_fRangeValue; }
    bool IsAutomaticActivation() const { return m_bAutomaticActivation; }
    bool IsAnyPlayerInRange() const { return m_bAnyPlayerInRange; }
    ObjectHandle GetInRangeIcon() const { return m_hInRangeIcon; }
    ObjectHandle GetOutOfRangeIcon() const { return m_hOutOfRangeIcon; }
    float GetInteractEffectTimer() const { return m_fInteractEffectTimer; }
    float GetAutomaticTestTimer() const { return m_fAutomaticTestTimer; }
    float GetIconOffset() const { return m_fIconOffset; }
    bool IsDisableAfterInteraction() const { return m_bDisableAfterInteraction; }
    bool IsActivateOnClients() const { return m_bActivateOnClients; }
    // The host fires the triggered events on the clients too (as "ActivateOnClients" in the settings).
    void SetActivateOnClients(const bool activate) { m_bActivateOnClients = activate; }
    // Interactions this component took; interaction effects it played (here or as told by the host).
    std::uint32_t GetInteractionCount() const { return m_uInteractions; }
    std::uint32_t GetPlayedEffectCount() const { return m_uPlayedEffects; }
    // Remote calls dropped as sent by another machine than the host or carrying bad values.
    std::uint32_t GetRefusedCallCount() const { return m_uRefusedCalls; }
    // Whether the component hears the players' interact presses.
    bool IsListening() const { return m_iInteractEvent >= 0; }

    // The manager the component decides and calls through (the process's one until set).
    void SetNetworkManager(NetworkManager* network);
    NetworkManager* GetNetworkManager() const;
    // The network sub-object at place 26 of the owner's online component when it is this component's.
    Net::NetworkIDObject* GetRemoteCallTarget() const;

    // The factory's creator: a further component of the object; the factory networks it at place 26.
    static Component* CreateForLevelObject(Object& object);
    // The factory's finishing step: the place's sub-object takes this class, so that the calls find it.
    static void FinishLevelObject(Object& object, Component& component);
    // The owner's interaction component, if any.
    static PlayerInteractionComponent* FindOn(const Object& object);

private:
    void ListenForInteractions();
    void StopListening();
    void OnPlayerInteractEvent(void* playerObject);
    bool IsDecidingHere() const;
    bool IsCallFromHost(const char* call);
    // Host only: the call to every client (the session index goes with PlayInteractEffects).
    void SendToClients(std::int32_t id, std::int32_t sessionIndex);

    void CreateIcons();
    void UpdateIcons(bool inRange, bool force);
    void DestroyIcons();
    void StartIdleEffect();
    void SetIdlePhase(std::int32_t phase);
    void RequestInteractAnimation();

    // The handlers of the three calls: on a client, from the host only.
    void ReceiveClientActivate();
    void ReceivePlayInteractEffects(std::int32_t sessionIndex);
    void ReceiveSetEnabled(bool enabled);

    float m_fRangeValue = 40000.0f;
    String m_sInRangeIconName;
    String m_sOutOfRangeIconName;
    ObjectHandle m_hInRangeIcon;
    ObjectHandle m_hOutOfRangeIcon;
    bool m_bAnyPlayerInRange = false;
    // Set once the icons were made in the scene (or found missing from the sprite records).
    bool m_bIconsMade = false;
    SoundEvent m_interactSound;
    EffectSettings m_idleEffect;
    EffectSettings m_interactEffect;
    bool m_bShiftIdlePhaseOnInteract = false;
    std::int32_t m_iIdleEffectPhaseIndex = -1;
    std::int32_t m_iInteractEffectPhaseIndex = -1;
    float m_fInteractEffectPlayTime = 0.0f;
    float m_fInteractEffectTimer = 0.0f;
    float m_fIconOffset = 50.0f;
    bool m_bEnabled = true;
    bool m_bAutomaticActivation = false;
    float m_fAutomaticTestDelay = 0.1f;
    float m_fAutomaticTestTimer = 0.1f;
    String m_sAnimStateMachineName;
    std::uint16_t m_uAnimNodeId = NoAnimId;
    String m_sAnimTransitionName;
    std::uint16_t m_uAnimRequestId = NoAnimId;
    bool m_bAnimIdsResolved = false;
    bool m_bDisableAfterInteraction = false;
    bool m_bActivateOnClients = false;

    std::int32_t m_iInteractEvent = -1;
    NetworkManager* m_pNetwork = nullptr;
    std::uint32_t m_uInteractions = 0;
    std::uint32_t m_uPlayedEffects = 0;
    std::uint32_t m_uRefusedCalls = 0;
};

} // namespace Kestrum
