// Area effects, drops, pickups, the loot list and the effect starters of the game application.
#include "game/app/spine/CorvaneGameApp.h"

#include "core/math/GlobalRandom.h"
#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/characters/ObjectTemplate.h"
#include "game/characters/Character.h"
#include "game/characters/DamageInfo.h"
#include "game/level/NutPickup.h"
#include "game/level/OilPool.h"
#include "game/level/RPGPickup.h"
#include "game/level/Pickup.h"
#include "game/player/Player.h"
#include "game/progress/AdventureList.h"
#include "game/robots/Robot.h"
#include "game/weapons/Projectile.h"
#include "game/settings/AreaOfEffectDamageSettings.h"
#include "game/settings/DropLists.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RPGItemManager.h"
#include "game/settings/WeaponSettings.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDMember.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"
#include "world/physics/PhysXShapeDesc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Kestrum {

namespace {

// Inner and outer radii closer together than this count as equal, which keeps the falloff from
// dividing by zero.
constexpr float AreaFalloffEpsilon = 2.220446e-16f;
// A knockback shorter than this is neither scaled to unit length nor marked for applying.
constexpr float AreaKnockbackEpsilon = 1.1920929e-7f;
constexpr const char* FatboyOilPoolTemplate = "Effects\\FatboyOilPool.ini";
// The body of a pickup whose data gives it none.
constexpr float PickupBodyRadius = 10.0f;

// The direction from the centre to the object, flat in y; straight up for an object at the centre.
Vector3D GetAreaEffectDirection(const Vector3D& offset, const float distance)
{
    // At distance 0 the division would give no usable direction, hence the fixed upward one.
    return distance > 0.0f ? offset / distance : Vector3D(0.0f, 0.0f, 1.0f);
}

// True when the name matches one of the pickup types the level settings list. Callers pass it in
// lower case, the form the types are loaded under.
bool IsLoadedPickupName(const LevelSettings& settings, const String& name)
{
    if (name.IsEmpty())
        return false;
    const HString wanted = HString::Find(name.CStr());
    for (const HString pickup : settings.GetPickupTypeNames()) {
        if (pickup == wanted)
            return true;
    }
    return false;
}

// Mission loot a peer may name: an item of the database, a player weapon, or the nut cache.
bool IsKnownMissionLoot(const LevelSettings& settings, const String& itemName)
{
    const HString name = HString::Find(itemName.CStr());
    // An empty name, or one the lookup gives back empty, is refused before the item and weapon
    // tables are asked.
    if (itemName.IsEmpty() || name.IsEmpty())
        return false;
    if (IsNutCache(name) || RPGItemManager::Get().FindItem(name).HasValidSlot())
        return true;
    const WeaponSettings* const weapon = settings.GetWeaponSettings(name);
    // A weapon the settings know but do not mark as playerWeapon is refused as well.
    return weapon && weapon->playerWeapon;
}

// Mission loot (its owner set with the pickup) holds the nut value, or else the item or weapon.
void FillMissionDropPickup(Object& object, const String& itemName, const std::uint32_t nutValue)
{
    auto* const pickup = dynamic_cast<RPGPickup*>(object.GetGameComponent());
    if (!pickup)
        return;
    // The pickup stores a signed count, so larger values are capped: 3000000000 becomes 2147483647
    // instead of turning negative.
    constexpr std::uint32_t largestNutCache = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    // A nut value other than zero wins over the name. That is how an item the player already owns
    // arrives as nuts although its name is still passed along.
    if (nutValue != 0)
        pickup->SetNutCache(static_cast<std::int32_t>(std::min(nutValue, largestNutCache)));
    else
        pickup->SetItem(itemName);
}

} // namespace

// Finds the physics scene, the scene manager's first and the physics manager's as fallback, and
// leaves the work to ApplyAreaEffectInScene. With no scene it returns 0 and does not clear found,
// so the caller may still see old entries there.
std::uint32_t CorvaneGameApp::ApplyAreaEffect(Object* const excluded, Character* const source, const Vector3D& centre,
                                              const AreaOfEffectDamageSettings& settings,
                                              const std::uint32_t collisionMask, AreaEffectHits& found,
                                              Object* const fullStrength, const std::int32_t damageType,
                                              const float extraScale)
{
    const SceneManager* const sceneManager = GetEngine().GetSceneManager();
    PhysXScene* scene = sceneManager ? sceneManager->GetPhysicsScene() : nullptr;
    if (!scene && GetEngine().GetPhysicsManager())
        scene = GetEngine().GetPhysicsManager()->GetScene();
    if (!scene)
        return 0;
    return ApplyAreaEffectInScene(*scene, m_inVan, excluded, source, centre, settings, collisionMask, found,
                                  fullStrength, damageType, extraScale);
}

// Collects everything overlapping the outer sphere into found, then gives each object damage and
// knockback that fade from the inner radius to the outer. The scene and the van flag come in as
// arguments, so nothing here depends on the running game's members.
std::uint32_t CorvaneGameApp::ApplyAreaEffectInScene(PhysXScene& scene, const bool inVan, Object* const excluded,
                                                     Character* const source, const Vector3D& centre,
                                                     const AreaOfEffectDamageSettings& settings,
                                                     const std::uint32_t collisionMask, AreaEffectHits& found,
                                                     Object* const fullStrength, const std::int32_t damageType,
                                                     const float extraScale)
{
    // In the van players take the robots' damage multiplier. Their knockback multiplier stays
    // their own.
    const float playerDamageMultiplier = inVan ? settings.damageMultiplierRobots : settings.damageMultiplierPlayers;
    float damageMin = settings.damageMin;
    float damageMax = settings.damageMax;
    // A robot deals its own damage range unless the caller has set the record's.
    if (const auto* const robot = dynamic_cast<const Robot*>(source);
        robot && settings.robotSetsDamageRange && robot->GetExplosionDamageMax() > 0.0f) {
        // Minimum and maximum are replaced as a pair, so the range never mixes the robot's values
        // with the settings'.
        damageMin = robot->GetExplosionDamageMin();
        damageMax = robot->GetExplosionDamageMax();
    }
    const float inner = settings.innerRadius;
    const float outer = settings.outerRadius;

    found.Clear();
    scene.OverlapSphere(centre, outer, collisionMask, true, &found, nullptr);
    // Handles are resolved one at a time, just before use, because damage dealt to one object may
    // change others. A handle that yields null is skipped.
    for (const ObjectHandle handle : found) {
        Object* const object = handle.GetPtr();
        if (!object || object == excluded || object->GetObjectType() == ObjectType_Pickup)
            continue;
        const Vector3D offset = object->GetPosition() - centre;
        const float distance = offset.Length();
        float strength = 1.0f;
        // Strength is 1 up to the inner radius and falls in a line to 0 at the outer. With radii
        // 100 and 300, a distance of 150 gives 1 - 50 / 200 = 0.75. The clamp is needed because a
        // shape can overlap the sphere while its object's position lies beyond it. The
        // fullStrength object skips the falloff.
        if (object != fullStrength && distance > inner && std::fabs(outer - inner) > AreaFalloffEpsilon)
            strength = std::clamp(1.0f - (distance - inner) / (outer - inner), 0.0f, 1.0f);
        // Strength 0 still deals the minimum: a range of 20 to 60 gives 50 at strength 0.75 and 20
        // at the edge.
        float damage = (damageMax - damageMin) * strength + damageMin;
        const float force = (settings.forceMax - settings.forceMin) * strength + settings.forceMin;

        // Any depth in this direction reaches the target's DamageInfo; only the knockback made
        // from it below has y cleared.
        const Vector3D hitDirection = GetAreaEffectDirection(offset, distance);
        Vector3D knockback = hitDirection;
        knockback.y = 0.0f;
        // The z amount is added before the vector is scaled to unit length, so it tilts the push
        // upwards without making it stronger. A push along (1, 0, 0) with 1 added becomes about
        // (0.71, 0, 0.71), and force then sets its length.
        knockback.z += settings.knockBackAddedZDirection;
        // The added z can cancel the direction and leave almost nothing; dividing by that length
        // would blow the vector up.
        if (knockback.Length() >= AreaKnockbackEpsilon)
            knockback /= knockback.Length();
        knockback *= force;

        // Objects that are neither player nor robot keep the unscaled damage and knockback.
        if (object->GetObjectType() == ObjectType_Player) {
            damage *= playerDamageMultiplier;
            knockback *= settings.knockbackMultiplierPlayers;
        } else if (object->GetObjectType() == ObjectType_Robot) {
            damage *= settings.damageMultiplierRobots;
            knockback *= settings.knockbackMultiplierRobots;
        }

        DamageInfo info;
        info.Source = source;
        // The object left out of the blast is also the one named as its source object, while
        // Source holds the character behind it.
        info.SourceObject = excluded;
        info.Amount = damage;
        // The extra scale is handed on for the target to use; Amount does not include it.
        info.CritMultiplier = extraScale;
        info.Knockback = knockback;
        // Tested after the multipliers, so a knockback multiplier of 0 or a force of 0 switches
        // the knockback off while the damage stays.
        info.ApplyKnockback = knockback.Length() >= AreaKnockbackEpsilon;
        info.Type = damageType;
        info.Direction = hitDirection;
        info.Stuns = settings.applyStun;
        info.StunAnimationNumber = static_cast<std::int32_t>(settings.playerStunAnimationNumber);
        info.StunDurationOverride = settings.playerStunDurationOverride;
        info.IsAreaEffect = true;

        Component* const game = object->GetGameComponent();
        // The order decides who gets what: a character takes the full record, a projectile takes
        // it through its own component, and anything else with a physics actor is only pushed. A
        // projectile object without a Projectile component gets nothing.
        if (auto* const character = dynamic_cast<Character*>(game)) {
            info.HitPosition = character->GetPosition();
            info.HitParts.PushBack(String("AreaEffect"));
            character->TakeDamage(info);
        } else if (object->GetObjectType() == ObjectType_Projectile) {
            info.HitPosition = object->GetPosition();
            if (auto* const projectile = dynamic_cast<Projectile*>(game))
                projectile->TakeDamage(info);
        } else if (auto* const actor = dynamic_cast<PhysXActorComponent*>(object->GetPhysXActorComponent())) {
            actor->AddForce(knockback);
        }
    }
    // The count is of everything the sphere overlapped, including the excluded object, pickups and
    // empty handles that were passed over.
    return found.GetSize();
}

// Spreads the drops evenly over MissionDropFanAngle, centred on straight up. With three players,
// drops 1, 2 and 3 leave at minus half the angle, 0 and plus half. dropNumber starts at 1, since 0
// would wrap in the unsigned subtraction, and the test for more than one player avoids a division
// by zero.
Vector3D CorvaneGameApp::GetMissionDropVelocity(const float speed, const std::uint32_t dropNumber,
                                                const std::uint32_t playerCount)
{
    float angle = 0.0f;
    if (playerCount > 1)
        angle = MissionDropFanAngle / static_cast<float>(playerCount - 1) * static_cast<float>(dropNumber - 1);
    angle -= MissionDropFanAngle / 2.0f;
    // (0, 0, speed) turned about y.
    return Vector3D(speed * std::sin(angle), 0.0f, speed * std::cos(angle));
}

// A list name set on the application wins; the adventure's current mission is asked only when that
// name is empty. The result is null without level settings and may be null for a name they do not
// hold.
RPGDropList* CorvaneGameApp::GetMissionDropList() const
{
    if (!m_levelSettings)
        return nullptr;
    HString name = m_missionDropList;
    if (name.IsEmpty() && m_adventureList)
        name = m_adventureList->GetCurrentMissionDropListName();
    return m_levelSettings->GetRPGDropList(name);
}

// Rolls once for one player and returns false, with item and nutValue untouched, when the roll
// names nothing that can be dropped.
bool CorvaneGameApp::RollMissionDrop(RPGDropList& dropList, const Player& player, String& item,
                                     std::uint32_t& nutValue)
{
    const RPGDropList::Drop drop = dropList.RollDrop();
    if (!IsRPGDrop(drop.name))
        return false;
    item = String(drop.name.CStr());
    const bool owned = player.HasRPGItem(drop.name) || player.HasWeapon(drop.name);
    // An owned item is turned into its nut value: a drop worth 50 gives nutValue 50 to a player
    // who has it and 0 to one who does not, whose pickup then holds the item itself. A negative
    // worth counts as 0.
    nutValue = (IsNutCache(drop.name) || owned) ? static_cast<std::uint32_t>(std::max(drop.nutValue, 0)) : 0u;
    return true;
}

// Makes up to one piece of loot per player, each rolled for that player and owned by them. Nothing
// is made without a drop list or a roll function in m_dropRoll.
void CorvaneGameApp::SpawnMissionDrop(const String& pickupName, const Vector3D& position, const Vector3D& velocity)
{
    RPGDropList* const list = GetMissionDropList();
    if (!list || !m_dropRoll)
        return;
    // Only the length of the given velocity is used; the direction comes from the fan.
    const float speed = velocity.Length();
    const std::uint32_t players = Player::GetPlayerCount();
    std::uint32_t dropNumber = 0;
    for (std::uint32_t index = 0; index < players; ++index) {
        const Player* const player = Player::GetPlayer(index);
        String item;
        std::uint32_t nutValue = 0;
        // A player whose roll fails does not use up a place in the fan. If the second of three
        // gets nothing, the third player's loot takes drop number 2, though the spacing is still
        // that of three.
        if (!player || !m_dropRoll(*list, *player, item, nutValue))
            continue;
        ++dropNumber;
        std::fprintf(stderr, "Corvane: mission drop \"%s\" (%u nuts) for player %d\n", item.CStr(), nutValue,
                     player->GetPlayerID());
        CreateDrop(pickupName, item, position, GetMissionDropVelocity(speed, dropNumber, players), true, nutValue,
                   static_cast<std::uint32_t>(player->GetPlayerID()));
    }
}

// Runs on the host and on clients. With authority it scatters the velocity, records mission loot
// and sends the result to the clients; without it the velocity is used exactly as given. For
// mission loot the item argument is the nut value.
Object* CorvaneGameApp::CreateDrop(const String& pickupName, const String& itemName, const Vector3D& position,
                                   const Vector3D& velocity, const bool isItem, const std::uint32_t item,
                                   const std::uint32_t ownerUserId)
{
    Vector3D dropVelocity = velocity;
    const bool authority = IsAuthority();
    if (authority) {
        // x may land anywhere between minus and plus its value, z between 0 and its value. An x of
        // 100 with a random 0.25 gives -50. Only the authority rolls, since clients rolling for
        // themselves would see the drop fly elsewhere.
        dropVelocity.x = (GlobalRandom::UniformRandomFloat32() - 0.5f) * dropVelocity.x * 2.0f;
        dropVelocity.z = GlobalRandom::UniformRandomFloat32() * dropVelocity.z;
    }
    Object* object = CreatePickup(pickupName, position, dropVelocity, ownerUserId);
    if (!object)
        return nullptr;
    m_lastDropVelocity = dropVelocity;
    if (isItem) {
        // Mission loot with neither a name nor nuts has nothing to hold. The pickup already exists
        // by now, so it has to be destroyed before returning null.
        if (itemName.IsEmpty() && item == 0) {
            if (SceneManager* const scene = GetEngine().GetSceneManager())
                scene->DestroyObject(object);
            return nullptr;
        }
        FillMissionDropPickup(*object, itemName, item);
        // HasLootRemaining goes through these handles, so mission loot counts as outstanding only
        // on the machine with authority.
        if (authority)
            AddLoot(object->GetHandle());
    }
    if (authority) {
        NetworkManager* const network = NetworkManager::GetInstance();
        const auto* const online = static_cast<const OnlineComponent*>(object->GetOnlineComponent());
        const std::uint16_t setId = online ? online->GetReplicationId() : NoNetworkObjectId;
        // Player indices are each machine's own (its local players first): the owner travels as its session slot.
        std::uint32_t ownerSlot = ownerUserId;
        if (ownerUserId < Player::MaxPlayers) {
            // An id that no player here has is sent on unchanged.
            if (const Player* const owner = Player::FindPlayerByID(static_cast<std::int32_t>(ownerUserId)))
                ownerSlot = owner->GetSessionSlot();
        }
        // The pickup's calls go to the network object at its game component's place: the client's copy takes
        // that object's id as well as the set's.
        const Net::NetworkIDObject* const callTarget =
            online ? online->GetNetworkObject(ComponentTypes::Game) : nullptr;
        // Without a network object at that place the set's id is sent twice. ClientCreateDrop
        // reads equal ids as a sign to leave its own object's id alone.
        const std::uint64_t networkId = callTarget ? callTarget->GetNetworkID() : static_cast<std::uint64_t>(setId);
        if (network)
            network->CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ClientCreateDrop), &m_networkObject, setId,
                             networkId, pickupName.CStr(), itemName.CStr(), position,
                             dropVelocity, isItem, item, ownerSlot, Net::UnassignedNetworkGuid);
        if (isItem)
            ReportMissionDropMade(setId, itemName, item, ownerUserId);
    }
    return object;
}

// A client makes the host's drop with the host's velocity and ids, and only a pickup the settings loaded: the
// name becomes a file path, so nothing else a peer sends is opened.
void CorvaneGameApp::ClientCreateDrop(const std::uint16_t setId, const std::uint64_t networkId,
                                      const char* const pickupName,
                                      const char* const itemName, const Vector3D position, const Vector3D velocity,
                                      const bool isItem, const std::uint32_t item, const std::uint32_t ownerUserId)
{
    // Pickup types are loaded under their lower-case names.
    const String name = String(pickupName ? pickupName : "").ToLowerASCII();
    // This test comes before the level settings are used. Every refusal here adds to
    // m_refusedDrops.
    if (!IsPlaying() || !m_gameMode) {
        ++m_refusedDrops;
        return;
    }
    if (!IsLoadedPickupName(*m_levelSettings, name)) {
        ++m_refusedDrops;
        std::fprintf(stderr, "Corvane: drop of pickup \"%s\" refused: no such pickup type is loaded\n", name.CStr());
        return;
    }
    // The host names the owner by session slot; here it is the index this machine gave that player.
    const Player* const owner = ownerUserId < Player::MaxPlayers ? Player::FindBySlot(ownerUserId) : nullptr;
    // The translated index is for CreateDrop; the check below still tests the slot number as it
    // arrived.
    const std::uint32_t ownerIndex = owner ? static_cast<std::uint32_t>(owner->GetPlayerID()) : ownerUserId;
    // Mission loot belongs to one of the players and is something this machine knows.
    if (isItem && (ownerUserId >= Player::MaxPlayers ||
                   !IsKnownMissionLoot(*m_levelSettings, String(itemName ? itemName : "")))) {
        ++m_refusedDrops;
        std::fprintf(stderr, "Corvane: mission drop \"%s\" for player %u refused\n", itemName ? itemName : "",
                     ownerUserId);
        return;
    }
    // On a machine without authority this neither scatters the velocity again nor sends the drop
    // on.
    Object* const object = CreateDrop(name, String(itemName ? itemName : ""), position, velocity, isItem, item,
                                      ownerIndex);
    if (!object)
        return;
    if (auto* const online = static_cast<OnlineComponent*>(object->GetOnlineComponent())) {
        // CreatePickup has already assigned ids of this machine's own; the host's set id replaces
        // them so that both copies answer to the same one.
        online->SetNetworkIDs(setId);
        Net::NetworkIDObject* const callTarget = online->GetNetworkObject(ComponentTypes::Game);
        // SetNetworkID is tried only if the host sent a separate id. When it fails the drop stays
        // in the level under the id it has, and the mismatch is logged.
        if (callTarget && networkId != static_cast<std::uint64_t>(setId) && !callTarget->SetNetworkID(networkId))
            std::fprintf(stderr, "Corvane: drop %u keeps network id %llu: the host's id %llu is taken here\n",
                         static_cast<unsigned>(setId), static_cast<unsigned long long>(callTarget->GetNetworkID()),
                         static_cast<unsigned long long>(networkId));
    }
    if (isItem)
        ReportMissionDropMade(setId, String(itemName ? itemName : ""), item, ownerUserId);
}

// The same line on every machine for one piece of mission loot.
void CorvaneGameApp::ReportMissionDropMade(const std::uint16_t setId, const String& itemName,
                                           const std::uint32_t nutValue, const std::uint32_t ownerUserId)
{
    std::fprintf(stderr, "Corvane: mission drop %u \"%s\" (%u nuts) made for player %u\n",
                 static_cast<unsigned>(setId), itemName.CStr(), nutValue, ownerUserId);
}

// The object of a loaded pickup type (its lower-case name) at the point; null for a type the level's settings
// did not load. A pickup whose data gives it no body rolls as a small sphere.
Object* CorvaneGameApp::MakePickupObject(const String& pickupName, const Vector3D& position)
{
    SceneManager* const scene = GetEngine().GetSceneManager();
    // The name is checked before it becomes part of a path, so every caller gets the same limit to
    // loaded types.
    if (!scene || !IsLoadedPickupName(*m_levelSettings, pickupName))
        return nullptr;
    String path("Pickups\\");
    path += pickupName;
    path += ".ini";
    // A copy of the type's prototype, made at level load; the template itself while there is none.
    Object* object = CreateObjectFromPrototype(*scene, HString(pickupName), pickupName);
    // Reading the template file is the slower route, taken only when there is no prototype to
    // copy.
    if (!object)
        object = CreateObjectFromTemplate(*scene, FilePath::CreateConfigFilePath(path), false, HString());
    if (!object)
        return nullptr;
    object->SetName(pickupName);
    object->SetObjectType(ObjectType_Pickup);
    object->SetPosition(position);
    PhysXScene* const physics = scene->GetPhysicsScene();
    // A body that came with the data is kept. Without a physics scene the pickup simply stays
    // without one.
    if (!object->GetPhysXActorComponent() && physics) {
        PhysXShapeDesc desc;
        desc.kind = PhysXShapeDesc::Sphere;
        desc.sphereRadius = PickupBodyRadius;
        desc.density = 1.0f;
        desc.position = position;
        // Ties the actor to its object by handle.
        desc.owner = object->GetHandle();
        if (PhysXActorComponent* const actor = physics->CreateActor(desc))
            object->SetPhysXActorComponent(actor);
    }
    return object;
}

// The launch without depth, the owner (a player id; none for NoPickupOwner or an id no player has) and the body.
void CorvaneGameApp::SetUpPickup(Object& object, const Vector3D& position, const Vector3D& velocity,
                                 const std::uint32_t ownerUserId)
{
    // An object without a Pickup component is left untouched. CreateNutPickup relies on this and
    // calls again once it has added one.
    auto* const pickup = dynamic_cast<Pickup*>(object.GetGameComponent());
    if (!pickup)
        return;
    Vector3D launch = velocity;
    // Pickups move in the x and z plane, so any depth in the launch is dropped.
    launch.y = 0.0f;
    // The index is set from the number alone, even if no player with that id is found in the loop
    // below.
    if (ownerUserId < Player::MaxPlayers)
        pickup->SetOwnerPlayerIndex(static_cast<std::int32_t>(ownerUserId));
    for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player) {
        if (ownerUserId != NoPickupOwner && *player &&
            static_cast<std::uint32_t>((*player)->GetPlayerID()) == ownerUserId) {
            pickup->SetOwnerPlayer((*player)->GetSessionPlayerHandle());
            break;
        }
    }
    // Comes last, once the body exists and the owner is known.
    pickup->InitializePhysics(launch, position);
}

// Makes a pickup that other machines can address. The order matters: the online component first,
// then the pickup's network object in it, then the ids, and after those the owner and the launch.
Object* CorvaneGameApp::CreatePickup(const String& pickupName, const Vector3D& position, const Vector3D& velocity,
                                     const std::uint32_t ownerUserId)
{
    Object* const object = MakePickupObject(pickupName.ToLowerASCII(), position);
    if (!object)
        return nullptr;
    auto* online = static_cast<OnlineComponent*>(object->GetOnlineComponent());
    if (!online) {
        online = new (MemoryBudgets::Network) OnlineComponent();
        object->SetOnlineComponent(online);
    }
    // The pickup's calls reach it on the game component's network object.
    if (auto* const pickup = dynamic_cast<Pickup*>(object->GetGameComponent())) {
        // A slot the template has already filled is kept; only an empty one receives the pickup.
        if (!online->IsSubObjectSlotUsed(ComponentTypes::Game))
            online->SetNetworkObject(ComponentTypes::Game, pickup);
        if (Net::NetworkIDObject* const subObject = online->GetNetworkObject(ComponentTypes::Game))
            subObject->SetParent(pickup);
    }
    // Ids are handed out after the pickup is registered, so that its network object is there to be
    // counted in.
    online->AssignNetworkIDs(false);
    SetUpPickup(*object, position, velocity, ownerUserId);
    // Called at the end so that ids, owner and body are all in place when the object finishes
    // loading.
    if (IsPlaying())
        object->OnPostLoad();
    return object;
}

// The same pickup without the network part: no online component is added, no ids are assigned and
// it has no owner. Other machines are not told of it.
Object* CorvaneGameApp::CreateLocalPickup(const String& pickupName, const Vector3D& position,
                                          const Vector3D& velocity)
{
    Object* const object = MakePickupObject(pickupName.ToLowerASCII(), position);
    if (!object)
        return nullptr;
    SetUpPickup(*object, position, velocity, NoPickupOwner);
    if (IsPlaying())
        object->OnPostLoad();
    return object;
}

// Builds on CreateLocalPickup and then sets the value and the delay, so the nut exists on this
// machine alone. Null means that no object was left behind.
Object* CorvaneGameApp::CreateNutPickup(const String& pickupName, const Vector3D& position, const Vector3D& velocity,
                                        const std::uint32_t value, const float activationDelay)
{
    Object* object = CreateLocalPickup(pickupName, position, velocity);
    if (!object)
        return nullptr;
    auto* nut = dynamic_cast<NutPickup*>(object->GetGameComponent());
    // Only an empty place is filled. An object that already has some other game component is
    // refused and destroyed below.
    if (!nut && !object->GetGameComponent()) {
        // A nut file without its component still makes a nut.
        nut = new (MemoryBudgets::Game) NutPickup();
        object->SetGameComponent(nut);
        // The set-up inside CreateLocalPickup found no Pickup component and did nothing, so the
        // launch has to be given again.
        SetUpPickup(*object, position, velocity, NoPickupOwner);
    }
    if (!nut) {
        std::fprintf(stderr, "Loot: \"%s\" is no nut pickup; the nut is not made\n", pickupName.CStr());
        if (SceneManager* const scene = GetEngine().GetSceneManager())
            scene->DestroyObject(object);
        return nullptr;
    }
    // The value is stored signed; anything above INT32_MAX is capped there instead of turning
    // negative.
    nut->SetValue(static_cast<std::int32_t>(std::min<std::uint32_t>(value, INT32_MAX)));
    nut->SetActivationDelay(activationDelay);
    return object;
}

// Spawns the pool, supplies whatever components its data lacks and links it to the previous one,
// so that a trail of calls forms a chain. Returns null if no pool came of it.
Object* CorvaneGameApp::CreateOilPool(const Vector3D& position, Object* const previous)
{
    Object* const object = SpawnOilPool(position);
    if (!object)
        return nullptr;
    if (!object->GetGameComponent())
        object->SetGameComponent(new (MemoryBudgets::Game) OilPool());
    if (!object->GetOnlineComponent()) {
        auto* const online = new (MemoryBudgets::Network) OnlineComponent();
        object->SetOnlineComponent(online);
        // Ids are assigned here only for an online component made here; one that came with the
        // object is left as it is.
        online->AssignNetworkIDs(false);
    }
    // Still null when the data supplied a different game component. The spawned object is then
    // destroyed instead of being left in the level.
    auto* const pool = dynamic_cast<OilPool*>(object->GetGameComponent());
    if (!pool) {
        std::fprintf(stderr, "Oil: \"%s\" made no oil pool\n", FatboyOilPoolTemplate);
        if (SceneManager* const scene = GetEngine().GetSceneManager()) {
            Object* doomed = object;
            scene->DestroyObject(doomed);
        }
        return nullptr;
    }
    // For the first pool, or a previous object that is no oil pool, the link is made with null as
    // its predecessor.
    OilPool::LinkPools(previous ? dynamic_cast<OilPool*>(previous->GetGameComponent()) : nullptr, pool);
    return object;
}

// Copies the prototype if there is one and otherwise builds from the template file. Components are
// left to CreateOilPool.
Object* CorvaneGameApp::SpawnOilPool(const Vector3D& position)
{
    SceneManager* const scene = GetEngine().GetSceneManager();
    if (!scene)
        return nullptr;
    Object* object = CreateObjectFromPrototype(*scene, HString(FatboyOilPoolTemplate), String());
    if (!object) {
        object = CreateObjectFromTemplate(*scene, FilePath::CreateConfigFilePath(String(FatboyOilPoolTemplate)), false,
                                          HString());
        if (object)
            object->SetName(String());
    }
    if (object)
        object->SetPosition(position);
    return object;
}

// True as soon as one recorded handle still leads to an object. Handles that lead nowhere stay in
// the list and are ignored, so the list's size says nothing about what is left.
bool CorvaneGameApp::HasLootRemaining() const
{
    for (const ObjectHandle handle : m_loot) {
        if (handle.GetPtr())
            return true;
    }
    return false;
}

// Averages this machine's own players only, keeping one sum for all and one for the living in a
// single pass. With a living player at x 0 and a dead one at x 100, the result is x 50 with
// includeDead and x 0 without.
Vector3D CorvaneGameApp::GetAveragePlayerPosition(const bool includeDead) const
{
    Vector3D all;
    Vector3D alive;
    std::uint32_t allCount = 0;
    std::uint32_t aliveCount = 0;
    for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player) {
        if (!*player || !(*player)->IsLocalPlayer())
            continue;
        const Vector3D position = (*player)->GetPosition();
        all += position;
        ++allCount;
        if (!(*player)->IsDead()) {
            alive += position;
            ++aliveCount;
        }
    }
    if (includeDead && allCount > 0)
        return all / static_cast<float>(allCount);
    // Reached with includeDead too when there are no local players. With nobody to average, the
    // last known position is returned, which also avoids dividing by zero.
    return aliveCount > 0 ? alive / static_cast<float>(aliveCount) : m_lastAveragePlayerPosition;
}

// Reuses the object's particle component if it is of the right kind, and otherwise sets a new one
// in its place. False means invalid settings, no object, or an effect that did not start.
bool CorvaneGameApp::StartEffectOnObject(const EffectSettings& settings, Object* const object,
                                         const std::uint32_t owner)
{
    if (!settings.IsValid() || !object)
        return false;
    auto* component = dynamic_cast<FxParticleComponent*>(object->GetParticleComponent());
    if (!component) {
        component = new (MemoryBudgets::Particles) FxParticleComponent();
        object->SetParticleComponent(component);
    }
    return StartEffect(settings, component, owner);
}

// Creates an object just to carry the effect. Null means invalid settings or no scene; whether the
// effect itself started is not reported, so the object comes back either way.
Object* CorvaneGameApp::StartEffectAtPosition(const EffectSettings& settings, const Vector3D& position,
                                              const Quaternion& rotation, const std::uint32_t owner)
{
    SceneManager* const scene = GetEngine().GetSceneManager();
    if (!settings.IsValid() || !scene)
        return nullptr;
    Object* const object = scene->CreateObject(String());
    // Position and rotation are set before the effect starts, so it begins at the requested place
    // and not where a new object happens to be.
    object->SetPosition(position);
    object->SetRotation(rotation);
    auto* const component = new (MemoryBudgets::Particles) FxParticleComponent();
    object->SetParticleComponent(component);
    StartEffect(settings, component, owner);
    return object;
}

} // namespace Kestrum
