#include "game/level/SpawnManager.h"

#include "core/objects/Object.h"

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

} // namespace Kestrum
