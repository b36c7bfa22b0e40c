#pragma once

#include "fx/runtime/Property.h"
#include "game/level/StaticCallIdentity.h"
#include "game/level/campfire/CampfireTrack.h"

#include <cstdint>

namespace Kestrum {

class NetworkManager;

// Sends one actor of the moment a scripted event when its window opens: 0 leaves the moment (a robot also
// explodes), 1 leaves the moment. The authority fires it and tells every client, which fires it when the call
// arrives; a client's own Start does nothing.
class Campfire_FxTriggerActorEvent : public CampfireTrack {
public:
    static constexpr const char* kFxTypeName = "TriggerActorEvent";

    Campfire_FxTriggerActorEvent(const Lumora::ComponentCreationRecord& creation, void* userData);

    const char* GetTypeName() const override { return kFxTypeName; }
    void Start() override;

    std::int32_t ReadActorSlot();
    // Sends the event to the slot's actor; a leave it causes does not end the moment.
    void FireActorEvent();
    // The host's call: runs only on a client and only when the host sent it.
    void ClientActivate();

    static void BindRemoteCalls(NetworkManager& network);
    // Moves the track's identity to another manager (tests run two in one process).
    void SetNetworkManager(NetworkManager* network) { m_calls.SetNetworkManager(network); }
    NetworkManager* GetNetworkManager() const { return m_calls.GetNetworkManager(); }
    Net::NetworkIDObject& GetNetworkIdentity() { return m_calls.GetIdentity(); }
    bool HasNetworkIdentity() const { return m_hasIdentity; }
    std::int32_t GetActorSlot() const { return m_actorSlot; }
    std::uint32_t GetFiredCount() const { return m_firedCount; }
    std::uint32_t GetRefusedCallCount() const { return m_refusedCalls; }

private:
    Lumora::StringProperty m_name;
    Lumora::IntegerProperty m_actorSlotProperty;
    Lumora::IntegerProperty m_event;
    std::int32_t m_actorSlot = InvalidCampfireActorSlot;
    StaticCallIdentity m_calls{&Campfire_FxTriggerActorEvent::BindRemoteCalls};
    bool m_hasIdentity = false;
    std::uint32_t m_firedCount = 0;
    std::uint32_t m_refusedCalls = 0;
};

// Sets one state of an actor when its window opens and, when asked, puts the original value back when it closes.
// The state index and restore flag must both be in the definition, or the track does nothing.
class Campfire_FxSetActorStateBase : public CampfireTrack {
public:
    Campfire_FxSetActorStateBase(const Lumora::ComponentCreationRecord& creation, void* userData);

    void Start() override;
    void Stop() override;

    std::int32_t ReadActorSlot();
    std::int32_t GetActorSlot() const { return m_actorSlot; }
    bool IsRestoring() const { return m_restore; }

protected:
    virtual void ApplyState(ICampfireActor& actor) = 0;
    virtual void RestoreState(ICampfireActor& actor) = 0;
    virtual void ClearState() = 0;
    virtual bool IsStateValid() const = 0;

    Lumora::StringProperty m_name;
    Lumora::IntegerProperty m_actorSlotProperty;
    Lumora::BooleanProperty m_restoreProperty;
    Lumora::IntegerProperty m_stateProperty;
    std::int32_t m_actorSlot = InvalidCampfireActorSlot;
    bool m_restore = false;
};

// Boolean states: 0 visible, 1 collision, 2 both, 3 the solidity of robots and plain objects.
class Campfire_FxSetActorStateBool final : public Campfire_FxSetActorStateBase {
public:
    static constexpr const char* kFxTypeName = "SetActorState";
    static constexpr std::int32_t InvalidState = 4;

    Campfire_FxSetActorStateBool(const Lumora::ComponentCreationRecord& creation, void* userData);

    const char* GetTypeName() const override { return kFxTypeName; }
    std::int32_t GetState() const { return m_state; }
    bool GetOriginalValue() const { return m_originalValue; }

private:
    void ApplyState(ICampfireActor& actor) override;
    void RestoreState(ICampfireActor& actor) override;
    void ClearState() override;
    bool IsStateValid() const override { return m_state >= 0 && m_state < InvalidState; }

    Lumora::BooleanProperty m_value;
    std::int32_t m_state = InvalidState;
    bool m_originalValue = false;
};

// Float states: 0 facing in degrees (relative to the moment's own object), 1 and 2 the flipbook's first and last
// frames.
class Campfire_FxSetActorStateFloat final : public Campfire_FxSetActorStateBase {
public:
    static constexpr const char* kFxTypeName = "SetActorStateFloat";
    static constexpr std::int32_t InvalidState = 3;

    Campfire_FxSetActorStateFloat(const Lumora::ComponentCreationRecord& creation, void* userData);

    const char* GetTypeName() const override { return kFxTypeName; }
    std::int32_t GetState() const { return m_state; }
    float GetOriginalValue() const { return m_originalValue; }

private:
    void ApplyState(ICampfireActor& actor) override;
    void RestoreState(ICampfireActor& actor) override;
    void ClearState() override;
    bool IsStateValid() const override { return m_state >= 0 && m_state < InvalidState; }

    Lumora::FloatProperty m_value;
    std::int32_t m_state = InvalidState;
    float m_originalValue = 0.0f;
};

} // namespace Kestrum
