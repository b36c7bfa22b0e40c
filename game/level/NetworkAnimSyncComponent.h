#pragma once

#include "core/objects/Component.h"
#include "platform/net/NetTypes.h"

#include <cstdint>

namespace Kestrum {

class AnimationComponent;
class NetworkManager;
class Object;

namespace Net {
class NetworkIDObject;
}

// Keeps one clock per level object in step between the host and its clients and drives the object's animation
// with it. Every peer advances its clock by the frame time; the host sends its clock to the clients every four
// seconds ("NetworkAnimSyncComponent::ClientReceiveTimeUpdate" at network place 29), the objects of a level
// staggered so that they do not all send in one frame, and a client takes the host's time plus half the round
// trip. The time that drives the animation never goes back on a client.
class NetworkAnimSyncComponent : public Component {
public:
    static constexpr std::int32_t NetworkPlace = ComponentTypes::NetworkAnimSync;
    static constexpr std::int32_t UpdatePriority = 101;
    static constexpr float SendInterval = 4.0f;
    static constexpr float SendStaggerStep = 0.15f;
    // A host time further ahead of the client's own clock is held until the next update confirms it.
    static constexpr float MaxHostLeadSeconds = 60.0f;
    // How far a confirming update may lie from where the held one has got to meanwhile.
    static constexpr float HostLeadConfirmTolerance = 1.0f;

    NetworkAnimSyncComponent();
    ~NetworkAnimSyncComponent() override;

    Component* Clone() const override;
    bool NeedsTick() const override { return true; }
    std::int32_t GetUpdatePriority() const override { return UpdatePriority; }
    // The clock advances, the host sends it when its send timer runs out, a client's synced time follows its
    // clock forward; then ApplyTime.
    void Tick(float seconds) override;
    // The owner's animation runs on this clock from 0 (always updated, no time of its own); the host takes its
    // send timer from the stagger.
    void OnPostLoad() override;
    // Sets the owner's animation time to the synced time.
    virtual void ApplyTime();

    // The handler of the host's time update: on a client only and from the host only; a time that is not a
    // finite number of seconds at or above 0 is refused, one more than MaxHostLeadSeconds ahead of this clock
    // waits for the next update to confirm it.
    void ClientReceiveTimeUpdate(float hostTime);

    float GetLocalTime() const { return m_fLocalTime; }
    float GetSyncedTime() const { return m_fSyncedTime; }
    float GetSendTimer() const { return m_fSendTimer; }
    std::uint32_t GetSentUpdateCount() const { return m_uSentUpdates; }
    std::uint32_t GetTakenUpdateCount() const { return m_uTakenUpdates; }
    std::uint32_t GetRefusedUpdateCount() const { return m_uRefusedUpdates; }

    // The manager the component decides and calls through (the process's one until set).
    void SetNetworkManager(NetworkManager* network);
    NetworkManager* GetNetworkManager() const;
    // The network sub-object at place 29 of the owner's online component when it is this component's.
    Net::NetworkIDObject* GetRemoteCallTarget() const;

    // The process-wide stagger the next synchronised object takes its first send timer from.
    static float GetSendStagger();
    static void ResetSendStagger();

    static Component* CreateForLevelObject(Object& object);
    // The factory's finishing step: the place's sub-object takes this class, so that the time update finds it.
    static void FinishLevelObject(Object& object, Component& component);

protected:
    explicit NetworkAnimSyncComponent(const String& name);
    bool IsDecidingHere() const;
    AnimationComponent* GetOwnerAnimation() const;
    const char* GetOwnerName() const;

private:
    void SendTimeUpdate();
    void RefuseTimeUpdate(float hostTime, const char* reason);
    float GetLastFrameSeconds() const;

    float m_fLocalTime = 0.0f;
    float m_fSyncedTime = 0.0f;
    float m_fSendTimer = 0.0f;
    float m_fLastFrameSeconds = 0.0f;
    // A host time far ahead of this clock, held for confirmation, and this clock when it came.
    bool m_bHoldingLead = false;
    float m_fHeldHostTime = 0.0f;
    float m_fHeldAtLocalTime = 0.0f;
    NetworkManager* m_pNetwork = nullptr;
    std::uint32_t m_uSentUpdates = 0;
    std::uint32_t m_uTakenUpdates = 0;
    std::uint32_t m_uRefusedUpdates = 0;
};

} // namespace Kestrum
