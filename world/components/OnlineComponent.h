#pragma once

#include "core/containers/Vector.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector3D.h"
#include "core/objects/Component.h"
#include "core/objects/ComponentRoles.h"
#include "core/text/HString.h"
#include "platform/net/NetTypes.h"
#include "platform/net/NetworkIDObject.h"

#include <atomic>
#include <cstdint>

namespace Kestrum {

namespace Net {
class NetworkIDManager;
}

// The machines a replicated variable is not sent to.
using ReplicationExclusionList = Vector<Net::NetworkGuid, MemoryBudgets::Network>;

// A replicated variable set as the world sees it; the online layer implements it.
class ReplicatedVariables {
public:
    virtual ~ReplicatedVariables() = default;

    virtual std::uint16_t GetId() const = 0;
    virtual void SetId(std::uint16_t id) = 0;
    virtual void AssignRuntimeId(bool force) = 0;
    virtual void AddBool(bool* variable, void* owner, HString name, float minimumPeriod, float delay,
                         bool sequenced, const ReplicationExclusionList* exclusions) = 0;
    virtual void AddKind1(float* variable, void* owner, HString name, float minimumPeriod, float delay,
                          bool sequenced, const ReplicationExclusionList* exclusions) = 0;
    virtual void AddKind2(std::uint32_t* variable, void* owner, HString name, float minimumPeriod, float delay,
                          bool sequenced, const ReplicationExclusionList* exclusions) = 0;
    virtual void AddKind4(std::int32_t* variable, void* owner, HString name, float minimumPeriod, float delay,
                          bool sequenced, const ReplicationExclusionList* exclusions) = 0;
    virtual void AddKind5(Quaternion* variable, void* owner, HString name, float minimumPeriod, float delay,
                          bool sequenced, const ReplicationExclusionList* exclusions) = 0;
    virtual void AddKind6(Vector3D* variable, void* owner, HString name, float minimumPeriod, float delay,
                          bool sequenced, const ReplicationExclusionList* exclusions) = 0;
    virtual void AddKind7(std::int32_t* variable, void* owner, HString name, float minimumPeriod, float delay,
                          bool sequenced, const ReplicationExclusionList* exclusions) = 0;
    virtual bool ForceSend(HString name) = 0;
    // The ordering channel the set's reliable messages travel on.
    virtual void SetOrderingChannel(std::uint8_t) {}
    // While a machine is left out it gets none of the set's values, not even from a full send; once it is let in
    // again the next pass sends it every variable whole.
    virtual void SetMachineLeftOut(Net::NetworkGuid machine, bool leftOut)
    {
        (void)machine;
        (void)leftOut;
    }
    virtual bool IsMachineLeftOut(Net::NetworkGuid machine) const
    {
        (void)machine;
        return false;
    }
    // On (the default): a variable is not sent to the machines of its exclusion list. Off: it goes to them too.
    virtual void SetExclusionTest(bool on) { (void)on; }
    virtual bool IsExclusionTestOn() const { return true; }
    virtual void Tick(float seconds) = 0;
    virtual void SendAll() = 0;
};

// What online components need of the network, installed by the network manager while it exists.
class OnlineServices {
public:
    virtual ~OnlineServices() = default;

    // Offline and host machines are the authority.
    virtual bool IsServer() const = 0;
    virtual Net::NetworkIDManager* GetNetworkIDManager() = 0;
    // A new set, owned by the caller, whose received values are told to owner's HandleEvent (each variable
    // names its own owner component).
    virtual ReplicatedVariables* CreateReplicatedVariables(std::uint32_t flags, std::uint16_t id) = 0;
};

void SetOnlineServices(OnlineServices* services);
OnlineServices* GetOnlineServices();

// The component that makes a level object networked (type index 8). It owns the object's replicated variable
// set, in which its game component registers the members it shares; it replicates the object's position
// ("PositionCache", sequenced group) and rotation ("OrientationCache", reliable group), copied from the object
// on the authority every tick and applied on a client: a received position within 200 units is blended to
// over 0.1 s (through the movement component when there is one), a longer jump is taken at once. It also
// owns up to 30 network sub-objects whose 64-bit ids let remote calls reach parts of the object; slot indices
// outside 0 to 29 are refused by every operation.
//
// The scene's tick query reads the pending-position flag from a worker, to refresh the object's bounds.
// Without installed online services the component has no set, and positions apply as on a client.
class OnlineComponent : public Component, public IObjectPoseSource, public IReplicatedComponentList {
public:
    static constexpr std::int32_t SubObjectCount = 30;
    static constexpr float BlendSeconds = 0.1f;
    static constexpr float SnapDistance = 200.0f;
    static constexpr float DefaultReplicationInterval = 0.1f;
    static constexpr std::int32_t UpdatePriority = 50;

    OnlineComponent();
    ~OnlineComponent() override;

    // The caches, blend state, switches and interval; a new delay for a positive interval. No set id,
    // variables or sub-objects.
    Component* Clone() const override;
    bool NeedsTick() const override { return true; }
    std::int32_t GetUpdatePriority() const override { return UpdatePriority; }
    // The owner's game component's type name, or "OnlineComponent".
    HString GetTypeName() const override;
    // A received variable: "PositionCache" waits to be applied, "OrientationCache" turns the object.
    void HandleEvent(HString name) override;
    // On the authority: copies the object's position and rotation into the caches and ticks the set.
    void Tick(float seconds) override;

    // Read from the tick query's worker.
    bool NeedsPose() const override { return IsPositionPending(); }

    // On a client: takes a waiting position (snap or start a blend) and moves one blend step; moveArgument
    // goes to the movement component's Move. Nothing on the authority.
    void ApplyServerPosition(float seconds, std::uint32_t moveArgument);
    // The whole blend at once.
    void ApplyServerPosition() { ApplyServerPosition(BlendSeconds, 0); }
    // A position from the host, as if it had been received.
    void SetServerPosition(const Vector3D& position);

    void AssignNetworkIDs(bool staticIds);
    void SetNetworkIDs(std::uint16_t id);
    std::uint16_t GetReplicationId() const;
    void SetReplicationId(std::uint16_t id);
    // Makes sub-object index for the parent (a component of the owner); false, changing nothing, for an index
    // outside 0 to 29 or one that already holds a sub-object.
    bool SetNetworkObject(std::int32_t index, void* parent);
    Net::NetworkIDObject* GetNetworkObject(std::int32_t index) const;
    void SetNetworkObjectID(std::int32_t index, std::uint64_t id);
    bool IsSubObjectSlotUsed(std::int32_t index) const;
    void SendFullState();
    bool ForceSend(HString name);
    ReplicatedVariables* GetReplicatedVariables() const { return m_variables; }
    // Leaves the machine out of the object's replication while set (a held player's own machine, say); nothing
    // without a set.
    void SetMachineLeftOut(Net::NetworkGuid machine, bool leftOut);
    bool IsMachineLeftOut(Net::NetworkGuid machine) const;

    static HString GetPositionVariableName();
    static HString GetOrientationVariableName();
    bool HasReceivedPosition() const { return m_positionReceived; }

    void SetApplyOrientation(bool apply) { m_applyOrientation = apply; }
    void SetFlag(bool applyPosition) { m_applyPosition = applyPosition; }
    void SetSmoothing(bool smoothing) { m_smoothing = smoothing; }
    void SetSendPosition(bool send) { m_sendPosition = send; }
    void SetSendOrientation(bool send) { m_sendOrientation = send; }
    // On: Reset turns the object back to the rotation it had when the option was switched on.
    void SetRestoreOrientation(bool restore);
    // On: Teleported makes the next position from the host be taken at once, however near it is.
    void SetSnapOnTeleport(bool snap) { m_snapOnTeleport = snap; }
    bool GetRestoreOrientation() const { return m_restoreOrientation; }
    bool GetSnapOnTeleport() const { return m_snapOnTeleport; }
    bool IsSnapArmed() const { return m_snapArmed; }
    // The object was put back to its start (a restarted run): the stored rotation, when restoring is on.
    void Reset();
    // The object jumped: a running blend stops and, with snapping on, the next received position snaps.
    void Teleported();
    bool GetApplyOrientation() const { return m_applyOrientation; }
    bool GetApplyPosition() const { return m_applyPosition; }
    bool IsPositionPending() const { return m_positionPending.load(std::memory_order_acquire); }
    bool IsServerPositionPending() const { return IsPositionPending(); }
    void ClearPositionPending() { m_positionPending.store(false, std::memory_order_release); }

    void RegisterOrientation(const Quaternion& initial, const ReplicationExclusionList* exclusions = nullptr);
    void RegisterPosition(const Vector3D& initial, bool smoothing, const ReplicationExclusionList* exclusions = nullptr);
    // Above 2^-23 seconds: the interval, and a delay drawn in [0, interval); otherwise no minimum (-1).
    void SetReplicationInterval(float seconds);
    float GetReplicationInterval() const { return m_replicationInterval; }
    float GetReplicationDelay() const { return m_replicationDelay; }
    // A copy's sub-objects: the places the source's online component holds, each bound to the copy's own
    // component that stands where the source's parent stands (the same typed slot, or the same occurrence of
    // its type among the further components). Ids come later, with AssignNetworkIDs.
    void RebindReplicatedComponents(const Component& sourceOnlineComponent, Object& owner) override;

    // Takes the game component's interval and lets it register its variables.
    void OnNetworkIDsAssigned();

    // Registration with this component's interval and delay, or with an explicit period (and a delay drawn
    // in [0, period)).
    void RegisterVariableKind0WithInterval(bool* variable, Component* owner, HString name, bool sequenced,
                                           const ReplicationExclusionList* exclusions = nullptr);
    void RegisterVariableKind0(bool* variable, float period, Component* owner, HString name, bool sequenced,
                               const ReplicationExclusionList* exclusions = nullptr);
    void RegisterVariableKind1(float* variable, Component* owner, HString name, bool sequenced,
                               const ReplicationExclusionList* exclusions = nullptr);
    void RegisterVariableKind1WithPeriod(float* variable, float period, Component* owner, HString name,
                                         bool sequenced, const ReplicationExclusionList* exclusions = nullptr);
    void RegisterVariableKind2(std::uint32_t* variable, Component* owner, HString name, bool sequenced,
                               const ReplicationExclusionList* exclusions = nullptr);
    void RegisterVariableKind2WithPeriod(std::uint32_t* variable, float period, Component* owner, HString name,
                                         bool sequenced, const ReplicationExclusionList* exclusions = nullptr);
    void RegisterVariableKind4(std::int32_t* variable, Component* owner, HString name, bool sequenced,
                               const ReplicationExclusionList* exclusions = nullptr);
    void RegisterVariableKind5(Quaternion* variable, Component* owner, HString name, bool sequenced,
                               const ReplicationExclusionList* exclusions = nullptr);
    void RegisterVariableKind6(Vector3D* variable, Component* owner, HString name, bool sequenced,
                               const ReplicationExclusionList* exclusions = nullptr);
    void RegisterVariableKind6WithPeriod(Vector3D* variable, float period, Component* owner, HString name,
                                         bool sequenced, const ReplicationExclusionList* exclusions = nullptr);
    void RegisterVariableKind7(std::int32_t* variable, Component* owner, HString name, bool sequenced,
                               const ReplicationExclusionList* exclusions = nullptr);
    void RegisterVariableKind7WithPeriod(std::int32_t* variable, float period, Component* owner, HString name,
                                         bool sequenced, const ReplicationExclusionList* exclusions = nullptr);

    const Vector3D& GetPositionCache() const { return m_positionCache; }
    const Quaternion& GetOrientationCache() const { return m_orientationCache; }
    float GetBlendTime() const { return m_blendTime; }

private:
    static bool IsSlotIndex(std::int32_t index) { return index >= 0 && index < SubObjectCount; }
    bool IsAuthority() const;
    // The period's delay: period × a random number in [0, 1), or 0 for no period.
    static float DelayFor(float period);

    Quaternion m_orientationCache;
    Vector3D m_positionCache;
    Vector3D m_blendStart;
    Vector3D m_blendTarget;
    float m_blendTime = 0.0f;
    bool m_applyOrientation = false;
    bool m_applyPosition = true;
    bool m_smoothing = true;
    std::atomic<bool> m_positionPending{false};
    bool m_sendPosition = true;
    bool m_sendOrientation = true;
    Net::NetworkIDObject* m_subObjects[SubObjectCount] = {};
    ReplicatedVariables* m_variables = nullptr;
    float m_replicationInterval = DefaultReplicationInterval;
    float m_replicationDelay = 0.0f;
    bool m_positionReceived = false;
    bool m_restoreOrientation = false;
    Quaternion m_storedOrientation;
    bool m_snapOnTeleport = false;
    bool m_snapArmed = false;
};

} // namespace Kestrum
