/*
 * Moves players at once and keeps the marker of a pending teleport in step between machines.
 * TeleportToPosition does the move on the host; on a client it sends a request, which
 * ServerTeleportToPosition answers with a position of the host's own choosing. A pending teleport
 * is a flag with a target and a radius: the Set and Clear methods change it and send it on, the
 * Receive methods check who sent it, and UpdatePendingTeleport turns it into sound and effect. The
 * ownership and sender checks rest on the machine GUIDs from the network manager and the session.
 */
#include "game/player/Player.h"

#include "core/math/MathFunctions.h"
#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "engine/SessionInterface.h"
#include "engine/SessionPlayer.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/services/GameServices.h"
#include "game/services/GameCamera.h"
#include "game/settings/GameSettings.h"
#include "online/NetworkManager.h"
#include "world/components/MovementComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/components/RPCName.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace Kestrum {

namespace {

// The players' calls travel on network object 2 of their online component.
constexpr std::int32_t PlayerNetworkObject = 2;

} // namespace

void Player::BindTeleportCalls(NetworkManager& network)
{
    // The calls are bound as one group, so finding the first one bound means the rest are too.
    if (network.IsRPCBound(static_cast<std::uint8_t>(RPCNames::Player_TeleportToPosition)))
        return;
    network.BindRPC<RPCNames::Player_TeleportToPosition>(&Player::ServerTeleportToPosition);
    network.BindRPC<RPCNames::Player_PlayTeleportEffects>(&Player::PlayTeleportEffects);
    network.BindRPC<RPCNames::Player_ClientSetTelportPosition>(&Player::ClientSetTelportPosition);
    network.BindRPC<RPCNames::Player_RemoteSetPendingTeleport>(&Player::ReceivePendingTeleport);
    network.BindRPC<RPCNames::Player_RemoteTeleportComplete>(&Player::ReceiveTeleportComplete);
    network.BindRPC<RPCNames::Player_ClientPlayBuffRunningOutEffect>(&Player::ClientPlayBuffRunningOutEffect);
    network.BindRPC<RPCNames::Player_ShowLevelSelectScreen>(&Player::ShowLevelSelectScreen);
    network.BindRPC<RPCNames::Player_ShowInventoryScreen>(&Player::ShowInventoryScreen);
}

// Without a network manager this machine counts as the host, so a game played alone takes the
// host's paths.
bool Player::IsHostHere() const
{
    const NetworkManager* const network = GetNetworkManager();
    return !network || network->IsServer();
}

// A client takes its first connection to be the host. On the host itself the answer is false,
// which is why the Receive methods test for the owner separately.
bool Player::IsSenderHost(const Net::NetworkGuid sender) const
{
    const NetworkManager* const network = GetNetworkManager();
    if (!network || network->IsServer())
        return false;
    const auto& connections = network->GetConnections();
    return connections.GetSize() > 0 && connections[0] == sender;
}

// The stored peer goes before the session's slot lookup; if neither knows the machine, the result
// is the unassigned GUID.
Net::NetworkGuid Player::GetOwnerMachine() const
{
    if (m_local) {
        const NetworkManager* const network = GetNetworkManager();
        return network ? network->GetLocalGUID() : Net::UnassignedNetworkGuid;
    }
    if (m_ownerPeer.IsAssigned())
        return m_ownerPeer;
    const GameStateService* const application = GameServices::State();
    const SessionInterface* const session = application ? application->GetEngine().GetSession() : nullptr;
    return session ? session->GetPlayerInSlot(static_cast<std::int32_t>(m_slot)).GetMachineGUID()
                   : Net::UnassignedNetworkGuid;
}

// The unassigned GUID must be turned away first: GetOwnerMachine returns that same value for an
// unknown owner, and the two would compare equal.
bool Player::IsOwnedBy(const Net::NetworkGuid machine) const
{
    return machine.IsAssigned() && GetOwnerMachine() == machine;
}

const Net::NetworkIDObject* Player::GetCallTarget() const
{
    const Object* const owner = GetOwner();
    const auto* const online = owner ? static_cast<const OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    return online ? online->GetNetworkObject(PlayerNetworkObject) : nullptr;
}

// Sends to one connection at a time so that one can be left out: relaying a call from A with A, B
// and C connected reaches B and C. A null position selects the form without arguments, and the
// radius is then ignored.
void Player::SendToOthers(const std::uint32_t call, const Net::NetworkGuid except, const Vector3D* const position,
                          const float radius)
{
    NetworkManager* const network = GetNetworkManager();
    const Net::NetworkIDObject* const target = GetCallTarget();
    if (!network || !target)
        return;
    const RPCName& name = GetRPCName(static_cast<RPCNames::Id>(call));
    for (const Net::NetworkGuid& connection : network->GetConnections()) {
        if (connection == except)
            continue;
        if (position)
            network->CallRPC(name, target, *position, radius, connection);
        else
            network->CallRPC(name, target, connection);
    }
}

void Player::SnapCameraToPlayers() const
{
    ViewService* const application = GameServices::View();
    GameCamera* const camera = application ? application->GetGameCamera() : nullptr;
    if (camera)
        camera->ResetToPosition(application->GetAveragePlayerPosition(false));
}

void Player::TeleportToPosition(const Vector3D& position, const bool stopAfterTeleport, const bool snapCamera)
{
    // A client changes nothing here. Its own move arrives later through ClientSetTelportPosition,
    // once the host has agreed.
    if (!IsHostHere()) {
        NetworkManager* const network = GetNetworkManager();
        if (network && GetCallTarget())
            network->CallRPC(GetRPCName(RPCNames::Player_TeleportToPosition), GetCallTarget(), position,
                             stopAfterTeleport, snapCamera, Net::UnassignedNetworkGuid);
        return;
    }
    if (IsHeldByRobot())
        BreakFreeFromRobot();
    if (Object* const object = GetOwner()) {
        object->SetPosition(position);
        if (auto* const movement = static_cast<MovementComponent*>(object->GetMovementComponent())) {
            movement->SetPositionFromBase(position);
            movement->SetGroundState(movement->IsOnGround(), movement->GetGroundNormal(), ObjectHandle());
        }
        CarryCurrentWeapon();
    }
    // The host has moved its own copy, so the owner's machine must be told as well; machines where
    // the player is not local ignore the call. The camera wish travels with it, as the camera to
    // move is the owner's.
    if (!IsLocalPlayer()) {
        NetworkManager* const network = GetNetworkManager();
        if (network && GetCallTarget() && network->GetConnectionCount() > 0)
            network->CallRPC(GetRPCName(RPCNames::Player_ClientSetTelportPosition), GetCallTarget(), position,
                             snapCamera, Net::UnassignedNetworkGuid);
    } else if (snapCamera) {
        SnapCameraToPlayers();
    }
    PlayTeleportEffects();
    m_bStopAfterTeleport = stopAfterTeleport;
    const float stun = m_pSettings ? m_pSettings->postTeleportStunDuration : 0.0f;
    if (stun > FloatEpsilon) {
        m_fPostTeleportStunTime = stun;
        if (m_pMovementStateManager && !m_pMovementStateManager->IsInState(MovementState::StunnedPostTeleport))
            m_pMovementStateManager->SetState(MovementState::StunnedPostTeleport);
    }
}

// Takes the first living player of the same machine, not the nearest, and leaves the target
// untouched when there is none. The owner must be known beforehand, since two unassigned owners
// would match.
bool Player::FindNearTeamTarget(Vector3D& target) const
{
    const Net::NetworkGuid owner = GetOwnerMachine();
    for (Player* const* entry = GetAllPlayersBegin(); entry != GetAllPlayersEnd(); ++entry) {
        const Player* const other = *entry;
        if (other == this || other->IsDead() || !other->GetOwner())
            continue;
        if (other->GetOwnerMachine() == owner) {
            target = other->GetPosition();
            return true;
        }
    }
    return false;
}

// The host's side of "Player::TeleportToPosition": a client may move only its own player, only once after the
// host revived it near its team, and only to the team-mate the host finds; the sent position is not used.
void Player::ServerTeleportToPosition(const Vector3D&, bool, bool)
{
    const NetworkManager* const network = GetNetworkManager();
    const Net::NetworkGuid sender = network ? network->GetRPCSender() : Net::UnassignedNetworkGuid;
    Vector3D target;
    // The order matters: IsOwnedBy proves the owner is assigned before FindNearTeamTarget compares
    // owners.
    if (!IsHostHere() || !IsOwnedBy(sender) || !m_bNearTeamTeleportAllowed || !FindNearTeamTarget(target)) {
        std::fprintf(stderr, "Corvane: teleport request for player %d refused\n", m_iPlayerIndex);
        return;
    }
    // Used up only when a request succeeds, so one refused for lack of a living team-mate can be
    // sent again.
    m_bNearTeamTeleportAllowed = false;
    TeleportToPosition(target, true, false);
}

void Player::PlayTeleportEffects()
{
    StartPlayerSound(m_aSounds[PlayerSoundTeleport]);
    if (m_pSettings)
        PlayAttachedEffect(m_pSettings->teleportEffect);
    NetworkManager* const network = GetNetworkManager();
    // Clients run this method through the same call, and the host test keeps them from sending it
    // on again.
    if (IsHostHere() && network && GetCallTarget() && network->GetConnectionCount() > 0)
        network->CallRPC(GetRPCName(RPCNames::Player_PlayTeleportEffects), GetCallTarget(),
                         Net::UnassignedNetworkGuid);
}

void Player::ClientSetTelportPosition(const Vector3D& position, const bool snapCamera)
{
    if (!IsLocalPlayer())
        return;
    if (Object* const object = GetOwner()) {
        object->SetPosition(position);
        if (auto* const movement = static_cast<MovementComponent*>(object->GetMovementComponent()))
            movement->SetPositionFromBase(position);
        CarryCurrentWeapon();
    }
    if (snapCamera)
        SnapCameraToPlayers();
}

bool Player::SetPendingTeleport(const Vector3D& position, const float radius, const ObjectHandle source)
{
    // Without a valid source the earlier marker, if there is one, stays as it is.
    if (!source.IsValid())
        return false;
    m_bTeleportPending = true;
    m_vTeleportTarget = position;
    m_fTeleportRadius = radius;
    m_hTeleportEffect = source;
    // Other machines hold mere copies and stay silent. An owner's call that reaches the host is
    // passed on by ReceivePendingTeleport.
    if (IsLocalPlayer() || IsHostHere())
        SendToOthers(RPCNames::Player_RemoteSetPendingTeleport, Net::UnassignedNetworkGuid, &position, radius);
    return true;
}

// Target and radius keep their old values, which UpdatePendingTeleport ignores while the flag is
// off. Its next run also stops the sound and effect.
void Player::ClearPendingTeleport()
{
    m_bTeleportPending = false;
    if (IsLocalPlayer() || IsHostHere())
        SendToOthers(RPCNames::Player_RemoteTeleportComplete, Net::UnassignedNetworkGuid, nullptr, 0.0f);
}

// Stores the marker without sending, so a received one is not echoed back.
void Player::RemoteSetPendingTeleport(const Vector3D& position, const float radius)
{
    m_bTeleportPending = true;
    m_vTeleportTarget = position;
    m_fTeleportRadius = radius;
}

void Player::RemoteTeleportComplete()
{
    m_bTeleportPending = false;
}

// A marker is taken from the host, or, on the host, from the machine that owns the player, which the host
// then relays to the others; a finite radius only.
void Player::ReceivePendingTeleport(const Vector3D& position, const float radius)
{
    const NetworkManager* const network = GetNetworkManager();
    const Net::NetworkGuid sender = network ? network->GetRPCSender() : Net::UnassignedNetworkGuid;
    const bool fromOwner = IsHostHere() && IsOwnedBy(sender);
    // The radius test is written as a negated range so that NaN is refused too: it fails both
    // comparisons, whereas asking for "below zero or above the maximum" would let it through.
    if ((!fromOwner && !IsSenderHost(sender)) || !(radius >= 0.0f && radius <= std::numeric_limits<float>::max()) ||
        !position.IsFinite()) {
        std::fprintf(stderr, "Corvane: pending teleport for player %d refused\n", m_iPlayerIndex);
        return;
    }
    RemoteSetPendingTeleport(position, radius);
    if (fromOwner)
        SendToOthers(RPCNames::Player_RemoteSetPendingTeleport, sender, &position, radius);
}

void Player::ReceiveTeleportComplete()
{
    const NetworkManager* const network = GetNetworkManager();
    const Net::NetworkGuid sender = network ? network->GetRPCSender() : Net::UnassignedNetworkGuid;
    const bool fromOwner = IsHostHere() && IsOwnedBy(sender);
    if (!fromOwner && !IsSenderHost(sender))
        return;
    // Clears the flag without sending; the relay below then leaves out the owner, who already
    // knows.
    RemoteTeleportComplete();
    if (fromOwner)
        SendToOthers(RPCNames::Player_RemoteTeleportComplete, sender, nullptr, 0.0f);
}

// The effect runs while the player is outside the radius, and the playing flag keeps it from
// starting anew in every update. With a radius of 5, a distance of 6 gives 36 > 25 and plays; at
// exactly 5 it stops. The marker itself stays pending, so stepping out again restarts the effect.
void Player::UpdatePendingTeleport()
{
    if (m_bTeleportPending &&
        (GetPosition() - m_vTeleportTarget).LengthSquared() > m_fTeleportRadius * m_fTeleportRadius) {
        if (!m_bPendingTeleportEffectPlaying) {
            StartSoundEventInRange(m_aSounds[PlayerSoundPendingTeleport], GetPosition(), GetVelocity(), true);
            if (m_pSettings)
                PlayAttachedEffect(m_pSettings->pendingTeleportEffect);
            m_bPendingTeleportEffectPlaying = true;
        }
        return;
    }
    if (!m_bPendingTeleportEffectPlaying)
        return;
    m_aSounds[PlayerSoundPendingTeleport].Stop(false);
    const Object* const object = GetOwner();
    auto* const particles = object ? static_cast<FxParticleComponent*>(object->GetParticleComponent()) : nullptr;
    if (particles && m_pSettings && m_pSettings->pendingTeleportEffect.IsValid())
        particles->StopFx(m_pSettings->pendingTeleportEffect.effect);
    m_bPendingTeleportEffectPlaying = false;
}

// Stops at zero: 0.1 seconds left less a step of 0.25 gives 0, not -0.15. The movement state is
// not changed here.
void Player::UpdatePostTeleportStun(const float seconds)
{
    m_fPostTeleportStunTime = Max(m_fPostTeleportStunTime - seconds, 0.0f);
}

} // namespace Kestrum
