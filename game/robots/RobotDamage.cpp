/*
 * Carries a hit on a robot from the moment it lands to its replay on the other machines. On the
 * host, TakeDamage filters and scales the hit, lowers the health through Character and, at zero
 * health, hands out loot and credit before the robot dies. Area hits are sent at once. The others
 * wait in m_aPendingDamage until FlushDamageToClients sums them up per machine and sends them as
 * one 64-bit word for each summary. Clients check that a call comes from the host, unpack it and
 * replay only the visible side of the hit.
 */
#include "core/math/MathFunctions.h"
#include "core/objects/Object.h"
#include "engine/SessionPlayer.h"
#include "game/characters/DamageInfo.h"
#include "game/characters/PlayerCharacter.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "game/robots/RobotDamageBehavior.h"
#include "game/services/GameServices.h"
#include "game/settings/PlayerWeaponTables.h"
#include "game/settings/RobotSettings.h"
#include "online/GameInfo.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "world/components/OnlineComponent.h"
#include "render/draw/Mesh.h"
#include "world/components/ModelComponent.h"
#include "world/math/PackedAngle.h"
#include "world/physics/PhysXDamageCollisionComponent.h"
#include "world/physics/PhysXScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// Values at or below this count as zero here: the crit scale settings, the slow-down modifier, a
// ray's direction and its reach.
constexpr float Tolerance = 1.1920929e-7f;
// The largest value of the 24-bit amount field in a packed hit, 2^24 - 1. A float holds it
// exactly, so the comparison in PackDamage does not round.
constexpr std::uint32_t MaxPackedTotal = 16777215u;
// The robot's network sub-object that its calls reach.
// The largest knock-back a host sends, per axis.
constexpr float MaxRemoteKnockback = 100000.0f;
// The largest area hit a host sends.
constexpr float MaxRemoteAreaAmount = 16777215.0f;
// The most hits a robot keeps between two flushes.
constexpr std::uint32_t MaxPendingDamage = 128;
// The component type of the damage volumes.
constexpr std::int32_t DamageVolumeType = 19;

// Their quotient, maximum / adjustment, is the crit multiplier that fills the five-bit field; with
// these defaults it is 5. Packing and unpacking both use it, so host and clients need the same
// settings or the multiplier comes out different.
float g_critAdjustment = 1.0f;
float g_critMaximum = 5.0f;

// The list is built on first use, so a caller running during static initialisation finds it
// constructed. One list serves every robot.
Vector<ObjectHandle, MemoryBudgets::Game>& RobotHazards()
{
    static Vector<ObjectHandle, MemoryBudgets::Game> hazards;
    return hazards;
}

// The adjustment is a divisor and the quotient is one too, so both settings must be above zero
// before either is used.
bool HasCritScale()
{
    return g_critAdjustment > Tolerance && g_critMaximum > Tolerance;
}

// Scales the multiplier to 0..31 and cuts off the fraction. With the default ceiling of 5, a
// multiplier of 2 gives 2 / 5 * 31 = 12.4, stored as 12, which UnpackCrit turns back into about
// 1.94. A multiplier of 5 or more is stored as 31.
std::uint32_t PackCrit(const float critMultiplier)
{
    if (!HasCritScale() || !std::isfinite(critMultiplier))
        return 0;
    const float q = critMultiplier / (g_critMaximum / g_critAdjustment) * 31.0f;
    // Written as a negated comparison so that a NaN also ends up as 0 and does not reach the
    // integer cast.
    if (!(q > 0.0f))
        return 0;
    return q >= 31.0f ? 31u : static_cast<std::uint32_t>(q);
}

float UnpackCrit(const std::uint32_t q)
{
    // Without a usable scale the stored value is 0, so the neutral multiplier 1 is returned in its
    // place.
    return HasCritScale() ? static_cast<float>(q) / 31.0f * (g_critMaximum / g_critAdjustment) : 1.0f;
}

// Bits 0-15, shared by both packings.
std::uint32_t PackHitFlags(const float critMultiplier, const bool stuns, const bool crit, std::uint32_t playerIndex,
                           std::int32_t type)
{
    // Both values are limited first so that a bad index or type cannot spill into neighbouring
    // bits. The layout is crit multiplier in bits 0-4, stun in 5, crit in 6, player in 7-11 and
    // type in 12-15. For example crit step 12, stunning, no crit, player 2 and type 3 give 12 + 32
    // + 256 + 12288 = 12588.
    playerIndex = std::min(playerIndex, Robot::NoDamager);
    type = std::clamp(type, 0, static_cast<std::int32_t>(DamageType_None));
    return PackCrit(critMultiplier) | (stuns ? 1u << 5 : 0u) | (crit ? 1u << 6 : 0u) | (playerIndex << 7) |
           (static_cast<std::uint32_t>(type) << 12);
}

bool UnpackHitFlags(const std::uint32_t bits, DamageInfo& out, std::uint32_t& playerIndex)
{
    const std::uint32_t index = (bits >> 7) & 0x1Fu;
    const std::uint32_t type = (bits >> 12) & 0xFu;
    // The word comes from the network and its fields can hold more than the valid values. The
    // check stands before the first write, so a rejected word leaves both outputs untouched.
    if (index > Robot::NoDamager || type > static_cast<std::uint32_t>(DamageType_None))
        return false;
    out.CritMultiplier = UnpackCrit(bits & 0x1Fu);
    out.Stuns = (bits & (1u << 5)) != 0;
    out.IsCrit = (bits & (1u << 6)) != 0;
    out.Type = static_cast<std::int32_t>(type);
    playerIndex = index;
    return true;
}

PlayerCharacter* FindPlayerBySessionIndex(const std::uint32_t index)
{
    // NoDamager marks a hit without a player behind it, so it and anything above it find nobody.
    if (index >= Robot::NoDamager)
        return nullptr;
    for (PlayerCharacter* const* player = PlayerCharacter::GetAllPlayerCharactersBegin();
         player != PlayerCharacter::GetAllPlayerCharactersEnd(); ++player) {
        if (*player && (*player)->GetSessionPlayerIndex() == static_cast<std::int32_t>(index))
            return *player;
    }
    return nullptr;
}

// Has the signature SummarizeDamage expects for its machineOfDamager argument. An index outside
// the session yields the unassigned GUID.
Net::NetworkGuid SessionMachineOf(const std::uint32_t index)
{
    return index < SessionPlayerHandle::Count ? SessionPlayerHandle(static_cast<std::int32_t>(index)).GetMachineGUID()
                                              : Net::UnassignedNetworkGuid;
}

// The part name of the area hits a client replays.
const String& AreaOfEffectPartName()
{
    static const String name("AreaOfEffect");
    return name;
}

} // namespace

void Robot::BindDamageCalls(NetworkManager& network)
{
    // One of the calls is tested on behalf of the whole group, so binding again on the same
    // network manager does nothing. The group must therefore be bound together, here.
    if (network.IsRPCBound(static_cast<std::uint8_t>(RPCNames::Robot_ClientTakeDamage_Damager)))
        return;
    network.BindRPC<RPCNames::Robot_Explode>(&Robot::RemoteExplode);
    network.BindRPC<RPCNames::Robot_Crumble>(&Robot::RemoteCrumble);
    network.BindRPC<RPCNames::Robot_Ragdoll>(&Robot::RemoteRagdoll);
    network.BindRPC<RPCNames::Robot_ClientDropNuts>(&Robot::ClientDropNuts);
    network.BindRPC<RPCNames::Robot_ClientSpawnFuelTank>(&Robot::ClientSpawnFuelTank);
    network.BindRPC<RPCNames::Robot_ClientDropOilPool>(&Robot::ClientDropOilPool);
    network.BindRPC<RPCNames::Robot_ClientTakeDamage_Damager>(&Robot::ClientTakeDamage_Damager);
    network.BindRPC<RPCNames::Robot_ClientTakeDamage_NonDamager>(&Robot::ClientTakeDamage_NonDamager);
    network.BindRPC<RPCNames::Robot_ClientTakeAreaOfEffectDamage>(&Robot::ClientTakeAreaOfEffectDamage);
    network.BindRPC<RPCNames::Robot_ClientDestroyOwnerNoDeathEffects>(&Robot::ClientDestroyOwnerNoDeathEffects);
    network.BindRPC<RPCNames::Robot_ClientDiedDropNuts>(&Robot::ClientDiedDropNuts);
    network.BindRPC<RPCNames::Robot_ApplyDamageAcceleration>(&Robot::RemoteApplyDamageAcceleration);
    network.BindRPC<RPCNames::Robot_AddHazardTookDamageNumber>(&Robot::RemoteAddHazardTookDamageNumber);
}

Robot* Robot::FindByNetworkId(const std::uint16_t networkId)
{
    return FindRobotByNetworkId(networkId);
}

// Packing.

void Robot::SetCritScaleSettings(const float adjustment, const float maximum)
{
    // A setting that is not finite becomes 0, which HasCritScale reads as having no scale:
    // multipliers are then packed as 0 and unpacked as 1.
    g_critAdjustment = std::isfinite(adjustment) ? adjustment : 0.0f;
    g_critMaximum = std::isfinite(maximum) ? maximum : 0.0f;
}

// Bits 0-15 hold the hit flags, 16-31 the direction as an angle, 32-55 the whole part of the
// amount and 56-63 the part index. An amount of 37.9 travels as 37 and one of 0.6 as 0.
// UnpackDamage must be changed together with this layout.
std::uint64_t Robot::PackDamage(const float critMultiplier, const bool stuns, const bool crit,
                                const std::uint32_t playerIndex, const std::int32_t type, const Vector3D& direction,
                                const float total, const String& partName,
                                const PhysXDamageCollisionComponent* const component)
{
    const std::uint64_t flags = PackHitFlags(critMultiplier, stuns, crit, playerIndex, type);
    const std::uint64_t angle = static_cast<std::uint16_t>(DirectionToPackedAngle(direction));
    std::uint64_t amount = 0;
    // Casting a NaN, a negative or a too large float to an integer is undefined, so those cases
    // are settled before the cast: the first two give 0, the last the field's maximum.
    if (std::isfinite(total) && total > 0.0f)
        amount = total >= static_cast<float>(MaxPackedTotal) ? MaxPackedTotal : static_cast<std::uint64_t>(total);
    const std::uint64_t part = GetDamagePartIndex(component, partName);
    return flags | (angle << 16) | (amount << 32) | (part << 56);
}

bool Robot::UnpackDamage(const std::uint64_t packed, const PhysXDamageCollisionComponent* const component,
                         DamageInfo& out, std::uint32_t& playerIndex)
{
    // Everything is gathered in locals and copied out at the end, so a refused word changes
    // neither output.
    DamageInfo unpacked;
    std::uint32_t index = NoDamager;
    if (!UnpackHitFlags(static_cast<std::uint32_t>(packed & 0xFFFFu), unpacked, index))
        return false;
    unpacked.Direction = PackedAngleToDirection(static_cast<std::uint16_t>((packed >> 16) & 0xFFFFu));
    unpacked.Amount = static_cast<float>((packed >> 32) & 0xFFFFFFu);
    // One entry is added even when the index names no part; it is then an empty string.
    unpacked.HitParts.PushBack(GetDamagePartName(component, static_cast<std::uint32_t>(packed >> 56)));
    out = unpacked;
    playerIndex = index;
    return true;
}

std::uint16_t Robot::PackAreaDamage(const float critMultiplier, const bool stuns, const bool crit,
                                    const std::uint32_t playerIndex, const std::int32_t type)
{
    // The 16-bit word has no room for amount, direction or part. The amount travels as an argument
    // of its own, and ClientTakeAreaOfEffectDamage fills in the rest.
    return static_cast<std::uint16_t>(PackHitFlags(critMultiplier, stuns, crit, playerIndex, type));
}

bool Robot::UnpackAreaDamage(const std::uint16_t packed, DamageInfo& out, std::uint32_t& playerIndex)
{
    return UnpackHitFlags(packed, out, playerIndex);
}

std::uint32_t Robot::GetDamagePartIndex(const PhysXDamageCollisionComponent* const component, const String& partName)
{
    if (!component || partName.IsEmpty())
        return NoPartIndex;
    // The count is capped so that no real volume can be given the index that means "no part". If
    // two volumes share a name, the first one is returned. The index only names the same part on
    // the other machine if its volumes are in the same order.
    const std::uint32_t count = std::min(component->GetVolumeCount(), NoPartIndex);
    for (std::uint32_t index = 0; index < count; ++index) {
        const char* name = nullptr;
        if (component->GetVolumeName(name, index) && name && partName == String(name))
            return index;
    }
    return NoPartIndex;
}

String Robot::GetDamagePartName(const PhysXDamageCollisionComponent* const component, const std::uint32_t index)
{
    const char* name = nullptr;
    // The index is checked against the volume count before the lookup, because it may have come
    // out of a packet.
    if (!component || index >= NoPartIndex || index >= component->GetVolumeCount() ||
        !component->GetVolumeName(name, index) || !name)
        return String();
    return String(name);
}

// Summaries.

void Robot::DamageSummary::Add(const DamageInfo& damage)
{
    // Position and direction are only summed here and become means in Average, which has to run
    // once, after the last Add.
    hitPosition += damage.HitPosition;
    direction += damage.Direction;
    stuns = stuns || damage.Stuns;
    crit = crit || damage.IsCrit;
    // The first real type stays, but a slide or body slam replaces whatever is there. An ordinary
    // hit followed by a slide is reported as a slide, and so is a slide followed by an ordinary
    // hit.
    if (type == DamageType_None || damage.Type == DamageType_Slide || damage.Type == DamageType_BodySlam)
        type = damage.Type;
    total += damage.Amount;
    // The first part name that is not empty stands for the whole batch.
    if (partName.IsEmpty() && !damage.HitParts.IsEmpty())
        partName = damage.HitParts[0];
    critMultiplier = std::max(critMultiplier, damage.CritMultiplier);
    ++count;
}

void Robot::DamageSummary::Average()
{
    // A summary without hits is left as it is, which avoids dividing by zero. The total remains a
    // sum: hits of 10, 20 and 30 at x = 1, 2 and 6 give a total of 60 at x = 3.
    if (count == 0)
        return;
    hitPosition /= static_cast<float>(count);
    direction /= static_cast<float>(count);
}

// Splits the same records anew for each machine, so that each hit lands in exactly one of its two
// summaries. With hits by player 0 on machine A and player 1 on machine B, A gets the first as its
// own and the second under others, B the reverse, and a third machine gets both under others.
void Robot::SummarizeDamage(const PendingDamage* const pending, const std::uint32_t count,
                            const Net::NetworkGuid* const machines, const std::uint32_t machineCount,
                            Net::NetworkGuid (*const machineOfDamager)(std::uint32_t),
                            Vector<PeerDamageSummaries, MemoryBudgets::Game>& out)
{
    out.Clear();
    out.Reserve(machineCount);
    for (std::uint32_t m = 0; m < machineCount; ++m) {
        PeerDamageSummaries summaries;
        summaries.machine = machines[m];
        for (std::uint32_t index = 0; index < count; ++index) {
            const PendingDamage& record = pending[index];
            // Hits without a player are sorted out before the lookup. Without a lookup function
            // all hits go to others.
            const bool own = record.damager < NoDamager && machineOfDamager &&
                             machineOfDamager(record.damager) == machines[m];
            if (own) {
                summaries.own.Add(record.damage);
                summaries.own.playerIndex = record.damager;
            } else {
                summaries.others.Add(record.damage);
            }
        }
        summaries.own.Average();
        summaries.others.Average();
        out.PushBack(summaries);
    }
}

// Intake.

void Robot::SetHazardAttachedToRobot(const ObjectHandle hazard, const bool attached)
{
    // Adding a handle twice keeps one entry, so a single detach is enough to remove it. Entries
    // leave the list only through a call with attached false.
    auto& hazards = RobotHazards();
    const auto found = hazards.Find(hazard);
    if (attached && found == hazards.End() && hazard.IsValid())
        hazards.PushBack(hazard);
    else if (!attached && found != hazards.End())
        hazards.Erase(found);
}

bool Robot::IsHazardAttachedToRobot(const ObjectHandle hazard)
{
    return hazard.IsValid() && RobotHazards().Contains(hazard);
}

void Robot::SetExplosionDamageRange(const float minimum, const float maximum)
{
    // The pair is taken whole or not at all: a negative minimum or a maximum below the minimum
    // leaves the previous range in force.
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || minimum < 0.0f || maximum < minimum)
        return;
    m_fOtherDamageMin = minimum;
    m_fOtherDamageMax = maximum;
}

// Runs on host and clients. Both apply the filters, tell the behaviour and pass the hit to
// Character; level scaling, recording, loot and death belong to the host alone.
void Robot::TakeDamage(const DamageInfo& info)
{
    // A NaN or infinity is stopped here, before it can spread into health, velocity or the sums of
    // a batch.
    if (!std::isfinite(info.Amount) || !info.Knockback.IsFinite())
        return;
    const bool host = IsHost();
    // Every hit keeps the combo meter from draining, even one the robot then ignores.
    if (ComboService* const combo = host ? GameServices::Combo() : nullptr)
        combo->ResetComboDecayDelay();
    // While the robot is being thrown, only world damage gets through.
    if (m_bBeingThrown && info.Type != DamageType_World)
        return;
    DamageInfo copy = info;
    // Without a source, a self-inflicted hit passes the filter for robot sources below and earns
    // no player any credit.
    if (copy.IsSelfDamage)
        copy.Source = nullptr;
    RobotBehavior* const behavior = GetBehavior();
    if (behavior) {
        // Absorbing removes the damage but not the hit: it goes on with an amount of 0 and still
        // gives a flash, a record and a number. CanTakeDamage, asked next with the amount already
        // zeroed, can drop the hit altogether.
        if (behavior->AbsorbsDamage(copy))
            copy.Amount = 0.0f;
        if (!behavior->CanTakeDamage(copy))
            return;
    }
    // A hazard attached to a robot counts as that robot's weapon, so its damage is refused like
    // that of a robot itself.
    if (!m_bTakesDamageFromRobots && copy.Source && !info.IsSelfDamage) {
        const Object* const source = copy.Source->GetOwner();
        if (source && (source->GetObjectType() == ObjectType_Robot ||
                       (source->GetObjectType() == ObjectType_DamageableGeometry &&
                        IsHazardAttachedToRobot(source->GetHandle()))))
            return;
    }
    if (behavior)
        behavior->OnDamaged(copy);

    // Read before Character lowers the health. Later steps use it to tell the hit that kills from
    // one on a robot already dead.
    const bool wasAlive = !IsDead();
    auto* const player = dynamic_cast<PlayerCharacter*>(copy.Source);
    if (host) {
        std::uint32_t damager = NoDamager;
        if (player) {
            const std::int32_t most = GetMaxDamageLevelDifference();
            // Scales the hit by the level gap, limited to the range -most..most. With a limit of
            // 10 and a multiplier of 0.5, a player five levels above turns 100 into 100 + 100 *
            // 0.5 * 0.5 = 125, and one five levels below turns it into 75. A scaled hit does at
            // least 1; hits of 0 are skipped, so an absorbed hit stays at 0.
            if (copy.Amount > 0.0f && most > 0) {
                const std::int32_t difference =
                    std::clamp(static_cast<std::int32_t>(player->GetPlayerLevel()) - GetLevel(), -most, most);
                if (difference != 0)
                    copy.Amount = std::max(1.0f, copy.Amount + copy.Amount *
                                                                    (static_cast<float>(difference) /
                                                                     static_cast<float>(most)) *
                                                                    GetDamageLevelDifferenceMultiplier());
            }
            // Only an index with a valid session player is recorded; otherwise the hit keeps
            // NoDamager and clients see it as nobody's.
            const std::int32_t index = player->GetSessionPlayerIndex();
            if (index >= 0 && SessionPlayerHandle(index).IsValid())
                damager = static_cast<std::uint32_t>(index);
        }
        SendAnimationRequest(m_uOnHitNodeId, m_uOnHitRequestId);
        if (RobotDamageBehavior* const damage = GetDamageBehavior())
            damage->OnTakeDamage(copy);
        // Area hits skip the batch and go to the clients straight away, with the amount as a
        // float. Every other hit is recorded for the next flush.
        if (copy.IsAreaEffect) {
            if (NetworkManager* const network = NetworkManager::GetInstance()) {
                const Net::NetworkIDObject* const target = GetCallTarget();
                if (target && network->IsServer() && network->GetConnectionCount() > 0 &&
                    network->CallRPC(GetRPCName(RPCNames::Robot_ClientTakeAreaOfEffectDamage), target, copy.Amount,
                                     PackAreaDamage(copy.CritMultiplier, copy.Stuns, copy.IsCrit, damager, copy.Type),
                                     Net::UnassignedNetworkGuid))
                    ++m_uDamageMessagesSent;
            }
        } else {
            RecordDamage(copy, damager);
        }
        // Shows the number to a player on the host's own machine. A remote player gets it from the
        // replay of the batch.
        if (player && player->IsLocalPlayer())
            ShowDamageNumber(copy, GetDamageNumberScale());
        if (wasAlive) {
            StartHitFlash();
            if (copy.SlowdownSpeedModifier > Tolerance)
                AddSpeedModifier(copy.SlowdownSpeedModifier, copy.SlowdownDuration);
        }
    }

    // A dead robot loses no more health, but its body can still be pushed.
    if (!wasAlive) {
        if (copy.ApplyKnockback)
            ApplyDamageAcceleration(copy.Knockback);
    } else {
        if (KnocksBack(copy.Type)) {
            Character::TakeDamage(copy);
        } else {
            // The push is switched off in a second copy, so the damage still counts while the one
            // used for loot below keeps its original flag.
            DamageInfo still = copy;
            still.ApplyKnockback = false;
            Character::TakeDamage(still);
        }
    }

    // Hits on a robot that was already dead end here, so loot, tallies and death happen once.
    if (!host || !wasAlive)
        return;
    Object* const owner = GetOwner();
    const char* const name = owner ? owner->GetName().CStr() : "";
    std::fprintf(stderr, "Robots: \"%s\" takes %.1f %s damage, health %.1f\n", name, static_cast<double>(copy.Amount),
                 DamageTypeToString(copy.Type).CStr(), static_cast<double>(GetHealth()));
    if (GetHealth() > 0.0f)
        return;
    std::fprintf(stderr, "Robots: \"%s\" killed, %d combo points\n", name, m_iComboPoints);
    DropLoot(copy);
    if (copy.KillTallyId != 0 && player && player->GetSessionPlayerIndex() >= 0 &&
        SessionPlayerHandle(player->GetSessionPlayerIndex()).IsValid())
        player->AddKillTally(copy.KillTallyId);
    if (copy.DeflectingAttackId != 0 && player)
        CountPunchedBulletKill(copy.DeflectingAttackId, player);
    Died();
}

void Robot::RecordDamage(const DamageInfo& damage, const std::uint32_t damagerIndex)
{
    if (!IsHost())
        return;
    // Every update flushes the records, but a queued robot may wait several frames for its update: a burst
    // longer than this goes out early rather than piling up.
    if (m_aPendingDamage.GetSize() >= MaxPendingDamage)
        FlushDamageToClients();
    PendingDamage record;
    record.damage = damage;
    // A record can wait several frames, so it keeps no pointers to things that might be gone by
    // then. The damager index is what says who made the hit.
    record.damage.Source = nullptr;
    record.damage.SourceObject = nullptr;
    record.damager = std::min(damagerIndex, NoDamager);
    m_aPendingDamage.PushBack(record);
}

// Leaves the list empty on every path. Without a server, a network object or game info, the
// records are dropped and not saved for later.
void Robot::FlushDamageToClients()
{
    if (m_aPendingDamage.IsEmpty())
        return;
    NetworkManager* const network = NetworkManager::GetInstance();
    const Net::NetworkIDObject* const target = GetCallTarget();
    const GameInfo* const gameInfo = network ? network->GetGameInfo() : nullptr;
    if (!network || !network->IsServer() || !target || !gameInfo) {
        m_aPendingDamage.Clear();
        return;
    }
    Net::NetworkGuid machines[SessionPlayerHandle::Count];
    std::uint32_t machineCount = 0;
    for (std::int32_t index = 0; index < static_cast<std::int32_t>(SessionPlayerHandle::Count); ++index) {
        const SessionPlayerHandle player(index);
        // The host's own players have already seen the hit, and a machine still loading the level
        // is left out.
        if (!player.IsValid() || player.IsLocal() || !gameInfo->HasPlayerLoadedLevel(player))
            continue;
        const Net::NetworkGuid machine = player.GetMachineGUID();
        // Two players on one machine give one entry, so that machine gets the batch once. Each
        // session slot adds at most one machine, so the array cannot overflow.
        if (std::find(machines, machines + machineCount, machine) == machines + machineCount)
            machines[machineCount++] = machine;
    }
    Vector<PeerDamageSummaries, MemoryBudgets::Game> summaries;
    SummarizeDamage(m_aPendingDamage.GetData(), m_aPendingDamage.GetSize(), machines, machineCount, &SessionMachineOf,
                    summaries);
    const PhysXDamageCollisionComponent* const volumes = GetDamageVolumes();
    for (const PeerDamageSummaries& peer : summaries) {
        // A machine can get two calls for one flush. Its own player's hits include the exact mean
        // position; the others go without a position and without a player index.
        if (peer.own.count > 0) {
            const DamageSummary& s = peer.own;
            if (network->CallRPC(GetRPCName(RPCNames::Robot_ClientTakeDamage_Damager), target, s.hitPosition,
                                 PackDamage(s.critMultiplier, s.stuns, s.crit, s.playerIndex, s.type, s.direction,
                                            s.total, s.partName, volumes),
                                 peer.machine))
                ++m_uDamageMessagesSent;
        }
        if (peer.others.count > 0) {
            const DamageSummary& s = peer.others;
            if (network->CallRPC(GetRPCName(RPCNames::Robot_ClientTakeDamage_NonDamager), target,
                                 PackDamage(s.critMultiplier, s.stuns, s.crit, NoDamager, s.type, s.direction, s.total,
                                            s.partName, volumes),
                                 peer.machine))
                ++m_uDamageMessagesSent;
        }
    }
    m_aPendingDamage.Clear();
}

// The clients' side.

const PhysXDamageCollisionComponent* Robot::GetDamageVolumes() const
{
    const Object* const owner = GetOwner();
    // The cast gives null both for a missing component and for one of another class, so callers
    // test a single result.
    return owner ? dynamic_cast<const PhysXDamageCollisionComponent*>(owner->GetComponentByType(DamageVolumeType))
                 : nullptr;
}

bool Robot::KnocksBack(const std::int32_t damageType) const
{
    // The damage behaviour's settings decide when there are any. Otherwise every type knocks back
    // except a slide, which depends on the robot's own flag.
    const RobotDamageBehavior* const damage = GetDamageBehavior();
    if (damage && damage->GetSettings())
        return damage->KnocksBack(damageType);
    return damageType == DamageType_Slide ? m_bKnockedBackFromSlide : true;
}

namespace {

// Keeps the nearest hit of a ray on one object's shapes of the wanted name (any name when empty).
class PartHitCollector {
public:
    // The name is kept by reference, so the string passed in must outlive the collector.
    PartHitCollector(const ObjectHandle owner, const String& partName) : m_owner(owner), m_partName(partName) {}
    bool OnHit(const ObjectHandle object, const char* const actorName, const Vector3D& point, const float distance)
    {
        if (object != m_owner || (!m_partName.IsEmpty() && m_partName != String(actorName ? actorName : "")))
            return true;
        // The distance starts at 0, which no hit could beat, so the flag lets the first one in.
        // Comparing distances makes the result independent of the order in which hits arrive.
        if (!m_found || distance < m_distance) {
            m_found = true;
            m_distance = distance;
            m_point = point;
        }
        return true;
    }
    bool IsFound() const { return m_found; }
    const Vector3D& GetPoint() const { return m_point; }

private:
    ObjectHandle m_owner;
    const String& m_partName;
    bool m_found = false;
    float m_distance = 0.0f;
    Vector3D m_point;
};

} // namespace

// Finds the point where a part's surface lies in the given direction from the origin. On false,
// hitPoint is left untouched.
bool Robot::RaycastPart(const Vector3D& origin, const Vector3D& direction, const String& partName,
                        Vector3D& hitPoint) const
{
    const Object* const owner = GetOwner();
    const auto* const model = owner ? static_cast<const ModelComponent*>(owner->GetModelComponent()) : nullptr;
    const Mesh* const mesh = model ? model->GetMesh() : nullptr;
    const PhysXDamageCollisionComponent* const volumes = GetDamageVolumes();
    PhysXScene* const scene = volumes ? volumes->GetHeldScene() : nullptr;
    Vector3D unit = direction;
    if (!mesh || !scene || !origin.IsFinite() || !unit.IsFinite() || !unit.Normalize(Tolerance))
        return false;
    // Half the diagonal of the mesh's bounds, which sets how far out the ray starts.
    const float reach = mesh->GetBounds().GetHalfExtents().Length();
    if (!std::isfinite(reach) || !(reach > Tolerance))
        return false;
    // The volumes of that name say which groups the ray meets; a robot without volumes has no parts to find.
    std::uint32_t groups = 0;
    for (std::uint32_t index = 0; index < volumes->GetVolumeCount(); ++index) {
        const char* name = nullptr;
        std::uint16_t group = 0;
        // The group becomes a bit of a 32-bit mask, and a shift by 32 or more would be undefined.
        if (!volumes->GetVolumeName(name, index) || !volumes->GetVolumeGroup(group, index) || group >= 32)
            continue;
        if (partName.IsEmpty() || partName == String(name ? name : ""))
            groups |= 1u << group;
    }
    if (groups == 0)
        return false;
    PartHitCollector collector(owner->GetHandle(), partName);
    // The ray runs from outside back through the origin, so the nearest hit is the outer surface
    // on the side the direction points to. With a reach of 1.5 it starts 3 units out, travels 6
    // and ends 3 units beyond the origin.
    scene->RaycastAllWithCallback(origin + unit * (2.0f * reach), -unit, 4.0f * reach,
                                  RaycastAllCallback::FromMember(&collector, &PartHitCollector::OnHit), groups);
    if (!collector.IsFound())
        return false;
    hitPoint = collector.GetPoint();
    return true;
}

const Net::NetworkIDObject* Robot::GetCallTarget() const
{
    const Object* const owner = GetOwner();
    const auto* const online = owner ? static_cast<const OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    // Null without an owner, an online component or the sub-object; the senders here then send
    // nothing.
    return online ? online->GetNetworkObject(RobotNetworkObject) : nullptr;
}

bool Robot::IsCallFromHost() const
{
    return !NetworkManager::GetHostCallRefusal(NetworkManager::GetInstance());
}

void Robot::RefuseCall(const char* const call)
{
    ++m_uRefusedCalls;
    const Object* const owner = GetOwner();
    std::fprintf(stderr, "Robots: %s for \"%s\" refused\n", call, owner ? owner->GetName().CStr() : "");
}

float Robot::GetDamageNumberScale() const
{
    const RobotSettings* const settings = GetSettings();
    return settings ? settings->damageNumberScale : 1.0f;
}

void Robot::ShowDamageNumber(const DamageInfo& damage, const float scale)
{
    // A robot's hit of 0 still shows, as the digit 0.
    AddDamageNumber(damage, scale, true);
    ++m_uDamageNumbers;
}

// Replays what a hit looks like without calling Character::TakeDamage, so it takes off no health
// itself. The number appears only on the machine of the player who made the hit.
void Robot::ReplayDamage(const DamageInfo& damage, const std::uint32_t playerIndex)
{
    SendAnimationRequest(m_uOnHitNodeId, m_uOnHitRequestId);
    const PlayerCharacter* const player = FindPlayerBySessionIndex(playerIndex);
    if (player && player->IsLocalPlayer())
        ShowDamageNumber(damage, GetDamageNumberScale());
    if (RobotDamageBehavior* const behavior = GetDamageBehavior())
        behavior->OnTakeDamage(damage);
    StartHitFlash();
}

void Robot::ClientTakeDamage_Damager(const Vector3D& hitPosition, const std::uint64_t packed)
{
    const PhysXDamageCollisionComponent* const volumes = GetDamageVolumes();
    DamageInfo damage;
    std::uint32_t playerIndex = NoDamager;
    // All checks come before any effect, and || stops at the first failure, so a call that is not
    // from the host is not even unpacked.
    if (!IsCallFromHost() || !hitPosition.IsFinite() || !UnpackDamage(packed, volumes, damage, playerIndex)) {
        RefuseCall("a damage batch");
        return;
    }
    damage.HitPosition = hitPosition;
    damage.Source = FindPlayerBySessionIndex(playerIndex);
    ReplayDamage(damage, playerIndex);
}

void Robot::ClientTakeDamage_NonDamager(const std::uint64_t packed)
{
    // These calls bring no position, so the robot's own is used. The host packs them with
    // NoDamager, so no number is shown.
    ClientTakeDamage_Damager(GetPosition(), packed);
}

void Robot::ClientTakeAreaOfEffectDamage(const float amount, const std::uint16_t packed)
{
    DamageInfo damage;
    std::uint32_t playerIndex = NoDamager;
    // The finite test is needed besides the limits, since a NaN is neither below 0 nor above the
    // maximum.
    if (!IsCallFromHost() || !std::isfinite(amount) || amount < 0.0f || amount > MaxRemoteAreaAmount ||
        !UnpackAreaDamage(packed, damage, playerIndex)) {
        RefuseCall("an area hit");
        return;
    }
    damage.Amount = amount;
    damage.HitPosition = GetPosition();
    // The packed word has neither direction nor part, so the replay uses a fixed direction and the
    // shared area part name.
    damage.Direction = Vector3D(0.0f, 0.0f, 1.0f);
    damage.HitParts.PushBack(AreaOfEffectPartName());
    damage.IsAreaEffect = true;
    damage.Source = FindPlayerBySessionIndex(playerIndex);
    ReplayDamage(damage, playerIndex);
}

void Robot::AddHazardTookDamageNumber()
{
    // The mark is a plain 1 at scale 1, independent of the robot's settings and of the damage
    // really done.
    DamageInfo mark;
    mark.Amount = 1.0f;
    ShowDamageNumber(mark, 1.0f);
}

void Robot::RemoteAddHazardTookDamageNumber()
{
    if (!IsCallFromHost()) {
        RefuseCall("a hazard damage number");
        return;
    }
    AddHazardTookDamageNumber();
}

void Robot::ApplyDamageAcceleration(const Vector3D& velocity)
{
    if (!velocity.IsFinite())
        return;
    // The push acts on this machine first and is then passed on by the server; on a client the
    // server test fails and it stays local.
    Character::ApplyDamageAcceleration(velocity);
    NetworkManager* const network = NetworkManager::GetInstance();
    const Net::NetworkIDObject* const target = GetCallTarget();
    if (network && network->IsServer() && target && network->GetConnectionCount() > 0)
        network->CallRPC(GetRPCName(RPCNames::Robot_ApplyDamageAcceleration), target, velocity,
                         Net::UnassignedNetworkGuid);
}

void Robot::RemoteApplyDamageAcceleration(const Vector3D& velocity)
{
    // The limit applies to each axis, not to the length: (100000, 100000, 0) passes, while 100001
    // on a single axis is refused.
    if (!IsCallFromHost() || !velocity.IsFinite() || std::fabs(velocity.x) > MaxRemoteKnockback ||
        std::fabs(velocity.y) > MaxRemoteKnockback || std::fabs(velocity.z) > MaxRemoteKnockback) {
        RefuseCall("a knock-back");
        return;
    }
    std::fprintf(stderr, "Robots: robot %u takes the host's push (%.1f, %.1f, %.1f)\n",
                 static_cast<unsigned>(GetNetworkId()), velocity.x, velocity.y, velocity.z);
    // Calls the base version directly, because Robot's own would go on to the sending step.
    Character::ApplyDamageAcceleration(velocity);
}

} // namespace Kestrum
