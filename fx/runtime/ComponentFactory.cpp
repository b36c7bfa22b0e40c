/*
 * Keeps the registered factories in an intrusive doubly linked list that Find walks from its head,
 * so a newer factory hides an older one of the same type name until it unregisters.
 */
#include "fx/runtime/ComponentFactory.h"

#include "fx/runtime/BankFormat.h"

namespace Lumora {

namespace {

ComponentFactory* g_factories = nullptr;

} // namespace

ComponentFactory::ComponentFactory(bool registerNow)
{
    // Register only links this object and never calls GetTypeName, which is still pure virtual
    // while this constructor runs.
    if (registerNow)
        Register();
}

ComponentFactory::~ComponentFactory()
{
    Unregister();
}

void ComponentFactory::Register()
{
    Unregister();
    m_prev = nullptr;
    m_next = g_factories;
    if (g_factories != nullptr)
        g_factories->m_prev = this;
    g_factories = this;
}

void ComponentFactory::Unregister()
{
    if (!IsRegistered())
        return;
    if (m_prev != nullptr)
        m_prev->m_next = m_next;
    if (m_next != nullptr)
        m_next->m_prev = m_prev;
    if (g_factories == this)
        g_factories = m_next;
    // Cleared so that a later registration check does not mistake stale links for membership.
    m_prev = nullptr;
    m_next = nullptr;
}

bool ComponentFactory::IsRegistered() const
{
    // The head test is needed for a lone factory, whose links are both null.
    return m_prev != nullptr || m_next != nullptr || g_factories == this;
}

ComponentFactory* ComponentFactory::Find(const char* typeName)
{
    if (typeName == nullptr)
        return nullptr;
    for (ComponentFactory* factory = g_factories; factory != nullptr; factory = factory->m_next) {
        const char* name = factory->GetTypeName();
        if (name != nullptr && EqualsNoCase(name, typeName))
            return factory;
    }
    return nullptr;
}

} // namespace Lumora
