/*
 * Brings robots and the objects of level-data files into a running campfire moment at the position
 * of an anchor. For robots the host decides: Start picks the type, spawns the robot, puts it into
 * an actor slot and then calls ClientActivate on the clients, which build the same robot under the
 * host's id through the same two steps, SpawnRobotNow and TakeSpawnedRobot. The track remembers
 * its robots by handle and count until they report their removal. Level-data objects are spawned
 * by Start as a group, get their velocities, components and collision group in a fixed order, and
 * leave at Stop, after a lifetime or not at all, depending on the destroy mode.
 */
#include "game/level/campfire/CampfireSpawnTracks.h"

#include "core/content/ContentId.h"
#include "core/content/ContentLoadManager.h"
#include "core/math/Matrix4D.h"
#include "core/math/Quaternion.h"
#include "core/objects/IObjectOwner.h"
#include "core/objects/Object.h"
#include "game/characters/CampfireGameComponent.h"
#include "game/level/SpawnManager.h"
#include "game/level/campfire/CampfireMoment.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "game/robots/RobotSpawning.h"
#include "game/services/GameServices.h"
#include "game/settings/ContentName.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "world/components/LevelComponentFactory.h"
#include "world/components/LifetimeComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/components/RPCName.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/scene/SceneManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Kestrum {

namespace {

// Indexed by the "Robot Subtype" value, so the order is part of the level data: 0 is
// "AngryCharger" and 3 is "BaseRobot". An entry inserted in the middle would change the robot of
// every later value.
const char* const kCampfireRobotSubtypes[CampfireRobotSubtypeCount] = {
    "AngryCharger",      "BaseCharger",        "BasePatrollingFlyer",
    "BaseRobot",         "BaseShooter",        "Chopper",
    "ChopperBrawler",    "ChopperElite",       "ChopperJumps",
    "EliteShooterMovesA", "EliteShooterMovesB", "Flyer",
    "OldChopperEliteUnbalanced", "PopcornCharger", "RebalChopper",
    "RebalShooter",      "RebalShooterA",      "SBDRangedA",
    "Shooter",           "ShooterCircle",      "ShooterGrenade",
    "ShooterMoves",      "ShooterStatHori",    "ShooterStationary",
    "SuperChopper",
};

// Indexed by the "Collision Group" value 0-14.
const std::int32_t kCampfireCollisionGroups[15] = {0, 1, 5, 6, 7, 9, 11, 12, 13, 14, 15, 16, 18, 19, 20};

// Null for a null object and for one whose owner is not a scene manager.
SceneManager* CampfireSpawnSceneOf(const Object* const object)
{
    return object ? dynamic_cast<SceneManager*>(object->GetOwner()) : nullptr;
}

// Handles may outlive their objects, so a robot that is gone gives null, as does an object that is
// no robot.
Robot* CampfireRobotOf(const ObjectHandle handle)
{
    Object* const object = handle.GetPtr();
    return object ? dynamic_cast<Robot*>(object->GetGameComponent()) : nullptr;
}

// Invalid paths are dropped here, which lets callers pass on the result of a path function
// unchecked.
void RequestCampfireContent(const char* const contentType, const FilePath& path)
{
    if (!path.IsValid())
        return;
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance())
        content->Load(HString(contentType), ContentId(path), false);
}

} // namespace

// Values outside the table, such as -1, give "", which SpawnRobotNow reports as a missing robot
// type.
const char* CampfireRobotSubtypeName(const std::int32_t subtype)
{
    return subtype >= 0 && subtype < CampfireRobotSubtypeCount ? kCampfireRobotSubtypes[subtype] : "";
}

// The property counts without gaps while the groups have some: 2 gives 5, 6 gives 11 and 14 gives
// 20. Anything outside 0-14 gives -1, which Start of the level-data track refuses.
std::int32_t CampfireCollisionGroup(const std::int32_t value)
{
    return value >= 0 && value <= 14 ? kCampfireCollisionGroups[value] : -1;
}

// Spawn robot.

Campfire_FxSpawnRobot::Campfire_FxSpawnRobot(const Lumora::ComponentCreationRecord& creation, void* const userData)
    : CampfireTrack(creation, userData),
      m_name("Name", this, true),
      m_actorSlot("Actor Slot", this, true),
      m_spawnTargetProperty("Spawn Target", this, true),
      m_robot("Robot", this, true),
      m_robotSubtype("Robot Subtype", this, true),
      m_spawnFacingLeft("Spawn Facing Left", this, true),
      m_orientToSpawnTarget("Orient To Spawn Target", this, true),
      m_tagProperty("Tag (optional)", this, true),
      m_relevant1("Relevant 1 Player", this, true),
      m_relevant2("Relevant 2 Players", this, true),
      m_relevant3("Relevant 3 Players", this, true),
      m_relevant4("Relevant 4 Players", this, true),
      m_damageEnablesAI("Spawned Robot Behavior Options.Damage Should Enable AI", this, true),
      m_patrolPathName("Spawned Robot Behavior Options.Aerial Robot.Patrol Path", this, true)
{
    if (GetMoment())
        ReadSpawnTarget();
    // Without an identity the clients could not tell which track is meant, so SendClientActivate
    // sends nothing when this is false.
    m_hasIdentity = AttachNetworkIdentity(m_calls, this);
}

Campfire_FxSpawnRobot::~Campfire_FxSpawnRobot()
{
    // The robots stay in the level; they no longer report here.
    for (const ObjectHandle handle : m_spawnedRobots)
        if (Robot* const robot = CampfireRobotOf(handle); robot && robot->GetSpawnComponent() == this)
            robot->SetSpawnComponent(nullptr);
}

void Campfire_FxSpawnRobot::BindRemoteCalls(NetworkManager& network)
{
    // Must be bound under the same RPC name that SendClientActivate calls.
    network.BindRPC<RPCNames::Campfire_FxSpawnRobot_ClientActivate>(&Campfire_FxSpawnRobot::ClientActivate);
}

bool Campfire_FxSpawnRobot::ReadSpawnTarget()
{
    // The invalid anchor is set first, so an unbound property does not leave an earlier target in
    // force.
    m_spawnTarget = InvalidCampfireAnchor;
    if (!m_spawnTargetProperty.IsBound())
        return false;
    m_spawnTarget = m_spawnTargetProperty.GetIntValue(0);
    return true;
}

bool Campfire_FxSpawnRobot::OnPropertyChanged(const char* const propertyName)
{
    if (propertyName && std::strcmp(propertyName, "Spawn Target") == 0)
        return ReadSpawnTarget();
    return false;
}

void Campfire_FxSpawnRobot::Reset()
{
    // Only the spawn target is read again; robots already spawned stay listed and counted.
    ReadSpawnTarget();
}

// The moment's spawn type comes first, then the "Robot" text, then the subtype. A bound "Robot"
// property wins over the subtype even when its text is empty.
String Campfire_FxSpawnRobot::ChooseRobotName() const
{
    if (const CampfireMoment* const moment = GetMoment(); moment && !moment->GetSpawnType().IsEmpty())
        return moment->GetSpawnType();
    if (m_robot.IsBound())
        return String(m_robot.GetStringValue(""));
    if (m_robotSubtype.IsBound())
        return String(CampfireRobotSubtypeName(m_robotSubtype.GetIntValue(0)));
    return String();
}

bool Campfire_FxSpawnRobot::IsRelevantForPlayerCount() const
{
    const LevelService* const level = GameServices::Level();
    // Without a level service the count is 0, which is relevant for no robot, so nothing spawns.
    return IsRelevantForPlayerCount(level ? level->GetPlayerCountForGameplay() : 0);
}

// An unset flag counts as relevant, so a level has to switch a player count off explicitly. Counts
// other than 1 to 4 are not relevant.
bool Campfire_FxSpawnRobot::IsRelevantForPlayerCount(const std::uint32_t playerCount) const
{
    switch (playerCount) {
    case 1:
        return m_relevant1.GetBoolValue(true);
    case 2:
        return m_relevant2.GetBoolValue(true);
    case 3:
        return m_relevant3.GetBoolValue(true);
    case 4:
        return m_relevant4.GetBoolValue(true);
    default:
        return false;
    }
}

// Runs the host's half of the spawn. A machine without authority leaves at the first test and gets
// its robot through ClientActivate instead.
void Campfire_FxSpawnRobot::Start()
{
    CampfireMoment* const moment = GetMoment();
    if (!moment || !m_actorSlot.IsBound() || !IsAuthority(GetNetworkManager()) || !IsRelevantForPlayerCount())
        return;
    const std::int32_t slot = m_actorSlot.GetIntValue(0);
    if (!IsValidCampfireActorSlot(slot)) {
        // A robot under campfire control in no slot would never be handed back.
        std::fprintf(stderr, "Campfire: robot track's actor %s is not a slot of the moment; nothing spawned\n",
                     GetSlotName(slot).CStr());
        return;
    }
    // Must be read before SpawnRobotNow, which puts the tag on the robot.
    m_tag = HString(m_tagProperty.GetStringValue(""));
    const String pathName(m_patrolPathName.GetStringValue(""));
    if (!pathName.IsEmpty()) {
        const Object* const owner = moment->GetOwner();
        const SceneManager* const scene = CampfireSpawnSceneOf(owner);
        // The owner's path goes into the search along with the curve's name. A missing owner gives
        // no scene, so the owner is not touched in that case.
        m_pPatrolPath = scene ? scene->FindCurve(pathName, owner->GetPath(), true) : nullptr;
    }
    String name = ChooseRobotName();
    if (SpawnManager* const spawns = SpawnManager::GetInstance(); spawns && !name.IsEmpty()) {
        std::uint32_t copies = 1;
        // The swap is settled before the spawn, so the clients are sent the final name and need no
        // swap of their own.
        name = spawns->GetSwappedRobotName(name, String(), copies);
    }
    Robot* const robot = SpawnRobotNow(name);
    TakeSpawnedRobot(robot);
    if (!robot || !robot->GetOwner())
        return;
    // The call carries two ids, that of the object and that of the robot's own network object,
    // because ClientActivate checks them against each other.
    const auto* const online = static_cast<const OnlineComponent*>(robot->GetOwner()->GetOnlineComponent());
    const Net::NetworkIDObject* const target = online ? online->GetNetworkObject(Robot::RobotNetworkSubObject) : nullptr;
    if (online && target)
        SendClientActivate(online->GetReplicationId(), static_cast<std::uint64_t>(target->GetNetworkID()), name);
    // Its fuel tank and the robots it wears, as for any robot the host spawns; clients hear of them after the robot.
    robot->CompleteSpawn();
    robot->SpawnAttachedRobots();
}

// Shared by host and client. On success the robot is in the scene, tagged, listed and counted, but
// not yet in its slot: TakeSpawnedRobot must follow. Null means that nothing was listed or
// counted.
Robot* Campfire_FxSpawnRobot::SpawnRobotNow(const String& typeName, const std::uint16_t clientId)
{
    CampfireMoment* const moment = GetMoment();
    Object* const target = GetAnchorInSlot(m_spawnTarget);
    LevelService* const level = GameServices::Level();
    if (!moment || !moment->GetOwner() || !target || !m_spawnFacingLeft.IsBound() || !level || typeName.IsEmpty()) {
        // The first cause that applies is named: an empty type name, then a missing target, then
        // everything else.
        std::fprintf(stderr, "Campfire: robot \"%s\" not spawned: %s\n", typeName.CStr(),
                     typeName.IsEmpty() ? "no robot type"
                     : !target           ? "no object at its spawn target"
                                         : "the track or the game is not set up for it");
        return nullptr;
    }
    const RobotSettings* const settings = level->GetLevelSettings().GetRobotSettings(typeName);
    if (!settings) {
        std::fprintf(stderr, "Campfire: robot \"%s\" not spawned: no such robot type\n", typeName.CStr());
        return nullptr;
    }
    // The property says left while the argument is its opposite, so an unset property passes true.
    // The client id is the one given by the host on a client; Start leaves it at its default.
    Robot* const robot = Kestrum::SpawnRobot(!m_spawnFacingLeft.GetBoolValue(false), target->GetPosition(), *settings,
                                             typeName, nullptr, String(), Quaternion::Identity, String(), 1, clientId);
    Object* const robotObject = robot ? robot->GetOwner() : nullptr;
    if (!robotObject)
        return nullptr;
    // Done after the spawn, so the target's angle about z replaces the facing chosen by the left
    // flag.
    if (m_orientToSpawnTarget.GetBoolValue(false))
        robot->SetFacingAngle(target->GetRotation().GetRotationAngleZ());
    // A handle is kept instead of a pointer, so a robot destroyed elsewhere leaves an entry that
    // resolves to null. List, spawn component and count belong together: OnSpawnedRobotRemoved
    // takes a robot out of list and count, and the destructor unhooks the ones that remain.
    m_spawnedRobots.PushBack(robotObject->GetHandle());
    robot->AddTag(m_tag);
    robot->AddTag(moment->GetSpawnTag());
    robot->SetSpawnComponent(this);
    ++m_liveCount;
    std::fprintf(stderr, "Campfire: robot \"%s\" spawned into %s with network id %u\n", typeName.CStr(),
                 GetSlotName(m_actorSlot.GetIntValue(0)).CStr(), static_cast<unsigned>(robot->GetNetworkId()));
    return robot;
}

// Accepts null: a failed spawn still writes the slot, so the moment does not keep another actor
// there in the robot's place.
void Campfire_FxSpawnRobot::TakeSpawnedRobot(Robot* const robot)
{
    if (robot) {
        robot->BeginCampfireControl();
        robot->SetActorStateBool(3, false);
        if (RobotBehavior* const behavior = robot->GetBehavior()) {
            // The flag is added to those the behavior already has, so its other settings survive.
            if (m_damageEnablesAI.GetBoolValue(false))
                behavior->SetFlags(behavior->GetFlags() | DamageEnablesBehaviorFlag);
            if (m_pPatrolPath)
                behavior->SetSpawnPath(m_pPatrolPath);
        }
    }
    if (CampfireMoment* const moment = GetMoment())
        moment->SetActor(m_actorSlot.GetIntValue(0), robot);
}

void Campfire_FxSpawnRobot::SendClientActivate(const std::uint16_t replicationId, const std::uint64_t networkId,
                                               const String& name)
{
    NetworkManager* const network = GetNetworkManager();
    // With no connection there is nobody to tell, as in a game played alone.
    if (!network || !m_hasIdentity || network->GetConnectionCount() == 0)
        return;
    network->CallRPC(GetRPCName(RPCNames::Campfire_FxSpawnRobot_ClientActivate), &m_calls.GetIdentity(),
                     replicationId, networkId, name.CStr(), Net::UnassignedNetworkGuid);
}

// Keeps count of refused calls and logs the sender, or the unassigned id when there is no network
// manager.
void Campfire_FxSpawnRobot::RefuseCall(const char* const why)
{
    ++m_refusedCalls;
    const NetworkManager* const network = GetNetworkManager();
    const Net::NetworkGuid sender = network ? network->GetRPCSender() : Net::UnassignedNetworkGuid;
    std::fprintf(stderr, "Campfire: \"Campfire_FxSpawnRobot::ClientActivate\" from %016llx refused: %s\n",
                 static_cast<unsigned long long>(sender.g), why);
}

// Checks what arrives before anything is spawned: first whether the call may come from this
// sender, then the name, then the ids. The first failed check ends the call with its own reason.
void Campfire_FxSpawnRobot::ClientActivate(const std::uint16_t replicationId, const std::uint64_t networkId,
                                           const char* const robotName)
{
    if (const char* const reason = NetworkManager::GetHostCallRefusal(GetNetworkManager()))
        return RefuseCall(reason);
    // The scan stops one byte past the limit, so an overlong name is recognized without being read
    // to its end.
    const std::size_t length = robotName ? strnlen(robotName, MaxRobotNameLength + 1) : 0;
    if (length == 0 || length > MaxRobotNameLength)
        return RefuseCall("no robot type name of 1 to 64 bytes");
    // The id must lie in the robot pool and be free, otherwise two robots would answer to the same
    // id.
    if (!Robot::IsRobotNetworkId(replicationId) || Robot::FindRobotByNetworkId(replicationId))
        return RefuseCall("replication id outside the robot pool or in use");
    if (!Robot::IsFreshNetworkId(replicationId, networkId))
        return RefuseCall("the network id is not the robot's or belongs to another object");
    ClientSpawnRobotWithId(String(robotName), replicationId);
}

// Only the type and the id come from the host; target, facing, tag and slot are read from this
// machine's copy of the track. The checks on type and id are made here again, so the method does
// not depend on ClientActivate having run.
Robot* Campfire_FxSpawnRobot::ClientSpawnRobotWithId(const String& typeName, const std::uint16_t id)
{
    const LevelService* const level = GameServices::Level();
    if (typeName.IsEmpty() || typeName.GetSize() > MaxRobotNameLength || !level ||
        !level->GetLevelSettings().GetRobotSettings(typeName)) {
        RefuseCall("no known robot type");
        return nullptr;
    }
    if (!Robot::IsRobotNetworkId(id) || Robot::FindRobotByNetworkId(id)) {
        RefuseCall("replication id outside the robot pool or in use");
        return nullptr;
    }
    // A gap in the local setup is only logged; it does not count as a refused call, because the
    // host's data was in order.
    if (!GetMoment() || !m_actorSlot.IsBound() || !IsValidCampfireActorSlot(m_actorSlot.GetIntValue(0))) {
        std::fprintf(stderr, "Campfire: robot \"%s\" from the host not spawned: the track has no moment or slot\n",
                     typeName.CStr());
        return nullptr;
    }
    // A robot the host destroyed before its spawn reached this machine is not made.
    if (SpawnManager* const spawns = SpawnManager::GetInstance();
        spawns && spawns->IsEarlyDestroyedNetworkId(static_cast<std::uint64_t>(id))) {
        std::fprintf(stderr, "Campfire: robot %u from the host skipped: destroyed before it came\n",
                     static_cast<unsigned>(id));
        return nullptr;
    }
    m_tag = HString(m_tagProperty.GetStringValue(""));
    Robot* const robot = SpawnRobotNow(typeName, id);
    TakeSpawnedRobot(robot);
    // Gives the robot the host's id, so both machines mean the same robot by it.
    if (robot)
        robot->SetNetworkId(id);
    return robot;
}

// Undoes the listing and counting of SpawnRobotNow. With two robots live, the first removal leaves
// 1; a second report of that robot finds no entry and changes nothing. A robot that has already
// lost its object cannot be looked up, so it is counted down on its word alone.
void Campfire_FxSpawnRobot::OnSpawnedRobotRemoved(Robot& robot)
{
    const Object* const object = robot.GetOwner();
    const auto found = object ? m_spawnedRobots.Find(object->GetHandle()) : m_spawnedRobots.End();
    const bool listed = found != m_spawnedRobots.End();
    if (listed)
        m_spawnedRobots.Erase(found);
    // The test for more than zero keeps such unlisted reports from driving the count negative.
    if ((listed || !object) && m_liveCount > 0) {
        --m_liveCount;
        std::fprintf(stderr, "Campfire: robot with network id %u gone from %s; %d of its track's robots live\n",
                     static_cast<unsigned>(robot.GetNetworkId()), GetSlotName(m_actorSlot.GetIntValue(0)).CStr(),
                     static_cast<int>(m_liveCount));
    }
}

void Campfire_FxSpawnRobot::PrecacheContent(bool)
{
    // The swap list is only peeked at: preloading must not change which robots spawn.
    String name = ChooseRobotName();
    if (const SpawnManager* const spawns = SpawnManager::GetInstance(); spawns && !name.IsEmpty()) {
        String swapped;
        std::uint32_t copies = 1;
        if (spawns->PeekSwappedRobotName(name, swapped, copies))
            name = swapped;
    }
    // The name becomes part of a file path, so one that leads out of the folder is not requested.
    if (name.IsEmpty() || !IsLocalContentName(name))
        return;
    // "Chopper" asks for "Robots\Chopper.ini".
    String path("Robots\\");
    path.Append(name);
    path.Append(".ini");
    RequestCampfireContent("IniFile", FilePath::CreateConfigFilePath(path));
}

// Spawn level-data file.

Campfire_FxSpawnQuenFile::Campfire_FxSpawnQuenFile(const Lumora::ComponentCreationRecord& creation,
                                                   void* const userData)
    : CampfireTrack(creation, userData),
      m_name("Name", this, true),
      m_filename("Filename", this, true),
      m_collisionGroup("Collision Group", this, true),
      m_spawnTarget("Spawn Target", this, true),
      m_destroyMode("Destroy Mode", this, true),
      m_lifetime("Lifetime", this, true),
      m_attachToActorSlot("Attach to Actor Slot", this, true),
      m_actorSlot("Actor Slot", this, true)
{
}

bool Campfire_FxSpawnQuenFile::OnPropertyChanged(const char* const propertyName)
{
    if (propertyName && std::strcmp(propertyName, "Filename") == 0) {
        // The new file is preloaded only; objects already spawned stay until the next Start or
        // Stop.
        PrecacheContent(false);
        return true;
    }
    return false;
}

void Campfire_FxSpawnQuenFile::Start()
{
    // A window that opens again first deals with the objects of the last one: they are destroyed
    // if that was asked for, otherwise just forgotten.
    DestroySpawned();
    if (!GetMoment() || !m_spawnTarget.IsBound() || !m_filename.IsBound() || !m_collisionGroup.IsBound())
        return;
    const std::int32_t group = m_collisionGroup.GetIntValue(0);
    // Has to be refused before Spawn, which narrows the group to 16 unsigned bits: -1 would arrive
    // there as 65535.
    if (CampfireCollisionGroup(group) < 0) {
        std::fprintf(stderr, "Campfire: level data \"%s\" not spawned: collision group %d is not 0-14\n",
                     m_filename.GetStringValue(""), static_cast<int>(group));
        return;
    }
    Spawn();
}

// Expects the checks of Start to have passed: the group is valid and there is a moment. Without an
// anchor nothing is spawned.
void Campfire_FxSpawnQuenFile::Spawn()
{
    const std::int32_t group = CampfireCollisionGroup(m_collisionGroup.GetIntValue(0));
    Object* const anchor = GetAnchorInSlot(m_spawnTarget.GetIntValue(0));
    const String filename(m_filename.GetStringValue(""));
    if (anchor) {
        const FilePath path = MakeContentPath(filename);
        SceneManager* const scene = CampfireSpawnSceneOf(anchor);
        // Emptied first because the list may be left unfilled by the branches below, and the later
        // steps work on whatever it holds.
        m_spawned.Clear();
        if (!path.IsValid())
            std::fprintf(stderr, "Campfire: level data \"%s\" names no file of the content folder\n", filename.CStr());
        else if (scene)
            scene->SpawnLevelFile(path, Object::GetWorldTransform(anchor), group, m_spawned, false);
        const Matrix4D transform = Object::GetWorldTransform(anchor);
        // Only destroy mode 1 with a bound lifetime gives the objects a timer.
        bool withLifetime = m_destroyMode.IsBound() && m_destroyMode.GetIntValue(0) == 1 && m_lifetime.IsBound();
        const float lifetime = m_lifetime.GetFloatValue(0.0f);
        // NaN, infinity and negative values are refused and the objects stay; zero is accepted.
        if (withLifetime && !(std::isfinite(lifetime) && lifetime >= 0.0f)) {
            std::fprintf(stderr, "Campfire: level data \"%s\" lifetime %g is no time; the objects stay\n",
                         filename.CStr(), static_cast<double>(lifetime));
            withLifetime = false;
        }
        for (const ObjectHandle handle : m_spawned) {
            Object* const object = handle.GetPtr();
            if (!object)
                continue;
            if (auto* const physics = dynamic_cast<PhysXActorComponent*>(object->GetPhysXActorComponent())) {
                // Velocities in the file are relative to the file's own axes, so they are turned
                // with the anchor: with an anchor turned a quarter about z, a push along x becomes
                // one along y.
                physics->SetLinearVelocity(transform.TransformDirection(physics->GetLinearVelocity()));
                physics->SetAngularVelocity(transform.TransformDirection(physics->GetAngularVelocity()));
            }
            if (withLifetime) {
                auto* const timer = new (MemoryBudgets::TBD) LifetimeComponent(lifetime);
                object->AddComponent(timer);
                timer->Activate();
            }
        }
        // A second pass, so that velocities and timers are set on the whole group before
        // components are created for the first object. The handles are resolved again because an
        // object may be gone by then.
        for (const ObjectHandle handle : m_spawned) {
            Object* const object = handle.GetPtr();
            if (!object)
                continue;
            CreateObjectComponents(*object);
            // Looked up after the components are created, so the group goes to the physics
            // component the object has at that point.
            if (auto* const physics = dynamic_cast<PhysXActorComponent*>(object->GetPhysXActorComponent()))
                physics->SetCollisionGroup(static_cast<std::uint16_t>(group));
        }
        std::fprintf(stderr, "Campfire: level data \"%s\" spawned %u objects\n", filename.CStr(),
                     static_cast<unsigned>(m_spawned.GetSize()));
        const std::int32_t slot = m_actorSlot.GetIntValue(0);
        if (!m_spawned.IsEmpty() && m_attachToActorSlot.GetBoolValue(false) && m_actorSlot.IsBound() &&
            IsValidCampfireActorSlot(slot)) {
            // Only the first object can take the slot, and only if it carries a campfire
            // component; otherwise the slot stays as it is.
            Object* const first = m_spawned[0].GetPtr();
            if (auto* const actor = first ? dynamic_cast<CampfireGameComponent*>(first->GetGameComponent()) : nullptr)
                GetMoment()->SetActor(slot, actor);
        }
    }
    // Mode 0 ties the objects to the window. In other modes, or with the property unbound, the
    // flag stays false and Stop leaves them in the level.
    if (m_destroyMode.IsBound() && m_destroyMode.GetIntValue(0) == 0)
        m_destroyAtStop = true;
}

void Campfire_FxSpawnQuenFile::Stop()
{
    DestroySpawned();
}

// The list is emptied in either case, so the track lets go of objects that are meant to stay. With
// list and flag both reset, a second call does nothing.
void Campfire_FxSpawnQuenFile::DestroySpawned()
{
    if (m_destroyAtStop) {
        for (const ObjectHandle handle : m_spawned) {
            Object* object = handle.GetPtr();
            // Skips objects that a lifetime or other code has already removed or marked for
            // deletion, so they are not destroyed twice.
            if (!object || object->IsPendingDeletion())
                continue;
            if (IObjectOwner* const scene = object->GetOwner())
                scene->DestroyObject(object);
        }
    }
    m_spawned.Clear();
    m_destroyAtStop = false;
}

void Campfire_FxSpawnQuenFile::PrecacheContent(bool)
{
    // A text that names no content file gives an invalid path, which the request drops.
    if (m_filename.IsBound())
        RequestCampfireContent("QuenData", MakeContentPath(String(m_filename.GetStringValue(""))));
}

} // namespace Kestrum
