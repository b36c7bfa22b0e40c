#pragma once

#include "core/events/GameEventManager.h"
#include "core/text/String.h"
#include "platform/net/NetTypes.h"

#include <cstdint>

namespace Kestrum {

class SessionInterface;

// The index of a local user: 0 to 3 name a user; 4 is none and the end of an iteration.
struct LocalUserIndex {
    static constexpr std::int32_t Count = 4;
    static constexpr std::int32_t None = 4;

    std::int32_t value = None;

    constexpr LocalUserIndex() = default;
    constexpr explicit LocalUserIndex(std::int32_t index) : value(index) {}
    static constexpr LocalUserIndex First() { return LocalUserIndex(0); }
    static constexpr LocalUserIndex End() { return LocalUserIndex(None); }

    constexpr bool IsValid() const { return static_cast<std::uint32_t>(value) < Count; }
    LocalUserIndex& operator++()
    {
        ++value;
        return *this;
    }
    constexpr bool operator==(const LocalUserIndex&) const = default;
};

} // namespace Kestrum

// Named events carry a local user by value.
KESTRUM_EVENT_ARGUMENT_TYPE(Kestrum::LocalUserIndex, 97);

namespace Kestrum {

// A 64-bit platform user id (the Steam id); valid when not 0.
struct PlatformUserId {
    std::uint64_t value = 0;

    bool IsValid() const { return value != 0; }
    bool operator==(const PlatformUserId&) const = default;
};

// The address block of a machine inside a session-player record: its IPv4 address in the first four bytes
// (network byte order), the listening port in bytes 4-5 (little-endian) when it differs from the configured
// "Port" (0 otherwise), the rest zero, then the valid flag. Travels as its 65 bytes.
struct PlatformDependentSessionInfo {
    static constexpr std::uint32_t AddressBytes = 64;
    std::uint8_t hostAddress[AddressBytes] = {};
    std::uint8_t hostAddressValid = 0;

    bool IsValid() const { return hostAddressValid != 0; }
    void Clear() { *this = PlatformDependentSessionInfo(); }
    // host holds a.b.c.d with a in the top byte, as Net::SystemAddress does.
    void Set(std::uint32_t host, std::uint16_t listeningPort, std::uint16_t configuredPort);
    // The four address bytes as they stand.
    std::uint32_t GetIPAddress() const;
    // The port the machine listens on: the carried one, else the configured one.
    std::uint16_t GetPort(std::uint16_t configuredPort) const;
    // Unassigned when not valid.
    Net::SystemAddress GetSystemAddress(std::uint16_t configuredPort) const;
};

// One session-player record: one local user of one machine. Free while machineGuid is unassigned.
struct GlobalUserData {
    static constexpr std::uint32_t NameBytes = 64;
    static constexpr std::int32_t NoSlot = -1;
    static constexpr std::int32_t SlotRequest = 4;

    std::int32_t playerSlot = NoSlot;
    char localName[NameBytes] = {};
    char onlineName[NameBytes] = {};
    std::int32_t localUser = LocalUserIndex::None;
    Net::NetworkGuid machineGuid;
    std::uint32_t flags = 0;
    PlatformDependentSessionInfo sessionInfo;
    PlatformUserId platformUserId;
    std::int32_t level = 0;

    bool IsInUse() const { return machineGuid.IsAssigned(); }
    bool HasPlayerSlot() const { return playerSlot >= 0; }
    bool IsLocal(Net::NetworkGuid localGuid) const
    {
        return IsInUse() && machineGuid.g == localGuid.g && static_cast<std::uint32_t>(localUser) < 4;
    }
    void Reset() { *this = GlobalUserData(); }
    // Copies at most 63 bytes and terminates.
    static void CopyName(char (&target)[NameBytes], const char* source);
};

// A session player named by its table index: copied by value, owns nothing, and answers "none" values once
// its record is free, so a handle kept across frames stays safe to ask.
class SessionPlayerHandle {
public:
    static constexpr std::uint32_t Count = 16;

    // The invalid handle (index 16).
    SessionPlayerHandle() = default;
    // The record of the engine's session at that index (null above 15 or without a session).
    explicit SessionPlayerHandle(std::int32_t index);
    SessionPlayerHandle(std::int32_t index, const SessionInterface* session);

    static SessionPlayerHandle Begin() { return SessionPlayerHandle(0); }
    static SessionPlayerHandle End() { return SessionPlayerHandle(); }
    SessionPlayerHandle& operator++();
    bool operator==(const SessionPlayerHandle& other) const { return m_index == other.m_index; }

    std::int32_t GetIndex() const { return static_cast<std::int32_t>(m_index); }
    bool IsValid() const { return m_index < Count && m_record && m_record->IsInUse(); }
    bool IsLocal() const;
    bool IsLocalUser(std::int32_t localUser) const;
    std::int32_t GetLocalUserIndex() const { return IsValid() ? m_record->localUser : LocalUserIndex::None; }
    std::int32_t GetLocalUserIndexIfLocal() const { return IsLocal() ? m_record->localUser : LocalUserIndex::None; }
    std::int32_t GetPlayerSlot() const { return IsValid() ? m_record->playerSlot : GlobalUserData::NoSlot; }
    bool HasPlayerSlot() const { return IsValid() && m_record->HasPlayerSlot(); }
    std::int32_t GetLevel() const { return IsValid() ? m_record->level : 0; }
    bool GetFlag() const { return IsValid() && (m_record->flags & 1u) != 0; }
    void SetFlag(bool on) const;
    const PlatformUserId& GetPlatformUserId() const;
    Net::NetworkGuid GetMachineGUID() const { return IsValid() ? m_record->machineGuid : Net::UnassignedNetworkGuid; }
    String GetName() const;
    PlatformDependentSessionInfo GetSessionInfo() const;
    Net::SystemAddress GetSystemAddress() const;
    // Copies the record; false (out untouched) for an invalid handle.
    bool GetRecord(GlobalUserData& out) const;
    float GetVoiceLevel() const;

private:
    std::uint32_t m_index = Count;
    const GlobalUserData* m_record = nullptr;
    const SessionInterface* m_session = nullptr;
};

// The lookups over the engine's session (none without one).
std::int32_t GetOccupiedPlayerSlotCount();
SessionPlayerHandle GetSessionPlayerInSlot(std::int32_t slot);
SessionPlayerHandle FindSessionPlayerByLocalUser(std::int32_t localUser);
SessionPlayerHandle FindSessionPlayerByName(const String& name);
SessionPlayerHandle FindSessionPlayerByPlatformUserId(std::uint64_t id);
bool IsSignedIn(LocalUserIndex user);

} // namespace Kestrum
