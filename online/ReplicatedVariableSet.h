#pragma once

#include "core/containers/Vector.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector3D.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "platform/net/BitStream.h"
#include "platform/net/NetTypes.h"
#include "world/components/OnlineComponent.h"

#include <cstdint>

namespace Kestrum {

class NetworkManager;

// One registered variable of a set.
struct ReplicatedVariable {
    void* variable = nullptr;
    // The value as last sent: the kind's bytes (kinds 0 to 7) or the text (kind 8).
    std::uint8_t lastSent[16] = {};
    String lastSentText;
    void* owner = nullptr;
    HString name;
    bool marked = false;
    bool forced = false;
    bool written = false;
    float minimumPeriod = -1.0f;
    double lastSendTime = 0.0;
    ReplicationExclusionList exclusions;
};

// The block of member variables one network object shares from the host with the clients (message 131). The
// owner registers its members' addresses once, in the same order on every machine (the message carries no
// names, types or counts). On the authority, each tick writes the variables that changed into at most two
// messages per connection: the reliable group's and the sequenced group's. A client writes each received
// value straight into the member and tells the owner by the variable's name.
//
// Received messages reach the sets of their id through a table kept here, which gives every set of that id
// what the receive event would have given it, without asking every set. Messages with id 0xFFFF reach no set.
// Main thread only.
class ReplicatedVariableSet final : public ReplicatedVariables {
public:
    // Told the name of a variable whose value arrived.
    using Notify = void (*)(void* owner, HString name);
    using Clock = double (*)();

    static constexpr std::uint32_t TickedByOwner = 1;
    static constexpr std::uint16_t AssignLaterId = 2069;
    static constexpr std::uint16_t NoId = 0xFFFF;
    static constexpr std::int32_t MaxSendInterval = 300;
    static constexpr std::uint8_t KindCount = 9;
    static constexpr std::uint8_t DefaultOrderingChannel = 1;

    // Id 2069 leaves the set without an id (0xFFFF) until one is assigned; any other id is taken and reserved.
    // Unless flags has TickedByOwner, the set ticks with the network manager's "Replication::Tick".
    ReplicatedVariableSet(std::uint32_t flags, std::uint16_t id, Notify notify);
    ~ReplicatedVariableSet() override;
    ReplicatedVariableSet(const ReplicatedVariableSet&) = delete;
    ReplicatedVariableSet& operator=(const ReplicatedVariableSet&) = delete;

    // The notification of owners that are components: Component::HandleEvent with the name.
    static void NotifyComponent(void* owner, HString name);
    template <typename Owner>
    static void NotifyOwner(void* owner, HString name)
    {
        static_cast<Owner*>(owner)->HandleEvent(name);
    }

    std::uint16_t GetId() const override { return m_id; }
    // Releases the current id, takes this one and reserves it.
    void SetId(std::uint16_t id) override;
    // With force, or on the authority: the next free run-time id.
    void AssignRuntimeId(bool force) override;

    // Registration: the variable must outlive the set. sequenced picks the sequenced group, else the reliable
    // one. A variable is first sent by a periodic pass once delay + minimumPeriod have passed (-1: no
    // minimum). The same variable twice in one list keeps the first registration.
    void AddBool(bool* variable, void* owner, HString name, float minimumPeriod, float delay, bool sequenced,
                 const ReplicationExclusionList* exclusions = nullptr) override;
    void AddKind1(float* variable, void* owner, HString name, float minimumPeriod, float delay, bool sequenced,
                  const ReplicationExclusionList* exclusions = nullptr) override;
    void AddKind2(std::uint32_t* variable, void* owner, HString name, float minimumPeriod, float delay,
                  bool sequenced, const ReplicationExclusionList* exclusions = nullptr) override;
    void AddKind3(std::uint64_t* variable, void* owner, HString name, float minimumPeriod, float delay,
                  bool sequenced, const ReplicationExclusionList* exclusions = nullptr);
    void AddKind4(std::int32_t* variable, void* owner, HString name, float minimumPeriod, float delay,
                  bool sequenced, const ReplicationExclusionList* exclusions = nullptr) override;
    void AddKind5(Quaternion* variable, void* owner, HString name, float minimumPeriod, float delay,
                  bool sequenced, const ReplicationExclusionList* exclusions = nullptr) override;
    void AddKind6(Vector3D* variable, void* owner, HString name, float minimumPeriod, float delay,
                  bool sequenced, const ReplicationExclusionList* exclusions = nullptr) override;
    void AddKind7(std::int32_t* variable, void* owner, HString name, float minimumPeriod, float delay,
                  bool sequenced, const ReplicationExclusionList* exclusions = nullptr) override;
    void AddKind8(String* variable, void* owner, HString name, float minimumPeriod, float delay, bool sequenced,
                  const ReplicationExclusionList* exclusions = nullptr);

    // Marks the first variable of that name to be sent at the next pass whatever its period; false when none
    // has the name.
    bool ForceSend(HString name) override;
    void SetOrderingChannel(std::uint8_t channel) override { m_orderingChannel = channel; }
    void SetMachineLeftOut(Net::NetworkGuid machine, bool leftOut) override;
    bool IsMachineLeftOut(Net::NetworkGuid machine) const override { return m_leftOut.Contains(machine); }
    void SetExclusionTest(bool on) override { m_exclusionTest = on; }
    bool IsExclusionTestOn() const override { return m_exclusionTest; }
    std::uint8_t GetOrderingChannel() const { return m_orderingChannel; }
    // The periodic pass: on the authority with a connection, stretches the interval under congestion (by a
    // third, up to 300 ticks) or shrinks it by one, and every interval ticks sends what changed to each
    // connection.
    void Tick(float seconds) override;
    // Every variable of both groups to every connection, reliable ordered (authority with a connection only).
    void SendAll() override;
    // The periodic pass's sends, now, whatever the interval (authority with a connection only); the interval's
    // count goes on.
    void SendChanges();
    // Nothing for a set without an id, or to a machine left out.
    void Send(bool periodic, Net::NetworkGuid recipient);
    void CommitSentValues();
    // Applies one message for this set (the stream after the set id); other ids are ignored.
    void OnReceive(std::uint16_t id, Net::BitStream* stream);

    std::int32_t GetSendInterval() const { return m_sendInterval; }
    // The network manager the set sends through and receives from: the process's one by default; another
    // one where a process runs more than one (tests).
    void SetNetworkManager(NetworkManager* network) { m_network = network; }
    NetworkManager* GetNetworkManager() const;
    std::uint32_t GetVariableCount() const;

    // Hands the message (positioned after its set id) to every set of that id that receives through that
    // network manager; false when none has it.
    static bool DispatchReceived(const NetworkManager& receiver, std::uint16_t id, Net::BitStream& stream);
    // The clock of send times, in seconds: the engine's time by default.
    static void SetClock(Clock clock);
    static double Now();

private:
    using List = Vector<ReplicatedVariable, MemoryBudgets::Network>;

    List& GetList(std::uint8_t kind, bool sequenced) { return m_lists[kind * 2 + (sequenced ? 1 : 0)]; }
    void AddVariable(std::uint8_t kind, void* variable, void* owner, HString name, float minimumPeriod, float delay,
                     bool sequenced, const ReplicationExclusionList* exclusions);
    std::uint32_t WriteList(Net::BitStream& stream, std::uint8_t kind, List& list, bool periodic, bool sequenced,
                            Net::NetworkGuid recipient);
    // False when the message cannot be read further.
    bool ReadList(Net::BitStream& stream, std::uint8_t kind, List& list);
    void Link();
    void Unlink();

    std::uint32_t m_flags = 0;
    std::uint16_t m_id = NoId;
    std::int32_t m_sendInterval = 1;
    std::int32_t m_countdown = 1;
    std::uint8_t m_orderingChannel = DefaultOrderingChannel;
    bool m_exclusionTest = true;
    Notify m_notify = nullptr;
    NetworkManager* m_network = nullptr;
    std::int32_t m_tickEvent = -1;
    ReplicatedVariableSet* m_nextWithSameId = nullptr;
    List m_lists[KindCount * 2];
    // The machines left out of the set, and those let in again that wait for a whole send.
    ReplicationExclusionList m_leftOut;
    ReplicationExclusionList m_awaitingWholeSend;
};

} // namespace Kestrum
