/*
 * Carries slide damage from a client to the host and checks it there before it is applied.
 * RequestTakeDamage applies the record directly on the server or without a network, and otherwise
 * sends its fields as a remote call. The receiving method finds the player by call id, checks the
 * request in stages and rebuilds the record. It then goes back through RequestTakeDamage, which
 * takes the direct branch on the server.
 */
#include "game/characters/Character.h"

#include "core/objects/Object.h"
#include "game/characters/DamageInfo.h"
#include "game/player/Player.h"
#include "game/player/PlayerCalls.h"
#include "game/player/SlideDamageGate.h"
#include "game/weapons/Projectile.h"
#include "world/components/OnlineComponent.h"

#include <cstdint>

namespace Kestrum {

namespace {

// The player whose call object carries the 32-bit id.
Player* FindPlayerByCallId(const std::uint32_t id)
{
    for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player) {
        const Net::NetworkIDObject* const target = (*player)->GetCallTarget();
        // The call carries 32 bits, so the network id is cut to its low half before comparing.
        if (target && static_cast<std::uint32_t>(target->GetNetworkID()) == id)
            return *player;
    }
    return nullptr;
}

NetworkManager* NetworkOf(const Character* source)
{
    // A null source or one that is no player casts to null and falls back to the shared network
    // manager.
    const auto* const player = dynamic_cast<const Player*>(source);
    return player ? player->GetNetworkManager() : NetworkManager::GetInstance();
}

} // namespace

void Character::RequestTakeDamage(const std::uint32_t sourceId, const DamageInfo& damage)
{
    NetworkManager* const network = NetworkOf(damage.Source);
    if (!network || network->IsServer()) {
        TakeDamage(damage);
        return;
    }
    const Object* const owner = GetOwner();
    const auto* const online = owner ? static_cast<const OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    const Net::NetworkIDObject* const target = online ? online->GetNetworkObject(0) : nullptr;
    if (!target)
        return;
    // Only the first hit part travels; an empty list sends an empty name.
    const char* const part = damage.HitParts.IsEmpty() ? "" : damage.HitParts[0].CStr();
    network->CallRPC(GetRPCName(RPCNames::Character_ServerDamageableGeometryServerTakeSlideDamage), target, sourceId,
                     damage.Amount, damage.HitPosition, damage.Direction, part, Net::UnassignedNetworkGuid);
}

void Character::ServerDamageableGeometryServerTakeSlideDamage(const std::uint32_t sourceId, const float amount,
                                                              const Vector3D& hitPosition, const Vector3D& direction,
                                                              const char* const partName)
{
    Player* const source = FindPlayerByCallId(sourceId);
    const NetworkManager* const network = source ? source->GetNetworkManager() : nullptr;
    const PlayerSettings* const settings = source ? source->GetSettings() : nullptr;
    const Object* const owner = GetOwner();
    // The highest amount accepted: a multiplier of 1.5 and a slide damage of 40 allow up to 60.
    // Without settings it is 0.
    const float most = settings ? source->GetDamageMultiplier(DamageType_Slide) * settings->slideDashDamage : 0.0f;
    SlideDamageGate& gate = SlideDamageGate::GetShared();
    const double now = SlideDamageGate::Now();
    // The order matters: network is null whenever source is, so its test must come before source
    // is used. The negated range also refuses a NaN amount, which fails both comparisons.
    if (!network || !network->IsServer() || !source->IsOwnedBy(network->GetRPCSender()) || !owner ||
        owner->GetObjectType() != ObjectType_DamageableGeometry || !(amount >= 0.0f && amount <= most) ||
        !IsFiniteVector(hitPosition) || !IsFiniteVector(direction)) {
        gate.Refuse(SlideDamageGate::Malformed, sourceId, now);
        return;
    }
    // The host's copy of the player follows its owner's moves: it slides where the owner slid.
    if (!SlideDamageGate::HasSlidRecently(*source)) {
        gate.Refuse(SlideDamageGate::NotSliding, sourceId, now);
        return;
    }
    // Written as a negated comparison, so a distance that is not a number is refused too.
    if (!(SlideDamageGate::DistanceToGeometry(source->GetPosition(), *owner) <= SlideDamageGate::GetReach(*source))) {
        gate.Refuse(SlideDamageGate::TooFar, sourceId, now);
        return;
    }
    // Pace is kept per source id and per target, identified by its address. It comes last, so a
    // request refused above never reaches it.
    const SlideDamageGate::Verdict pace =
        gate.Pace(sourceId, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this)), now);
    if (pace != SlideDamageGate::Accepted) {
        gate.Refuse(pace, sourceId, now);
        return;
    }
    DamageInfo info;
    // Source, its object and the damage type are set from the host's own data; amount, position,
    // direction and part come from the call.
    info.Source = source;
    info.SourceObject = source->GetOwner();
    info.Amount = amount;
    info.HitPosition = hitPosition;
    info.Direction = direction;
    info.HitParts.PushBack(String(partName ? partName : ""));
    info.Type = DamageType_Slide;
    RequestTakeDamage(sourceId, info);
}

} // namespace Kestrum
