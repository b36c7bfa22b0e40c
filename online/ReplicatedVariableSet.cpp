/*
 * Copies registered variables from the authority to other machines. Variables are held in lists by
 * kind and by group (sequenced or not); a tick compares each with the value last sent, Send writes
 * the changed ones for each connection, and CommitSentValues records what went out once the
 * connections have been served. Received messages reach the sets through a table of chains indexed
 * by id, and values are read straight into the variables before the owner is told. Messages carry
 * no names, so sender and receiver must add the same variables in the same order.
 */
#include "online/ReplicatedVariableSet.h"

#include "core/events/GameEventManager.h"
#include "core/objects/Component.h"
#include "engine/Engine.h"
#include "engine/GameApp.h"
#include "online/NetworkManager.h"
#include "online/NetworkValues.h"
#include "platform/net/NetworkIDMember.h"

#include <cstring>
#include <type_traits>

namespace Kestrum {

namespace {

double EngineTime()
{
    const GameApp* const app = GameApp::GetInstance();
    return app && app->IsEngineStarted() ? app->GetEngine().GetTime() : 0.0;
}

ReplicatedVariableSet::Clock g_clock = &EngineTime;

// The sets of each id, chained through the sets; built on first use.
Vector<ReplicatedVariableSet*, MemoryBudgets::Network>& GetSetsById()
{
    // One slot for each 16-bit id, so an id can index it without a check. It keeps its size once
    // filled, so link pointers into it stay valid.
    static Vector<ReplicatedVariableSet*, MemoryBudgets::Network> sets;
    if (sets.IsEmpty())
        sets.Resize(0x10000, nullptr);
    return sets;
}

// One shared stream per group: everything here runs on the main thread.
Net::BitStream& GetScratchStream()
{
    static Net::BitStream stream;
    return stream;
}

template <typename T>
T LoadLast(const ReplicatedVariable& record)
{
    if constexpr (std::is_same_v<T, String>) {
        return record.lastSentText;
    } else {
        static_assert(sizeof(T) <= sizeof(record.lastSent));
        T value;
        std::memcpy(&value, record.lastSent, sizeof(T));
        return value;
    }
}

template <typename T>
void StoreLast(ReplicatedVariable& record, const T& value)
{
    if constexpr (std::is_same_v<T, String>)
        record.lastSentText = value;
    else
        std::memcpy(record.lastSent, &value, sizeof(T));
}

template <typename T>
struct KindTag {
    using Type = T;
};

// Calls visit with the value type of the kind (0 to 8).
template <typename Visit>
decltype(auto) VisitKind(const std::uint8_t kind, Visit&& visit)
{
    switch (kind) {
    case 0:
        return visit(KindTag<bool>());
    case 1:
        return visit(KindTag<float>());
    case 2:
        return visit(KindTag<std::uint32_t>());
    case 3:
        return visit(KindTag<std::uint64_t>());
    case 4:
        return visit(KindTag<std::int32_t>());
    case 5:
        return visit(KindTag<Quaternion>());
    case 6:
        return visit(KindTag<Vector3D>());
    case 7:
        return visit(KindTag<std::int32_t>());
    // A number past 7 lands here too, so a kind taken from a message has to be checked first, as
    // OnReceive does.
    default:
        return visit(KindTag<String>());
    }
}

bool IsAuthorityWithConnections(const NetworkManager* network)
{
    return network && network->IsServer() && network->GetConnectionCount() > 0;
}

// A receive in progress: the set being read and the next one of the id. An owner told of a value may destroy
// sets, or move them to other ids; Unlink moves every receive in progress past such a set, so none reads a set
// that is gone. Receives nest when a notice leads to another.
struct ReceiveInProgress {
    ReplicatedVariableSet* current = nullptr;
    ReplicatedVariableSet* next = nullptr;
    ReceiveInProgress* outer = nullptr;
};

ReceiveInProgress* g_receiving = nullptr;

// Puts a receive on the g_receiving chain for its lifetime. The chain points at the member itself,
// so scopes cannot be copied and must end in the reverse order of their start.
class ReceiveScope {
public:
    explicit ReceiveScope(ReplicatedVariableSet* current)
    {
        m_receive.current = current;
        m_receive.outer = g_receiving;
        g_receiving = &m_receive;
    }
    ~ReceiveScope() { g_receiving = m_receive.outer; }
    ReceiveScope(const ReceiveScope&) = delete;
    ReceiveScope& operator=(const ReceiveScope&) = delete;

    ReceiveInProgress& Get() { return m_receive; }

private:
    ReceiveInProgress m_receive;
};

} // namespace

ReplicatedVariableSet::ReplicatedVariableSet(const std::uint32_t flags, const std::uint16_t id, const Notify notify)
    : m_flags(flags)
    , m_notify(notify)
{
    if (id != AssignLaterId)
        SetId(id);
    if ((m_flags & TickedByOwner) == 0) {
        if (GameEventManager* const events = GameEventManager::GetInstance()) {
            m_tickEvent = events->FindEvent(String(NetworkManager::ReplicationTickEventName));
            if (m_tickEvent >= 0)
                events->RegisterCallback(m_tickEvent, this, &ReplicatedVariableSet::Tick);
        }
    }
}

ReplicatedVariableSet::~ReplicatedVariableSet()
{
    // Comes first, while m_id still names the chain this set is in.
    Unlink();
    ReleaseNetworkObjectId(m_id);
    if (m_tickEvent >= 0) {
        if (GameEventManager* const events = GameEventManager::GetInstance())
            events->RemoveCallback(m_tickEvent, this, &ReplicatedVariableSet::Tick);
    }
}

NetworkManager* ReplicatedVariableSet::GetNetworkManager() const
{
    return m_network ? m_network : NetworkManager::GetInstance();
}

// The cast from void adjusts nothing, so the owner must have been converted from a Component
// pointer, not from a derived one whose Component part lies at another address.
void ReplicatedVariableSet::NotifyComponent(void* const owner, const HString name)
{
    static_cast<Component*>(owner)->HandleEvent(name);
}

void ReplicatedVariableSet::Link()
{
    if (m_id == NoId)
        return;
    ReplicatedVariableSet*& head = GetSetsById()[m_id];
    m_nextWithSameId = head;
    head = this;
}

void ReplicatedVariableSet::Unlink()
{
    // Must run before m_nextWithSameId is cleared below. With a chain A, B, C and A being read,
    // next is B; if B goes away, next becomes C and the dispatch goes on from there.
    for (ReceiveInProgress* receive = g_receiving; receive != nullptr; receive = receive->outer) {
        if (receive->current == this)
            receive->current = nullptr;
        if (receive->next == this)
            receive->next = m_nextWithSameId;
    }
    if (m_id == NoId)
        return;
    for (ReplicatedVariableSet** link = &GetSetsById()[m_id]; *link != nullptr; link = &(*link)->m_nextWithSameId) {
        if (*link == this) {
            *link = m_nextWithSameId;
            break;
        }
    }
    m_nextWithSameId = nullptr;
}

// The old id is left before the new one is stored, because Unlink finds the chain through m_id.
// Called from a notice, this ends the set's reading of the current message, even when the id stays
// the same.
void ReplicatedVariableSet::SetId(const std::uint16_t id)
{
    Unlink();
    ReleaseNetworkObjectId(m_id);
    m_id = id;
    ReserveNetworkObjectId(m_id);
    Link();
}

void ReplicatedVariableSet::AssignRuntimeId(const bool force)
{
    const NetworkManager* const network = GetNetworkManager();
    if (!force && !(network && network->IsServer()))
        return;
    Unlink();
    ReleaseNetworkObjectId(m_id);
    m_id = GetNextReplicatedSetID();
    ReserveNetworkObjectId(m_id);
    Link();
}

// The variable is held by address, so it must stay alive as long as the set uses it. Adding the
// same address to the same list again is ignored, and the first settings stay.
void ReplicatedVariableSet::AddVariable(const std::uint8_t kind, void* const variable, void* const owner,
                                        const HString name, const float minimumPeriod, const float delay,
                                        const bool sequenced, const ReplicationExclusionList* const exclusions)
{
    List& list = GetList(kind, sequenced);
    for (const ReplicatedVariable& record : list) {
        if (record.variable == variable)
            return;
    }
    ReplicatedVariable record;
    record.variable = variable;
    VisitKind(kind, [&](auto tag) {
        using T = typename decltype(tag)::Type;
        // The value at registration counts as already sent, so a periodic send passes it over
        // until it changes, unless it is forced.
        StoreLast(record, *static_cast<const T*>(variable));
    });
    record.owner = owner;
    record.name = name;
    record.minimumPeriod = minimumPeriod;
    // The delay pushes the first periodic send back: added at time 10 with a delay of 2 and a
    // period of 0.5, a value is first due at 12.5.
    record.lastSendTime = Now() + delay;
    if (exclusions)
        record.exclusions = *exclusions;
    list.PushBack(record);
}

// The kind number in each of these wrappers has to match the pointer's type in VisitKind, since
// AddVariable receives a bare void pointer and casts it by kind alone.
void ReplicatedVariableSet::AddBool(bool* v, void* o, HString n, float p, float d, bool s,
                                    const ReplicationExclusionList* e)
{
    AddVariable(0, v, o, n, p, d, s, e);
}
void ReplicatedVariableSet::AddKind1(float* v, void* o, HString n, float p, float d, bool s,
                                     const ReplicationExclusionList* e)
{
    AddVariable(1, v, o, n, p, d, s, e);
}
void ReplicatedVariableSet::AddKind2(std::uint32_t* v, void* o, HString n, float p, float d, bool s,
                                     const ReplicationExclusionList* e)
{
    AddVariable(2, v, o, n, p, d, s, e);
}
void ReplicatedVariableSet::AddKind3(std::uint64_t* v, void* o, HString n, float p, float d, bool s,
                                     const ReplicationExclusionList* e)
{
    AddVariable(3, v, o, n, p, d, s, e);
}
void ReplicatedVariableSet::AddKind4(std::int32_t* v, void* o, HString n, float p, float d, bool s,
                                     const ReplicationExclusionList* e)
{
    AddVariable(4, v, o, n, p, d, s, e);
}
void ReplicatedVariableSet::AddKind5(Quaternion* v, void* o, HString n, float p, float d, bool s,
                                     const ReplicationExclusionList* e)
{
    AddVariable(5, v, o, n, p, d, s, e);
}
void ReplicatedVariableSet::AddKind6(Vector3D* v, void* o, HString n, float p, float d, bool s,
                                     const ReplicationExclusionList* e)
{
    AddVariable(6, v, o, n, p, d, s, e);
}
void ReplicatedVariableSet::AddKind7(std::int32_t* v, void* o, HString n, float p, float d, bool s,
                                     const ReplicationExclusionList* e)
{
    AddVariable(7, v, o, n, p, d, s, e);
}
void ReplicatedVariableSet::AddKind8(String* v, void* o, HString n, float p, float d, bool s,
                                     const ReplicationExclusionList* e)
{
    AddVariable(8, v, o, n, p, d, s, e);
}

// Only flags the first record found with the name; a later send carries the value, even if it is
// unchanged or inside its minimum period. Both flags stay up until a commit finds the value
// written.
bool ReplicatedVariableSet::ForceSend(const HString name)
{
    for (List& list : m_lists) {
        for (ReplicatedVariable& record : list) {
            if (record.name == name) {
                record.marked = true;
                record.forced = true;
                return true;
            }
        }
    }
    return false;
}

void ReplicatedVariableSet::Tick(float)
{
    if (!IsAuthorityWithConnections(GetNetworkManager()))
        return;
    NetworkManager& network = *GetNetworkManager();
    if (network.IsCongested()) {
        // Grows by a third plus one, so that even 1 moves on to 2, and 3 becomes 5 (12 / 3 + 1),
        // up to the cap. Without congestion it falls by only one a tick.
        const std::int32_t stretched = m_sendInterval * 4 / 3 + 1;
        m_sendInterval = stretched < MaxSendInterval ? stretched : MaxSendInterval;
    } else if (m_sendInterval > 1) {
        --m_sendInterval;
    }
    // The interval counts ticks: at 1 each tick sends, at 3 every third one does.
    if (--m_countdown > 0)
        return;
    const auto& connections = network.GetConnections();
    for (const Net::NetworkGuid& connection : connections) {
        if (!m_awaitingWholeSend.Contains(connection))
            Send(true, connection);
    }
    // A machine let in again missed values whose later changes would lean on them: it gets everything whole,
    // after the others, so that the marks this send leaves do not change what they were sent.
    for (const Net::NetworkGuid& machine : m_awaitingWholeSend) {
        if (connections.Contains(machine))
            Send(false, machine);
    }
    m_awaitingWholeSend.Clear();
    // The last-sent values are shared by the recipients, so they may change only after the final
    // send; a commit between two connections would hide a change from the second.
    CommitSentValues();
    m_countdown = m_sendInterval;
}

// Sends changes at once without touching the countdown or the interval. Minimum periods still
// hold.
void ReplicatedVariableSet::SendChanges()
{
    if (!IsAuthorityWithConnections(GetNetworkManager()))
        return;
    // A machine let in again waits for the whole send of the next pass.
    for (const Net::NetworkGuid& connection : GetNetworkManager()->GetConnections()) {
        if (!m_awaitingWholeSend.Contains(connection))
            Send(true, connection);
    }
    CommitSentValues();
}

void ReplicatedVariableSet::SendAll()
{
    NetworkManager* const network = GetNetworkManager();
    if (!IsAuthorityWithConnections(network))
        return;
    // With nobody left out, one send without a named recipient is enough. Otherwise each
    // connection gets its own, so that Send can turn away the machines in m_leftOut.
    if (m_leftOut.IsEmpty()) {
        Send(false, Net::UnassignedNetworkGuid);
    } else {
        for (const Net::NetworkGuid& connection : network->GetConnections())
            Send(false, connection);
    }
    CommitSentValues();
}

// Keeps a machine from being in both lists: leaving it out cancels a pending whole send, and
// letting it in again queues one. A call that changes nothing returns early.
void ReplicatedVariableSet::SetMachineLeftOut(const Net::NetworkGuid machine, const bool leftOut)
{
    if (!machine.IsAssigned() || leftOut == m_leftOut.Contains(machine))
        return;
    if (leftOut) {
        m_leftOut.PushBack(machine);
        if (m_awaitingWholeSend.Contains(machine))
            m_awaitingWholeSend.Erase(m_awaitingWholeSend.Find(machine));
        return;
    }
    m_leftOut.Erase(m_leftOut.Find(machine));
    if (!m_awaitingWholeSend.Contains(machine))
        m_awaitingWholeSend.PushBack(machine);
}

// Writes up to two messages, the plain group and then the sequenced one, and skips a group with no
// marked value. Last-sent values are left alone, so the caller must commit afterwards.
void ReplicatedVariableSet::Send(const bool periodic, const Net::NetworkGuid recipient)
{
    NetworkManager* const network = GetNetworkManager();
    // Without an id no receiver could take the message.
    if (network == nullptr || m_id == NoId || (recipient.IsAssigned() && m_leftOut.Contains(recipient)))
        return;
    Net::BitStream& stream = GetScratchStream();
    for (const bool sequenced : {false, true}) {
        stream.Reset();
        stream.Write(Net::MessageId::Replication);
        stream.Write(m_id);
        // Tells the receiver which group of lists to walk, not how the message was delivered: a
        // whole send of the sequenced group goes reliably, yet writes false here.
        stream.Write(!sequenced);
        std::uint32_t count = 0;
        for (std::uint8_t kind = 0; kind < KindCount; ++kind)
            count += WriteList(stream, kind, GetList(kind, sequenced), periodic, sequenced, recipient);
        if (count == 0)
            continue;
        const Net::PacketReliability reliability =
            sequenced && periodic ? Net::UnreliableSequenced : Net::ReliableOrdered;
        network->Send(stream, recipient, Net::MediumPriority, reliability,
                      static_cast<std::int8_t>(m_orderingChannel));
    }
}

std::uint32_t ReplicatedVariableSet::WriteList(Net::BitStream& stream, const std::uint8_t kind, List& list,
                                               const bool periodic, const bool sequenced,
                                               const Net::NetworkGuid recipient)
{
    if (list.IsEmpty())
        return 0;
    const double now = Now();
    return VisitKind(kind, [&](auto tag) -> std::uint32_t {
        using T = typename decltype(tag)::Type;
        std::uint32_t count = 0;
        for (ReplicatedVariable& record : list) {
            const bool excluded = m_exclusionTest && record.exclusions.Contains(recipient);
            // A mark outlives the round: a value that changed inside its minimum period stays
            // marked and goes out once due, even if it has returned to the last-sent value by
            // then.
            if (!excluded && (!periodic || HasNetworkValueChanged(*static_cast<const T*>(record.variable),
                                                                   LoadLast<T>(record))))
                record.marked = true;
            if (record.marked)
                ++count;
        }
        if (count == 0)
            return 0;
        // The kind is followed by one bit per record in list order, skipped ones included, because
        // the receiver matches by position. Three records with only the second due give: kind, 0,
        // 1, value, 0.
        stream.Write(kind);
        for (ReplicatedVariable& record : list) {
            const bool excluded = m_exclusionTest && record.exclusions.Contains(recipient);
            const bool due = record.lastSendTime + record.minimumPeriod <= now || !periodic || record.forced;
            if (!record.marked || !due || excluded) {
                stream.Write(false);
                continue;
            }
            stream.Write(true);
            // A value sent unreliably may be lost, so it never leans on the one before (a forced one is whole).
            WriteNetworkValue(stream, periodic && (!sequenced || record.forced), record.forced,
                              *static_cast<const T*>(record.variable), LoadLast<T>(record));
            // Every recipient of this round gets it; the marks go once the round is committed.
            record.written = true;
        }
        return count;
    });
}

// Takes each written variable's present value as the one sent, so it must run before the game can
// change the variable again. A record that was not written keeps its mark and its old last-sent
// value.
void ReplicatedVariableSet::CommitSentValues()
{
    const double now = Now();
    for (std::uint8_t kind = 0; kind < KindCount; ++kind) {
        VisitKind(kind, [&](auto tag) {
            using T = typename decltype(tag)::Type;
            for (List* list : {&GetList(kind, false), &GetList(kind, true)}) {
                for (ReplicatedVariable& record : *list) {
                    if (!record.written)
                        continue;
                    StoreLast(record, *static_cast<const T*>(record.variable));
                    record.lastSendTime = now;
                    record.written = false;
                    record.marked = false;
                    record.forced = false;
                }
            }
        });
    }
}

void ReplicatedVariableSet::OnReceive(const std::uint16_t id, Net::BitStream* const stream)
{
    if (stream == nullptr || id != m_id || m_id == NoId)
        return;
    bool reliableGroup = true;
    if (!stream->Read(reliableGroup))
        return;
    ReceiveScope scope(this);
    // Fewer than 8 bits cannot hold another kind, so the message ends there.
    while (stream->GetNumberOfUnreadBits() >= 8) {
        std::uint8_t kind = 0;
        stream->Read(kind);
        if (kind >= KindCount)
            continue;
        if (!ReadList(*stream, kind, GetList(kind, !reliableGroup)))
            return;
    }
}

// Returns true when the list was read to its end and another kind may follow. False tells
// OnReceive to stop, because the message ended early or this set may be gone.
bool ReplicatedVariableSet::ReadList(Net::BitStream& stream, const std::uint8_t kind, List& list)
{
    return VisitKind(kind, [&](auto tag) {
        using T = typename decltype(tag)::Type;
        for (ReplicatedVariable& record : list) {
            bool present = false;
            if (!stream.Read(present))
                return false;
            if (!present)
                continue;
            const std::uint32_t start = stream.GetReadOffset();
            if (ReadNetworkValue(stream, *static_cast<T*>(record.variable))) {
                // The variable already holds its new value when the owner is told, but later
                // values of the same message have not been read yet, so the owner cannot count on
                // them.
                if (record.owner && m_notify && !record.name.IsEmpty()) {
                    // The set may be destroyed during this call, so the check below only compares
                    // its address and touches no member or record before leaving.
                    m_notify(record.owner, record.name);
                    // The owner may have destroyed this set, or given it another id: the rest is not its.
                    if (g_receiving == nullptr || g_receiving->current != this)
                        return false;
                }
                continue;
            }
            // A refused value was read past and the variable keeps its value; a value cut short, or a text
            // past the cap, ends the message.
            if (stream.GetReadOffset() == start)
                return false;
        }
        return true;
    });
}

std::uint32_t ReplicatedVariableSet::GetVariableCount() const
{
    std::uint32_t count = 0;
    for (const List& list : m_lists)
        count += list.GetSize();
    return count;
}

// Each set of the id that belongs to the receiving manager reads the same message, so the offset
// is put back before every read. True means such a set was found, not that it accepted a value.
bool ReplicatedVariableSet::DispatchReceived(const NetworkManager& receiver, const std::uint16_t id,
                                             Net::BitStream& stream)
{
    if (id == NoId)
        return false;
    const std::uint32_t start = stream.GetReadOffset();
    bool any = false;
    ReceiveScope scope(nullptr);
    for (ReplicatedVariableSet* set = GetSetsById()[id]; set != nullptr; set = scope.Get().next) {
        // Saved before the set reads, since the set may be gone afterwards; Unlink corrects it if
        // the next one goes instead.
        scope.Get().next = set->m_nextWithSameId;
        if (set->GetNetworkManager() == &receiver) {
            stream.SetReadOffset(start);
            set->OnReceive(id, &stream);
            any = true;
        }
    }
    return any;
}

// Null brings back the engine's clock. Stored send times are not converted, so a switch after
// variables were added shifts when they are due.
void ReplicatedVariableSet::SetClock(const Clock clock)
{
    g_clock = clock ? clock : &EngineTime;
}

double ReplicatedVariableSet::Now()
{
    return g_clock();
}

} // namespace Kestrum
