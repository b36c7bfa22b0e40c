/*
 * Switches the collision of a list of level objects when an event fires, and carries that switch
 * between host and clients with two remote calls. Loading reads the names, post-load turns them
 * into handles, and an activation first sends the call and then applies the switch to those
 * handles. A call that arrives passes its checks and goes straight to the local step, not back
 * through the activation, so peers do not echo each other. The host limits each client through the
 * records in m_senders, timed by a clock that all components share.
 */
#include "game/level/EnableDisableCollisionEventComponent.h"

#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "engine/gui/GUIManager.h"
#include "game/level/LevelEventLists.h"
#include "game/services/GameServices.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDMember.h"
#include "world/components/LevelComponentFactory.h"
#include "world/components/RPCName.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/scene/SceneManager.h"

#include <chrono>
#include <cstdio>

namespace Kestrum {

namespace {

std::uint32_t g_refusedCollisionCalls = 0;

double SteadyCollisionRequestSeconds()
{
    using namespace std::chrono;
    // A steady clock does not jump when the system time is changed, so the gap between two
    // requests is real elapsed time.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

EnableDisableCollisionEventComponent::RequestClock g_collisionRequestClock = &SteadyCollisionRequestSeconds;

} // namespace

EnableDisableCollisionEventComponent::EnableDisableCollisionEventComponent()
    : EventComponent(String("Unknown EnableDisableCollisionEventComponent"))
{
    m_calls.Attach(this);
}

EnableDisableCollisionEventComponent::~EnableDisableCollisionEventComponent()
{
}

void EnableDisableCollisionEventComponent::BindRemoteCalls(NetworkManager& network)
{
    network.BindRPC<RPCNames::EnableDisableCollisionEventComponent_ClientActivate>(
        &EnableDisableCollisionEventComponent::ReceiveClientActivate);
    network.BindRPC<RPCNames::EnableDisableCollisionEventComponent_ServerActivate>(
        &EnableDisableCollisionEventComponent::ServerActivate);
}

void EnableDisableCollisionEventComponent::SetNetworkManager(NetworkManager* const network)
{
    m_calls.SetNetworkManager(network);
}

NetworkManager* EnableDisableCollisionEventComponent::GetNetworkManager() const
{
    return m_calls.GetNetworkManager();
}

void EnableDisableCollisionEventComponent::LoadSettings(const IniSection& section)
{
    EventComponent::LoadSettings(section);
    ReadLevelNameList(section, String("TargetObjectNames"), m_targetNames);
    section.GetValue(String("EnableCollision"), m_bEnable);
}

void EnableDisableCollisionEventComponent::OnPostLoad()
{
    EventComponent::OnPostLoad();
    // Emptied first, so a second post-load rebuilds the list instead of adding every target twice.
    m_targets.Clear();
    const Object* const owner = GetOwner();
    for (const String& name : m_targetNames) {
        const Object* const target = owner ? SceneManager::FindObjectNear(*owner, name) : nullptr;
        // A name without a match still adds an entry, which keeps m_targets in step with
        // m_targetNames, index by index. ApplyLocally passes over such entries.
        m_targets.PushBack(target ? target->GetHandle() : ObjectHandle());
    }
}

bool EnableDisableCollisionEventComponent::IsHoldingRequests()
{
    // A missing game state service or GUI counts as not holding, so requests go out in that case.
    if (const GameStateService* const state = GameServices::State(); state && state->IsDispatchingLevelStart())
        return true;
    const GUIManager* const gui = GUIManager::GetInstance();
    return gui && gui->FindScreen(String("WaitInProgress"));
}

void EnableDisableCollisionEventComponent::ClientActivate()
{
    // With no names nothing is sent, applied or counted. The host refuses a request for an empty
    // list as well.
    if (m_targetNames.IsEmpty())
        return;
    NetworkManager* const network = GetNetworkManager();
    if (network && network->GetConnectionCount() > 0) {
        if (network->IsServer()) {
            network->CallRPC(GetRPCName(RPCNames::EnableDisableCollisionEventComponent_ClientActivate), &m_calls.GetIdentity(),
                             Net::UnassignedNetworkGuid);
        } else if (!IsHoldingRequests()) {
            // On a client the first connection is the host, so the request goes to that one peer.
            network->CallRPC(GetRPCName(RPCNames::EnableDisableCollisionEventComponent_ServerActivate), &m_calls.GetIdentity(),
                             network->GetConnections()[0]);
        }
    }
    // The local switch does not depend on the send: a client that holds its request back, or a
    // game without connections, still switches its own targets.
    ApplyLocally();
}

void EnableDisableCollisionEventComponent::ApplyLocally()
{
    // Counts runs, not objects: one run over three targets adds one, and so does a run in which no
    // handle resolves.
    ++m_uApplied;
    for (const ObjectHandle handle : m_targets) {
        Object* const object = handle.GetPtr();
        // A target that is gone or has no PhysX actor is passed over, and the rest of the list is
        // still switched.
        auto* const actor = object ? dynamic_cast<PhysXActorComponent*>(object->GetPhysXActorComponent()) : nullptr;
        if (!actor)
            continue;
        actor->SetCollisionEnabled(m_bEnable);
        std::fprintf(stderr, "Level: collision of \"%s\" switched %s\n", object->GetName().CStr(),
                     m_bEnable ? "on" : "off");
    }
}

void EnableDisableCollisionEventComponent::Refuse(const char* const call, const Net::NetworkGuid sender,
                                                  const char* const reason)
{
    ++m_uRefusedCalls;
    ++g_refusedCollisionCalls;
    std::fprintf(stderr, "EnableDisableCollisionEventComponent: %s from %016llx refused: %s\n", call,
                 static_cast<unsigned long long>(sender.g), reason);
}

void EnableDisableCollisionEventComponent::ReceiveClientActivate()
{
    const char* const call = "ClientActivate";
    const NetworkManager* const network = GetNetworkManager();
    const Net::NetworkGuid sender = network ? network->GetRPCSender() : Net::UnassignedNetworkGuid;
    // A null answer means the call may go ahead; otherwise the text is the reason that gets
    // logged.
    if (const char* const reason = NetworkManager::GetHostCallRefusal(network)) {
        Refuse(call, sender, reason);
        return;
    }
    ApplyLocally();
}

// Nothing is recorded until every check has passed, so a refused request does not push the waiting
// time back. With a request accepted at 10.0 seconds, one at 10.5 is refused and one at 11.0 is
// accepted, because a gap of exactly 1.0 is not below the minimum.
bool EnableDisableCollisionEventComponent::AcceptRequest(const Net::NetworkGuid sender)
{
    const char* const call = "ServerActivate";
    const NetworkManager* const network = GetNetworkManager();
    if (!network || !network->IsServer()) {
        Refuse(call, sender, "this peer is not the host");
        return false;
    }
    if (!sender.IsAssigned() || !network->GetConnections().Contains(sender)) {
        Refuse(call, sender, "not a connected member of the session");
        return false;
    }
    if (m_targetNames.IsEmpty()) {
        Refuse(call, sender, "the component switches nothing");
        return false;
    }
    SenderRecord* record = nullptr;
    for (SenderRecord& known : m_senders) {
        if (known.sender == sender)
            record = &known;
    }
    const double now = g_collisionRequestClock();
    if (record && now - record->lastAccepted < MinSecondsBetweenRequests) {
        Refuse(call, sender, "more than one request a second");
        return false;
    }
    // The count belongs to the record and does not run down with time: after 32 accepted requests
    // the 33rd is refused, however long the sender waited.
    if (record && record->accepted >= MaxRequestsPerSender) {
        Refuse(call, sender, "more requests than the component takes");
        return false;
    }
    if (!record) {
        // Senders that left make room; the host has at most a few clients.
        for (std::uint32_t index = m_senders.GetSize(); index-- > 0;) {
            // Walking from the end keeps the indices still to be visited valid after an erase. No
            // pointer into the list is held here, since this branch runs only without a record.
            if (!network->GetConnections().Contains(m_senders[index].sender))
                m_senders.Erase(m_senders.Begin() + index);
        }
        // Starts at zero because the shared lines below raise the count to one. The pointer is
        // taken after the push, which may move the list's storage.
        m_senders.PushBack(SenderRecord{sender, now, 0});
        record = &m_senders[m_senders.GetSize() - 1];
    }
    record->lastAccepted = now;
    ++record->accepted;
    return true;
}

void EnableDisableCollisionEventComponent::ServerActivate()
{
    const NetworkManager* const network = GetNetworkManager();
    if (AcceptRequest(network ? network->GetRPCSender() : Net::UnassignedNetworkGuid))
        ApplyLocally();
}

std::uint32_t EnableDisableCollisionEventComponent::GetTotalRefusedCalls()
{
    return g_refusedCollisionCalls;
}

void EnableDisableCollisionEventComponent::ResetTotalRefusedCalls()
{
    g_refusedCollisionCalls = 0;
}

void EnableDisableCollisionEventComponent::SetRequestClock(const RequestClock clock)
{
    // Times already stored in sender records came from the previous clock and are compared with
    // the new one from here on.
    g_collisionRequestClock = clock ? clock : &SteadyCollisionRequestSeconds;
}

Component* EnableDisableCollisionEventComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<EnableDisableCollisionEventComponent>(object);
}

} // namespace Kestrum
