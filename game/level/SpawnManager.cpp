#include "game/level/SpawnManager.h"

#include "core/objects/Object.h"
#include "game/robots/Robot.h"
#include "game/services/GameServices.h"

namespace Kestrum {

namespace {

SpawnManager* g_spawnManager = nullptr;

} // namespace

SpawnManager::SpawnManager()
{
    if (!g_spawnManager)
        g_spawnManager = this;
}

SpawnManager::~SpawnManager()
{
    if (g_spawnManager == this)
        g_spawnManager = nullptr;
}

SpawnManager* SpawnManager::GetInstance()
{
    return g_spawnManager;
}

void SpawnManager::ClearLevelLists()
{
    m_playerSpawns.Clear();
    m_liveRobots.Clear();
    m_liveRobotWeight = 0;
    m_activeCheckpoint = ObjectHandle();
}

void SpawnManager::AddPlayerSpawnObject(const Object& object)
{
    m_playerSpawns.PushBack(object.GetHandle());
}

Object* SpawnManager::GetPlayerSpawnObject(const std::uint32_t slot) const
{
    if (m_playerSpawns.IsEmpty())
        return nullptr;
    if (slot < m_playerSpawns.GetSize()) {
        if (Object* const own = m_playerSpawns[slot].GetPtr())
            return own;
    }
    return m_playerSpawns.Front().GetPtr();
}

void SpawnManager::SetActiveCheckpoint(Object* const checkpoint)
{
    m_activeCheckpoint = checkpoint ? checkpoint->GetHandle() : ObjectHandle();
}

void SpawnManager::AddRobot(Robot& robot)
{
    Object* const object = robot.GetOwner();
    if (!object || m_liveRobots.Find(object->GetHandle()) != m_liveRobots.End())
        return;
    m_liveRobots.PushBack(object->GetHandle());
    m_liveRobotWeight += robot.GetSpawnWeight();
}

void SpawnManager::RemoveRobot(Robot& robot)
{
    Object* const object = robot.GetOwner();
    const auto found = object ? m_liveRobots.Find(object->GetHandle()) : m_liveRobots.End();
    if (found == m_liveRobots.End())
        return;
    m_liveRobots.Erase(found);
    m_liveRobotWeight -= robot.GetSpawnWeight();
}

String SpawnManager::GetRobotSwap(const String& robotName) const
{
    for (const RobotSwap& swap : m_robotSwaps) {
        if (swap.name.CompareASCIICaseInsensitive(robotName) == 0)
            return swap.substitute;
    }
    return robotName;
}

void SpawnManager::SetRobotSwap(const String& robotName, const String& substitute)
{
    for (RobotSwap& swap : m_robotSwaps) {
        if (swap.name.CompareASCIICaseInsensitive(robotName) == 0) {
            swap.substitute = substitute;
            return;
        }
    }
    m_robotSwaps.PushBack({robotName, substitute});
}

} // namespace Kestrum
