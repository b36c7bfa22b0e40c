/*
 * Keeps pointers to the scene's objects in entry order and rebuilds the tick list from them once
 * per started query. The objects are not owned here: adding and removing touch the list alone, and
 * the base class deletes them.
 */
#include "world/scene/BasicSceneManager.h"

#include "core/objects/Object.h"

namespace Kestrum {

BasicSceneManager::BasicSceneManager(const Engine* engine)
    : SceneManager(engine)
{
}

BasicSceneManager::~BasicSceneManager() = default;

void BasicSceneManager::Clear()
{
    m_objects.Clear();
    m_gathered.Clear();
    m_queryStarted = false;
}

void BasicSceneManager::AddObject(Object& object)
{
    m_objects.PushBack(&object);
}

void BasicSceneManager::RemoveObject(Object& object, bool)
{
    auto position = m_objects.Find(&object);
    if (position == m_objects.End())
        return;
    // Erased in place, so objects keep the order they entered in.
    m_objects.Erase(position);
}

bool BasicSceneManager::ContainsObject(const Object& object) const
{
    return m_objects.Contains(const_cast<Object*>(&object));
}

void BasicSceneManager::FinishTickQuery()
{
    // BeginTickQuery must have run since the last call; otherwise the current tick list stays as
    // it is.
    if (!m_queryStarted)
        return;
    m_queryStarted = false;
    m_gathered.Clear();
    for (const Object* const object : m_objects) {
        if (!object->IsPendingDeletion())
            AppendTickEntries(*object, m_gathered);
    }
    SortTickList(m_gathered, m_scratch);
    TakeTickList(m_gathered);
}

} // namespace Kestrum
