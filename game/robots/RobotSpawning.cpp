/*
 * Makes robots and ties them to their objects, network ids, spawn components, attached children
 * and tags, on the host and on the clients. SpawnRobot makes a new object and SpawnRobotOnObject
 * takes an existing one; both finish in SetUpRobotObject. The host draws ids from one pool, used
 * for robots and for the spawn components they carry, and sends them out in remote calls; the
 * handlers at the end check each call before acting on it. The id cursor, the pool slots, the tag
 * registry and the count of refused calls are shared by all robots of the process.
 */
#include "game/robots/RobotSpawning.h"

#include "core/events/GameEventManager.h"
#include "core/math/StaticRandom.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "engine/Engine.h"
#include "game/characters/AttachedObjects.h"
#include "game/characters/PlayerCharacter.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "game/services/GameServices.h"
#include "game/services/ISpawn.h"
#include "game/settings/AttachmentSettings.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDManager.h"
#include "platform/net/NetworkIDMember.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/DependencyComponent.h"
#include "world/components/MovementComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXCollection.h"
#include "world/scene/SceneManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Kestrum {

namespace {

// The cursor of the robot id pool, 0..255: the next candidate is FirstNetworkId + cursor.
std::uint16_t g_networkIdCursor = 0;
// The robot objects by pool id, for the look-up by id; a slot is trusted only while its object still is a
// robot with that id.
ObjectHandle g_robotsByPoolId[Robot::NetworkIdCount];
// One count for all robots; RefuseSpawnCall raises it and only ResetRefusedSpawnCallCount sets it
// back to zero.
std::uint32_t g_refusedSpawnCalls = 0;

// The robots of each tag, by their objects: a robot whose object is gone drops out of every list.
struct TaggedRobots {
    HString tag;
    Vector<ObjectHandle, MemoryBudgets::Game> robots;
};
Vector<TaggedRobots, MemoryBudgets::Game>& GetTagRegistry()
{
    // Built on first use, so it exists whenever the first caller needs it, whatever the order in
    // which other statics are set up.
    static Vector<TaggedRobots, MemoryBudgets::Game> registry;
    return registry;
}

// The pointer aims into the registry's vector, so it must not be kept across a PushBack on the
// registry, which may move the entries. Null means that no robot was ever given the tag.
TaggedRobots* FindTag(const HString tag)
{
    for (TaggedRobots& entry : GetTagRegistry()) {
        if (entry.tag == tag)
            return &entry;
    }
    return nullptr;
}

// Robot type names and bone names that travel between machines are at most this long.
constexpr std::size_t MaxCallTextLength = 64;
// The character controller value robots are made with.
constexpr std::uint16_t RobotControllerValue = 23;
// The collision group of robots' movement boxes and damage volumes, which players, their melee, body slams and
// shots meet (as the level's own robots).
constexpr std::uint16_t SpawnedRobotCollisionGroup = 3;
// Used only when a robot's settings leave it with no maximum health.
constexpr float DefaultRobotHealth = 100.0f;
// A robot's shield's physics actor.
constexpr std::uint16_t ShieldCollisionGroup = 23;

// Accepts null, so callers can pass a handle's pointer straight in. The object type is tested
// first, then the cast confirms that the game component really is a Robot; failing either gives
// null.
Robot* RobotOfObject(Object* const object)
{
    if (!object || object->GetObjectType() != ObjectType_Robot)
        return nullptr;
    return dynamic_cast<Robot*>(object->GetGameComponent());
}

// An object without an online component reports NoNetworkObjectId, which callers treat as having
// no id.
std::uint16_t ReplicationIdOf(const Object& object)
{
    const auto* const online = static_cast<const OnlineComponent*>(object.GetOnlineComponent());
    return online ? online->GetReplicationId() : NoNetworkObjectId;
}

// Null and empty text fail, as does text over the limit: 64 characters pass, 65 do not. The
// handlers test this before they build a String from what arrived.
bool IsBoundedText(const char* const text)
{
    return text && text[0] != '\0' && std::strlen(text) <= MaxCallTextLength;
}

const RobotSettings* FindRobotType(const String& name)
{
    const LevelService* const level = GameServices::Level();
    return level ? level->GetLevelSettings().GetRobotSettings(name) : nullptr;
}

NetworkManager* GetNetwork()
{
    return NetworkManager::GetInstance();
}

// Another object of this machine's network-id manager has the id (a robot's spawner, say).
bool IsKnownNetworkId(const std::uint16_t id)
{
    OnlineServices* const services = GetOnlineServices();
    const Net::NetworkIDManager* const ids = services ? services->GetNetworkIDManager() : nullptr;
    return ids && ids->FindObject(id) != nullptr;
}

} // namespace

// The id is the seed, so the factor need not be sent: a client that spawns the robot under the
// host's id draws the same random number and, with the same settings, gets the same size. Seeding
// from anything local to one machine would make the sizes differ.
float GetRobotSpawnSizeFactor(const RobotSettings& settings, const std::uint16_t id)
{
    StaticRandom random;
    random.Seed(id);
    return settings.horde.GetSpawnSizeFactor(random.UniformRandomFloat32());
}

// Ids.

std::uint16_t Robot::DrawNetworkId()
{
    // The cursor moves on before the candidate is tested, so the next draw starts after the id
    // handed out and a released id is not taken again at once. With the cursor at 255, candidate
    // FirstNetworkId + 255 is tested and the cursor wraps to 0. Coming back to the start means
    // that every id was tried once.
    const std::uint16_t start = g_networkIdCursor;
    do {
        const auto candidate = static_cast<std::uint16_t>(FirstNetworkId + g_networkIdCursor);
        g_networkIdCursor = static_cast<std::uint16_t>((g_networkIdCursor + 1) % NetworkIdCount);
        // Three separate records can hold an id: the network object ids, the robots' own pool
        // slots, and the network-id manager, which also knows spawn components. A candidate must
        // be absent from all of them.
        if (!IsNetworkObjectIdUsed(candidate) && !FindRobotByNetworkId(candidate) && !IsKnownNetworkId(candidate))
            return candidate;
    } while (g_networkIdCursor != start);
    std::fprintf(stderr, "Robots: all %u robot ids are in use\n", static_cast<unsigned>(NetworkIdCount));
    return NoNetworkObjectId;
}

std::uint16_t Robot::GetNetworkIdCursor()
{
    return g_networkIdCursor;
}

void Robot::SetNetworkIdCursor(const std::uint16_t cursor)
{
    // The remainder keeps the cursor inside the pool, so 256 becomes 0 and 300 becomes 44.
    g_networkIdCursor = static_cast<std::uint16_t>(cursor % NetworkIdCount);
}

Robot* Robot::FindRobotByNetworkId(const std::uint16_t id)
{
    if (id == NoNetworkObjectId)
        return nullptr;
    // An id of the pool is found directly in its slot. The slot may be out of date, so the object
    // must still be a robot and still report this id; otherwise the answer is null, without a
    // wider search.
    if (IsRobotNetworkId(id)) {
        Object* const object = g_robotsByPoolId[id - FirstNetworkId].GetPtr();
        Robot* const robot = RobotOfObject(object);
        return robot && ReplicationIdOf(*object) == id ? robot : nullptr;
    }
    // Ids outside the pool, such as those AssignNetworkIDs gives to robots on level objects, have
    // no slot, so the live objects are walked one by one. This costs time in proportion to their
    // number.
    for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
        if (Robot* const robot = RobotOfObject(object); robot && ReplicationIdOf(*object) == id)
            return robot;
    }
    return nullptr;
}

std::uint16_t Robot::GetNetworkId() const
{
    const Object* const owner = GetOwner();
    return owner ? ReplicationIdOf(*owner) : NoNetworkObjectId;
}

bool Robot::SetNetworkId(const std::uint16_t id)
{
    Object* const owner = GetOwner();
    auto* const online = owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    if (!online || id == NoNetworkObjectId)
        return false;
    // An id belongs to one robot at a time, so one held by another robot is refused and nothing
    // changes. Setting the robot's present id again is allowed.
    const Robot* const holder = FindRobotByNetworkId(id);
    if (holder && holder != this)
        return false;
    // The replication id, the robot's sub-object id and the pool slot have to agree:
    // FindRobotByNetworkId goes to the slot and then compares the replication id, so a slot
    // without the matching id would find nothing.
    online->SetReplicationId(id);
    online->SetNetworkObjectID(RobotNetworkSubObject, id);
    if (IsRobotNetworkId(id))
        g_robotsByPoolId[id - FirstNetworkId] = owner->GetHandle();
    return true;
}

void Robot::ReleaseNetworkId()
{
    const Object* const owner = GetOwner();
    const std::uint16_t id = GetNetworkId();
    // The slot is emptied only while it still points at this robot's object, so a late release
    // cannot wipe out a robot that has since taken the same id. The id on the online component is
    // left as it is.
    if (owner && IsRobotNetworkId(id) && g_robotsByPoolId[id - FirstNetworkId] == owner->GetHandle())
        g_robotsByPoolId[id - FirstNetworkId] = ObjectHandle();
}

// Spawning.

namespace {

// Everything a spawned robot gets once its object exists: the object becomes the robot's (type, game component,
// online component under the id or, for 0xFFFF while a level is built, the static ids every machine gives it
// alike), the behaviour reads the spawner's properties, the robot its settings (per-difficulty values, damage
// behaviour, textures, sounds, attached objects), then its facing, animation, shield and, on the host, its default
// weapons; the spawn manager counts it.
void SetUpRobotObject(Object& object, Robot& robot, const RobotSettings& settings, const String& typeName,
                      const bool facingRight, const std::uint16_t id, const float sizeFactor,
                      const std::int32_t spawnWeight, LevelService& level, const IniSection* const userProperties,
                      const String& userPropertiesName, const Quaternion& spawnerRotation)
{
    robot.SetRobotTypeName(typeName);
    robot.SetSpawnSizeFactor(sizeFactor);
    // SpawnRobot already asks for group 0 in its controller description, but an object handed to
    // SpawnRobotOnObject was made elsewhere, so the group is cleared here for both paths.
    if (settings.disableCollision) {
        if (auto* const movement = static_cast<MovementComponent*>(object.GetMovementComponent()))
            movement->SetCollisionGroup(0);
    }
    object.SetObjectType(ObjectType_Robot);
    object.SetGameComponent(&robot);

    // The sub-objects must be registered before the ids are given out further down, since
    // SetNetworkId and AssignNetworkIDs work on this component.
    OnlineComponent* const online = new (MemoryBudgets::Network) OnlineComponent();
    object.SetOnlineComponent(online);
    online->SetNetworkObject(Robot::RobotNetworkSubObject, &robot);
    if (Net::NetworkIDObject* const subObject = online->GetNetworkObject(Robot::RobotNetworkSubObject))
        subObject->SetParent(&robot);
    RobotBehavior* const behavior = robot.GetBehavior();
    if (behavior)
        behavior->ReadUserProperties(userProperties, userPropertiesName);
    // Some robots carry a spawn component of their own. It gets its own sub-object slot so that
    // remote calls can name it separately from the robot.
    Component* const spawner = object.GetComponentByType(ComponentTypes::Spawn);
    if (spawner)
        online->SetNetworkObject(Robot::SpawnerNetworkSubObject, spawner);
    robot.ApplyRobotSettings();
    // A kind without a difficulty row would come into play dead.
    if (robot.GetMaxHealth() <= 0.0f) {
        robot.SetMaxHealth(DefaultRobotHealth);
        robot.SetHealth(DefaultRobotHealth);
    }
    // A real id comes from SpawnRobot. NoNetworkObjectId comes from SpawnRobotOnObject, where the
    // component assigns the ids itself. Either way this happens before the spawned event, so
    // listeners can already read the robot's id.
    if (id != NoNetworkObjectId)
        robot.SetNetworkId(id);
    else
        online->AssignNetworkIDs(true);
    // A robot with a spawn component uses up two pool ids: with the cursor at 10 and the pool
    // free, the robot has FirstNetworkId + 10 and its spawner FirstNetworkId + 11. Clients do not
    // draw here; they learn the second id from the call CompleteSpawn sends. If the pool runs out
    // at this point, the robot still spawns and only the spawner goes without an id.
    if (spawner && id != NoNetworkObjectId && GameServices::IsAuthority()) {
        const std::uint16_t spawnerId = Robot::DrawNetworkId();
        if (spawnerId != NoNetworkObjectId)
            online->SetNetworkObjectID(Robot::SpawnerNetworkSubObject, spawnerId);
    }

    robot.SetFacingDirection(facingRight);
    if (behavior) {
        behavior->SetInitialFacing(facingRight);
        behavior->SetSpawnOrientation(spawnerRotation);
    }
    // A robot's network runs wherever the robot is, as the player's does: its states time the attacks, the
    // turns and the death effects, and a spawned object is never level-placed nor marked relevant.
    if (settings.animation.IsValid() && object.CreateAnimationComponent(settings.animation)) {
        if (auto* const animation = static_cast<AnimationComponent*>(object.GetAnimationComponent()))
            animation->SetAlwaysUpdate(true);
    }
    // Comes after the animation component is made, so that the component is there when the
    // parameters are set up.
    robot.InitializeAnimationControlParameters();

    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        // Raised once the robot has its object, id, facing and animation, but before the shield,
        // the default weapons and the level's count. A listener must not expect those yet. A
        // negative event id means there is no event to raise.
        const std::int32_t spawned = Robot::GetRobotSpawnedEventId();
        Robot* const spawnedRobot = &robot;
        if (spawned >= 0)
            events->TriggerEvent(spawned, spawnedRobot);
    }

    if (settings.shield.objectFile.IsValid()) {
        Vector<ObjectHandle, MemoryBudgets::Game> made;
        CreateAttachedObjects(settings.shield, object, made);
        // The shield settings may produce several objects; only the first becomes the robot's
        // shield and gets the shield collision group.
        if (!made.IsEmpty()) {
            robot.SetShield(made.Front());
            Object* const shield = made.Front().GetPtr();
            auto* const actor =
                shield ? static_cast<PhysXActorComponent*>(shield->GetPhysXActorComponent()) : nullptr;
            if (actor)
                actor->SetCollisionGroup(ShieldCollisionGroup);
        }
    }
    robot.GiveDefaultWeapons();

    // The weight is set before the level takes the robot in, so the level can read it while
    // counting.
    robot.SetSpawnWeight(spawnWeight);
    level.AddSpawnedRobot(robot);
}

// Both spawn paths ask this before drawing an id or making an object, so an unknown class name
// leaves nothing to undo.
bool IsRegisteredClass(const RobotSettings& settings, const String& typeName)
{
    if (RobotFactory::GetInstance().IsRegistered(HString(settings.robotClass)))
        return true;
    std::fprintf(stderr, "Robots: \"%s\" names no robot class (\"%s\"); not spawned\n", typeName.CStr(),
                 settings.robotClass.CStr());
    return false;
}

} // namespace

// Works in an order that keeps failures cheap: class and level are checked, then the id, then the
// object is made, then the robot, and last the shared setup. Each failure returns null. On the
// host clientId is ignored; on a client it must be the id the host sent.
Robot* SpawnRobot(const bool facingRight, const Vector3D& position, const RobotSettings& settings,
                  const String& typeName, const IniFile* const userProperties, const String& initialState,
                  const Quaternion& spawnerRotation, const String& userPropertiesName, const std::int32_t spawnWeight,
                  const std::uint16_t clientId)
{
    LevelService* const level = GameServices::Level();
    if (!IsRegisteredClass(settings, typeName) || !level)
        return nullptr;
    // The host draws the id first: with every id in use nothing is made.
    std::uint16_t id = clientId;
    // The authority picks the id; a client takes over the one it was given, and only if it lies in
    // the robot pool and no robot here holds it. A second call for the same robot therefore makes
    // no duplicate.
    if (GameServices::IsAuthority()) {
        id = Robot::DrawNetworkId();
        if (id == NoNetworkObjectId) {
            std::fprintf(stderr, "Robots: \"%s\" not spawned: every robot id is in use\n", typeName.CStr());
            return nullptr;
        }
    } else if (!Robot::IsRobotNetworkId(id) || Robot::FindRobotByNetworkId(id)) {
        std::fprintf(stderr, "Robots: \"%s\" not spawned: robot id %u is not free\n", typeName.CStr(),
                     static_cast<unsigned>(id));
        return nullptr;
    }

    // The factor depends on the id, so the id has to be settled first. It goes into the
    // controller's scale: a settings scale of 2 with a factor of 1.5 gives 3.
    const float sizeFactor = GetRobotSpawnSizeFactor(settings, id);
    CharacterControllerDesc controller;
    controller.type = CharacterControllerDesc::MovementType;
    controller.rotation = settings.rotationSpecifiedBySpawnerRotation ? spawnerRotation : Quaternion::Identity;
    controller.collisionGroup = SpawnedRobotCollisionGroup;
    controller.movementCollisionGroup = settings.disableCollision ? 0 : SpawnedRobotCollisionGroup;
    controller.scale = settings.scale * sizeFactor;
    Object* const object = level->CreateCharacterObject(settings.mesh, controller, position, RobotControllerValue);
    if (!object) {
        std::fprintf(stderr, "Robots: \"%s\" not spawned: its mesh makes no object\n", typeName.CStr());
        return nullptr;
    }
    Robot* const robot = RobotFactory::GetInstance().Create(HString(settings.robotClass), position, settings, typeName);
    if (!robot) {
        const GameStateService* const state = GameServices::State();
        // The object already exists but no robot will own it, so it is destroyed rather than left
        // standing in the scene. DestroyObject is given a local copy of the pointer because object
        // is const.
        if (SceneManager* const scene = state ? state->GetEngine().GetSceneManager() : nullptr) {
            Object* made = object;
            scene->DestroyObject(made);
        }
        return nullptr;
    }
    // The initial state and the behaviour's settings go in before SetUpRobotObject, which has the
    // behaviour read the spawner's properties afterwards.
    robot->SetInitialState(initialState);
    if (RobotBehavior* const behavior = robot->GetBehavior())
        behavior->ReadSettings();
    // Without a properties file, the behaviour is handed a null section and only the section's
    // name.
    const IniSection* const properties = userProperties ? userProperties->GetSection(userPropertiesName) : nullptr;
    SetUpRobotObject(*object, *robot, settings, typeName, facingRight, id, sizeFactor, spawnWeight, *level,
                     properties, userPropertiesName, spawnerRotation);
    // Placed again after the setup, so the robot starts exactly at the requested position whatever
    // the setup did to the object.
    object->SetPosition(position);
    return robot;
}

Robot* SpawnRobotOnObject(Object& object, const RobotSettings& settings, const String& typeName)
{
    LevelService* const level = GameServices::Level();
    if (!IsRegisteredClass(settings, typeName) || !level)
        return nullptr;
    // The object belongs to the level already, so a failure here destroys nothing and leaves it
    // untouched.
    Robot* const robot =
        RobotFactory::GetInstance().Create(HString(settings.robotClass), object.GetPosition(), settings, typeName);
    if (!robot)
        return nullptr;
    if (RobotBehavior* const behavior = robot->GetBehavior())
        behavior->ReadSettings();
    // A robot on a level object always starts facing right, at a size factor of 1 and with a spawn
    // weight of 0, and has no spawner properties. NoNetworkObjectId selects the assigned ids in
    // place of a pool id.
    SetUpRobotObject(object, *robot, settings, typeName, true, NoNetworkObjectId, 1.0f, 0, *level, nullptr, String(),
                     object.GetRotation());
    return robot;
}

// The host's last step for a new robot. It belongs after the setup, because the call it sends
// needs the sub-objects and the spawner's id that SetUpRobotObject put in place.
void Robot::CompleteSpawn()
{
    Object* const owner = GetOwner();
    if (!owner || !IsHost())
        return;
    SpawnFuelTank();
    // Only a robot that carries a spawn component has something to tell the clients; for the
    // others the work ends with the fuel tank.
    if (!owner->GetOnlineComponent() || !owner->GetComponentByType(ComponentTypes::Spawn))
        return;
    const auto* const online = static_cast<const OnlineComponent*>(owner->GetOnlineComponent());
    const Net::NetworkIDObject* const spawnerObject = online->GetNetworkObject(SpawnerNetworkSubObject);
    const Net::NetworkIDObject* const target = online->GetNetworkObject(RobotNetworkSubObject);
    // The call carries the id in 16 bits, so only the low half of the network id is sent:
    // 0x00012345 would travel as 0x2345.
    if (NetworkManager* const network = GetNetwork(); network && spawnerObject && target)
        network->CallRPC(GetRPCName(RPCNames::Robot_ClientConnectSpawnComp), target,
                         static_cast<std::uint16_t>(spawnerObject->GetNetworkID() & 0xFFFF),
                         Net::UnassignedNetworkGuid);
}

Component* Robot::ConnectSpawnComponent(const std::uint16_t id)
{
    Object* const owner = GetOwner();
    if (!owner)
        return nullptr;
    auto* const online = static_cast<OnlineComponent*>(owner->GetOnlineComponent());
    Component* const spawner = owner->GetComponentByType(ComponentTypes::Spawn);
    if (!online || !spawner)
        return nullptr;
    // SetUpRobotObject registers a spawn component that was there at the time; this covers one
    // added to the object later. The id is written in both cases, and a repeated call simply
    // overwrites it.
    if (!online->IsSubObjectSlotUsed(SpawnerNetworkSubObject))
        online->SetNetworkObject(SpawnerNetworkSubObject, spawner);
    online->SetNetworkObjectID(SpawnerNetworkSubObject, id);
    return spawner;
}

void Robot::SpawnAttachedRobots()
{
    const RobotSettings* const settings = GetSettings();
    if (!settings)
        return;
    // An entry that fails to spawn is skipped and the rest still go ahead.
    for (const AttachedRobotSettings& entry : settings->attachedRobots)
        SpawnAttachedRobot(entry);
}

// Serves both sides. The host calls it with an entry of the settings, draws the child's id and
// announces the child; a client reaches it through ClientSpawnAttachedRobot, which puts the host's
// id in m_pendingChildId first. Null means that no child was made.
Object* Robot::SpawnAttachedRobot(const AttachedRobotSettings& entry)
{
    Object* const owner = GetOwner();
    if (!owner || entry.robot.IsEmpty())
        return nullptr;
    const bool host = IsHost();
    LevelService* const level = GameServices::Level();
    // Only the host applies the level's robot swap. The swapped name is what it sends, so a client
    // uses the name as it arrives and does not swap a second time.
    const String name = host && level ? level->GetRobotSwap(entry.robot) : entry.robot;
    const RobotSettings* const settings = FindRobotType(name);
    if (!settings)
        return nullptr;
    // A client's child takes its id from the host's call; until then it has none of the pool.
    Robot* const child = SpawnRobot(IsFacingRight(), owner->GetPosition(), *settings, name, nullptr, String(),
                                    owner->GetRotation(), String(), 0, m_pendingChildId);
    Object* const childObject = child ? child->GetOwner() : nullptr;
    if (!childObject)
        return nullptr;
    auto* dependencies = static_cast<DependencyComponent*>(owner->GetComponentByType(ComponentTypes::Dependency));
    // The dependency component is made for the first child and shared by later ones.
    if (!dependencies) {
        dependencies = new (MemoryBudgets::Game) DependencyComponent();
        owner->AddComponent(dependencies);
    }
    // The link is kept both ways as handles: the child knows its parent, and the parent lists the
    // child below for GetAttachedRobot.
    child->m_attachedParent = owner->GetHandle();
    // A child without a behaviour is attached by the static function instead, with the same entry
    // and parent.
    if (RobotBehavior* const behavior = child->GetBehavior())
        behavior->SetAttachedObject(entry, owner->GetHandle());
    else
        RobotBehavior::AttachRobotObject(*child, entry, owner->GetHandle());
    dependencies->AddDependency(childObject->GetHandle(), true);
    m_attachedRobots.PushBack(childObject->GetHandle());
    // Sent last, when the child exists and has its id, because the clients must build theirs under
    // that same id.
    if (host) {
        const auto* const online = static_cast<const OnlineComponent*>(owner->GetOnlineComponent());
        const Net::NetworkIDObject* const target = online ? online->GetNetworkObject(RobotNetworkSubObject) : nullptr;
        if (NetworkManager* const network = GetNetwork(); network && target)
            network->CallRPC(GetRPCName(RPCNames::Robot_ClientSpawnAttachedRobot), target, name.CStr(),
                             entry.targetBone.CStr(), entry.positionOffset, entry.rotationOffset, child->GetNetworkId(),
                             Net::UnassignedNetworkGuid);
    }
    return childObject;
}

Robot* Robot::GetAttachedRobot(const std::uint32_t index) const
{
    // Null covers an index past the end as well as a child whose object is no longer a robot, so
    // callers must test the result even for a valid index.
    return index < m_attachedRobots.GetSize() ? RobotOfObject(m_attachedRobots[index].GetPtr()) : nullptr;
}

Robot* Robot::GetAttachedParent() const
{
    return RobotOfObject(m_attachedParent.GetPtr());
}

Object* Robot::GetShield() const
{
    return m_shield.GetPtr();
}

Object* Robot::GetSpawner() const
{
    return m_spawner.GetPtr();
}

void Robot::SetSpawner(Object* const spawner)
{
    m_spawner = spawner ? spawner->GetHandle() : ObjectHandle();
}

// Tags.

void Robot::AddTag(const HString tag)
{
    Object* const owner = GetOwner();
    // The registry stores object handles, so a robot without an object cannot be tagged. A tag the
    // robot already has is ignored, which keeps it from being listed twice and from raising the
    // event again.
    if (tag.IsEmpty() || HasTag(tag) || !owner)
        return;
    m_tags.PushBack(tag);
    TaggedRobots* entry = FindTag(tag);
    if (!entry) {
        GetTagRegistry().PushBack(TaggedRobots{tag, {}});
        // The entry is fetched again from the end of the registry, since FindTag returned null and
        // the new element now lives inside the vector.
        entry = &GetTagRegistry().Back();
    }
    entry->robots.PushBack(owner->GetHandle());
    // The event follows the registry update, so a listener that calls GetRobotsWithTag already
    // finds this robot.
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        const std::int32_t updated = GetRobotTagUpdatedEventId();
        Robot* const taggedRobot = this;
        if (updated >= 0)
            events->TriggerEvent(updated, taggedRobot);
    }
}

bool Robot::HasTag(const HString tag) const
{
    return m_tags.Find(tag) != m_tags.End();
}

void Robot::RemoveFromAllTags()
{
    // The lists are searched by the owner's handle, so this has to run while the robot still has
    // its object; without one it does nothing.
    const Object* const owner = GetOwner();
    if (!owner)
        return;
    for (const HString tag : m_tags) {
        if (TaggedRobots* const entry = FindTag(tag)) {
            const auto found = entry->robots.Find(owner->GetHandle());
            if (found != entry->robots.End())
                entry->robots.Erase(found);
        }
    }
}

bool Robot::GetRobotsWithTag(const HString tag, Vector<Robot*, MemoryBudgets::Game>& out)
{
    out.Clear();
    const TaggedRobots* const entry = FindTag(tag);
    if (!entry)
        return false;
    // Handles are resolved on every query and those that no longer lead to a robot are passed
    // over. The result can thus be empty, and false, although the tag has an entry. The pointers
    // are meant for use at once, not for keeping.
    for (const ObjectHandle handle : entry->robots) {
        if (Robot* const robot = RobotOfObject(handle.GetPtr()))
            out.PushBack(robot);
    }
    return !out.IsEmpty();
}

std::uint32_t Robot::GetRefusedSpawnCallCount()
{
    return g_refusedSpawnCalls;
}

void Robot::ResetRefusedSpawnCallCount()
{
    g_refusedSpawnCalls = 0;
}

// Returns void so that a handler can refuse and leave in one return statement. The refusal is
// counted and logged, and the robot is not changed.
void Robot::RefuseSpawnCall(const char* const call, const char* const why) const
{
    ++g_refusedSpawnCalls;
    std::fprintf(stderr, "Robots: \"Robot::%s\" for robot %u refused: %s\n", call,
                 static_cast<unsigned>(GetNetworkId()), why);
}

// Remote calls.

void Robot::BindSpawnCalls(NetworkManager& network)
{
    // Ties each call name to its handler. Each handler bound here first checks that the call came
    // from the host, so a new one should begin the same way.
    network.BindRPC<RPCNames::Robot_ClientConnectSpawnComp>(&Robot::ConnectSpawnComp);
    network.BindRPC<RPCNames::Robot_ClientBehaviorPlayEffect>(&Robot::ClientBehaviorPlayEffect);
    network.BindRPC<RPCNames::Robot_ClientSpawnAttachedRobot>(&Robot::ClientSpawnAttachedRobot);
    network.BindRPC<RPCNames::Robot_ClientSetCarriedBy>(&Robot::ClientSetCarriedBy);
    network.BindRPC<RPCNames::Robot_ClientBehaviorReceiveAggroTarget>(&Robot::ClientBehaviorReceiveAggroTarget);
    network.BindRPC<RPCNames::Robot_ClientReceiveDesiredVolumeLocation>(&Robot::ClientReceiveDesiredVolumeLocation);
    network.BindRPC<RPCNames::Robot_ClientFixHeldRobotAndSpawner>(&Robot::ClientFixHeldRobotAndSpawner);
}

void Robot::ConnectSpawnComp(const std::uint16_t spawnComponentId)
{
    if (!IsCallFromHost())
        return RefuseSpawnCall("ClientConnectSpawnComp", "not from the host");
    if (!IsRobotNetworkId(spawnComponentId))
        return RefuseSpawnCall("ClientConnectSpawnComp", "id outside the robot ids");
    ConnectSpawnComponent(spawnComponentId);
}

void Robot::SendBehaviorPlayEffect(const std::uint32_t flags)
{
    const Object* const owner = GetOwner();
    const auto* const online = owner ? static_cast<const OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    const Net::NetworkIDObject* const target = online ? online->GetNetworkObject(RobotNetworkSubObject) : nullptr;
    // Does nothing off the host, so shared code may call it on any machine. The receiving side is
    // ClientBehaviorPlayEffect.
    if (NetworkManager* const network = GetNetwork(); network && target && IsHost())
        network->CallRPC(GetRPCName(RPCNames::Robot_ClientBehaviorPlayEffect), target, flags,
                         Net::UnassignedNetworkGuid);
}

void Robot::ClientBehaviorPlayEffect(const std::uint32_t flags)
{
    if (!IsCallFromHost())
        return RefuseSpawnCall("ClientBehaviorPlayEffect", "not from the host");
    if (RobotBehavior* const behavior = GetBehavior())
        behavior->PlayEffect(flags);
}

void Robot::ClientSpawnAttachedRobot(const char* const robotName, const char* const targetBone,
                                     const Vector3D& positionOffset, const Quaternion& rotationOffset,
                                     const std::uint16_t childId)
{
    if (!IsCallFromHost())
        return RefuseSpawnCall("ClientSpawnAttachedRobot", "not from the host");
    // The name is only checked against the known types, not against this robot's entries, because
    // the host may have swapped it for another type. The bone is not swapped, so it must match one
    // of the entries.
    if (!IsBoundedText(robotName) || !FindRobotType(String(robotName)))
        return RefuseSpawnCall("ClientSpawnAttachedRobot", "no known robot type");
    const RobotSettings* const settings = GetSettings();
    bool knownBone = false;
    // A robot without settings walks an empty list, so no bone is known and the call is refused.
    for (const AttachedRobotSettings& entry : settings ? settings->attachedRobots : AttachedRobotSettingsList()) {
        if (targetBone && std::strlen(targetBone) <= MaxCallTextLength && entry.targetBone == String(targetBone))
            knownBone = true;
    }
    if (!knownBone)
        return RefuseSpawnCall("ClientSpawnAttachedRobot", "no attached robot on that bone");
    // One infinite or NaN component would spread through the child's whole transform, so each
    // number is checked.
    if (!positionOffset.IsFinite() || !std::isfinite(rotationOffset.x) || !std::isfinite(rotationOffset.y) ||
        !std::isfinite(rotationOffset.z) || !std::isfinite(rotationOffset.w))
        return RefuseSpawnCall("ClientSpawnAttachedRobot", "offsets are not numbers");
    if (!IsRobotNetworkId(childId) || FindRobotByNetworkId(childId))
        return RefuseSpawnCall("ClientSpawnAttachedRobot", "child id outside the robot ids or in use");
    AttachedRobotSettings entry;
    entry.robot = String(robotName);
    entry.targetBone = String(targetBone);
    entry.positionOffset = positionOffset;
    entry.rotationOffset = rotationOffset;
    // The id is passed through the member because SpawnAttachedRobot has no parameter for it. It
    // is cleared straight afterwards, so a later spawn outside such a call cannot pick up an old
    // id.
    m_pendingChildId = childId;
    SpawnAttachedRobot(entry);
    m_pendingChildId = NoNetworkObjectId;
}

void Robot::ClientSetCarriedBy(const std::uint16_t carrierId, const Vector3D& position)
{
    if (!IsCallFromHost())
        return RefuseSpawnCall("ClientSetCarriedBy", "not from the host");
    if (!position.IsFinite())
        return RefuseSpawnCall("ClientSetCarriedBy", "position is not a number");
    if (carrierId != NotCarried && !IsRobotNetworkId(carrierId))
        return RefuseSpawnCall("ClientSetCarriedBy", "carrier id outside the robot ids");
    if (carrierId == GetNetworkId())
        return RefuseSpawnCall("ClientSetCarriedBy", "a robot does not carry itself");
    RobotBehavior* const behavior = GetBehavior();
    if (!behavior)
        return;
    // Only a change between carried and not carried reaches the behaviour. Going from NotCarried
    // to FirstNetworkId + 5 is a pick-up, and going back is a set-down at the given position.
    // Receiving the same id again does neither.
    if (m_uCarriedBy == NotCarried && carrierId != NotCarried) {
        const Robot* const carrier = FindRobotByNetworkId(carrierId);
        if (carrier && carrier->GetBehavior())
            behavior->SetCarriedBy(carrierId, position);
    } else if (m_uCarriedBy != NotCarried && carrierId == NotCarried) {
        behavior->SetCarriedBy(NotCarried, position);
        std::fprintf(stderr, "Robots: robot %u set down by the host at (%.1f, %.1f, %.1f)\n",
                     static_cast<unsigned>(GetNetworkId()), static_cast<double>(position.x),
                     static_cast<double>(position.y), static_cast<double>(position.z));
    }
    m_uCarriedBy = carrierId;
}

void Robot::ClientBehaviorReceiveAggroTarget(const std::uint16_t playerId)
{
    if (!IsCallFromHost())
        return RefuseSpawnCall("ClientBehaviorReceiveAggroTarget", "not from the host");
    RobotBehavior* const behavior = GetBehavior();
    if (!behavior)
        return;
    // Only a living player is a target; any other id clears it.
    Object* target = nullptr;
    // The loop stops at the first match. A dead player or an unknown id leaves the target null,
    // and the null is still passed on, which is how the host clears a target.
    for (PlayerCharacter* const* player = PlayerCharacter::GetAllPlayerCharactersBegin();
         player != PlayerCharacter::GetAllPlayerCharactersEnd() && !target; ++player) {
        Object* const object = *player ? (*player)->GetOwner() : nullptr;
        if (object && !(*player)->IsDead() && playerId != NoNetworkObjectId && ReplicationIdOf(*object) == playerId)
            target = object;
    }
    behavior->ReceiveAggroTarget(target);
}

void Robot::ClientReceiveDesiredVolumeLocation(const Vector2D& desired, const Vector2D& objectPosition,
                                               const Vector2D& velocity)
{
    if (!IsCallFromHost())
        return RefuseSpawnCall("ClientReceiveDesiredVolumeLocation", "not from the host");
    // The three vectors are accepted or refused together, so the behaviour never gets part of an
    // update.
    if (!desired.IsFinite() || !objectPosition.IsFinite() || !velocity.IsFinite())
        return RefuseSpawnCall("ClientReceiveDesiredVolumeLocation", "values are not numbers");
    if (RobotBehavior* const behavior = GetBehavior())
        behavior->ReceiveDesiredVolumeLocation(desired, objectPosition, velocity);
}

void Robot::ClientFixHeldRobotAndSpawner(const std::uint16_t spawnComponentId, const std::uint16_t heldRobotId,
                                         const char* const robotTypeName)
{
    if (!IsCallFromHost())
        return RefuseSpawnCall("ClientFixHeldRobotAndSpawner", "not from the host");
    if (!IsRobotNetworkId(spawnComponentId))
        return RefuseSpawnCall("ClientFixHeldRobotAndSpawner", "spawner id outside the robot ids");
    if (!IsBoundedText(robotTypeName) || !FindRobotType(String(robotTypeName)))
        return RefuseSpawnCall("ClientFixHeldRobotAndSpawner", "no known robot type");
    // The spawner is connected before the held robot is looked at, so a call whose held id is
    // outside the pool still repairs the spawner's id and then ends.
    Component* const spawner = ConnectSpawnComponent(spawnComponentId);
    if (!IsRobotNetworkId(heldRobotId))
        return;
    Robot* held = FindRobotByNetworkId(heldRobotId);
    // A held robot that this client does not have yet is made by the spawn component under the
    // host's id. If that fails too, the behaviour is not told anything.
    if (!held && spawner) {
        if (ISpawn* const spawn = dynamic_cast<ISpawn*>(spawner))
            held = spawn->ClientSpawnRobotWithId(String(robotTypeName), heldRobotId);
    }
    RobotBehavior* const behavior = GetBehavior();
    if (held && behavior)
        behavior->FixHeldRobotAndSpawner(held);
}

} // namespace Kestrum
