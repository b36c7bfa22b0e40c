#pragma once

#include "core/containers/Vector.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "platform/net/NetTypes.h"
#include "game/level/StaticCallIdentity.h"
#include "world/components/EventComponent.h"

#include <cstdint>

namespace Kestrum {

class IniSection;
class NetworkManager;
class Object;

// Switches the physics collision of the objects "TargetObjectNames" lists on or off ("EnableCollision") when its
// event fires ("EnableDisableCollisionEvent"). Every peer applies it at once; the host also tells the clients,
// a client tells the host, and neither passes on what it is told. The component's network identity is given in
// the order the level builds its components, so every peer addresses the same one.
class EnableDisableCollisionEventComponent : public EventComponent {
public:
    // A client's requests one host accepts per component and sender, at most one a second.
    static constexpr std::uint32_t MaxRequestsPerSender = 32;
    static constexpr double MinSecondsBetweenRequests = 1.0;

    EnableDisableCollisionEventComponent();
    // Releases the network identity.
    ~EnableDisableCollisionEventComponent() override;

    // "TargetObjectNames" (empty) and "EnableCollision" (false).
    void LoadSettings(const IniSection& section) override;
    // Each name to its object in the owner's scope (an invalid handle where none matches).
    void OnPostLoad() override;
    // Sends to the other peers as the class says, then applies locally.
    void ClientActivate() override;

    // The remote calls' handlers ("EnableDisableCollisionEventComponent::ClientActivate" and "::ServerActivate"):
    // each applies locally once the sender passes the checks; refused calls are counted and logged.
    void ReceiveClientActivate();
    void ServerActivate();

    // Sets every valid target's collision on or off.
    void ApplyLocally();

    // The manager the component calls through (the process's one until set) and registers its identity with;
    // binds the two calls there.
    void SetNetworkManager(NetworkManager* network);
    NetworkManager* GetNetworkManager() const;
    Net::NetworkIDObject& GetNetworkIdentity() { return m_calls.GetIdentity(); }

    const Vector<String, MemoryBudgets::Game>& GetTargetNames() const { return m_targetNames; }
    const Vector<ObjectHandle, MemoryBudgets::Game>& GetTargets() const { return m_targets; }
    bool IsEnableCollision() const { return m_bEnable; }
    std::uint32_t GetRefusedCallCount() const { return m_uRefusedCalls; }
    std::uint32_t GetAppliedCount() const { return m_uApplied; }

    // Every refused call of any component since the last reset.
    static std::uint32_t GetTotalRefusedCalls();
    static void ResetTotalRefusedCalls();
    // Seconds on a steady clock for the request rate; tests replace it (null restores the default).
    using RequestClock = double (*)();
    static void SetRequestClock(RequestClock clock);

    static Component* CreateForLevelObject(Object& object);
    static void BindRemoteCalls(NetworkManager& network);

private:
    struct SenderRecord {
        Net::NetworkGuid sender;
        double lastAccepted = 0.0;
        std::uint32_t accepted = 0;
    };

    void Refuse(const char* call, Net::NetworkGuid sender, const char* reason);
    // The host's checks of a client's request; true records it.
    bool AcceptRequest(Net::NetworkGuid sender);
    // The client's own sends are held while everyone does the same: the level start and the join wait.
    static bool IsHoldingRequests();

    StaticCallIdentity m_calls{&BindRemoteCalls};
    Vector<String, MemoryBudgets::Game> m_targetNames;
    Vector<ObjectHandle, MemoryBudgets::Game> m_targets;
    Vector<SenderRecord, MemoryBudgets::Game> m_senders;
    std::uint32_t m_uRefusedCalls = 0;
    std::uint32_t m_uApplied = 0;
    bool m_bEnable = false;
};

} // namespace Kestrum
