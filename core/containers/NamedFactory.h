#pragma once

#include "core/containers/HashTable.h"
#include "core/text/HString.h"

namespace Kestrum {

// Makes objects by the name their maker was registered under; registering a name again replaces its maker.
template <typename Product, typename... Arguments>
class NamedFactory {
public:
    using Creator = Product* (*)(Arguments...);

    void Register(const HString name, const Creator creator)
    {
        m_creators.Erase(name);
        m_creators.Insert(name, creator);
    }
    void Clear() { m_creators.Clear(); }
    // Null for a name nobody registered.
    Product* Create(const HString name, Arguments... arguments) const
    {
        Creator creator = nullptr;
        return m_creators.GetValue(name, creator) && creator ? creator(arguments...) : nullptr;
    }
    bool IsRegistered(const HString name) const { return m_creators.Contains(name); }

private:
    HashTable<HString, Creator, MemoryBudgets::Game> m_creators;
};

} // namespace Kestrum
