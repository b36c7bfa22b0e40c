#pragma once

#include "core/text/String.h"
#include "engine/ProfilesInterface.h"

#include <cstdint>

namespace Kestrum {

// The PC's profiles: every user is signed in, has no platform id and holds a privilege exactly when the
// session's sign-in table says signed in online. A storage-device request is granted at once and
// announced by "DeviceStateChangedEvent" (user, true) at the next tick.
class PCProfiles : public ProfilesInterface {
public:
    static constexpr const char* DeviceStateChangedEventName = "DeviceStateChangedEvent";
    static constexpr std::uint32_t MaxLoginNameLength = 256;

    // Registers "DeviceStateChangedEvent" (user, bool). The window name, when not empty, is appended to
    // user names after "_".
    explicit PCProfiles(SessionInterface* session = nullptr, const String& windowName = String());

    void Initialize() override {}
    void Shutdown() override {}
    // Announces a pending device change once.
    void Tick() override;
    void BeginSignIn(std::uint32_t) override {}
    std::int32_t GetSignInState(std::uint32_t) override { return 1; }
    std::int32_t GetMultiplayerPrivilege(std::uint32_t user) override { return GetSignedInOnlinePrivilege(user); }
    std::int32_t GetDownloadContentPrivilege(std::uint32_t user) override { return GetSignedInOnlinePrivilege(user); }
    std::int32_t GetSocialPrivilege(std::uint32_t user) override { return GetSignedInOnlinePrivilege(user); }
    std::int32_t GetFriendsPrivilege(std::uint32_t user) override { return GetSignedInOnlinePrivilege(user); }
    // The login name followed by user + 1, then "_" and the window name when there is one. False for a
    // user of 4 or more.
    bool GetUserName(String& name, std::uint32_t user) override;
    bool GetUserId(std::uint64_t& id, std::uint32_t user) override;
    // The input manager's connected XInput pads; 0 without an input manager.
    std::int32_t GetConnectedPadCount() override;
    std::uint32_t GetMappedUser(std::uint32_t& mappedUser, std::uint32_t user) override;
    bool IsStorageRequestPending() override { return false; }
    // The byte count is not used; always granted.
    bool RequestStorageDevice(std::uint32_t user, std::uint64_t byteCount) override;
    std::int32_t GetDeviceStateChangedEvent() override { return m_deviceStateChangedEvent; }
    bool ShowPlayerProfile(std::uint32_t, std::uint64_t) override { return false; }
    bool InvitePlayer(std::uint32_t, std::uint64_t) override { return false; }
    bool ShowInviteOverlay(std::uint32_t) override { return false; }
    void RequestFriendsRefresh(const Vector<std::uint32_t>&) override {}
    void GetFriends(const Vector<std::uint32_t>& users, bool onlineOnly, Vector<FriendRecord>& friends) override;

    bool IsDeviceChangePending() const { return m_deviceChangePending; }

private:
    std::int32_t GetSignedInOnlinePrivilege(std::uint32_t user) const;

    String m_windowName;
    std::int32_t m_deviceStateChangedEvent = -1;
    bool m_deviceChangePending = false;
    std::uint32_t m_pendingUser = NoUser;
};

} // namespace Kestrum
