#pragma once

#include <cstdint>

namespace Lumora {

class Component;
struct ComponentCreationRecord;

// Makes the components of one type name. Registered factories form one process-wide list, the most recently
// registered first; a factory must stay registered while components it made are alive.
class ComponentFactory {
public:
    explicit ComponentFactory(bool registerNow = true);
    ComponentFactory(const ComponentFactory&) = delete;
    ComponentFactory& operator=(const ComponentFactory&) = delete;
    virtual ~ComponentFactory();

    virtual const char* GetTypeName() const = 0;
    // Null when no component can be made; user data comes unchanged from the Fx creation call.
    virtual Component* Create(const ComponentCreationRecord& creation, void* userData) = 0;
    virtual void Destroy(Component* component) = 0;

    // Unregisters first, then goes to the head of the list.
    void Register();
    void Unregister();
    bool IsRegistered() const;

    // The first registered factory whose type name equals the name ignoring case; null when none.
    static ComponentFactory* Find(const char* typeName);

private:
    ComponentFactory* m_prev = nullptr;
    ComponentFactory* m_next = nullptr;
};

} // namespace Lumora
