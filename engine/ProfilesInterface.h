#pragma once

#include "core/events/GameEventManager.h"
#include "core/text/String.h"
#include "core/containers/Vector.h"
#include "engine/SessionPlayer.h"

#include <cstdint>

namespace Kestrum {

class SessionInterface;

// One friend of a user as the platform lists them.
struct FriendRecord {
    std::uint64_t playerId = 0;
    String name;
    bool isOnline = false;
};

// The user profiles of the platform: names, ids, privileges and storage-device notices per local user.
// The concrete engine creates the one object, calls Initialize after creating it and Shutdown before
// deleting it; the engine ticks it every frame.
//
// Privilege answers: 0 none, 1 limited, 2 allowed, 3 blocked for the whole session. Sign-in states are
// those of the session's sign-in table (3 signed in online).
class ProfilesInterface {
public:
    static constexpr std::uint32_t NoUser = 4;
    static constexpr const char* NetworkLoginFinishedEventName = "NetworkLoginFinished";

    // Registers "NetworkLoginFinished" (one user argument). The session answers the per-user questions
    // of the combined privilege queries; without one no user takes part.
    explicit ProfilesInterface(SessionInterface* session = nullptr);
    // Unregisters "NetworkLoginFinished".
    virtual ~ProfilesInterface();

    ProfilesInterface(const ProfilesInterface&) = delete;
    ProfilesInterface& operator=(const ProfilesInterface&) = delete;

    virtual void Initialize() = 0;
    virtual void Shutdown() = 0;
    // The game calls it on its way back to the title screen.
    virtual void OnReturnToTitle() {}
    virtual void Tick() = 0;
    virtual void BeginSignIn(std::uint32_t user) = 0;
    virtual std::int32_t GetSignInState(std::uint32_t user) = 0;
    virtual bool IsSignedInOnline(std::uint32_t user);
    // 1 when signed in online, else 2.
    virtual std::int32_t GetOnlineState(std::uint32_t user);

    // Each asks the per-user query of every local user that takes part in the session (local players,
    // and for the first two also users the session knows): 3 from any user is the answer at once, else
    // the smallest answer; 2 when nobody takes part.
    virtual std::int32_t GetSessionMultiplayerPrivilege();
    virtual std::int32_t GetSessionDownloadContentPrivilege();
    virtual std::int32_t GetSessionSocialPrivilege();
    virtual std::int32_t GetSessionFriendsPrivilege();

    virtual std::int32_t GetMultiplayerPrivilege(std::uint32_t user) = 0;
    virtual std::int32_t GetDownloadContentPrivilege(std::uint32_t user) = 0;
    virtual std::int32_t GetSocialPrivilege(std::uint32_t user) = 0;
    virtual std::int32_t GetFriendsPrivilege(std::uint32_t user) = 0;

    // The user name.
    virtual bool GetDisplayName(String& name, std::uint32_t user);
    virtual bool GetUserName(String& name, std::uint32_t user) = 0;
    // The platform's numeric id of the user; 0 where the platform has none.
    virtual bool GetUserId(std::uint64_t& id, std::uint32_t user) = 0;
    virtual std::int32_t GetConnectedPadCount() = 0;
    virtual bool IsSignInInProgress(std::uint32_t user);
    virtual std::uint32_t GetMappedUser(std::uint32_t& mappedUser, std::uint32_t user) = 0;
    virtual bool IsStorageRequestPending() = 0;
    virtual bool RequestStorageDevice(std::uint32_t user, std::uint64_t byteCount) = 0;
    virtual std::int32_t GetDeviceStateChangedEvent() = 0;
    // Comes before the game clears a user's per-user state.
    virtual void ReleaseUser(std::uint32_t user);
    virtual bool ShowPlayerProfile(std::uint32_t user, std::uint64_t playerId) = 0;
    virtual bool InvitePlayer(std::uint32_t user, std::uint64_t playerId) = 0;
    virtual bool ShowInviteOverlay(std::uint32_t user) = 0;
    virtual bool ShowReceivedInvites();
    virtual void RequestFriendsRefresh(const Vector<std::uint32_t>& users) = 0;
    virtual void GetFriends(const Vector<std::uint32_t>& users, bool onlineOnly, Vector<FriendRecord>& friends) = 0;

    std::int32_t GetNetworkLoginFinishedEvent() const { return m_networkLoginFinishedEvent; }
    SessionInterface* GetSession() const { return m_session; }

private:
    using UserPrivilegeQuery = std::int32_t (ProfilesInterface::*)(std::uint32_t user);

    std::int32_t CombineUserPrivileges(UserPrivilegeQuery query, bool includeKnownUsers);
    bool TakesPartInSession(std::uint32_t user, bool includeKnownUsers) const;

    SessionInterface* m_session;
    std::int32_t m_networkLoginFinishedEvent = -1;
};

// The engine's profiles object's IsSignInInProgress for the user; false while no application with an
// engine and profiles runs.
bool IsUserSignInInProgress(std::uint32_t user);

} // namespace Kestrum
