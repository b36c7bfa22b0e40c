/*
 * Runs a clock per object and feeds it to the object's animation as external time. Tick advances
 * the local clock, derives the synced time from it and passes that on through ApplyTime. On the
 * deciding peer Tick also sends the local clock at intervals; on a client ClientReceiveTimeUpdate
 * corrects the local clock, and the next Tick carries the correction over. The send timers are
 * spread through one stagger value shared by the process.
 */
#include "game/level/NetworkAnimSyncComponent.h"

#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "game/services/GameServices.h"
#include "online/NetworkManager.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/LevelComponentFactory.h"
#include "world/components/RPCName.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// Stays at or above 0 and below SendInterval. It carries on from one level to the next unless
// ResetSendStagger is called.
float g_animSyncSendStagger = 0.0f;

} // namespace

NetworkAnimSyncComponent::NetworkAnimSyncComponent()
    : NetworkAnimSyncComponent(String("Unknown NetworkAnimSyncComponent"))
{
}

NetworkAnimSyncComponent::NetworkAnimSyncComponent(const String& name)
    : Component(ComponentTypes::NetworkAnimSync, name)
{
    if (NetworkManager* const network = NetworkManager::GetInstance())
        SetNetworkManager(network);
}

NetworkAnimSyncComponent::~NetworkAnimSyncComponent() = default;

// Hands over just the network manager; clocks, timers and counters of the copy start at zero. A
// null manager is fine, since GetNetworkManager then falls back to the process's one.
Component* NetworkAnimSyncComponent::Clone() const
{
    auto* const copy = new (MemoryBudgets::Game) NetworkAnimSyncComponent();
    copy->m_pNetwork = m_pNetwork;
    return copy;
}

void NetworkAnimSyncComponent::SetNetworkManager(NetworkManager* const network)
{
    m_pNetwork = network;
    if (network)
        network->BindRPC<RPCNames::NetworkAnimSyncComponent_ClientReceiveTimeUpdate>(
            &NetworkAnimSyncComponent::ClientReceiveTimeUpdate);
}

NetworkManager* NetworkAnimSyncComponent::GetNetworkManager() const
{
    return m_pNetwork ? m_pNetwork : NetworkManager::GetInstance();
}

// Without a network manager the peer decides for itself, so a game played alone runs its clock
// like a host.
bool NetworkAnimSyncComponent::IsDecidingHere() const
{
    const NetworkManager* const network = GetNetworkManager();
    return !network || network->IsServer();
}

Net::NetworkIDObject* NetworkAnimSyncComponent::GetRemoteCallTarget() const
{
    return FindNetworkPlaceOf(*this, NetworkPlace);
}

AnimationComponent* NetworkAnimSyncComponent::GetOwnerAnimation() const
{
    const Object* const owner = GetOwner();
    return owner ? dynamic_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
}

const char* NetworkAnimSyncComponent::GetOwnerName() const
{
    const Object* const owner = GetOwner();
    return owner ? owner->GetName().CStr() : "";
}

float NetworkAnimSyncComponent::GetSendStagger()
{
    return g_animSyncSendStagger;
}

void NetworkAnimSyncComponent::ResetSendStagger()
{
    g_animSyncSendStagger = 0.0f;
}

void NetworkAnimSyncComponent::OnPostLoad()
{
    Component::OnPostLoad();
    if (AnimationComponent* const animation = GetOwnerAnimation()) {
        animation->SetAlwaysUpdate(true);
        animation->SetUseExternalTime(true);
        // With its own time paused, the animation moves through the SetExternalTime calls of
        // ApplyTime.
        animation->SetExternalTimePaused(true);
        animation->SetExternalTime(0.0f);
    }
    // A client leaves the stagger alone. On the host the first object starts its timer at 0 and
    // the second at 0.15, so the second sends 0.15 s earlier; the 28th would get 4.05, which wraps
    // to about 0.05.
    if (IsDecidingHere()) {
        m_fSendTimer = g_animSyncSendStagger;
        g_animSyncSendStagger = std::fmod(g_animSyncSendStagger + SendStaggerStep, SendInterval);
    }
    if (const Net::NetworkIDObject* const target = GetRemoteCallTarget())
        std::fprintf(stderr, "AnimSync: \"%s\" network id %llu, first send in %.2f s\n", GetOwnerName(),
                     static_cast<unsigned long long>(target->GetNetworkID()),
                     static_cast<double>(SendInterval - m_fSendTimer));
}

void NetworkAnimSyncComponent::Tick(const float seconds)
{
    m_fLastFrameSeconds = seconds;
    m_fLocalTime += seconds;
    if (IsDecidingHere()) {
        m_fSyncedTime = m_fLocalTime;
        m_fSendTimer += seconds;
        if (m_fSendTimer > SendInterval) {
            // Subtracting instead of zeroing keeps the remainder, so 4.02 leaves 0.02 and the
            // sends do not drift. After a very long frame one update goes out per tick until the
            // timer is back below the interval.
            m_fSendTimer -= SendInterval;
            SendTimeUpdate();
        }
    } else if (m_fLocalTime > m_fSyncedTime) {
        // The synced time waits when the clock was set back: with the clock at 9.5 and the synced
        // time at 10, the animation holds at 10 until the clock has passed it.
        m_fSyncedTime = m_fLocalTime;
    }
    ApplyTime();
}

void NetworkAnimSyncComponent::ApplyTime()
{
    if (AnimationComponent* const animation = GetOwnerAnimation())
        animation->SetExternalTime(m_fSyncedTime);
}

void NetworkAnimSyncComponent::SendTimeUpdate()
{
    NetworkManager* const network = GetNetworkManager();
    const Net::NetworkIDObject* const target = GetRemoteCallTarget();
    // The timer has already been reduced by then, so a skipped send is not made up for; the next
    // try comes an interval later.
    if (!network || network->GetConnectionCount() == 0 || !target)
        return;
    if (network->CallRPC(GetRPCName(RPCNames::NetworkAnimSyncComponent_ClientReceiveTimeUpdate), target, m_fLocalTime,
                         Net::UnassignedNetworkGuid)) {
        ++m_uSentUpdates;
        std::fprintf(stderr, "AnimSync: \"%s\" time %.3f sent\n", GetOwnerName(), static_cast<double>(m_fLocalTime));
    }
}

float NetworkAnimSyncComponent::GetLastFrameSeconds() const
{
    if (const GameStateService* const state = GameServices::State())
        return state->GetEngine().GetFrameDeltaSeconds();
    return m_fLastFrameSeconds;
}

// Also used for a time that is merely held for confirmation, so the refused count includes those.
void NetworkAnimSyncComponent::RefuseTimeUpdate(const float hostTime, const char* const reason)
{
    ++m_uRefusedUpdates;
    const NetworkManager* const network = GetNetworkManager();
    const Net::NetworkGuid sender = network ? network->GetRPCSender() : Net::UnassignedNetworkGuid;
    std::fprintf(stderr, "AnimSync: \"%s\" time update %g from %016llx refused: %s\n", GetOwnerName(),
                 static_cast<double>(hostTime), static_cast<unsigned long long>(sender.g), reason);
}

void NetworkAnimSyncComponent::ClientReceiveTimeUpdate(const float hostTime)
{
    const NetworkManager* const network = GetNetworkManager();
    if (const char* const reason = NetworkManager::GetHostCallRefusal(network)) {
        RefuseTimeUpdate(hostTime, reason);
        return;
    }
    // The finite test is needed for NaN, which would pass both this comparison and the lead check
    // below.
    if (!std::isfinite(hostTime) || hostTime < 0.0f) {
        RefuseTimeUpdate(hostTime, "not a time");
        return;
    }
    if (hostTime > m_fLocalTime + MaxHostLeadSeconds) {
        // A host far ahead is believed once a second update agrees with the first.
        const float expected = m_fHeldHostTime + (m_fLocalTime - m_fHeldAtLocalTime);
        // Say the clock is at 10 and the host sends 200: that is held. If 204 arrives when the
        // clock is at 14, the expected time is 200 + (14 - 10) = 204, so it is taken. A second
        // time that disagrees replaces the held one and waits in turn. A host time behind this
        // clock needs no confirmation.
        const bool confirmed = m_bHoldingLead && std::fabs(hostTime - expected) <= HostLeadConfirmTolerance;
        if (!confirmed) {
            m_bHoldingLead = true;
            m_fHeldHostTime = hostTime;
            m_fHeldAtLocalTime = m_fLocalTime;
            RefuseTimeUpdate(hostTime, "too far ahead of this clock");
            return;
        }
    }
    m_bHoldingLead = false;
    float time = hostTime + GetLastFrameSeconds();
    const std::int32_t ping = network->GetPing(network->GetRPCSender());
    // The ping is in milliseconds, so dividing by 2000 gives half the round trip in seconds: 100
    // becomes 0.05. A ping of zero or below adds nothing.
    if (ping > 0)
        time += static_cast<float>(ping) / 2000.0f;
    // Only the local clock is set, and it may go back; the synced time is left to Tick, which lets
    // it move forward only.
    m_fLocalTime = time;
    ++m_uTakenUpdates;
    std::fprintf(stderr, "AnimSync: \"%s\" time %.3f taken, clock %.3f, synced %.3f\n", GetOwnerName(),
                 static_cast<double>(hostTime), static_cast<double>(m_fLocalTime),
                 static_cast<double>(m_fLocalTime > m_fSyncedTime ? m_fLocalTime : m_fSyncedTime));
}

Component* NetworkAnimSyncComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<NetworkAnimSyncComponent>(object);
}

void NetworkAnimSyncComponent::FinishLevelObject(Object& object, Component& component)
{
    // A machine too: the handler of the time update is this class's.
    if (auto* const sync = dynamic_cast<NetworkAnimSyncComponent*>(&component))
        SetNetworkPlaceClass(object, *sync, NetworkPlace);
}

} // namespace Kestrum
