#pragma once

#include <cstdint>

namespace Kestrum {

// What the title screen and the main menu ask of the application: joining and forgetting local users, the
// application's join state, the front-end music and the sessions behind Play. Device ids are local user slots 0
// to 3; 4 means no device.
class FrontEndService {
public:
    // The join states the menus store (the application's flow-word bits): the van or the title behind the menus,
    // the same after the level ends, and the tutorial for a first-time player.
    static constexpr std::int32_t JoinStateMenusInVan = 2;
    static constexpr std::int32_t JoinStateMenusAfterLevel = 3;
    static constexpr std::int32_t JoinStateTutorial = 9;

    // What a session creation may come to; the values are the session's states.
    static constexpr std::int32_t SessionNone = 0;
    static constexpr std::int32_t SessionCreating = 1;
    static constexpr std::int32_t SessionCreated = 2;
    static constexpr std::int32_t SessionCreationFailed = 7;

    virtual ~FrontEndService() = default;

    // Joins the device's user to the game; false when refused (no such user, no place, matchmaking, or online
    // play refused).
    virtual bool AddLocalPlayer(std::int32_t device, bool joinGame) = 0;
    virtual void ForgetLocalPlayer(std::int32_t device) = 0;
    virtual void SetPlayerJoinState(std::int32_t state) = 0;
    virtual void SetLocalPlayerSignedIn(std::int32_t device, bool signedIn) = 0;
    virtual void AcceptPlayWithoutSaving(std::int32_t device) = 0;
    virtual void StartFrontEndMusic() = 0;
    virtual bool IsInVan() = 0;
    // The career experience of the device's save slot; false when the device has none.
    virtual bool GetCareerExperience(std::int32_t device, std::uint32_t& experience) = 0;
    virtual bool LaunchesIntoTutorial() = 0;
    virtual bool IsLocalUserSignedIn(std::int32_t device) = 0;
    virtual bool IsSignedInOnline(std::int32_t device) = 0;
    virtual bool HasSignedInUsers() = 0;
    virtual std::int32_t GetMultiplayerPrivilege(std::int32_t device) = 0;
    // The platform's id of the device's user; 0 when it has none.
    virtual std::uint64_t GetPlatformUserId(std::int32_t device) = 0;

    // The menus' reset: the matchmaker's search (only an active one when asked), the party-wipe count and the quick
    // match.
    virtual void CancelMatchmaker(bool onlyWhenActive) = 0;
    virtual void ResetPartyWipeCount() = 0;
    virtual void ResetQuickMatch() = 0;
    virtual void ClearHUDMessages() = 0;
    virtual void ReadHUDSettings() = 0;

    // Session creation for Play, each answering the session's state at once; a creation still running is polled
    // with GetSessionState.
    virtual std::int32_t CreateOnlineSession(std::int32_t device) = 0;
    virtual std::int32_t CreateOfflineSession(std::int32_t device) = 0;
    virtual std::int32_t CreateServerSession(std::int32_t device) = 0;
    virtual std::int32_t GetSessionState() = 0;
    // The game clock in milliseconds.
    virtual double GetMilliseconds() = 0;

    virtual std::int32_t GetFirstLeaderboardId() = 0;
    virtual void ShowLeaderboardMenu(std::int32_t device, std::int32_t leaderboardId, std::int32_t filter) = 0;
    // Shows the device's achievements; false when the platform has no such view.
    virtual bool ShowAchievements(std::int32_t device) = 0;
    virtual void ReturnToTitleScreen(const char* messageKey) = 0;
    virtual void Quit() = 0;
};

} // namespace Kestrum
