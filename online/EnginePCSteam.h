#pragma once

#include "core/containers/ScopedPtr.h"
#include "engine/EnginePC.h"
#include "online/SteamSession.h"
#include "platform/steam/SteamClient.h"

namespace Kestrum {

class IniFile;
class LeaderboardManager;

// The engine the game creates: the PC engine with the platform's session, leaderboard manager and
// profiles, and the managers of the world and online layers at their places in the engine's start-up
// order (the PhysX manager, the animation runtime, the network game information and the network
// manager).
//
// The platform client starts once the per-user folder and "online.ini" are known, before the platform's services
// are made: its database is "steam.sqlite" in the per-user folder; the signed-in user and the friends come from
// "online.ini" section "Steam" ("UserId", "PersonaName", "Friends", "AppId", "AuthenticationPort", "QueryPort",
// "ServerVersion"), which "-SteamId=", "-SteamName=" and "-SteamFriends=" override. Without a user id, or with a
// database that cannot be opened, there is no client and every service falls back to the PC's behaviour. The
// client's callbacks run after the PC engine's tick; a client that fails or shuts down quits the game, once.
//
// The session, profiles, leaderboard manager and save files are the platform's; the session hosts, joins and
// searches through the network manager.
//
// To skip the lobby, the command line starts a network game: "-Host" hosts, "-Join=<address>" joins
// ("host|port" or "host:port"), and "-Port=<n>" overrides the "Port" of "online.ini" (0: the system
// chooses, and the host prints the port it listens on). "-Invite=<user id>" invites that friend to the host's
// lobby and game once the lobby is open, as the overlay's invitation dialog would.
class EnginePCSteam : public EnginePC {
public:
    EnginePCSteam(int argumentCount, const char* const* arguments);
    ~EnginePCSteam() override;

    static constexpr const char* SteamSectionName = "Steam";
    static constexpr const char* DatabaseFileName = "steam.sqlite";

    // The PC engine's start-up; the network game the command line asks for starts with the first tick.
    bool Initialize() override;
    // The PC engine's tick, then the platform's callbacks.
    bool Tick() override;
    ImplPlatformContent* CreatePlatformContent(const PlatformContentRecord& record) override;

    // The client's settings from "online.ini" section "Steam" and the command line; false without a user id.
    bool ReadClientSettings(const IniFile* file, Steam::ClientSettings& settings,
                            SteamGameServerSettings& serverSettings) const;
    // A user id's decimal text; a number that fits 32 bits is an account number.
    static bool ParseSteamId(const String& text, Steam::SteamId& id);
    bool IsClientStarted() const { return m_clientStarted; }
    bool WasQuitRequestedByLostClient() const { return m_ipcFailureQuit || m_shutdownQuit; }

    ProfilesInterface* GetProfiles() override { return m_profiles.Get(); }
    // The render device, which owns the game window; null before the window opens and after it closes.
    RenderDevice* GetRenderDevice() override;
    // The larger of the device's refresh rate and 60.
    float GetDisplayRefreshRate() const override;
    SessionInterface* GetSession() override { return m_session.Get(); }

protected:
    DeviceWindow* CreateDeviceWindow(const String& title, Windowing::WindowProcedure procedure) override;
    bool StartSubsystem(EngineSubsystem subsystem) override;
    void StopSubsystem(EngineSubsystem subsystem) override;
    void TickAnimationRuntime() override;
    void TickGameInfo() override;
    void DisconnectNetwork() override;

    void CreateSession() override;
    void DestroySession() override;
    void CreateLeaderboardManager() override;
    void DestroyLeaderboardManager() override;
    void CreateProfiles() override;
    void DestroyProfiles() override;

private:
    bool StartRenderSubsystem(EngineSubsystem subsystem);
    bool StartPhysicsManager();
    void StopPhysicsManager();
    bool StartNetworkManager();
    void StopNetworkManager();
    void StartCommandLineNetworkGame();
    void StartClient();
    void StopClient();
    void OnLostClient(bool& quitRequested);
    void SendCommandLineInvitation();

    ScopedPtr<SessionInterface> m_session;
    ScopedPtr<ProfilesInterface> m_profiles;
    LeaderboardManager* m_leaderboardManager = nullptr;
    SteamGameServerSettings m_gameServerSettings;
    bool m_commandLineNetworkGamePending = false;
    bool m_clientStarted = false;
    Steam::SteamId m_commandLineInvitee = 0;
    bool m_ipcFailureQuit = false;
    bool m_shutdownQuit = false;
    Steam::CallbackHandle m_ipcFailureCallback = 0;
    Steam::CallbackHandle m_shutdownCallback = 0;
};

} // namespace Kestrum
