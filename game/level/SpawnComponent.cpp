#include "game/level/SpawnComponent.h"

#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/level/SpawnManager.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "game/robots/RobotSpawning.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDMember.h"
#include "world/components/OnlineComponent.h"
#include "world/scene/SceneManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Kestrum {

namespace {

constexpr std::size_t MaxTypeNameLength = 64;

bool IsCallFromHost()
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    return network && !network->IsServer() && network->GetConnectionCount() > 0 &&
           network->GetRPCSender() == network->GetConnections()[0];
}

} // namespace

SpawnComponent::SpawnComponent() : Component(ComponentTypes::Spawn, String("SpawnComponent"))
{
    if (OnlineServices* const services = GetOnlineServices())
        m_networkObject.SetNetworkIDManager(services->GetNetworkIDManager());
    m_networkObject.SetParent(this);
}

SpawnComponent::~SpawnComponent() = default;

void SpawnComponent::BindRemoteCalls()
{
    if (NetworkManager* const network = NetworkManager::GetInstance())
        network->BindRPC<RPCNames::SpawnComponent_ClientSpawnRobot>(&SpawnComponent::ClientSpawnRobot);
}

void SpawnComponent::LoadSettings(const IniSection& section)
{
    m_sectionName = section.GetName();
    section.GetValue(String("SpawnList"), m_spawnList);
    section.GetValue(String("MaxSpawnCount"), m_maxSpawnCount);
    std::int32_t type = 0;
    if (section.GetValue(String("Type"), type) && type >= 1 && type <= 4)
        m_type = static_cast<SpawnType>(type);
    section.GetValue(String("Robot"), m_robotType);
    section.GetValue(String("MaxAlive"), m_maxAlive);
    section.GetValue(String("SpawnWeight"), m_spawnWeight);
    section.GetValue(String("Interval"), m_interval);
    section.GetValue(String("ActivateRadius"), m_activateRadius);
    section.GetValue(String("FaceLeft"), m_faceLeft);
    section.GetValue(String("KillboxMember"), m_killboxMember);
    section.GetValue(String("InitialState"), m_initialState);
    section.GetValue(String("PatrolPath"), m_patrolPathName);
    section.GetValue(String("FlyerMovementVolume"), m_flyerVolumeName);
    section.GetValue(String("RetreatAnchor"), m_retreatAnchorName);
    m_hasMovementRange = section.GetValue(String("SuppressorMovementRangeFromSpawn"), m_movementRange) ||
                         section.GetValue(String("MovementRangeFromSpawn"), m_movementRange);
    if (!section.GetValue(String("SuppressorMovementRangeAnchor"), m_movementAnchorName))
        section.GetValue(String("MovementRangeAnchor"), m_movementAnchorName);
    m_attachTargetName = String();
    m_attachTargetSettings = AttachedObjectSettings();
    IniSection attach(String("AttachTarget"));
    if (section.GetValue(String("AttachTarget"), attach)) {
        attach.GetValue(String("Object"), m_attachTargetName);
        String attachment;
        if (attach.GetValue(String("Attachment"), attachment))
            m_attachTargetSettings.Load(attachment);
    }
    m_namesResolved = false;
    m_robotData.Clear();
    m_robotData.ParseText(section.ToString(), m_sectionName, false);
    m_userPropertiesName = m_sectionName;
    // Every machine builds the level's spawners in the same order: they take the same static ids.
    if (AreStaticNetworkIDsEnabled())
        AssignStaticNetworkID(m_networkObject);
    BindRemoteCalls();
}

std::uint32_t SpawnComponent::GetAliveCount() const
{
    std::uint32_t alive = 0;
    for (const ObjectHandle handle : m_spawned) {
        const Object* const object = handle.GetPtr();
        const auto* const robot = object ? dynamic_cast<const Robot*>(object->GetGameComponent()) : nullptr;
        alive += robot && !robot->IsDead() ? 1u : 0u;
    }
    return alive;
}

bool SpawnComponent::IsPlayerWithinActivateRadius() const
{
    const Object* const owner = GetOwner();
    if (!owner)
        return false;
    if (m_activateRadius <= 0.0f)
        return Player::GetPlayerCount() > 0;
    const Vector3D here = owner->GetPosition();
    for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player) {
        const Object* const object = (*player)->GetOwner();
        const float radiusSquared = m_activateRadius * m_activateRadius;
        if (object && !(*player)->IsDead() && (object->GetPosition() - here).LengthSquared() <= radiusSquared)
            return true;
    }
    return false;
}

void SpawnComponent::Tick(const float seconds)
{
    if (m_disabled)
        return;
    if (m_type == SpawnType::Scripted) {
        const GameStateService* const state = GameServices::State();
        if (GameServices::IsAuthority() && (!state || state->IsLevelActive()))
            TickScriptedClock(seconds);
        return;
    }
    if (m_type != SpawnType::Robot || !GameServices::IsAuthority() || !GameServices::Level())
        return;
    const GameStateService* const state = GameServices::State();
    if (state && !state->IsLevelActive())
        return;
    if (!m_activated) {
        if (m_skipsActivateRadius || !IsPlayerWithinActivateRadius())
            return;
        SetActivated(true);
    }
    if (m_maxSpawnCount > 0 && m_spawnedCount >= m_maxSpawnCount)
        return;
    m_timer += seconds > 0.0f ? seconds : 0.0f;
    if (m_drivenByOwner || m_timer < m_interval)
        return;
    if (IsAtAliveLimit())
        return;
    SpawnRobot();
}

void SpawnComponent::SetActivated(const bool activated)
{
    if (activated && !m_activated)
        m_timer = m_interval;
    m_activated = activated;
}

void SpawnComponent::SetUserProperties(const IniSection* const properties)
{
    m_robotData.Clear();
    m_userPropertiesName = properties ? properties->GetName() : String();
    if (properties)
        m_robotData.ParseText(properties->ToString(), m_userPropertiesName, false);
}

void SpawnComponent::FinishSetup()
{
    GetRemoteCallTarget();
}

Net::NetworkIDObject* SpawnComponent::GetRemoteCallTarget()
{
    Object* const owner = GetOwner();
    auto* const online = owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    Net::NetworkIDObject* const subObject = online ? online->GetNetworkObject(Robot::SpawnerNetworkSubObject) : nullptr;
    if (!subObject || subObject->GetParent() != static_cast<void*>(static_cast<Component*>(this)))
        return &m_networkObject;
    // The robot binds the slot without knowing the spawner's class: the calls find it only once it is typed.
    if (subObject->GetParentType() != Net::NetworkTypeTag<SpawnComponent>())
        subObject->SetParent(this);
    return subObject;
}

bool SpawnComponent::CanSpawn() const
{
    if (m_type == SpawnType::None || !m_activated)
        return false;
    if (m_type == SpawnType::Robot && m_robotType.IsEmpty())
        return false;
    return m_maxSpawnCount <= 0 || m_spawnedCount < m_maxSpawnCount;
}

bool SpawnComponent::IsAtAliveLimit() const
{
    return m_maxAlive > 0 && GetAliveCount() >= static_cast<std::uint32_t>(m_maxAlive);
}

Object* SpawnComponent::GetSpawnedObject(const std::uint32_t index) const
{
    return index < m_spawned.GetSize() ? m_spawned[index].GetPtr() : nullptr;
}

Robot* SpawnComponent::MakeRobot(const String& typeName, const std::uint16_t id)
{
    LevelService* const level = GameServices::Level();
    const Object* const owner = GetOwner();
    const RobotSettings* const settings = level ? level->GetLevelSettings().GetRobotSettings(typeName) : nullptr;
    if (!owner || !settings) {
        std::fprintf(stderr, "Robots: spawner \"%s\" has no robot type \"%s\"\n", m_sectionName.CStr(),
                     typeName.CStr());
        return nullptr;
    }
    Robot* const robot = Kestrum::SpawnRobot(!m_faceLeft, owner->GetPosition(), *settings, typeName, &m_robotData,
                                             m_initialState, owner->GetRotation(), m_userPropertiesName, m_spawnWeight, id);
    if (!robot)
        return nullptr;
    HandOverToBehavior(*robot);
    robot->SetSpawner(const_cast<Object*>(owner));
    robot->SetKillboxMember(m_killboxMember);
    m_spawned.PushBack(robot->GetOwner()->GetHandle());
    ++m_spawnedCount;
    std::fprintf(stderr, "Robots: \"%s\" spawned by \"%s\" with network id %u\n", typeName.CStr(),
                 owner->GetName().CStr(), static_cast<unsigned>(robot->GetNetworkId()));
    return robot;
}

Robot* SpawnComponent::SpawnRobot()
{
    if (!GameServices::IsAuthority() || m_robotType.IsEmpty())
        return nullptr;
    m_timer = 0.0f;
    Robot* const robot = MakeRobot(m_robotType, NoNetworkObjectId);
    if (!robot)
        return nullptr;
    if (NetworkManager* const network = NetworkManager::GetInstance())
        network->CallRPC(GetRPCName(RPCNames::SpawnComponent_ClientSpawnRobot), GetRemoteCallTarget(),
                         m_robotType.CStr(), robot->GetNetworkId(), Net::UnassignedNetworkGuid);
    robot->CompleteSpawn();
    robot->SpawnAttachedRobots();
    return robot;
}

Robot* SpawnComponent::SpawnRobotByName(const String& typeName)
{
    if (!GameServices::IsAuthority() || typeName.IsEmpty() || m_disabled)
        return nullptr;
    Robot* const robot = MakeRobot(typeName, NoNetworkObjectId);
    if (!robot)
        return nullptr;
    if (NetworkManager* const network = NetworkManager::GetInstance())
        network->CallRPC(GetRPCName(RPCNames::SpawnComponent_ClientSpawnRobot), GetRemoteCallTarget(),
                         typeName.CStr(), robot->GetNetworkId(), Net::UnassignedNetworkGuid);
    robot->CompleteSpawn();
    robot->SpawnAttachedRobots();
    return robot;
}

void SpawnComponent::ClientSpawnRobot(const char* const typeName, const std::uint16_t id)
{
    if (!IsCallFromHost()) {
        std::fprintf(stderr, "Robots: \"SpawnComponent::ClientSpawnRobot\" refused: not from the host\n");
        return;
    }
    if (!typeName || std::strlen(typeName) > MaxTypeNameLength) {
        std::fprintf(stderr, "Robots: \"SpawnComponent::ClientSpawnRobot\" refused: no robot type name\n");
        return;
    }
    ClientSpawnRobotWithId(String(typeName), id);
}

Robot* SpawnComponent::ClientSpawnRobotWithId(const String& typeName, const std::uint16_t id)
{
    if (!Robot::IsRobotNetworkId(id) || Robot::FindRobotByNetworkId(id)) {
        std::fprintf(stderr,
                     "Robots: \"SpawnComponent::ClientSpawnRobot\" refused: robot id %u outside the pool or in use\n",
                     static_cast<unsigned>(id));
        return nullptr;
    }
    return MakeRobot(typeName, id);
}

void SpawnComponent::OnSpawnedRobotRemoved(Robot& robot)
{
    const Object* const object = robot.GetOwner();
    const auto found = object ? m_spawned.Find(object->GetHandle()) : m_spawned.End();
    if (found != m_spawned.End())
        m_spawned.Erase(found);
}

// The flying robots' hand-over.

void SpawnComponent::ResolveObjectNames()
{
    m_namesResolved = true;
    m_patrolPath = nullptr;
    m_hasFlyerVolume = false;
    m_hasRetreatAnchor = false;
    m_movementAnchor = ObjectHandle();
    m_attachTarget = ObjectHandle();
    const Object* const owner = GetOwner();
    const auto* const scene = owner ? dynamic_cast<const SceneManager*>(owner->GetOwner()) : nullptr;
    if (!scene)
        return;
    const String& context = owner->GetPath();
    const auto unresolved = [this](const char* key, const String& name) {
        std::fprintf(stderr, "Robots: spawner \"%s\" %s \"%s\" names nothing\n", m_sectionName.CStr(), key,
                     name.CStr());
    };
    if (!m_patrolPathName.IsEmpty()) {
        m_patrolPath = scene->FindCurve(m_patrolPathName, context, true);
        if (!m_patrolPath)
            unresolved("PatrolPath", m_patrolPathName);
    }
    if (!m_flyerVolumeName.IsEmpty()) {
        const Object* const volume = scene->FindObjectByPath(m_flyerVolumeName, context);
        if (volume) {
            // The level keeps each object's bounds in the world's frame.
            AABB box = volume->GetBounds();
            const LevelService* const level = GameServices::Level();
            const float plane = level ? level->GetPlayerPlaneY() : 0.0f;
            const float halfDepth = (box.max.y - box.min.y) * 0.5f;
            box.min.y = plane - halfDepth;
            box.max.y = plane + halfDepth;
            m_flyerVolume = box;
            m_hasFlyerVolume = true;
        } else {
            unresolved("FlyerMovementVolume", m_flyerVolumeName);
        }
    }
    if (!m_movementAnchorName.IsEmpty()) {
        if (const Object* const anchor = scene->FindObjectByPath(m_movementAnchorName, context))
            m_movementAnchor = anchor->GetHandle();
        else
            unresolved("MovementRangeAnchor", m_movementAnchorName);
    }
    if (!m_attachTargetName.IsEmpty()) {
        if (const Object* const target = scene->FindObjectByPath(m_attachTargetName, context))
            m_attachTarget = target->GetHandle();
        else
            unresolved("AttachTarget", m_attachTargetName);
    }
    if (!m_retreatAnchorName.IsEmpty()) {
        if (const Object* const anchor = scene->FindObjectByPath(m_retreatAnchorName, context)) {
            m_retreatAnchor = anchor->GetPosition();
            m_hasRetreatAnchor = true;
        } else {
            unresolved("RetreatAnchor", m_retreatAnchorName);
        }
    }
}

void SpawnComponent::HandOverToBehavior(Robot& robot)
{
    if (!m_namesResolved)
        ResolveObjectNames();
    RobotBehavior* const behavior = robot.GetBehavior();
    if (!behavior)
        return;
    if (m_patrolPath)
        behavior->SetSpawnPath(m_patrolPath);
    if (m_hasFlyerVolume)
        behavior->SetMovementVolume(m_flyerVolume);
    // Robots that keep to a stretch of the level: around the anchor (the spawner without one), over the given
    // offsets or the behaviour's own.
    const Object* const anchor = m_movementAnchor.GetPtr();
    if (behavior->GetTypeCode() != RobotBehaviorType_AerialPatrol && (m_hasMovementRange || anchor)) {
        const Object* const from = anchor ? anchor : GetOwner();
        const Vector3D point = from ? from->GetPosition() : Vector3D();
        Vector2D range = m_movementRange;
        if (!m_hasMovementRange)
            behavior->GetMovementRange(range);
        behavior->SetAnchorPoint(point);
        behavior->SetMovementBounds(Vector2D(point.x + range.x, point.x + range.y));
    }
    if (m_hasRetreatAnchor)
        behavior->SetRetreatTarget(m_retreatAnchor);
    // The part's game component hears of the robot as it attaches.
    if (m_attachTarget.GetPtr() && !behavior->SetAttachedObject(m_attachTargetSettings, m_attachTarget)) {
        std::fprintf(stderr, "Robots: spawner \"%s\" could not attach its robot to \"%s\"\n", m_sectionName.CStr(),
                     m_attachTargetName.CStr());
    }
}

// Scripted spawning.

void SpawnComponent::AddScheduledSpawn(const String& robotType, const float time)
{
    if (m_type != SpawnType::Scripted)
        return;
    m_scriptedQueue.PushBack({robotType, time + m_scriptedClock});
}

void SpawnComponent::TickScriptedClock(const float seconds)
{
    m_scriptedClock += seconds > 0.0f ? seconds : 0.0f;
    SpawnManager* const spawns = SpawnManager::GetInstance();
    if (spawns && GetOwner() && !m_scriptedQueue.IsEmpty())
        spawns->RegisterScriptedSpawner(*GetOwner());
}

void SpawnComponent::StepSchedule()
{
    if (m_disabled || m_scriptedQueue.IsEmpty() || m_scriptedQueue.Front().time > m_scriptedClock)
        return;
    const String robotType = m_scriptedQueue.Front().robotType;
    m_scriptedQueue.Erase(m_scriptedQueue.Begin());
    SpawnRobotByName(robotType);
}

} // namespace Kestrum
