/*
 * Declares the adapter that lets code written against FrontEndService reach the running
 * application. It keeps no state beyond a reference to that application, so an answer reflects the
 * moment of the call. Devices, states and ids cross the interface as plain integers.
 */
#pragma once

#include "game/services/FrontEndService.h"

namespace Kestrum {

class CorvaneGameApp;

// The application's side of the front-end service.
class CorvaneFrontEndServices final : public FrontEndService {
public:
    // The application is held by reference and must outlive this object.
    explicit CorvaneFrontEndServices(CorvaneGameApp& application)
        : m_application(application)
    {
    }

    bool AddLocalPlayer(std::int32_t device, bool joinGame) override;
    void ForgetLocalPlayer(std::int32_t device) override;
    void SetPlayerJoinState(std::int32_t state) override;
    void SetLocalPlayerSignedIn(std::int32_t device, bool signedIn) override;
    void AcceptPlayWithoutSaving(std::int32_t device) override;
    void StartFrontEndMusic() override;
    bool IsInVan() override;
    // A false result leaves experience unwritten, so the number has a meaning only after true.
    bool GetCareerExperience(std::int32_t device, std::uint32_t& experience) override;
    bool LaunchesIntoTutorial() override;
    bool IsLocalUserSignedIn(std::int32_t device) override;
    bool IsSignedInOnline(std::int32_t device) override;
    bool HasSignedInUsers() override;
    std::int32_t GetMultiplayerPrivilege(std::int32_t device) override;
    std::uint64_t GetPlatformUserId(std::int32_t device) override;
    void CancelMatchmaker(bool onlyWhenActive) override;
    void ResetPartyWipeCount() override;
    void ResetQuickMatch() override;
    void ClearHUDMessages() override;
    void ReadHUDSettings() override;
    // The three creation calls return a session state as an integer, with SessionCreationFailed
    // for a missing session interface, and take a device number without using it.
    std::int32_t CreateOnlineSession(std::int32_t device) override;
    std::int32_t CreateOfflineSession(std::int32_t device) override;
    std::int32_t CreateServerSession(std::int32_t device) override;
    std::int32_t GetSessionState() override;
    double GetMilliseconds() override;
    std::int32_t GetFirstLeaderboardId() override;
    void ShowLeaderboardMenu(std::int32_t device, std::int32_t leaderboardId, std::int32_t filter) override;
    bool ShowAchievements(std::int32_t device) override;
    void ReturnToTitleScreen(const char* messageKey) override;
    void Quit() override;

private:
    CorvaneGameApp& m_application;
};

} // namespace Kestrum
