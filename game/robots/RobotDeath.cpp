/*
 * Turns a robot's death into nuts, loot, debris and removal from the level, and keeps clients in
 * step with the host. Died is the centre: the host settles the nut amount and sends it with the
 * seed, then the robot leaves play, and the damage-state machine picks the ending, such as
 * Ragdoll, Explode or Crumble. A client reaches the same functions through the handlers at the
 * end, which first check that the call came from the host. Nut drops are rebuilt on each machine
 * from a seed instead of being sent nut by nut, so the planning code must give the same result
 * everywhere. The endings queue the owning object for destruction as their last step, so callers
 * must not touch the robot afterwards.
 */
#include "core/events/GameEventManager.h"
#include "core/math/GlobalRandom.h"
#include "core/math/StaticRandom.h"
#include "core/objects/IObjectOwner.h"
#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "game/characters/AttachedObjects.h"
#include "game/characters/PlayerCharacter.h"
#include "game/progress/NutTable.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "game/robots/RobotDamageBehavior.h"
#include "game/services/GameServices.h"
#include "game/services/ISpawn.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotDeathEffectLoadBalancing.h"
#include "game/settings/RobotSettings.h"
#include "online/NetworkManager.h"
#include "online/NetworkValues.h"
#include "platform/net/BitStream.h"
#include "platform/net/NetworkIDMember.h"
#include "online/RPCTable.h"
#include "world/components/LifetimeComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/scene/SceneManager.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXDamageCollisionComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <unordered_map>
namespace Kestrum {

namespace {

constexpr std::uint32_t NutSeedCount = Robot::LastNutSeed - Robot::FirstNutSeed + 1;

// The host's offset of the next drop's seed; lives for the process.
std::uint16_t g_nextNutSeedOffset = 0;

constexpr float PieceDirectionTolerance = 1.1920929e-7f;
// The physics body flag that keeps a piece in the play plane.
constexpr std::uint32_t FreezeYFlag = 4;
// The group of corpses and their pieces, which the players' movement passes.
constexpr std::int32_t DebrisCollisionGroup = 17;
// The speed of an exploding robot's pieces, before their random share.
constexpr float ExplodeSpeed = 800.0f;

// Where the host may place a robot's oil pool.
constexpr float MaxRemoteCoordinate = 1.0e6f;

// One generator serves every robot. PlanNuts seeds it anew for each plan, so no state carries over
// from one drop to the next.
StaticRandom& NutGenerator()
{
    static StaticRandom generator;
    return generator;
}

// A game without a network manager counts as the host, so offline play takes the host's branches
// throughout.
bool IsAuthority()
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    return !network || network->IsServer();
}

// Never less than 1, so the player count multiplier and the pickup chance are not asked for zero
// players.
std::uint32_t GetPlayerCount()
{
    return std::max(1u, PlayerCharacter::GetPlayerCharacterCount());
}

// FNV-1a over each nut's template name, value and launch velocity bits.
std::uint64_t DigestNuts(const Vector<Robot::NutSpawn, MemoryBudgets::Game>& nuts)
{
    std::uint64_t digest = 0xCBF29CE484222325ull;
    const auto mix = [&digest](const void* const data, const std::size_t size) {
        const auto* const bytes = static_cast<const unsigned char*>(data);
        for (std::size_t index = 0; index < size; ++index) {
            digest ^= bytes[index];
            digest *= 0x100000001B3ull;
        }
    };
    for (const Robot::NutSpawn& nut : nuts) {
        const char* const name = nut.templateName.CStr();
        mix(name, std::strlen(name));
        mix(&nut.value, sizeof(nut.value));
        // The three floats are copied side by side so that the digest covers just these values,
        // whatever else Vector3D's layout may hold.
        const float velocity[3] = {nut.velocity.x, nut.velocity.y, nut.velocity.z};
        mix(velocity, sizeof(velocity));
    }
    return digest;
}

} // namespace

// Sends a call to the clients, or quietly does nothing on a client, offline, without a call target
// or with nobody connected. Callers therefore need no connection checks of their own.
template <typename... Arguments>
void Robot::SendDeathCall(const RPCNames::Id call, const Arguments&... arguments)
{
    NetworkManager* const network = NetworkManager::GetInstance();
    const Net::NetworkIDObject* const target = GetCallTarget();
    if (network && network->IsServer() && target && network->GetConnectionCount() > 0)
        network->CallRPC(GetRPCName(call), target, arguments..., Net::UnassignedNetworkGuid);
}

// The low 10 bits hold the seed's offset from FirstNutSeed and the upper 22 the amount. Seed
// FirstNutSeed + 5 with 300 nuts packs to 300 * 1024 + 5 = 307205, and UnpackNutDrop gets back 5
// and 300.
std::uint32_t Robot::PackNutDrop(const std::uint16_t seed, const std::uint32_t amount)
{
    return (std::min(amount, MaxNutAmount) << 10) | ((static_cast<std::uint32_t>(seed) - FirstNutSeed) & 0x3FFu);
}

// The seed is not checked here: an offset past LastNutSeed comes out as it is and DropNuts turns
// it down. A packed 0 gives amount 0, which the death call uses for a robot that dies without
// nuts.
void Robot::UnpackNutDrop(const std::uint32_t packed, std::uint16_t& seed, std::uint32_t& amount)
{
    seed = static_cast<std::uint16_t>((packed & 0x3FFu) + FirstNutSeed);
    amount = packed >> 10;
}

std::uint16_t Robot::GetNextNutSeed()
{
    return static_cast<std::uint16_t>(g_nextNutSeedOffset + FirstNutSeed);
}

void Robot::SetNextNutSeed(const std::uint16_t seed)
{
    // A seed outside the range is ignored and the old one stays, because PlanNuts plans nothing
    // for a seed outside it.
    if (seed >= FirstNutSeed && seed <= LastNutSeed)
        g_nextNutSeedOffset = static_cast<std::uint16_t>(seed - FirstNutSeed);
}

void Robot::SetNutPoints(const float points, const float corpseMultiplier)
{
    // NaN, infinity and negative points all become 0, so the reward that Died later converts to an
    // integer starts from a usable number.
    m_fNutPoints = std::isfinite(points) && points > 0.0f ? points : 0.0f;
    m_fCorpseNutMultiplier = std::isfinite(corpseMultiplier) && corpseMultiplier > 0.0f ? corpseMultiplier : 0.0f;
}

float Robot::GetNutReward() const
{
    if (!m_bDropsNuts)
        return 0.0f;
    // Without a combo service the reward is that of combo level 1.
    const ComboService* const combo = GameServices::Combo();
    return m_fNutPoints * NutTable::GetComboMultiplier(combo ? combo->GetComboLevel() : 1u) *
           NutTable::GetPlayerCountMultiplier(GetPlayerCount());
}

float Robot::GetCorpseNutReward() const
{
    return m_bDropsNuts ? GetNutReward() * m_fCorpseNutMultiplier : 0.0f;
}

// Works out a drop without creating anything. The same seed, amount, settings and nut tables give
// the same nuts in the same order, which is what lets a client rebuild the host's drop. Returns
// the seed for the following drop, one step further per planned nut.
std::uint16_t Robot::PlanNuts(const std::uint32_t amount, std::uint16_t seed, const Vector3D& origin,
                              Vector<NutSpawn, MemoryBudgets::Game>& out) const
{
    out.Clear();
    // Nothing to plan or a seed out of range leaves the list empty and hands the seed back
    // unmoved.
    if (amount == 0 || seed < FirstNutSeed || seed > LastNutSeed)
        return seed;
    const NutTable::Counts counts = NutTable::SplitNuts(std::min(amount, MaxNutAmount));
    Vector3D low;
    Vector3D high(500.0f, 0.0f, 500.0f);
    if (const RobotSettings* const settings = GetSettings()) {
        low = settings->nutPickupMinInitialVelocity;
        high = settings->nutPickupMaxInitialVelocity;
    }
    StaticRandom& generator = NutGenerator();
    // Seeding at the start of each plan makes the result independent of how many drops this
    // machine has planned before.
    generator.Seed(seed);
    for (std::uint32_t k = 0; k < counts.GetSize(); ++k) {
        const NutTable::NameList& names = NutTable::GetNutObjectNames(k);
        // A kind without object names uses up no random numbers and no seed steps, so the name
        // tables have to match between host and clients.
        if (names.IsEmpty())
            continue;
        for (std::uint32_t n = 0; n < counts[k]; ++n) {
            NutSpawn nut;
            // Each nut takes five numbers in a fixed order: object, x, y, z and side. Adding,
            // dropping or reordering a draw changes every later nut of the drop, and must happen
            // on host and clients alike.
            const float r0 = generator.UniformRandomFloat32();
            nut.templateName = names[NutTable::GetNutObjectIndex(k, r0)];
            nut.value = static_cast<std::uint32_t>(NutTable::GetNutPoints(k));
            nut.position = origin;
            // The draws go into named variables first because C++ leaves the order of evaluating
            // function arguments open; drawn inside the Vector3D call they could swap axes between
            // builds.
            const float r1 = generator.UniformRandomFloat32();
            const float r2 = generator.UniformRandomFloat32();
            const float r3 = generator.UniformRandomFloat32();
            nut.velocity = Vector3D(low.x + (high.x - low.x) * r1, low.y + (high.y - low.y) * r2,
                                    low.z + (high.z - low.z) * r3);
            // About half the nuts are mirrored to the other side. With the default range of 0 to
            // 500, a draw of 0.25 gives x = 125, and a last draw below 0.5 turns it into -125.
            if (generator.UniformRandomFloat32() < 0.5f)
                nut.velocity.x = -nut.velocity.x;
            out.PushBack(nut);
            // After LastNutSeed the count starts over, so the returned seed stays within the range
            // that PackNutDrop can carry.
            seed = seed == LastNutSeed ? FirstNutSeed : static_cast<std::uint16_t>(seed + 1);
        }
    }
    return seed;
}

// Runs on both sides: the host picks the origin, makes the pickups, moves the seed on and tells
// the clients; a client makes its own copies from the seed it was sent. Returns the number of
// pickups counted, 0 for a refused amount or seed.
std::uint32_t Robot::DropNuts(const std::int32_t amount, const std::uint16_t seed, const bool died)
{
    if (amount <= 0 || seed < FirstNutSeed || seed > LastNutSeed)
        return 0;
    const std::uint32_t clamped = std::min(static_cast<std::uint32_t>(amount), MaxNutAmount);
    const bool host = IsAuthority();
    // On the host this already sends the robot's position, so it has to stay ahead of the
    // SendDeathCall below; a client handling the call reads that position as its origin.
    const Vector3D origin = host ? ShareNutDropOrigin() : GetReceivedNutDropOrigin();
    Vector<NutSpawn, MemoryBudgets::Game> nuts;
    const std::uint16_t nextSeed = PlanNuts(clamped, seed, origin, nuts);
    std::uint32_t made = 0;
    LevelService* const level = GameServices::Level();
    const float delay = GetSettings() ? GetSettings()->nutActivationDelay : 0.0f;
    for (const NutSpawn& nut : nuts) {
        // The limit cuts only what a client creates. The plan itself stays whole, so the digest
        // logged below still covers the same nuts as on the host.
        if (!host && made >= MaxClientNutsPerDrop)
            break;
        ++made;
        if (level)
            level->CreateNutPickup(String(nut.templateName.CStr()), nut.position, nut.velocity, nut.value, delay);
    }
    m_uNutPickupsMade += made;
    if (host) {
        // Only the host moves the process-wide seed. The call below carries the seed this drop was
        // planned from, not the next one.
        g_nextNutSeedOffset = static_cast<std::uint16_t>(nextSeed - FirstNutSeed);
        // The two calls differ in effect: the one for a death also makes the client's robot die,
        // the other leaves it alive.
        SendDeathCall(died ? RPCNames::Robot_ClientDiedDropNuts : RPCNames::Robot_ClientDropNuts,
                      PackNutDrop(seed, clamped));
    }
    const Object* const owner = GetOwner();
    std::fprintf(stderr, "Robots: \"%s\" drops nuts worth %u from seed %u (%u pickups)\n",
                 owner ? owner->GetName().CStr() : "", clamped, static_cast<unsigned>(seed), made);
    // The same on every machine for one drop (the nuts' kinds and launches), with the place it left from.
    std::fprintf(stderr,
                 "Robots: robot %u dropped %u nuts worth %u from seed %u, launches %016llx, at (%.1f, %.1f, %.1f)\n",
                 static_cast<unsigned>(GetNetworkId()), nuts.GetSize(), clamped, static_cast<unsigned>(seed),
                 static_cast<unsigned long long>(DigestNuts(nuts)), static_cast<double>(origin.x),
                 static_cast<double>(origin.y), static_cast<double>(origin.z));
    return made;
}

Vector3D Robot::ShareNutDropOrigin()
{
    const Vector3D position = GetPosition();
    Object* const owner = GetOwner();
    auto* const online = owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    // Without replicated variables there is nothing to send, so the exact position is used.
    if (!online || !online->GetReplicatedVariables())
        return position;
    // The robot's whole state goes out reliably just ahead of the drop's call, so every client has this position
    // by the time the call arrives: in the compressed form of a whole send, which the host drops from too.
    online->SetServerPosition(position);
    online->ClearPositionPending();
    online->SendFullState();
    Net::BitStream stream;
    // Writing the position and reading it back gives the host the rounding that the network form
    // brings. Should the reading fail, the unrounded position stands in.
    WriteNetworkVector(stream, position);
    Vector3D sent = position;
    return ReadNetworkVector(stream, sent) ? sent : position;
}

Vector3D Robot::GetReceivedNutDropOrigin() const
{
    // Where the host last had the robot, not where this copy is on its way there.
    const Object* const owner = GetOwner();
    const auto* const online = owner ? static_cast<const OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    // Falls back to this copy's own position until a first one has arrived from the host.
    return online && online->HasReceivedPosition() ? online->GetPositionCache() : GetPosition();
}

void Robot::DropNutsOnDeath(const std::int32_t amount)
{
    DropNuts(amount, GetNextNutSeed(), true);
}

void Robot::DropNutsIfAllowed(const std::uint32_t amount)
{
    // The amount is capped before the cast, so a huge unsigned value cannot turn negative and be
    // refused by DropNuts.
    if (m_bDropsNuts)
        DropNuts(static_cast<std::int32_t>(std::min(amount, MaxNutAmount)), GetNextNutSeed(), false);
}

// Makes two independent rolls, one on the robot's pickup list and one for the mission item, so a
// robot can leave both, either or neither. Robots that drop no nuts leave no loot.
void Robot::DropLoot(const DamageInfo& damage)
{
    (void)damage;
    const RobotSettings* const settings = GetSettings();
    LevelService* const level = GameServices::Level();
    if (!m_bDropsNuts || !settings || !level)
        return;
    const std::int32_t players = static_cast<std::int32_t>(GetPlayerCount());
    if (GlobalRandom::UniformRandomFloat32() <= settings->GetPickupDropProbability(players)) {
        if (const PickupDropList* const list = level->GetLevelSettings().GetPickupDropList(settings->pickupDropList)) {
            const ComboService* const combo = GameServices::Combo();
            const HString drop = list->RollPickup(combo ? combo->GetComboLevel() : 1u);
            // The list can roll an entry that is no pickup; then nothing is created.
            if (IsPickupDrop(drop))
                level->CreateDrop(String(drop.CStr()), GetPosition(), settings->pickupDropVelocity);
        }
    }
    // The mission's loot is a second chance of its own.
    const float missionChance = settings->chanceToDropRPGItems;
    // The first test skips a chance of zero without drawing, since a draw of exactly 0 would
    // otherwise pass the comparison.
    if (missionChance > FloatEpsilon && GlobalRandom::UniformRandomFloat32() <= missionChance)
        level->SpawnMissionDrop(settings->rpgPickupName, GetPosition(), settings->pickupDropVelocity);
}

// Runs the death once per robot; later calls return at once. The order matters: clients hear of
// damage before the death, nuts are dropped while the robot still has its place, and the step that
// may destroy it comes last.
void Robot::Died()
{
    if (HasDied())
        return;
    Character::Died();
    const bool host = IsAuthority();
    if (host) {
        // Damage still held back goes out first, so that it does not trail behind the death call
        // sent below.
        FlushDamageToClients();
    } else {
        SetHealth(0.0f);
    }
    if (host) {
        // Rounds to the nearest whole nut: 12.5 becomes 13 and 0.4 becomes 0. The cap is applied
        // while the value is still a float, because converting one too large for the integer is
        // undefined.
        const std::int32_t amount =
            m_bDropsNuts ? static_cast<std::int32_t>(std::min(GetNutReward() + 0.5f, static_cast<float>(MaxNutAmount)))
                         : 0;
        // The death reaches the clients inside the nut call, so a robot worth nothing still sends
        // one with 0. DropNuts would return early on 0 and send none.
        if (amount != 0)
            DropNutsOnDeath(amount);
        else
            SendDeathCall(RPCNames::Robot_ClientDiedDropNuts, 0u);
    }
    QueueObjectForDestruction(GetShield());
    RemoveFromPlay();
    // The robot's fuel tank goes with it.
    auto* const tank = host && m_fuelTank.GetPtr() ? dynamic_cast<Character*>(m_fuelTank.GetPtr()->GetGameComponent())
                                                   : nullptr;
    // Only the host sets the tank off, and a tank that is already dead is left alone.
    if (tank && !tank->IsDead()) {
        static const HString explodeNow("ExplodeNow");
        tank->HandleEvent(explodeNow);
    }
    m_aSounds[Sound_Attack].Stop(false);
    m_aSounds[Sound_Catapult].Stop(false);
    StopIdleSound();
    if (const RobotSettings* const settings = GetSettings())
        StopObjectEffect(settings->runningEffect);
    // Only a corpse left to shoot keeps answering shots.
    RobotDamageBehavior* const damage = GetDamageBehavior();
    // Without a damage-state machine or its settings the robot counts as leaving no corpse, and
    // its damage volumes are switched off too.
    const RobotDamageSettings* const damageSettings = damage ? damage->GetSettings() : nullptr;
    if (!damageSettings || !damageSettings->leaveCorpse)
        DisableDamageVolumes();
    // The death modes the damage-state machine picks may end the robot at once: nothing of it is touched after.
    if (RobotBehavior* const behavior = GetBehavior())
        behavior->OnRobotDied();
    if (damage) {
        // This may already queue the owner for destruction, hence the return straight after it.
        damage->OnRobotDied();
        return;
    }
    // Without a damage-state machine no death mode follows: the body leaves play where it fell.
    if (Object* const owner = GetOwner()) {
        owner->SetHidden(true);
        if (auto* const actor = static_cast<PhysXActorComponent*>(owner->GetPhysXActorComponent()))
            actor->SetCollisionEnabled(false);
    }
}

void Robot::DisableDamageVolumes()
{
    Object* const owner = GetOwner();
    if (auto* const volumes = owner ? dynamic_cast<PhysXDamageCollisionComponent*>(
                                          owner->GetComponentByType(ComponentTypes::PhysXDamageCollision))
                                    : nullptr)
        volumes->DisableCollision();
}

// Takes the robot out of the level's bookkeeping: tags, spawner, the killed event, the level's
// list and pending damage. The object itself stays; destroying it is the caller's step.
void Robot::RemoveFromPlay()
{
    RemoveFromAllTags();
    // The spawner is told first, but its listeners of "RobotKilled" still ask who made the robot.
    const ObjectHandle spawner = m_spawner;
    TellSpawnerRemoved();
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        Robot* const removed = this;
        // TellSpawnerRemoved has cleared the handle, so the saved one is put back just for the
        // event's listeners and cleared again afterwards. A negative event id means nothing is
        // triggered.
        m_spawner = spawner;
        if (GetRobotKilledEventId() >= 0)
            events->TriggerEvent(GetRobotKilledEventId(), removed);
        m_spawner = ObjectHandle();
    }
    ClearTags();
    if (LevelService* const level = GameServices::Level())
        level->RemoveSpawnedRobot(*this);
    ClearPendingDamage();
}

// Reports to both possible spawners: the level object behind the handle and the one kept in the
// map. Each link is cleared before its callback runs, so a nested or repeated call does not report
// the robot twice.
void Robot::TellSpawnerRemoved()
{
    Object* const spawner = m_spawner.GetPtr();
    m_spawner = ObjectHandle();
    auto* const spawn = spawner ? dynamic_cast<ISpawn*>(spawner->GetComponentByType(ComponentTypes::Spawn)) : nullptr;
    if (spawn)
        spawn->OnSpawnedRobotRemoved(*this);
    if (ISpawn* const track = GetSpawnComponent()) {
        SetSpawnComponent(nullptr);
        track->OnSpawnedRobotRemoved(*this);
    }
}

namespace {

// The spawners that are no level objects, by robot; a robot leaves it when it tells its spawner it is gone.
std::unordered_map<const Robot*, ISpawn*>& RobotTrackSpawners()
{
    // Allocated once and never freed, so the map can still be used by robots that go away while
    // static objects are being destroyed at exit.
    static auto* const spawners = new std::unordered_map<const Robot*, ISpawn*>();
    return *spawners;
}

} // namespace

ISpawn* Robot::GetSpawnComponent() const
{
    const auto& spawners = RobotTrackSpawners();
    const auto found = spawners.find(this);
    return found != spawners.end() ? found->second : nullptr;
}

void Robot::SetSpawnComponent(ISpawn* const spawn)
{
    // Null removes the entry. Keys are plain addresses, so an entry must not outlive its robot, or
    // a later robot at the same address would inherit the spawner.
    if (spawn)
        RobotTrackSpawners()[this] = spawn;
    else
        RobotTrackSpawners().erase(this);
}

void Robot::QueueOwnerForDestruction()
{
    QueueObjectForDestruction(GetOwner());
}

// Accepts null, which lets callers pass a shield or owner unchecked. An object without an owner of
// its own is left as it is.
void Robot::QueueObjectForDestruction(Object* object)
{
    if (!object)
        return;
    if (IObjectOwner* const scene = object->GetOwner())
        scene->DestroyObject(object);
}

bool Robot::IsOwnerActive() const
{
    const Object* const owner = GetOwner();
    return owner && owner->IsInScene() && !owner->IsPendingDeletion();
}

void Robot::MakeDebris(const FilePath& file, const std::uint32_t kind, const DebrisMode mode,
                       const DamageInfo* const damage)
{
    Object* const owner = GetOwner();
    const GameStateService* const state = GameServices::State();
    SceneManager* const scene = state ? state->GetEngine().GetSceneManager() : nullptr;
    // Debris is only for show, so nothing is spawned for a robot out of view on this machine.
    if (!owner || !scene || !file.IsValid() || !owner->IsInView())
        return;
    SceneManager::ObjectHandleList pieces;
    // The pieces take the corpses' group: they meet the level's geometry and can be shot, but the players walk
    // through them as through a corpse.
    scene->SpawnLevelFile(file, Object::GetWorldTransform(owner), DebrisCollisionGroup, pieces, false);
    // The check needs the number of pieces, which is known only once the file is spawned. A
    // refused batch is destroyed whole rather than thinned out.
    if (!RobotDeathEffectLoadBalancingComponent::AllowEffects(kind, pieces.GetSize(), state->GetUpdateCount())) {
        for (const ObjectHandle handle : pieces) {
            Object* piece = handle.GetPtr();
            if (piece)
                scene->DestroyObject(piece);
        }
        return;
    }
    const RobotDamageSettings* const damageSettings = m_damageBehavior ? m_damageBehavior->GetSettings() : nullptr;
    const bool ragdoll = mode == DebrisMode::Ragdoll;
    // Ragdoll pieces last and fade like a corpse, the other modes like loose bits. Without damage
    // settings pieces live 5 seconds with a 1 second fade.
    const float lifetime = damageSettings ? (ragdoll ? damageSettings->corpseLifetime : damageSettings->bitLifetime) : 5.0f;
    const float fade =
        damageSettings ? (ragdoll ? damageSettings->corpseFadeDuration : damageSettings->bitFadeDuration) : 1.0f;
    // One launch for every ragdoll piece.
    Vector3D launch;
    // The launch is drawn once, outside the piece loop, so the parts of a ragdoll set off
    // together. A blow's knockback is used as it is; a blow without one sends them its way along
    // x; with no blow the side is random.
    if (ragdoll) {
        if (damage && damage->ApplyKnockback) {
            launch = damage->Knockback;
        } else if (damage) {
            // Up to 2000 along x, turned to the blow's side: a draw of 0.25 gives 500, or -500
            // when Direction.x is negative.
            launch.x = GlobalRandom::UniformRandomFloat32() * 2000.0f;
            if (damage->Direction.x < 0.0f)
                launch.x = -launch.x;
            launch.z = GlobalRandom::UniformRandomFloat32() * 1500.0f;
            launch.y = (2.0f * GlobalRandom::UniformRandomFloat32() - 1.0f) * 1000.0f;
        } else {
            launch.x = (2.0f * GlobalRandom::UniformRandomFloat32() - 1.0f) * 4000.0f;
            launch.z = GlobalRandom::UniformRandomFloat32() * 1500.0f;
            launch.y = (2.0f * GlobalRandom::UniformRandomFloat32() - 1.0f) * 1000.0f;
        }
    }
    for (const ObjectHandle handle : pieces) {
        Object* const piece = handle.GetPtr();
        if (!piece)
            continue;
        piece->SetObjectType(ObjectType_RobotCorpse);
        if (auto* const actor = static_cast<PhysXActorComponent*>(piece->GetPhysXActorComponent())) {
            const auto spin = [](const float range) {
                // Centred on zero: a range of 100 gives -50 to 50 on each axis.
                return Vector3D((GlobalRandom::UniformRandomFloat32() - 0.5f) * range,
                                (GlobalRandom::UniformRandomFloat32() - 0.5f) * range,
                                (GlobalRandom::UniformRandomFloat32() - 0.5f) * range);
            };
            switch (mode) {
            case DebrisMode::Ragdoll:
                if (damageSettings && damageSettings->ragdollLimitedToYPlane)
                    actor->RaiseBodyFlag(FreezeYFlag);
                actor->SetAngularVelocity(spin(100.0f));
                actor->SetLinearVelocity(launch);
                break;
            case DebrisMode::Explode: {
                // z is drawn from 0 upwards and x from -1 to 1, with y left at 0, so exploding
                // pieces fan out within half a circle of the play plane.
                const float rz = GlobalRandom::UniformRandomFloat32();
                const float rx = 2.0f * GlobalRandom::UniformRandomFloat32() - 1.0f;
                Vector3D direction(rx, 0.0f, rz);
                // Two draws close to zero leave no direction to normalize; such a piece goes
                // straight along z.
                if (!direction.Normalize(PieceDirectionTolerance))
                    direction = Vector3D(0.0f, 0.0f, 1.0f);
                // The factor runs from 0.5 to 1.5, so speeds lie between 400 and 1200; a draw of
                // 0.25 gives 600.
                actor->SetLinearVelocity(direction * ((GlobalRandom::UniformRandomFloat32() + 0.5f) * ExplodeSpeed));
                actor->SetAngularVelocity(spin(20.0f));
                break;
            }
            case DebrisMode::Crumble:
                // Crumbling pieces start at rest and get no spin, so they simply drop in the play
                // plane.
                actor->RaiseBodyFlag(FreezeYFlag);
                actor->SetLinearVelocity(Vector3D());
                break;
            }
        }
        auto* const life = new (MemoryBudgets::Game) LifetimeComponent(lifetime);
        life->SetFadeoutDuration(fade);
        piece->AddComponent(life);
        life->Activate();
        // Carries the same kind that AllowEffects was asked about: 1 for ragdolls, 0 for exploded
        // and crumbled robots.
        piece->AddComponent(new (MemoryBudgets::Game) RobotDeathEffectLoadBalancingComponent(kind));
        ++m_uDebrisPieces;
    }
}

void Robot::StartDeathEffect(const EffectSettings& effect, const bool withLight)
{
    Object* const owner = GetOwner();
    EffectService* const effects = GameServices::Effects();
    if (!owner || !effects)
        return;
    Object* const shown = effects->StartEffectAtPosition(effect, owner->GetPosition(), owner->GetRotation(), 0);
    const RobotSettings* const settings = GetSettings();
    // The light hangs on the effect's object, not on the robot, whose owner is queued for
    // destruction right after the effect starts. The counter rises only if a light was really
    // made.
    if (shown && withLight && settings && settings->explosionLight.light.objectFile.IsValid() &&
        CreateAttachedLight(settings->explosionLight.light, *shown).IsValid())
        ++m_uDeathLights;
}

// Ends the robot as a ragdoll, once. It also marks the robot as exploded, which makes a later
// Explode or Crumble return without doing anything.
void Robot::Ragdoll(const bool visual, const DamageInfo* const damage)
{
    if (m_uRagdolls > 0)
        return;
    ++m_uRagdolls;
    // The host sends its own result, and each client combines it with whether its copy is still
    // active. A false still removes the robot, only without debris or effect.
    const bool shown = visual && IsOwnerActive();
    if (IsAuthority())
        SendDeathCall(RPCNames::Robot_Ragdoll, shown);
    m_bExploded = true;
    if (const RobotSettings* const settings = GetSettings(); settings && shown) {
        MakeDebris(settings->ragdollMesh, 1, DebrisMode::Ragdoll, damage);
        StartDeathEffect(settings->ragdollEffect, false);
    }
    QueueOwnerForDestruction();
}

void Robot::Explode(const bool visual, const DamageInfo* const damage)
{
    if (m_bCrumbled || m_bExploded)
        return;
    const bool shown = visual && IsOwnerActive();
    // Sent before the owner is queued for destruction, while the robot can still serve as the
    // call's target.
    if (IsAuthority())
        SendDeathCall(RPCNames::Robot_Explode, shown);
    m_bExploded = true;
    if (const RobotSettings* const settings = GetSettings(); settings && shown) {
        MakeDebris(settings->deadMesh, 0, DebrisMode::Explode, damage);
        StartDeathEffect(settings->explosionEffect, true);
    }
    QueueOwnerForDestruction();
}

void Robot::Crumble(const bool visual)
{
    if (m_bCrumbled || m_bExploded)
        return;
    const bool shown = visual && IsOwnerActive();
    if (IsAuthority())
        SendDeathCall(RPCNames::Robot_Crumble, shown);
    m_bCrumbled = true;
    if (const RobotSettings* const settings = GetSettings(); settings && shown)
        MakeDebris(settings->deadMesh, 0, DebrisMode::Crumble, nullptr);
    QueueOwnerForDestruction();
}

// Removes the robot without a death: no nuts, debris or effect, though the killed event still
// fires through RemoveFromPlay.
void Robot::DestroyWithoutDeathEffects()
{
    if (IsAuthority())
        SendDeathCall(RPCNames::Robot_ClientDestroyOwnerNoDeathEffects);
    RemoveFromPlay();
    QueueOwnerForDestruction();
}

// Oil pools and the fuel tank.

bool Robot::IsFreshNetworkId(const std::uint16_t setId, const std::uint64_t networkId)
{
    // Both ids must name the same number, which is how the host sends them, and that number must
    // not be the one for no object.
    if (setId == NoNetworkObjectId || networkId != setId)
        return false;
    // Walks the live objects, because two objects under one replication id would leave updates for
    // that id ambiguous.
    for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
        const auto* const online = static_cast<const OnlineComponent*>(object->GetOnlineComponent());
        if (online && online->GetReplicationId() == setId)
            return false;
    }
    return true;
}

void Robot::SetObjectNetworkIds(Object& object, const std::uint16_t setId)
{
    if (auto* const online = static_cast<OnlineComponent*>(object.GetOnlineComponent()))
        online->SetNetworkIDs(setId);
}

// Used by host and client alike. Each new pool is handed the robot's latest one, or null if that
// is gone or there was none. Only the host's run sends a call, so a client's copy is not echoed.
ObjectHandle Robot::DropOilPool(const Vector3D& position)
{
    LevelService* const level = GameServices::Level();
    Object* const previous = m_aOilPools.IsEmpty() ? nullptr : m_aOilPools[m_aOilPools.GetSize() - 1].GetPtr();
    Object* const pool = level ? level->CreateOilPool(position, previous) : nullptr;
    if (!pool)
        return ObjectHandle();
    m_aOilPools.PushBack(pool->GetHandle());
    const auto* const online = static_cast<const OnlineComponent*>(pool->GetOnlineComponent());
    if (IsAuthority() && online)
        SendDeathCall(RPCNames::Robot_ClientDropOilPool, online->GetReplicationId(),
                      static_cast<std::uint64_t>(online->GetReplicationId()), position);
    return pool->GetHandle();
}

ObjectHandle Robot::GetOilPool(const std::uint32_t index) const
{
    if (index >= m_aOilPools.GetSize() || !m_aOilPools[index].GetPtr())
        return ObjectHandle();
    return m_aOilPools[index];
}

void Robot::ClientDropOilPool(const std::uint16_t setId, const std::uint64_t networkId, const Vector3D& position)
{
    // The finite tests are needed besides the range tests: a comparison with NaN is false, so NaN
    // would slip past the limits.
    if (!IsCallFromHost() || !IsFreshNetworkId(setId, networkId) || !std::isfinite(position.x) ||
        !std::isfinite(position.y) || !std::isfinite(position.z) || std::fabs(position.x) > MaxRemoteCoordinate ||
        std::fabs(position.y) > MaxRemoteCoordinate || std::fabs(position.z) > MaxRemoteCoordinate) {
        RefuseCall("an oil pool");
        return;
    }
    // The local pool takes over the host's id, so that both machines mean the same object by it.
    if (Object* const pool = DropOilPool(position).GetPtr())
        SetObjectNetworkIds(*pool, setId);
}

// Creates the tank only if the robot has none alive. It is adopted only if the first created
// object is damageable geometry with a Character component; otherwise no handle is kept and no
// call is sent.
void Robot::SpawnFuelTank()
{
    const RobotSettings* const settings = GetSettings();
    Object* const owner = GetOwner();
    if (!settings || !owner || m_fuelTank.GetPtr() || !settings->fuelTank.objectFile.IsValid())
        return;
    Vector<ObjectHandle, MemoryBudgets::Game> created;
    CreateAttachedObjects(settings->fuelTank, *owner, created);
    Object* const tank = created.IsEmpty() ? nullptr : created[0].GetPtr();
    const auto* const game = tank ? dynamic_cast<const Character*>(tank->GetGameComponent()) : nullptr;
    if (!game || tank->GetObjectType() != ObjectType_DamageableGeometry)
        return;
    m_fuelTank = tank->GetHandle();
    SetHazardAttachedToRobot(m_fuelTank, true);
    const auto* const online = static_cast<const OnlineComponent*>(tank->GetOnlineComponent());
    if (IsAuthority() && online)
        SendDeathCall(RPCNames::Robot_ClientSpawnFuelTank, online->GetReplicationId(),
                      static_cast<std::uint64_t>(online->GetReplicationId()));
}

void Robot::ClientSpawnFuelTank(const std::uint16_t setId, const std::uint64_t networkId)
{
    // A robot that already has a tank refuses the call, since SpawnFuelTank would keep the old
    // tank and the new id would then be put on it.
    if (!IsCallFromHost() || m_fuelTank.GetPtr() || !IsFreshNetworkId(setId, networkId)) {
        RefuseCall("a fuel tank");
        return;
    }
    SpawnFuelTank();
    if (Object* const tank = m_fuelTank.GetPtr())
        SetObjectNetworkIds(*tank, setId);
}

// The host's calls, checked on the client.

void Robot::ClientDropNuts(const std::uint32_t packed)
{
    if (!IsCallFromHost()) {
        RefuseCall("a nut drop");
        return;
    }
    std::uint16_t seed = 0;
    std::uint32_t amount = 0;
    UnpackNutDrop(packed, seed, amount);
    if (amount != 0)
        DropNuts(static_cast<std::int32_t>(amount), seed, false);
}

void Robot::ClientDiedDropNuts(const std::uint32_t packed)
{
    if (!IsCallFromHost()) {
        RefuseCall("a death");
        return;
    }
    // A repeated death call ends here, before the nuts, so they are not dropped twice.
    if (HasDied())
        return;
    std::uint16_t seed = 0;
    std::uint32_t amount = 0;
    UnpackNutDrop(packed, seed, amount);
    // The nuts come first because Died may end the robot. On a client Died makes none itself, so
    // this is their only source. With amount 0 just the death follows.
    if (amount != 0)
        DropNuts(static_cast<std::int32_t>(amount), seed, true);
    Died();
}

void Robot::ClientDestroyOwnerNoDeathEffects()
{
    if (!IsCallFromHost()) {
        RefuseCall("a removal");
        return;
    }
    RemoveFromPlay();
    QueueOwnerForDestruction();
}

void Robot::RemoteExplode(const bool visual)
{
    if (!IsCallFromHost()) {
        RefuseCall("an explosion");
        return;
    }
    // The blow is not sent over the network, so an empty record takes its place. Explode mode does
    // not read it when launching the pieces.
    const DamageInfo unknown;
    Explode(visual, &unknown);
}

void Robot::RemoteCrumble(const bool visual)
{
    if (!IsCallFromHost()) {
        RefuseCall("a crumble");
        return;
    }
    Crumble(visual);
}

void Robot::RemoteRagdoll(const bool visual)
{
    if (!IsCallFromHost()) {
        RefuseCall("a ragdoll");
        return;
    }
    // Passing an empty record rather than null keeps MakeDebris out of its branch for no blow,
    // where x can reach 4000 to either side.
    const DamageInfo unknown;
    Ragdoll(visual, &unknown);
}

} // namespace Kestrum
