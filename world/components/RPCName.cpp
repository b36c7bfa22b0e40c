/*
 * Builds the table that turns one-byte remote call ids into names and answers lookups in it. The
 * texts and the enum expand from the same list, so a text's array index is its id:
 * Weapon::ClientFire is fourth and has id 3.
 */
#include "world/components/RPCName.h"

#include <cstdio>
#include <iterator>

namespace Kestrum {

namespace {

const char* const GameRPCNameTexts[] = {
#define KESTRUM_RPC_NAME_TEXT(Class, Method) #Class "::" #Method,
    KESTRUM_RPC_NAME_LIST(KESTRUM_RPC_NAME_TEXT)
#undef KESTRUM_RPC_NAME_TEXT
};

RPCNameTable& GetGameTable()
{
    static RPCNameTable table;
    return table;
}

const RPCNameTable& GetBuiltGameTable()
{
    RPCNameTable& table = GetGameTable();
    // A count of zero marks the table as not yet built, so lookups also work before start-up has
    // initialised it.
    if (table.GetCount() == 0)
        InitializeRPCNames();
    return table;
}

} // namespace

bool RPCNameTable::Build(const char* const* texts, const std::uint32_t count)
{
    // Cleared first, so a refused build leaves no old names reachable.
    m_count = 0;
    if (count > MaxNames) {
        std::fprintf(stderr, "Remote calls: %u names do not fit one-byte ids; at most %u are allowed\n", count,
                     MaxNames);
        return false;
    }
    // With at most 255 names the last id is 254, so the cast loses nothing.
    for (std::uint32_t id = 0; id < count; ++id)
        m_names[id] = RPCName(HString(texts[id]), std::uint8_t(id));
    m_count = count;
    return true;
}

const char* RPCNameTable::GetIdName(const std::uint32_t id) const
{
    const RPCName* const name = Find(id);
    return name ? name->GetName().CStr() : "unknown";
}

bool InitializeRPCNames()
{
    return GetGameTable().Build(GameRPCNameTexts, std::uint32_t(std::size(GameRPCNameTexts)));
}

std::uint32_t GetRPCNameCount()
{
    return GetBuiltGameTable().GetCount();
}

const RPCName& GetRPCName(const RPCNames::Id id)
{
    static const RPCName none;
    const RPCName* const name = GetBuiltGameTable().Find(id);
    return name ? *name : none;
}

const char* GetRPCIdName(const std::uint8_t id)
{
    return GetBuiltGameTable().GetIdName(id);
}

} // namespace Kestrum
