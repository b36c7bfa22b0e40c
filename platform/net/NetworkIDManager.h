#pragma once

#include "platform/net/NetworkIDObject.h"

#include <cstddef>
#include <unordered_map>

namespace Kestrum::Net {

// The registry of one peer's network-id objects. Ids it hands out itself start at 2^32, above every static
// id a level can take (those count up from 2069), so the two never meet. Objects still registered when the
// manager goes away are left without a manager.
class NetworkIDManager {
public:
    static constexpr NetworkID FirstAllocatedID = NetworkID(1) << 32;

    NetworkIDManager() = default;
    NetworkIDManager(const NetworkIDManager&) = delete;
    NetworkIDManager& operator=(const NetworkIDManager&) = delete;
    ~NetworkIDManager();

    // The registered object of that id; null when none.
    NetworkIDObject* FindObject(NetworkID id) const;
    // The owner of the object of that id (or the object itself when it has none); null when none.
    void* GetObjectFromID(NetworkID id) const;
    // The same, with the tag of the owner's class (null when the object has no owner and is returned itself).
    void* GetObjectFromID(NetworkID id, const void*& type) const;
    template <typename T>
    T GetObjectFromID(NetworkID id) const
    {
        return static_cast<T>(GetObjectFromID(id));
    }
    std::size_t GetObjectCount() const { return m_objects.size(); }

private:
    friend class NetworkIDObject;

    NetworkID AllocateID();
    bool Register(NetworkIDObject& object, NetworkID id);
    void Unregister(NetworkIDObject& object);

    std::unordered_map<NetworkID, NetworkIDObject*> m_objects;
    NetworkID m_nextID = FirstAllocatedID;
};

} // namespace Kestrum::Net
