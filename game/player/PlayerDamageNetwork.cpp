/*
 * Moves a player's damage events between machines. The Send methods address a call to the owner,
 * the clients or the host through PlayerCalls, and the methods bound in BindDamageCalls receive it
 * on the other side. A receiver checks the sender and the numbers first, then either counts and
 * logs a refusal or runs the gameplay method. All but the health pack request must come from the
 * host; that one runs from client to host.
 */
#include "game/player/Player.h"

#include "core/math/MathFunctions.h"
#include "game/characters/DamageInfo.h"
#include "game/player/PlayerCalls.h"
#include "game/weapons/Projectile.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "world/components/RPCName.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// A received rotation is a unit quaternion within what its 16-bit components can carry.
constexpr float UnitQuaternionTolerance = 0.01f;

// A quaternion's dot product with itself is its squared length, so lengths from about 0.995 to
// 1.005 pass, while an all-zero rotation gives 0 and fails.
bool IsUnitRotation(const Quaternion& rotation)
{
    return IsFiniteQuaternion(rotation) && std::fabs(rotation.Dot(rotation) - 1.0f) <= UnitQuaternionTolerance;
}

} // namespace

void Player::BindDamageCalls(NetworkManager& network)
{
    // The stun call stands for the whole group: once it is bound, the others are taken as bound
    // too, so a second call of this method binds nothing twice.
    if (network.IsRPCBound(static_cast<std::uint8_t>(RPCNames::Player_Stun)))
        return;
    network.BindRPC<RPCNames::Player_Stun>(&Player::ClientStun);
    network.BindRPC<RPCNames::Player_ApplyDamageAcceleration>(&Player::ClientApplyDamageAcceleration);
    network.BindRPC<RPCNames::Player_PlayTakeDamageEffects>(&Player::ClientPlayTakeDamageEffects);
    network.BindRPC<RPCNames::Player_UseHealthPack>(&Player::RemoteUseHealthPack);
    network.BindRPC<RPCNames::Player_PlayUseHealthPackFailEffects>(&Player::ClientPlayUseHealthPackFailEffects);
    // A character's call: it runs on any character's object, and the player's answer is its own.
    network.BindRPC<RPCNames::Character_Died>(&Character::ReceiveDied);
}

// Only counts and logs; the caller has to return by itself afterwards.
void Player::RefuseDamageCall(const char* const call)
{
    ++m_uRefusedDamageCalls;
    std::fprintf(stderr, "Corvane: %s for player %d refused\n", call, m_iPlayerIndex);
}

void Player::ClientStun(const float duration, const bool postTeleport)
{
    // The finite test is needed beside the limit: a comparison with NaN is false, so NaN would
    // pass the test against MaxRemoteStunSeconds.
    if (!IsFromHostPeer() || !IsLocalPlayer() || !std::isfinite(duration) || duration > MaxRemoteStunSeconds) {
        RefuseDamageCall("stun");
        return;
    }
    // The hit that stuns may be the one that kills; a stun reaching a downed player after its death stays out.
    if (!IsDead())
        Stun(duration, postTeleport);
}

void Player::ClientApplyDamageAcceleration(const Vector3D& acceleration)
{
    // The limit holds for each axis in both directions: with a limit of 50, an x of -60 is refused
    // just as 60 is.
    const float limit = GetNetSpeedLimit();
    if (!IsFromHostPeer() || !IsLocalPlayer() || !IsFiniteVector(acceleration) ||
        std::fabs(acceleration.x) > limit || std::fabs(acceleration.y) > limit || std::fabs(acceleration.z) > limit) {
        RefuseDamageCall("knock-back");
        return;
    }
    ApplyDamageAcceleration(acceleration);
}

void Player::ClientPlayTakeDamageEffects(const Vector3D& hitPosition, const Quaternion& hitRotation,
                                         const std::uint16_t damageType, const float amount,
                                         const std::uint32_t hitReaction, const bool critical)
{
    // No local-player test here, unlike stun and knock-back: clients show these effects on other
    // machines' players too. DamageType_None is itself accepted, as the highest value allowed.
    if (!IsFromHostPeer() || !IsFiniteVector(hitPosition) || !IsUnitRotation(hitRotation) ||
        !std::isfinite(amount) || amount < 0.0f || damageType > DamageType_None) {
        RefuseDamageCall("damage effects");
        return;
    }
    PlayTakeDamageEffects(hitPosition, hitRotation, damageType, amount, hitReaction, critical);
}

void Player::ClientPlayUseHealthPackFailEffects()
{
    if (!IsFromHostPeer()) {
        RefuseDamageCall("health pack failure effects");
        return;
    }
    PlayUseHealthPackFailEffects();
}

void Player::RemoteUseHealthPack(bool)
{
    // The host takes the request from the player's owner only, and a request never heals for free: the pack is
    // used whatever the client's flag says. Offline there is no sender but this machine.
    const NetworkManager* const network = GetNetworkManager();
    // With a network manager both conditions must hold, so a machine that is not the server
    // refuses the call whoever sent it.
    if (network && !(network->IsServer() && IsOwnedBy(network->GetRPCSender()))) {
        RefuseDamageCall("health pack");
        return;
    }
    UseHealthPack(true);
}

void Player::ReceiveDied()
{
    if (!IsFromHostPeer()) {
        RefuseDamageCall("death");
        return;
    }
    // A repeated death call ends here without counting as refused, so Died runs once for as long
    // as the flag stays set.
    if (m_bDeathHandled)
        return;
    m_bDeathHandled = true;
    Died();
}

// The arguments follow the parameter order of ClientStun, which receives them; change both
// together.
bool Player::SendStunToOwner(const float duration, const bool postTeleport)
{
    return PlayerCalls::SendToOwner(*this, RPCNames::Player_Stun, duration, postTeleport);
}

bool Player::SendDamageAccelerationToOwner(const Vector3D& acceleration)
{
    return PlayerCalls::SendToOwner(*this, RPCNames::Player_ApplyDamageAcceleration, acceleration);
}

void Player::SendTakeDamageEffects(const Vector3D& hitPosition, const Quaternion& hitRotation,
                                   const std::uint16_t damageType, const float amount,
                                   const std::uint32_t hitReaction, const bool critical)
{
    PlayerCalls::SendToClients(*this, RPCNames::Player_PlayTakeDamageEffects, hitPosition, hitRotation, damageType, amount,
               hitReaction, critical);
}

void Player::SendUseHealthPackFailEffects()
{
    PlayerCalls::SendToClients(*this, RPCNames::Player_PlayUseHealthPackFailEffects);
}

void Player::SendDied()
{
    PlayerCalls::SendToClients(*this, RPCNames::Character_Died);
}

// Does nothing for a player who is not local. The flag travels with the call, but
// RemoteUseHealthPack ignores it and uses up a pack.
void Player::SendUseHealthPack(const bool consume)
{
    if (IsLocalPlayer())
        PlayerCalls::SendToHost(*this, RPCNames::Player_UseHealthPack, consume);
}

} // namespace Kestrum
