/*
 * Connects the player's ability calls to the network and guards the revive requests that arrive
 * through it. Binding maps each call name to a method. Revive start and cancel first pass through
 * a Receive method, which checks the sender and then either runs the real action or counts and
 * logs a refusal.
 */
#include "game/player/PlayerCalls.h"

#include <cstdio>

namespace Kestrum {

void Player::BindAbilityCalls(NetworkManager& network)
{
    // One call stands for the whole set, so a second player binding to the same manager does
    // nothing. Keep this call in the list below, or the check would stop recognising a finished
    // binding.
    if (network.IsRPCBound(static_cast<std::uint8_t>(RPCNames::Player_InitiateRevive)))
        return;
    network.BindRPC<RPCNames::Player_PlayMeleeFailedEffects>(&Player::PlayMeleeFailedEffects);
    network.BindRPC<RPCNames::Player_PlayMeleeDeflectEffects>(&Player::ReceiveMeleeDeflectEffects);
    network.BindRPC<RPCNames::Player_InitiateRevive>(&Player::ReceiveInitiateRevive);
    network.BindRPC<RPCNames::Player_CancelRevive>(&Player::ReceiveCancelRevive);
    network.BindRPC<RPCNames::Player_CompletedRevive>(&Player::CompletedRevive);
    network.BindRPC<RPCNames::Player_Revived>(&Player::Revived);
    network.BindRPC<RPCNames::Player_ClientAttachToRobot>(&Player::ReceiveAttachToRobot);
    network.BindRPC<RPCNames::Player_ClientDettachFromRobot>(&Player::ClientDettachFromRobot);
    network.BindRPC<RPCNames::Player_ClientAttachToObject>(&Player::ClientAttachToObject);
    network.BindRPC<RPCNames::Player_ClientDettachFromObject>(&Player::ClientDettachFromObject);
    network.BindRPC<RPCNames::Character_ServerDamageableGeometryServerTakeSlideDamage>(
        &Character::ServerDamageableGeometryServerTakeSlideDamage);
}

void Player::RefuseAbilityCall(const char* const call)
{
    ++m_uRefusedAbilityCalls;
    std::fprintf(stderr, "Abilities: %s for player %d refused\n", call, m_iPlayerIndex);
}

void Player::SendAbilityCallToHost(const std::uint32_t call)
{
    // The number must be an RPCNames::Id value, since the cast doesn't check it.
    PlayerCalls::SendToHost(*this, static_cast<RPCNames::Id>(call));
}

void Player::SendRevived(const bool nearTeam)
{
    // Arrives at Player::Revived on the clients through the binding above.
    PlayerCalls::SendToClients(*this, RPCNames::Player_Revived, nearTeam);
}

// The host starts a revive only for the owner's request, and judges it by its own copies: the reviver standing
// free, the nearest downed team-mate within reach. A client follows the host.
void Player::ReceiveInitiateRevive()
{
    if (!IsFromOwnerOrHere()) {
        RefuseAbilityCall("revive start");
        return;
    }
    InitiateRevive();
}

void Player::ReceiveCancelRevive()
{
    // Cancelling has the same sender rule as starting, so another player can't break off this
    // one's revive.
    if (!IsFromOwnerOrHere()) {
        RefuseAbilityCall("revive cancel");
        return;
    }
    CancelRevive();
}

std::uint32_t Player::CountLivingLocalPlayers()
{
    std::uint32_t count = 0;
    for (Player* const* player = GetAllPlayersBegin(); player != GetAllPlayersEnd(); ++player) {
        // Remote players and dead local ones are left out, so 0 means nobody on this machine is
        // still alive.
        if ((*player)->IsLocalPlayer() && !(*player)->IsDead())
            ++count;
    }
    return count;
}

} // namespace Kestrum
