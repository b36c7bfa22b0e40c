/*
 * Resolves table indexes to records in the engine's session and answers questions about the player
 * behind each one. A handle keeps pointers to the session and to the record, so its answers follow
 * the record as it changes; accessors test IsValid() first and fall back to a "none" value. The
 * free functions look the session up again on every call instead of caching it. The address block
 * is packed by Set() and unpacked by the getters beside it, which have to agree on byte order and
 * on the configured port.
 */
#include "engine/SessionPlayer.h"

#include "engine/Engine.h"
#include "engine/GameApp.h"
#include "engine/SessionInterface.h"

#include <cstring>

namespace Kestrum {

namespace {

// Null without an application; the engine's own answer may be null too, so callers test the result
// before using it.
const SessionInterface* GetEngineSession()
{
    GameApp* const application = GameApp::GetInstance();
    return application ? application->GetEngine().GetSession() : nullptr;
}

// Gives GetPlatformUserId() an object that outlives the call, since it returns a reference.
const PlatformUserId NoPlatformUserId;

} // namespace

void PlatformDependentSessionInfo::Set(const std::uint32_t host, const std::uint16_t listeningPort,
                                       const std::uint16_t configuredPort)
{
    // Must come first: bytes 4-5 are written only when the ports differ, and a port left from an
    // earlier call would otherwise survive.
    Clear();
    // The top byte goes first: 0x01020304 is stored as 1, 2, 3, 4.
    hostAddress[0] = static_cast<std::uint8_t>(host >> 24);
    hostAddress[1] = static_cast<std::uint8_t>(host >> 16);
    hostAddress[2] = static_cast<std::uint8_t>(host >> 8);
    hostAddress[3] = static_cast<std::uint8_t>(host);
    if (listeningPort != configuredPort) {
        // Low byte first, unlike the address: port 7001 (0x1B59) is stored as 0x59, 0x1B.
        hostAddress[4] = static_cast<std::uint8_t>(listeningPort);
        hostAddress[5] = static_cast<std::uint8_t>(listeningPort >> 8);
    }
    hostAddressValid = 1;
}

std::uint32_t PlatformDependentSessionInfo::GetIPAddress() const
{
    return (static_cast<std::uint32_t>(hostAddress[0]) << 24) | (static_cast<std::uint32_t>(hostAddress[1]) << 16) |
           (static_cast<std::uint32_t>(hostAddress[2]) << 8) | hostAddress[3];
}

std::uint16_t PlatformDependentSessionInfo::GetPort(const std::uint16_t configuredPort) const
{
    // Mirrors Set(): 0x59 and 0x1B give 0x1B59, or 7001. Zero means no port was carried, so the
    // caller's configuredPort must equal the one given to Set() for the result to be right.
    const std::uint16_t carried = static_cast<std::uint16_t>(hostAddress[4] | (hostAddress[5] << 8));
    return carried != 0 ? carried : configuredPort;
}

Net::SystemAddress PlatformDependentSessionInfo::GetSystemAddress(const std::uint16_t configuredPort) const
{
    if (!IsValid())
        return Net::UnassignedSystemAddress;
    Net::SystemAddress address;
    address.host = GetIPAddress();
    address.port = GetPort(configuredPort);
    return address;
}

void GlobalUserData::CopyName(char (&target)[NameBytes], const char* const source)
{
    // Zeroing the whole array supplies the terminator that strncpy omits for a source of 63 or
    // more characters, and leaves an empty name for a null source. The source must not point into
    // target, as it would be wiped here.
    std::memset(target, 0, sizeof(target));
    if (source)
        std::strncpy(target, source, NameBytes - 1);
}

SessionPlayerHandle::SessionPlayerHandle(const std::int32_t index)
    : SessionPlayerHandle(index, GetEngineSession())
{
}

SessionPlayerHandle::SessionPlayerHandle(const std::int32_t index, const SessionInterface* const session)
    : m_index(static_cast<std::uint32_t>(index))
    , m_session(session)
{
    // The unsigned index lets one comparison reject negatives as well: -1 becomes 4294967295. The
    // record pointer then stays null and IsValid() is false.
    if (m_index < Count && session)
        m_record = &session->GetPlayerRecord(index);
}

SessionPlayerHandle& SessionPlayerHandle::operator++()
{
    *this = SessionPlayerHandle(static_cast<std::int32_t>(m_index < Count ? m_index + 1 : Count), m_session);
    // Stepping from 15 gives 16, which equals End(), and going further stays there. The same
    // session is kept throughout. Free records are visited too, so a loop has to test IsValid().
    return *this;
}

bool SessionPlayerHandle::IsLocal() const
{
    return IsValid() && m_session && m_record->IsLocal(m_session->GetLocalGUID());
}

bool SessionPlayerHandle::IsLocalUser(const std::int32_t localUser) const
{
    return IsLocal() && m_record->localUser == localUser;
}

void SessionPlayerHandle::SetFlag(const bool on) const
{
    if (!IsValid() || !m_session)
        return;
    // The handle stores a const session, while changing flags needs a mutable one. The change goes
    // through the session rather than the record, using the same bit 0 that GetFlag() reads.
    SessionInterface* const session = const_cast<SessionInterface*>(m_session);
    if (on)
        session->SetPlayerFlags(*this, 1u);
    else
        session->ClearPlayerFlags(*this, 1u);
}

const PlatformUserId& SessionPlayerHandle::GetPlatformUserId() const
{
    // For a valid handle the reference points into the live record, so copy the id if it must
    // outlast a change there.
    return IsValid() ? m_record->platformUserId : NoPlatformUserId;
}

String SessionPlayerHandle::GetName() const
{
    return IsValid() && m_session ? m_session->GetShownName(*m_record) : String();
}

PlatformDependentSessionInfo SessionPlayerHandle::GetSessionInfo() const
{
    return IsValid() ? m_record->sessionInfo : PlatformDependentSessionInfo();
}

Net::SystemAddress SessionPlayerHandle::GetSystemAddress() const
{
    if (!IsValid() || !m_session)
        return Net::UnassignedSystemAddress;
    // A valid record can still yield the unassigned address, when its address block was never set.
    return m_record->sessionInfo.GetSystemAddress(m_session->GetConfiguredPort());
}

bool SessionPlayerHandle::GetRecord(GlobalUserData& out) const
{
    if (!IsValid())
        return false;
    out = *m_record;
    return true;
}

float SessionPlayerHandle::GetVoiceLevel() const
{
    return IsValid() && m_session ? m_session->GetVoiceLevel(*this) : 0.0f;
}

std::int32_t GetOccupiedPlayerSlotCount()
{
    const SessionInterface* const session = GetEngineSession();
    return session ? session->CountOccupiedPlayerSlots() : 0;
}

SessionPlayerHandle GetSessionPlayerInSlot(const std::int32_t slot)
{
    const SessionInterface* const session = GetEngineSession();
    return session ? session->GetPlayerInSlot(slot) : SessionPlayerHandle();
}

SessionPlayerHandle FindSessionPlayerByLocalUser(const std::int32_t localUser)
{
    const SessionInterface* const session = GetEngineSession();
    return session ? session->FindPlayerByLocalUser(localUser) : SessionPlayerHandle();
}

SessionPlayerHandle FindSessionPlayerByName(const String& name)
{
    const SessionInterface* const session = GetEngineSession();
    return session ? session->FindPlayerByName(name) : SessionPlayerHandle();
}

SessionPlayerHandle FindSessionPlayerByPlatformUserId(const std::uint64_t id)
{
    const SessionInterface* const session = GetEngineSession();
    return session ? session->FindPlayerByPlatformUserId(id) : SessionPlayerHandle();
}

bool IsSignedIn(const LocalUserIndex user)
{
    // Rejects None (4) and negatives before the cast below, so the session is asked about users 0
    // to 3 only.
    if (!user.IsValid())
        return false;
    const SessionInterface* const session = GetEngineSession();
    return session && SessionInterface::IsSignedIn(session->GetUserSignInState(static_cast<std::uint32_t>(user.value)));
}

} // namespace Kestrum
