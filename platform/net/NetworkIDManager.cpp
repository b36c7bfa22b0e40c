/*
 * Maps network ids to registered objects without owning them. Register and Unregister keep the map
 * and each object's m_manager in step, while lookups go through FindObject.
 */
#include "platform/net/NetworkIDManager.h"

namespace Kestrum::Net {

NetworkIDManager::~NetworkIDManager()
{
    // Unlinks the objects still registered, so those that outlive the manager keep no dangling
    // pointer to it.
    for (auto& [id, object] : m_objects) {
        object->m_manager = nullptr;
        object->m_id = UnassignedNetworkID;
    }
}

NetworkIDObject* NetworkIDManager::FindObject(NetworkID id) const
{
    const auto found = m_objects.find(id);
    return found != m_objects.end() ? found->second : nullptr;
}

void* NetworkIDManager::GetObjectFromID(NetworkID id) const
{
    const void* type = nullptr;
    return GetObjectFromID(id, type);
}

void* NetworkIDManager::GetObjectFromID(NetworkID id, const void*& type) const
{
    type = nullptr;
    NetworkIDObject* object = FindObject(id);
    if (object == nullptr)
        return nullptr;
    type = object->m_parentType;
    // The caller gets the parent if one is set, otherwise the NetworkIDObject itself.
    return object->m_parent != nullptr ? object->m_parent : object;
}

NetworkID NetworkIDManager::AllocateID()
{
    NetworkID id = m_nextID++;
    // On reaching the unassigned value the counter starts over.
    if (m_nextID == UnassignedNetworkID)
        m_nextID = FirstAllocatedID;
    return id;
}

bool NetworkIDManager::Register(NetworkIDObject& object, NetworkID id)
{
    // emplace leaves an existing entry alone, so a taken id fails with object unchanged.
    if (id == UnassignedNetworkID || !m_objects.emplace(id, &object).second)
        return false;
    object.m_manager = this;
    object.m_id = id;
    return true;
}

void NetworkIDManager::Unregister(NetworkIDObject& object)
{
    const auto found = m_objects.find(object.m_id);
    // An entry that belongs to another object under the same id stays.
    if (found != m_objects.end() && found->second == &object)
        m_objects.erase(found);
    object.m_manager = nullptr;
}

} // namespace Kestrum::Net
