/*
 * Ties an object's life and id to its manager's registry: changing manager or id takes the old
 * entry out before the new one goes in, and destruction removes it.
 */
#include "platform/net/NetworkIDObject.h"

#include "platform/net/NetworkIDManager.h"

namespace Kestrum::Net {

NetworkIDObject::~NetworkIDObject()
{
    if (m_manager != nullptr)
        m_manager->Unregister(*this);
}

void NetworkIDObject::SetNetworkIDManager(NetworkIDManager* manager)
{
    if (manager == m_manager)
        return;
    if (m_manager != nullptr)
        m_manager->Unregister(*this);
    m_manager = nullptr;
    if (manager == nullptr)
        return;
    NetworkID id = manager->AllocateID();
    // Ids can also be set by hand, so an allocated one may be taken; the next is tried until one
    // registers.
    while (!manager->Register(*this, id))
        id = manager->AllocateID();
}

bool NetworkIDObject::SetNetworkID(NetworkID id)
{
    if (id == UnassignedNetworkID)
        return false;
    if (id == m_id)
        return true;
    if (m_manager == nullptr) {
        m_id = id;
        return true;
    }
    NetworkIDManager* manager = m_manager;
    if (manager->FindObject(id) != nullptr)
        return false;
    manager->Unregister(*this);
    return manager->Register(*this, id);
}

} // namespace Kestrum::Net
