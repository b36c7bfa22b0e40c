/*
 * Keeps sixteen session-player records and four player slots in step between a host and its
 * clients, and follows the sign-in state of the local users. A wish to join, leave or change a
 * record becomes a whole-record request: the authority checks it, picks the slot, stores the
 * result through ApplyRecord and sends it out, while a client sends the request and waits for the
 * record to come back. Tick drives this, retrying unfulfilled wishes from m_wantsToPlay.
 * ApplyRecord is the one place that writes m_players and the slot table. The session operations at
 * the end are refusals for derived classes to override.
 */
#include "engine/SessionInterface.h"

#include "core/events/GameEventManager.h"
#include "core/threads/GameTimer.h"
#include "engine/Engine.h"
#include "engine/GameApp.h"
#include "engine/ProfilesInterface.h"

#include <cstdio>
#include <cstring>

namespace Kestrum {

SessionInterface::SessionInterface()
{
    // Both tables start equal, so the first tick reports a change only for users whose online
    // state was written in the meantime.
    for (std::uint32_t user = 0; user < LocalUserCount; ++user) {
        m_signInStates[user] = NotSignedIn;
        m_onlineStates[user] = NotSignedIn;
        m_userFlags[user] = false;
    }
    m_networkObject.SetNetworkID(NetworkId);
    m_networkObject.SetParent(this);
    // Without an event manager both ids keep their initial -1, which the destructor and
    // ReportSignInChanges test before using them.
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        m_signinChangedEvent =
            events->RegisterTypedEvent<std::uint32_t, std::int32_t, std::int32_t>(String(SigninChangedEventName));
        m_guideGestureEvent = events->RegisterEvent(String(GuideGestureEventName));
    }
}

SessionInterface::~SessionInterface()
{
    // Detaches m_networkObject while it still exists; the network would otherwise keep a
    // registration for a destroyed member. The network set here must therefore still be alive when
    // the session is destroyed, or have been unset before.
    SetNetwork(nullptr);
    GameEventManager* const events = GameEventManager::GetInstance();
    if (events && m_signinChangedEvent >= 0)
        events->UnregisterEvent(m_signinChangedEvent);
    if (events && m_guideGestureEvent >= 0)
        events->UnregisterEvent(m_guideGestureEvent);
}

void SessionInterface::Tick()
{
    // Sign-in changes come first, so a join request handed over in this tick meets the current
    // sign-in table and player wishes.
    ReportSignInChanges();
    if (m_readyForJoinRequests && m_hasPendingJoinRequest)
        HandOverJoinRequest();
}

// Compares what the platform wrote to m_onlineStates with the last reported states, then brings
// the player records into line. Adding and signing out depend on the record found, not on a
// change, so an attempt that was refused or is still on its way to the host is repeated on later
// ticks.
void SessionInterface::ReportSignInChanges()
{
    // The callback gets false on every tick; TriggerNotification is the path that passes true.
    if (m_notificationCallback)
        m_notificationCallback(false);
    GameEventManager* const events = GameEventManager::GetInstance();
    bool changed = false;
    bool lostOnlineSignIn = false;
    for (std::uint32_t user = 0; user < LocalUserCount; ++user) {
        const std::int32_t oldState = m_signInStates[user];
        const std::int32_t newState = m_onlineStates[user];
        if (oldState != newState) {
            // The table is updated before the event goes out, so a listener that asks
            // GetUserSignInState gets the new state.
            m_signInStates[user] = newState;
            changed = true;
            // Only a drop from online to local sign-in counts: 3 to 2 sets this, a full sign-out
            // from 3 to 1 does not. The flag gathers all users, so the hook runs at most once per
            // tick.
            lostOnlineSignIn = lostOnlineSignIn || (oldState == SignedInOnline && newState == SignedInLocally);
            if (events && m_signinChangedEvent >= 0)
                events->TriggerEvent(m_signinChangedEvent, user, oldState, newState);
        }
        const SessionPlayerHandle player = FindPlayerByLocalUser(static_cast<std::int32_t>(user));
        const bool signedIn = IsSignedIn(newState);
        if (signedIn && !player.IsValid()) {
            AddLocalUser(static_cast<std::int32_t>(user));
        } else if (!signedIn && player.IsValid()) {
            // The authority signs the user out directly, with its own GUID as the sender; a client
            // asks for it and keeps its record until the host sends the freed one.
            if (IsAuthority())
                HandleSignOut(player.GetIndex(), GetLocalGUID());
            else if (m_network)
                m_network->SendSignOut(player.GetIndex(), Net::UnassignedNetworkGuid);
        }
    }
    // The privilege check runs before SyncLocalUsers because it clears the wish of a user it
    // withdraws; in the other order such a user could be asked into the game first.
    if (changed)
        RefreshLocalUsers();
    if (lostOnlineSignIn)
        OnUserLostOnlineSignIn();
    SyncLocalUsers();
}

// The session does not own the network and keeps a bare pointer to it. The object is detached from
// the old network before it is attached to the new one, and null only detaches; call it with null
// before the network is destroyed.
void SessionInterface::SetNetwork(SessionNetwork* const network)
{
    if (m_network)
        m_network->DetachSessionObject(m_networkObject);
    m_network = network;
    if (network)
        network->AttachSessionObject(m_networkObject);
}

// A service given through SetProfiles wins over the engine's. The result can be null while no
// application exists, so callers test it.
ProfilesInterface* SessionInterface::GetProfiles() const
{
    if (m_profiles)
        return m_profiles;
    GameApp* const application = GameApp::GetInstance();
    return application ? application->GetEngine().GetProfiles() : nullptr;
}

double SessionInterface::Now() const
{
    return m_clock ? m_clock() : GameTimer::GetInstance().GetMillisecondsSinceStart();
}

void SessionInterface::SetAverageLevelProvider(const AverageLevelProvider provider, const std::int32_t first,
                                               const std::int32_t divisor)
{
    m_averageLevelProvider = provider;
    m_averageLevelFirst = first;
    m_averageLevelDivisor = divisor;
}

void SessionInterface::CallOverlayCallback(const bool active) const
{
    if (m_overlayCallback)
        m_overlayCallback(active);
}

void SessionInterface::TriggerNotification() const
{
    if (m_notificationCallback)
        m_notificationCallback(true);
}

Net::NetworkGuid SessionInterface::GetLocalGUID() const
{
    return m_network ? m_network->GetLocalGUID() : Net::UnassignedNetworkGuid;
}

// Without a network this machine is its own authority, so requests take the direct path instead of
// being sent. GetLocalGUID is unassigned then, and HandleSignOut and HandleRecordRequest refuse an
// unassigned sender.
bool SessionInterface::IsAuthority() const
{
    return !m_network || m_network->IsServer();
}

std::uint32_t SessionInterface::GetConnectionCount() const
{
    return m_network ? m_network->GetConnectionCount() : 0;
}

std::uint16_t SessionInterface::GetConfiguredPort() const
{
    return m_network ? m_network->GetPort() : 0;
}

// Gives the index of the record that holds the slot, and -1 both for a free slot and for a slot
// number outside 0-3.
std::int32_t SessionInterface::GetPlayerSlotIndex(const std::int32_t slot) const
{
    return slot >= 0 && slot < PlayerSlotCount ? m_playerSlotTable[slot] : -1;
}

std::int32_t SessionInterface::CountOccupiedPlayerSlots() const
{
    std::int32_t count = 0;
    for (const std::int32_t index : m_playerSlotTable)
        count += index >= 0 ? 1 : 0;
    return count;
}

// Local user numbers repeat on every machine, so the handle's own test decides whether a record is
// this machine's. With no match the result is an invalid handle, which callers can still query, as
// IsLocalUserPlaying does.
SessionPlayerHandle SessionInterface::FindPlayerByLocalUser(const std::int32_t localUser) const
{
    for (std::int32_t index = 0; index < PlayerCount; ++index) {
        const SessionPlayerHandle player(index, this);
        if (player.IsLocalUser(localUser))
            return player;
    }
    return SessionPlayerHandle();
}

SessionPlayerHandle SessionInterface::GetPlayerInSlot(const std::int32_t slot) const
{
    const std::int32_t index = GetPlayerSlotIndex(slot);
    return index >= 0 ? SessionPlayerHandle(index, this) : SessionPlayerHandle();
}

// The lowest index wins when several players share a name.
SessionPlayerHandle SessionInterface::FindPlayerByName(const String& name) const
{
    for (std::int32_t index = 0; index < PlayerCount; ++index) {
        const SessionPlayerHandle player(index, this);
        if (player.GetName() == name)
            return player;
    }
    return SessionPlayerHandle();
}

SessionPlayerHandle SessionInterface::FindPlayerByPlatformUserId(const std::uint64_t id) const
{
    for (std::int32_t index = 0; index < PlayerCount; ++index) {
        const SessionPlayerHandle player(index, this);
        if (player.GetPlatformUserId().value == id)
            return player;
    }
    return SessionPlayerHandle();
}

String SessionInterface::GetShownName(const GlobalUserData& record) const
{
    ProfilesInterface* const profiles = GetProfiles();
    // The cast turns a negative user number into a huge unsigned one, so one comparison rejects
    // both ends of the range. The same idiom guards the other methods that take a signed local
    // user.
    if (profiles && static_cast<std::uint32_t>(record.localUser) < LocalUserCount &&
        profiles->IsSignedInOnline(static_cast<std::uint32_t>(record.localUser))) {
        const bool local = record.IsLocal(GetLocalGUID());
        const bool online = GetUserSignInState(static_cast<std::uint32_t>(record.localUser)) == SignedInOnline;
        // The sign-in table is updated only in the tick and can lag behind the profile service;
        // until it says online, this machine's own user is shown by the local name.
        return String(local && !online ? record.localName : record.onlineName);
    }
    return String(GetConnectionCount() > 0 ? record.onlineName : record.localName);
}

// Both paths succeed. The address is cleared first, so a record filled without a network carries
// no address left over from earlier.
bool SessionInterface::FillHostAddress(GlobalUserData& record) const
{
    record.sessionInfo.Clear();
    std::uint32_t host = 0;
    std::uint16_t port = 0;
    if (!m_network || !m_network->GetOwnAddress(host, port)) {
        // Offline: no address for other machines, but the record is still this machine's.
        return true;
    }
    record.sessionInfo.Set(host, port, m_network->GetPort());
    return true;
}

// Builds a fresh record from the profile service. On false the record may be partly filled and
// must not be submitted: a missing display name stops it early, while a missing platform id is
// found only after everything else is set.
bool SessionInterface::FillLocalUserRecord(const std::int32_t localUser, GlobalUserData& record) const
{
    record.Reset();
    ProfilesInterface* const profiles = GetProfiles();
    if (!profiles || static_cast<std::uint32_t>(localUser) >= LocalUserCount)
        return false;
    const std::uint32_t user = static_cast<std::uint32_t>(localUser);
    String name;
    if (!profiles->GetDisplayName(name, user))
        return false;
    GlobalUserData::CopyName(record.onlineName, name.CStr());
    if (!profiles->GetUserName(name, user))
        return false;
    GlobalUserData::CopyName(record.localName, name.CStr());
    record.localUser = localUser;
    record.machineGuid = GetLocalGUID();
    record.flags = 0;
    record.level = m_levelProvider ? m_levelProvider(localUser) : 0;
    if (!FillHostAddress(record))
        return false;
    std::uint64_t id = 0;
    const bool hasId = profiles->GetUserId(id, user);
    record.platformUserId.value = id;
    return hasId;
}

// All record changes wanted by this machine pass through here. The authority handles its own
// request with the same checks as a remote one; a client addresses every connected machine, which
// for it is just the host. The outcome is not returned, so callers look at the records later.
void SessionInterface::SubmitRequest(const GlobalUserData& request)
{
    if (IsAuthority())
        HandleRecordRequest(request, GetLocalGUID());
    else if (m_network)
        m_network->SendRecordRequest(request, Net::UnassignedNetworkGuid);
}

void SessionInterface::AddLocalUser(const std::int32_t localUser)
{
    if (!IsActive() || !GetLocalGUID().IsAssigned())
        return;
    const double now = Now();
    // One timestamp serves all local users. If user 0 is added at 10,000 ms, user 1 has to wait
    // for a tick at 11,500 ms or later. The initial 0 also holds back an add while the clock is
    // still below 1,500.
    if (now - m_lastLocalPlayerAddTime < 1500.0)
        return;
    // Set before the record is filled, so a failed attempt uses up the interval too and the
    // profile service is not asked again on every tick.
    m_lastLocalPlayerAddTime = now;
    GlobalUserData record;
    if (!FillLocalUserRecord(localUser, record))
        return;
    SubmitRequest(record);
}

// Notes the wish and, if possible, asks for a slot. True means the user has a slot or a request
// was submitted, not that a slot was granted; the host may find none free. After false for a valid
// user the wish stays, and SyncLocalUsers tries again on the next tick.
bool SessionInterface::JoinGame(const std::int32_t localUser)
{
    if (static_cast<std::uint32_t>(localUser) >= LocalUserCount)
        return false;
    m_wantsToPlay |= 1u << localUser;
    const SessionPlayerHandle player = FindPlayerByLocalUser(localUser);
    if (!IsActive() || !player.IsValid())
        return false;
    if (player.HasPlayerSlot())
        return true;
    if (!IsSignedIn(GetUserSignInState(static_cast<std::uint32_t>(localUser))) ||
        CountOccupiedPlayerSlots() >= PlayerSlotCount)
        return false;
    GlobalUserData request = m_players[player.GetIndex()];
    // SlotRequest asks for any slot. The authority replaces it with a real slot number, since
    // ApplyRecord refuses values above 3.
    request.playerSlot = GlobalUserData::SlotRequest;
    SubmitRequest(request);
    return true;
}

void SessionInterface::LeaveGame(const std::int32_t localUser)
{
    if (static_cast<std::uint32_t>(localUser) >= LocalUserCount)
        return;
    // The wish is cleared before the early return, so it is gone even when the session is inactive
    // or the user has no slot; otherwise SyncLocalUsers would bring the user back.
    m_wantsToPlay &= ~(1u << localUser);
    const SessionPlayerHandle player = FindPlayerByLocalUser(localUser);
    if (!IsActive() || !player.HasPlayerSlot())
        return;
    GlobalUserData request = m_players[player.GetIndex()];
    request.playerSlot = GlobalUserData::NoSlot;
    SubmitRequest(request);
}

// Sends a changed copy of the whole record; the local one stays as it is until the authority
// applies the request. The authority accepts it only for the sender's own machine, so this has no
// effect on players of other machines, even when called on the host.
void SessionInterface::SetPlayerFlags(const SessionPlayerHandle& player, const std::uint32_t bits)
{
    GlobalUserData request;
    if (!player.GetRecord(request))
        return;
    request.flags |= bits;
    SubmitRequest(request);
}

void SessionInterface::ClearPlayerFlags(const SessionPlayerHandle& player, const std::uint32_t bits)
{
    GlobalUserData request;
    if (!player.GetRecord(request))
        return;
    request.flags &= ~bits;
    SubmitRequest(request);
}

void SessionInterface::SetPlayerLevel(const SessionPlayerHandle& player, const std::int32_t level)
{
    GlobalUserData request;
    // An unchanged level is dropped here, which saves a request and the record sent to every
    // machine after it.
    if (!player.GetRecord(request) || request.level == level)
        return;
    request.level = level;
    SubmitRequest(request);
}

// Frees the records on this machine only and sends nothing. Going through ApplyRecord keeps the
// slot table right and runs the hooks for players who held a slot. m_wantsToPlay is kept, so users
// who want to play can be seated again once they have been re-added.
void SessionInterface::ClearPlayers()
{
    const GlobalUserData free;
    for (std::int32_t index = 0; index < PlayerCount; ++index) {
        if (m_players[index].IsInUse())
            ApplyRecord(index, free);
    }
    m_lastLocalPlayerAddTime = 0.0;
}

void SessionInterface::RefreshLocalUsers()
{
    ProfilesInterface* const profiles = GetProfiles();
    if (!profiles || !m_network || GetConnectionCount() == 0)
        return;
    for (std::int32_t user = 0; user < static_cast<std::int32_t>(LocalUserCount); ++user) {
        // Withdraws playing and waiting users alike. LeaveGame also clears the wish, so the user
        // does not return by way of SyncLocalUsers and has to be joined anew.
        if ((IsLocalUserPlaying(user) || IsLocalUserWaitingToJoin(user)) &&
            profiles->GetMultiplayerPrivilege(static_cast<std::uint32_t>(user)) != 2)
            LeaveGameForLocalUser(user);
    }
}

// Compares each user's bit in m_wantsToPlay with the slots actually held: a value of 5 means users
// 0 and 2 want to play. A join that is still unanswered is simply asked for again, which does no
// harm because the host keeps a slot already given.
void SessionInterface::SyncLocalUsers()
{
    for (std::int32_t user = 0; user < static_cast<std::int32_t>(LocalUserCount); ++user) {
        const bool wants = (m_wantsToPlay & (1u << user)) != 0;
        const bool playing = IsLocalUserPlaying(user);
        if (wants && !playing)
            JoinLocalUserToGame(user);
        else if (!wants && playing)
            LeaveGameForLocalUser(user);
    }
}

void SessionInterface::LeaveSession()
{
    if (m_network)
        m_network->Disconnect();
    // The empty callback is allowed, as Report skips an unbound one.
    DeleteSession(SessionCallback());
    // Clears every user's wish even though the session may no longer be active, so the next
    // session does not start with players left over from this one.
    for (std::int32_t user = 0; user < static_cast<std::int32_t>(LocalUserCount); ++user)
        LeaveGameForLocalUser(user);
}

bool SessionInterface::IsLocalUserPlaying(const std::int32_t localUser) const
{
    return FindPlayerByLocalUser(localUser).HasPlayerSlot();
}

bool SessionInterface::IsLocalUserWaitingToJoin(const std::int32_t localUser) const
{
    if (static_cast<std::uint32_t>(localUser) >= LocalUserCount)
        return false;
    return IsSignedIn(GetUserSignInState(static_cast<std::uint32_t>(localUser))) && !IsLocalUserPlaying(localUser) &&
           (m_wantsToPlay & (1u << localUser)) != 0;
}

bool SessionInterface::IsLocalUserFlagSet(const std::int32_t localUser) const
{
    return FindPlayerByLocalUser(localUser).GetFlag();
}

// A session record comes first, then the profile service's user name, then a fixed text, so
// callers get a name for any user number.
String SessionInterface::GetLocalUserName(const std::int32_t localUser) const
{
    const SessionPlayerHandle player = FindPlayerByLocalUser(localUser);
    if (player.IsValid())
        return player.GetName();
    String name;
    ProfilesInterface* const profiles = GetProfiles();
    if (profiles && static_cast<std::uint32_t>(localUser) < LocalUserCount &&
        profiles->GetUserName(name, static_cast<std::uint32_t>(localUser)))
        return name;
    return String("NoName");
}

bool SessionInterface::GetPlatformUserId(const std::int32_t localUser, std::uint64_t& id) const
{
    id = 0;
    ProfilesInterface* const profiles = GetProfiles();
    return profiles && static_cast<std::uint32_t>(localUser) < LocalUserCount &&
           profiles->GetUserId(id, static_cast<std::uint32_t>(localUser));
}

std::uint64_t SessionInterface::GetPlatformUserIdOrZero(const std::int32_t localUser) const
{
    std::uint64_t id = 0;
    // A failed lookup yields 0 even if the service wrote something to id.
    return GetPlatformUserId(localUser, id) ? id : 0;
}

// The oldest invitation makes room for a new one once the list is full.
void SessionInterface::NoteInvitedUser(const std::uint64_t id)
{
    // 0 stands for no user and is not stored; a repeated invitation keeps its old place in the
    // list.
    if (id == 0 || HasInvitedUser(id))
        return;
    if (m_invitedUserCount == MaxInvitedUsers) {
        // With 64 entries, entries 1-63 move down to 0-62, the count drops to 63 and the new id
        // goes to index 63.
        for (std::uint32_t index = 1; index < MaxInvitedUsers; ++index)
            m_invitedUsers[index - 1] = m_invitedUsers[index];
        --m_invitedUserCount;
    }
    m_invitedUsers[m_invitedUserCount++] = id;
}

bool SessionInterface::HasInvitedUser(const std::uint64_t id) const
{
    for (std::uint32_t index = 0; index < m_invitedUserCount; ++index)
        if (id != 0 && m_invitedUsers[index] == id)
            return true;
    return false;
}

bool SessionInterface::CanAcceptPlayers(const std::uint32_t count) const
{
    // The first test keeps a huge count from wrapping around in the sum. With 3 slots taken, a
    // count of 1 gives 4 and passes, while 2 gives 5 and is refused.
    return count < 5 && count + static_cast<std::uint32_t>(CountOccupiedPlayerSlots()) < 5;
}

void SessionInterface::OnHostStarted()
{
    // Records of an earlier game carry that game's machines and slots, so they go before any
    // record of the new one arrives.
    ClearPlayers();
    RefreshLocalUsers();
}

void SessionInterface::OnClientStarted()
{
    ClearPlayers();
    RefreshLocalUsers();
}

void SessionInterface::OnNetworkStopped()
{
    ClearPlayers();
    RefreshLocalUsers();
}

// The new client's GUID is not used: every connected machine gets the full set. Free records are
// sent as well, so that they overwrite whatever a receiver still holds at those indices.
void SessionInterface::BroadcastPlayers(Net::NetworkGuid)
{
    if (IsAuthority() && m_network) {
        for (std::int32_t index = 0; index < PlayerCount; ++index) {
            m_network->SendRecord(index, m_players[index], Net::UnassignedNetworkGuid);
            LogPlayerRecord(index);
        }
    }
    RefreshLocalUsers();
}

void SessionInterface::RemovePlayersOfMachine(const Net::NetworkGuid machine)
{
    const GlobalUserData free;
    // An unassigned GUID removes nothing on the authority. The records are freed here first and
    // then sent, because SendRecordToAll sends what is stored.
    if (IsAuthority() && machine.IsAssigned()) {
        for (std::int32_t index = 0; index < PlayerCount; ++index) {
            if (m_players[index].machineGuid == machine) {
                ApplyRecord(index, free);
                SendRecordToAll(index);
            }
        }
    } else if (!IsAuthority()) {
        // A client's only connection is its host, which told it of every other machine's users: with the host
        // gone, they go too.
        const Net::NetworkGuid own = GetLocalGUID();
        for (std::int32_t index = 0; index < PlayerCount; ++index) {
            if (m_players[index].IsInUse() && m_players[index].machineGuid != own)
                ApplyRecord(index, free);
        }
    }
    RefreshLocalUsers();
}

float SessionInterface::GetVoiceLevel(const SessionPlayerHandle& player) const
{
    return m_network && player.IsValid() ? m_network->GetVoiceLevel(static_cast<std::uint32_t>(player.GetIndex()))
                                         : 0.0f;
}

// ApplyRecord calls these four hooks when a player gains or loses a slot, not when a user merely
// enters the session, and it ignores their result.
bool SessionInterface::OnLocalPlayerJoined(std::int32_t) { return true; }
bool SessionInterface::OnRemotePlayerJoined(PlatformUserId) { return true; }
bool SessionInterface::OnLocalPlayerLeft(std::int32_t) { return true; }
bool SessionInterface::OnRemotePlayerLeft(PlatformUserId) { return true; }

// Sends the record as stored, so it has to follow ApplyRecord.
void SessionInterface::SendRecordToAll(const std::int32_t index)
{
    if (m_network && GetConnectionCount() > 0)
        m_network->SendRecord(index, m_players[index], Net::UnassignedNetworkGuid);
}

void SessionInterface::RPC_InternalGlobalUserSignOut(const std::int32_t index)
{
    if (m_network)
        HandleSignOut(index, m_network->GetRPCSender());
}

void SessionInterface::RPC_InternalGlobalUserDataClientToServer(const GlobalUserData& request)
{
    if (m_network)
        HandleRecordRequest(request, m_network->GetRPCSender());
}

void SessionInterface::RPC_InternalGlobalUserDataServerToClient(const std::int32_t index, const GlobalUserData& record)
{
    // The network lets only the host's calls reach a client; the host applies its own records directly.
    if (IsAuthority())
        return;
    ApplyRecord(index, record);
}

// Frees a record only for the machine it belongs to. The range test has to come before m_players
// is read, since the index can come from another machine.
bool SessionInterface::HandleSignOut(const std::int32_t index, const Net::NetworkGuid sender)
{
    if (!IsAuthority() || index < 0 || index >= PlayerCount || !sender.IsAssigned())
        return false;
    if (!m_players[index].IsInUse() || m_players[index].machineGuid != sender)
        return false;
    ApplyRecord(index, GlobalUserData());
    SendRecordToAll(index);
    return true;
}

// Turns a request into a stored record: checks it, finds its index, settles the slot, then applies
// and sends it. A request can update an existing record or add a user, and it cannot choose a
// particular slot.
bool SessionInterface::HandleRecordRequest(const GlobalUserData& received, const Net::NetworkGuid sender)
{
    if (!IsAuthority() || !sender.IsAssigned() || received.machineGuid != sender ||
        static_cast<std::uint32_t>(received.localUser) >= LocalUserCount || received.playerSlot < -1 ||
        received.playerSlot > GlobalUserData::SlotRequest)
        return false;
    GlobalUserData request = received;
    // Names from another machine may lack a terminator; cutting them here keeps later string reads
    // inside the arrays.
    request.localName[GlobalUserData::NameBytes - 1] = '\0';
    request.onlineName[GlobalUserData::NameBytes - 1] = '\0';
    std::int32_t index = -1;
    // A user already known keeps the same index; only otherwise does the second loop take the
    // lowest free record. With all sixteen in use by others the request is refused.
    for (std::int32_t i = 0; i < PlayerCount && index < 0; ++i) {
        if (m_players[i].machineGuid == request.machineGuid && m_players[i].localUser == request.localUser)
            index = i;
    }
    for (std::int32_t i = 0; i < PlayerCount && index < 0; ++i) {
        if (!m_players[i].IsInUse())
            index = i;
    }
    if (index < 0)
        return false;
    const GlobalUserData& stored = m_players[index];
    if (request.HasPlayerSlot()) {
        // A player who has a slot keeps it, whatever number the request carries. A player in slot
        // 2 who only changes level stays in slot 2, and a repeated SlotRequest also ends in 2.
        if (stored.IsInUse() && stored.HasPlayerSlot()) {
            request.playerSlot = stored.playerSlot;
        } else {
            // The lowest free slot is given: a table of 5, -1, 7, -1 yields slot 1. With no free
            // slot the request still succeeds, and the user stays in the session without playing.
            request.playerSlot = GlobalUserData::NoSlot;
            for (std::int32_t slot = 0; slot < PlayerSlotCount; ++slot) {
                if (m_playerSlotTable[slot] < 0) {
                    request.playerSlot = slot;
                    break;
                }
            }
        }
    }
    ApplyRecord(index, request);
    SendRecordToAll(index);
    return true;
}

// Replaces one record and updates the slot table, the event and the hooks with it. It runs on the
// authority for accepted requests, on clients for records from the host, and on either for local
// clearing. All refusals come before the first change, so a false result leaves everything as it
// was.
bool SessionInterface::ApplyRecord(const std::int32_t index, const GlobalUserData& received)
{
    if (index < 0 || index >= PlayerCount || received.playerSlot < -1 || received.playerSlot >= PlayerSlotCount)
        return false;
    GlobalUserData record = received;
    // A free record is stored in its reset form, whatever other fields came with it.
    if (!record.IsInUse())
        record.Reset();
    record.localName[GlobalUserData::NameBytes - 1] = '\0';
    record.onlineName[GlobalUserData::NameBytes - 1] = '\0';
    const GlobalUserData old = m_players[index];
    const Net::NetworkGuid localGuid = GetLocalGUID();
    const bool oldHasSlot = old.IsInUse() && old.HasPlayerSlot();
    const bool newHasSlot = record.HasPlayerSlot();
    // A slot held by another index is not taken over: the table keeps one index per slot.
    if (newHasSlot && m_playerSlotTable[record.playerSlot] >= 0 && m_playerSlotTable[record.playerSlot] != index)
        return false;
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        const std::int32_t changed = events->FindEvent(String("GlobalUserChangedEvent"));
        if (changed >= 0)
            events->TriggerEvent(changed, index);
    }
    // The old slot is released before the new one is taken, so keeping the same slot also works.
    // When index 6 moves from slot 1 to slot 3, entry 1 becomes -1 and entry 3 becomes 6.
    if (oldHasSlot && m_playerSlotTable[old.playerSlot] == index)
        m_playerSlotTable[old.playerSlot] = -1;
    if (newHasSlot)
        m_playerSlotTable[record.playerSlot] = index;
    // The hooks run before m_players is written: an override that reads the record at this index
    // finds the old one, while the slot table is already new.
    const auto left = [&](const GlobalUserData& user) {
        if (user.IsLocal(localGuid))
            OnLocalPlayerLeft(user.localUser);
        else
            OnRemotePlayerLeft(user.platformUserId);
    };
    const auto joined = [&](const GlobalUserData& user) {
        if (user.IsLocal(localGuid))
            OnLocalPlayerJoined(user.localUser);
        else
            OnRemotePlayerJoined(user.platformUserId);
    };
    // For the same user only gaining or losing a slot counts, so a move from slot 1 to slot 3
    // calls no hook. If another user takes over the index, the old one leaves and the new one
    // joins, each only if it has a slot.
    const bool sameUser = old.machineGuid == record.machineGuid && old.localUser == record.localUser &&
                          old.platformUserId == record.platformUserId;
    if (sameUser) {
        if (oldHasSlot && !newHasSlot)
            left(old);
        else if (!oldHasSlot && newHasSlot)
            joined(record);
    } else {
        if (oldHasSlot)
            left(old);
        if (newHasSlot)
            joined(record);
    }
    m_players[index] = record;
    // Logged after the store, because LogPlayerRecord reads m_players.
    if (GetConnectionCount() > 0)
        LogPlayerRecord(index);
    return true;
}

void SessionInterface::LogPlayerRecord(const std::int32_t index) const
{
    const GlobalUserData& record = m_players[index];
    if (!record.IsInUse()) {
        std::printf("Kestrum: session player %d: free\n", index);
    } else {
        std::printf("Kestrum: session player %d: slot %d, user %d of machine %016llx, \"%s\"\n", index,
                    record.playerSlot, record.localUser, static_cast<unsigned long long>(record.machineGuid.g),
                    record.onlineName);
    }
    std::fflush(stdout);
}

void SessionInterface::HandOverJoinRequest()
{
    // Without an application the request stays queued and a later tick tries again.
    GameApp* const application = GameApp::GetInstance();
    if (!application)
        return;
    // The text is copied and the queue emptied before the call, so a request queued while the
    // application is joining is not wiped afterwards.
    const String joinText = m_pendingJoinRequest;
    m_pendingJoinRequest.Clear();
    m_hasPendingJoinRequest = false;
    application->JoinSessionFromCommandLine(joinText);
}

void SessionInterface::QueueJoinRequest(const String& joinText)
{
    m_pendingJoinRequest = joinText;
    // The flag marks a waiting request, not the text, so an empty text is handed over too.
    m_hasPendingJoinRequest = true;
}

// Takes effect at the next tick. Several writes between two ticks count as one change, and going
// from 1 to 3 and back to 1 is not reported.
void SessionInterface::SetUserOnlineState(const std::uint32_t user, const std::int32_t state)
{
    if (IsValidUser(user))
        m_onlineStates[user] = state;
}

std::int32_t SessionInterface::GetUserSignInState(const std::uint32_t user) const
{
    // 0 is none of the SignInState values, so IsSignedIn treats an invalid user as signed out.
    return IsValidUser(user) ? m_signInStates[user] : 0;
}

bool SessionInterface::GetUserFlag(const std::uint32_t user) const
{
    return IsValidUser(user) && m_userFlags[user];
}

void SessionInterface::SetUserFlag(const std::uint32_t user, const bool flag)
{
    if (IsValidUser(user))
        m_userFlags[user] = flag;
}

// The flag and the player record each suffice, so setting the flag to false does not hide a user
// who holds a slot. IsKnownUser combines its two sources in the same way.
bool SessionInterface::IsLocalPlayerUser(const std::uint32_t user) const
{
    return IsValidUser(user) && (m_localPlayerUsers[user] || IsLocalUserPlaying(static_cast<std::int32_t>(user)));
}

bool SessionInterface::IsKnownUser(const std::uint32_t user) const
{
    return IsValidUser(user) && (m_knownUsers[user] || HasPlayerForLocalUser(static_cast<std::int32_t>(user)));
}

void SessionInterface::SetLocalPlayerUser(const std::uint32_t user, const bool isLocalPlayer)
{
    if (IsValidUser(user))
        m_localPlayerUsers[user] = isLocalPlayer;
}

void SessionInterface::SetKnownUser(const std::uint32_t user, const bool isKnown)
{
    if (IsValidUser(user))
        m_knownUsers[user] = isKnown;
}

void SessionInterface::ResetPlayers()
{
    ClearPlayers();
    // The flags have to be cleared along with the records, as either one alone would keep a user
    // counted.
    for (std::uint32_t user = 0; user < LocalUserCount; ++user) {
        m_localPlayerUsers[user] = false;
        m_knownUsers[user] = false;
    }
}

std::uint32_t SessionInterface::CountLocalPlayerUsers() const
{
    std::uint32_t count = 0;
    // Counts through the virtual query, so a derived class that overrides it changes the count as
    // well.
    for (std::uint32_t user = 0; user < LocalUserCount; ++user)
        count += IsLocalPlayerUser(user) ? 1u : 0u;
    return count;
}

std::uint32_t SessionInterface::CountKnownUsers() const
{
    std::uint32_t count = 0;
    for (std::uint32_t user = 0; user < LocalUserCount; ++user)
        count += IsKnownUser(user) ? 1u : 0u;
    return count;
}

// Calls back at once, before the reporting method returns, so a callback must be ready to run
// inside the call that it was passed to.
void SessionInterface::Report(const SessionCallback& callback, const SessionOperation operation, const bool success)
{
    if (callback.IsBound())
        callback(operation, success);
}

SessionState SessionInterface::CreateSession(const SessionSettings&, const SessionCallback& callback)
{
    Report(callback, SessionOperation::Create, false);
    return m_sessionState;
}

SessionState SessionInterface::CreateOfflineSession(const SessionSettings&, const SessionCallback& callback)
{
    Report(callback, SessionOperation::Create, false);
    return m_sessionState;
}

SessionState SessionInterface::CreateHostedSession(const SessionSettings&, const SessionCallback& callback)
{
    Report(callback, SessionOperation::Create, false);
    return m_sessionState;
}

SessionState SessionInterface::StartSession(const SessionCallback& callback)
{
    Report(callback, SessionOperation::Start, false);
    return m_sessionState;
}

SessionState SessionInterface::EndSession(const SessionCallback& callback)
{
    Report(callback, SessionOperation::End, false);
    return m_sessionState;
}

SessionState SessionInterface::DeleteSession(const SessionCallback& callback)
{
    Report(callback, SessionOperation::Delete, false);
    return m_sessionState;
}

// Unlike its neighbours it leaves the callback uncalled, so a caller must not wait for one.
SessionState SessionInterface::SetSessionPrivacy(std::int32_t, std::int32_t, std::int32_t, const SessionCallback&)
{
    return m_sessionState;
}

SessionState SessionInterface::HostSession(std::uint32_t, const SessionCallback& callback)
{
    // Hosting is reported as Join, the same operation JoinSession uses, so a callback cannot tell
    // the two apart by its operation.
    Report(callback, SessionOperation::Join, false);
    return m_sessionState;
}

SessionState SessionInterface::FindSessions(const SessionCallback& callback)
{
    Report(callback, SessionOperation::Search, false);
    return m_sessionState;
}

bool SessionInterface::StartSessionSearch(std::uint32_t, const SessionCallback& callback)
{
    Report(callback, SessionOperation::Search, false);
    return false;
}

SessionState SessionInterface::JoinSession(std::uint32_t, const SessionCallback& callback)
{
    Report(callback, SessionOperation::Join, false);
    return m_sessionState;
}

void SessionInterface::JoinMigratedSession(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}

bool SessionInterface::OnUserSignedIn(std::uint32_t, std::int32_t, const SessionCallback&)
{
    return false;
}

} // namespace Kestrum
