#pragma once

#include <cstdint>
#include <type_traits>

namespace Kestrum::Net {

using NetworkID = std::uint64_t;

// The id of an object no manager knows.
constexpr NetworkID UnassignedNetworkID = ~NetworkID(0);

class NetworkIDManager;

// The class a class derives from for remote calls: a handler of the base runs on an owner of the derived class
// too. None unless specialised; the base must sit at the start of the derived object (single, non-virtual
// inheritance), since owners travel as untyped pointers.
template <typename T>
struct NetworkBaseClass {
    using Type = void;
};

// One tag per class: the class of the owner a lookup by id returns, so that a handler of one class is never run
// on an object of another; the tag of its base class follows it.
struct NetworkTypeInfo {
    const NetworkTypeInfo* base;
};

template <typename T>
const NetworkTypeInfo* NetworkTypeTag()
{
    using Base = typename NetworkBaseClass<T>::Type;
    if constexpr (std::is_void_v<Base>) {
        static const NetworkTypeInfo tag{nullptr};
        return &tag;
    } else {
        static_assert(std::is_base_of_v<Base, T>, "a network base class must be a base of the class");
        static const NetworkTypeInfo tag{NetworkTypeTag<Base>()};
        return &tag;
    }
}

// The owner's class is the handler's class or derives from it.
inline bool IsNetworkTypeOrDerived(const void* ownerType, const void* handlerType)
{
    for (auto* tag = static_cast<const NetworkTypeInfo*>(ownerType); tag; tag = tag->base)
        if (tag == handlerType)
            return true;
    return false;
}

// Something peers name by a 64-bit id: registered with one manager, which finds it (or the owner set with
// SetParent) by that id. Unregisters itself when destroyed. Not copyable: the manager keeps its address.
class NetworkIDObject {
public:
    NetworkIDObject() = default;
    NetworkIDObject(const NetworkIDObject&) = delete;
    NetworkIDObject& operator=(const NetworkIDObject&) = delete;
    virtual ~NetworkIDObject();

    // Registers with the manager under a new id the manager hands out (null: unregisters). Registering with
    // the manager it already belongs to keeps the id.
    void SetNetworkIDManager(NetworkIDManager* manager);
    NetworkIDManager* GetNetworkIDManager() const { return m_manager; }

    // Moves the object to another id in its manager. False, with the id unchanged, when another object of
    // the manager holds that id or the id is the unassigned one; without a manager the id is only stored.
    bool SetNetworkID(NetworkID id);
    NetworkID GetNetworkID() const { return m_id; }

    // What a lookup by id returns: the owner when set, else this object; the owner's class is kept with it.
    template <typename T>
    void SetParent(T* parent)
    {
        m_parent = parent;
        m_parentType = parent ? NetworkTypeTag<T>() : nullptr;
    }
    // The owner with the class tag of another object's owner (a copy's sub-object keeps its source's class).
    void SetParent(void* parent, const void* parentType)
    {
        m_parent = parent;
        m_parentType = parent ? parentType : nullptr;
    }
    void* GetParent() const { return m_parent; }
    // The tag of the owner's class; null without an owner.
    const void* GetParentType() const { return m_parentType; }

private:
    friend class NetworkIDManager;

    NetworkIDManager* m_manager = nullptr;
    NetworkID m_id = UnassignedNetworkID;
    void* m_parent = nullptr;
    const void* m_parentType = nullptr;
};

} // namespace Kestrum::Net
