/*
 * Expands the list of remote calls into a constant array and answers from it: lookups by id,
 * registration with the network manager, and a hash of the table. The array's order carries
 * meaning, since registration splits it by position and the hash runs through it in order. The id
 * index and the hash are each built on first use and kept.
 */
#include "online/RPCTable.h"

#include "online/NetworkManager.h"

#include <iterator>

namespace Kestrum {

namespace {

// The count comes from the signature tuple and the text from the macro arguments of the same
// entry, so the two agree. GameInfo_ClientKicked lists no types and gets a count of 0.
#define KESTRUM_RPC_SETTINGS_ENTRY(Id, Priority, Reliability, Channel, Sender, ...)                                \
    RPCCallSettings{RPCNames::Id,                                                                                 \
                    RPCSendOptions{Priority, Reliability, Channel},                                               \
                    RPCSender::Sender,                                                                            \
                    static_cast<std::uint8_t>(std::tuple_size_v<RPCSignature<RPCNames::Id>::Arguments>),          \
                    #__VA_ARGS__},
constexpr RPCCallSettings CallSettings[] = {KESTRUM_RPC_SETTINGS_LIST(KESTRUM_RPC_SETTINGS_ENTRY)};
#undef KESTRUM_RPC_SETTINGS_ENTRY

constexpr std::uint32_t CallCount = static_cast<std::uint32_t>(std::size(CallSettings));

// One slot for each value of an 8-bit id, so a lookup needs no range check.
struct SettingsIndex {
    const RPCCallSettings* byId[256] = {};

    SettingsIndex()
    {
        for (const RPCCallSettings& settings : CallSettings)
            byId[settings.id] = &settings;
    }
};

const SettingsIndex& GetSettingsIndex()
{
    static const SettingsIndex index;
    return index;
}

void HashBytes(std::uint32_t& hash, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 16777619u;
    }
}

void HashText(std::uint32_t& hash, const char* text)
{
    while (*text != '\0')
        HashBytes(hash, text++, 1);
    // The ending zero goes in too, so that "ab" then "c" feeds in other bytes than "a" then "bc".
    HashBytes(hash, "", 1);
}

// The end is exclusive: with EngineRPCCount at 9, the engine takes entries 0 to 8 and the game
// starts at 9.
void RegisterRange(NetworkManager& network, const std::uint32_t first, const std::uint32_t end)
{
    for (std::uint32_t i = first; i < end; ++i) {
        const RPCCallSettings& settings = CallSettings[i];
        network.RegisterRPC(GetRPCName(settings.id), settings.options, settings.sender);
    }
}

} // namespace

const RPCCallSettings* GetRPCCallSettings(std::uint32_t& count)
{
    count = CallCount;
    return CallSettings;
}

const RPCCallSettings* FindRPCCallSettings(const std::uint8_t id)
{
    return GetSettingsIndex().byId[id];
}

std::uint32_t GetRPCTableHash()
{
    static const std::uint32_t hash = [] {
        std::uint32_t value = 2166136261u;
        for (const RPCCallSettings& settings : CallSettings) {
            // Each field goes in as a single byte, so struct padding and the machine's byte order
            // cannot affect the hash.
            const std::uint8_t fields[] = {settings.id,
                                           static_cast<std::uint8_t>(settings.options.priority),
                                           static_cast<std::uint8_t>(settings.options.reliability),
                                           static_cast<std::uint8_t>(settings.options.orderingChannel),
                                           static_cast<std::uint8_t>(settings.sender),
                                           settings.argumentCount};
            HashBytes(value, fields, sizeof(fields));
            HashText(value, GetRPCIdName(settings.id));
            HashText(value, settings.argumentTypes);
        }
        return value;
    }();
    return hash;
}

void RegisterEngineRPCs(NetworkManager& network)
{
    RegisterRange(network, 0, EngineRPCCount);
}

void RegisterPlatformRPCs(NetworkManager&)
{
}

void RegisterGameRPCs(NetworkManager& network)
{
    RegisterRange(network, EngineRPCCount, CallCount);
}

} // namespace Kestrum
