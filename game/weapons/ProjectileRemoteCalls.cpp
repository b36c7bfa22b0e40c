/*
 * Carries the projectile's calls between host and clients. The SendToClients overloads put a call
 * on the projectile's network object, and BindRemoteCalls gives the network manager the handler
 * for each call that arrives. Each handler first checks which side it runs on: effects,
 * explosions, sticking and destruction act only off the host, a homing-target request only on it.
 * Positions that come over the wire must be finite before they are used.
 */
#include "core/objects/Object.h"
#include "engine/SessionInterface.h"
#include "game/characters/PlayerCharacter.h"
#include "game/weapons/Projectile.h"
#include "online/NetworkManager.h"
#include "world/components/OnlineComponent.h"

#include <cstdio>

namespace Kestrum {

namespace {

std::uint32_t s_refusedHomingRequests = 0;

// Gives the network manager only when it has a peer and at least one connection. The senders below
// turn null into a false result, so offline play needs no special case in their callers.
NetworkManager* GetConnectedNetwork()
{
    NetworkManager* const network = NetworkManager::GetInstance();
    return network && network->HasPeer() && network->GetConnectionCount() > 0 ? network : nullptr;
}

} // namespace

// The overloads differ only in what they carry. Each && stops the chain early, so CallRPC is not
// reached without a connection, an online component and the network object at NetworkObjectIndex.
bool Projectile::SendToClients(const RPCNames::Id id) const
{
    NetworkManager* const network = GetConnectedNetwork();
    const OnlineComponent* const online = GetOnline();
    const Net::NetworkIDObject* const target = online ? online->GetNetworkObject(NetworkObjectIndex) : nullptr;
    return network && target && network->CallRPC(GetRPCName(id), target, Net::UnassignedNetworkGuid);
}

bool Projectile::SendToClients(const RPCNames::Id id, const Vector3D& point) const
{
    NetworkManager* const network = GetConnectedNetwork();
    const OnlineComponent* const online = GetOnline();
    const Net::NetworkIDObject* const target = online ? online->GetNetworkObject(NetworkObjectIndex) : nullptr;
    return network && target && network->CallRPC(GetRPCName(id), target, point, Net::UnassignedNetworkGuid);
}

bool Projectile::SendToClients(const RPCNames::Id id, const Vector3D& point, const std::uint16_t packedImpact) const
{
    NetworkManager* const network = GetConnectedNetwork();
    const OnlineComponent* const online = GetOnline();
    const Net::NetworkIDObject* const target = online ? online->GetNetworkObject(NetworkObjectIndex) : nullptr;
    return network && target &&
           network->CallRPC(GetRPCName(id), target, point, packedImpact, Net::UnassignedNetworkGuid);
}

bool Projectile::SendToClients(const RPCNames::Id id, const std::uint16_t value) const
{
    NetworkManager* const network = GetConnectedNetwork();
    const OnlineComponent* const online = GetOnline();
    const Net::NetworkIDObject* const target = online ? online->GetNetworkObject(NetworkObjectIndex) : nullptr;
    return network && target && network->CallRPC(GetRPCName(id), target, value, Net::UnassignedNetworkGuid);
}

// Matches the shooter's player id against the slot of each session record in use. A robot shooter
// fails the cast and yields the unassigned guid, as does a player without a matching record.
Net::NetworkGuid Projectile::GetShooterMachine() const
{
    const auto* const player = dynamic_cast<const PlayerCharacter*>(GetShooter());
    const NetworkManager* const network = NetworkManager::GetInstance();
    const SessionInterface* const session = network ? network->GetSession() : nullptr;
    if (!player || !session)
        return Net::UnassignedNetworkGuid;
    for (std::int32_t index = 0; index < SessionInterface::PlayerCount; ++index) {
        const GlobalUserData& record = session->GetPlayerRecord(index);
        if (record.IsInUse() && record.playerSlot == player->GetPlayerID())
            return record.machineGuid;
    }
    return Net::UnassignedNetworkGuid;
}

// The host's calls run only on a client (the call table refuses them from anyone but the host as well).

void Projectile::ClientExplode(const Vector3D position)
{
    if (IsHost() || !IsFiniteVector(position) || !GetOwner())
        return;
    // The object moves first, so that Explode runs at the host's point and not where this client's
    // own simulation had brought the round.
    GetOwner()->SetPosition(position);
    Explode();
}

bool Projectile::ClientPlayImpactEffect(const Vector3D point, const std::uint16_t packedImpact)
{
    if (IsHost() || !IsFiniteVector(point))
        return false;
    // The packed value comes from another machine, so the unpacked kind and player index are
    // checked before the effect is looked up with them.
    const ImpactInfo impact = UnpackImpactInfo(packedImpact);
    if (!IsPlayableImpact(impact))
        return false;
    PlayImpactEffect(m_pSettings, impact.surfaceKind, point, impact.rotation, &m_oImpactSound, impact.playerIndex);
    return true;
}

// Adds the side check that the virtual method lacks, then dispatches to it, so a Rocket runs its
// own override.
void Projectile::RemoteClientReceiveHomingTaget(const std::uint16_t networkId)
{
    if (!IsHost())
        ClientReceiveHomingTaget(networkId);
}

void Projectile::ClientDestroy()
{
    if (IsHost())
        return;
    Destroy();
}

void Projectile::ClientDestroyWithImpactEffect(const Vector3D point, const std::uint16_t packedImpact)
{
    if (IsHost() || !IsFiniteVector(point))
        return;
    // The result is ignored on purpose of order: a refused impact only loses its effect, and the
    // projectile is still destroyed.
    ClientPlayImpactEffect(point, packedImpact);
    Destroy();
}

void Projectile::RemoteAttachedToObject()
{
    if (IsHost())
        return;
    AttachedToObject();
}

void Projectile::RemoteServerRequestHomingTaget()
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    if (!IsHost() || !network)
        return;
    const Net::NetworkGuid sender = network->GetRPCSender();
    const Net::NetworkGuid owner = GetShooterMachine();
    // Only the machine of the player who fired may ask. The IsAssigned test keeps a sender with an
    // unassigned guid from matching a projectile whose shooter has no machine.
    if (!owner.IsAssigned() || owner.g != sender.g) {
        ++s_refusedHomingRequests;
        std::fprintf(stderr, "Projectile: a homing-target request from a machine that did not fire the projectile is refused\n");
        return;
    }
    ServerRequestHomingTaget();
}

std::uint32_t Projectile::GetRefusedHomingRequestCount()
{
    return s_refusedHomingRequests;
}

// Needs an existing network manager, otherwise nothing is bound. The three Remote handlers are
// bound in place of the methods they wrap, because the side or sender check sits in the wrapper.
void Projectile::BindRemoteCalls()
{
    NetworkManager* const network = NetworkManager::GetInstance();
    if (!network)
        return;
    network->BindRPC<RPCNames::Projectile_ClientExplode>(&Projectile::ClientExplode);
    network->BindRPC<RPCNames::Projectile_AttachedToObject>(&Projectile::RemoteAttachedToObject);
    network->BindRPC<RPCNames::Projectile_ClientPlayImpactEffect>(&Projectile::ClientPlayImpactEffect);
    network->BindRPC<RPCNames::Projectile_ClientDestroy>(&Projectile::ClientDestroy);
    network->BindRPC<RPCNames::Projectile_ClientDestroyWithImpactEffect>(&Projectile::ClientDestroyWithImpactEffect);
    network->BindRPC<RPCNames::Projectile_ClientReceiveHomingTaget>(&Projectile::RemoteClientReceiveHomingTaget);
    network->BindRPC<RPCNames::Projectile_ServerRequestHomingTaget>(&Projectile::RemoteServerRequestHomingTaget);
}

} // namespace Kestrum
