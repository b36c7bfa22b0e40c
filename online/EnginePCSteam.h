#pragma once

#include "core/containers/ScopedPtr.h"
#include "engine/EnginePC.h"

namespace Kestrum {

// The engine the game creates: the PC engine with the platform's session, leaderboard manager and
// profiles, and the managers of the world and online layers at their places in the engine's start-up
// order (the PhysX manager, the animation runtime, the network game information and the network
// manager).
//
// There is no platform client yet, so start-up and the tick are the PC engine's own; there are no
// leaderboards; the session and profiles are the PC's, the session hosting, joining and searching through the
// network manager.
//
// Until the lobby screens exist, the command line starts a network game: "-Host" hosts, "-Join=<address>"
// joins ("host|port" or "host:port"), and "-Port=<n>" overrides the "Port" of "online.ini" (0: the system
// chooses, and the host prints the port it listens on).
class EnginePCSteam : public EnginePC {
public:
    EnginePCSteam(int argumentCount, const char* const* arguments);
    ~EnginePCSteam() override;

    // The PC engine's start-up; the network game the command line asks for starts with the first tick.
    bool Initialize() override;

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
    void CreateLeaderboardManager() override {}
    void DestroyLeaderboardManager() override {}
    void CreateProfiles() override;
    void DestroyProfiles() override;

private:
    bool StartRenderSubsystem(EngineSubsystem subsystem);
    bool StartPhysicsManager();
    void StopPhysicsManager();
    bool StartNetworkManager();
    void StopNetworkManager();
    void StartCommandLineNetworkGame();

    ScopedPtr<SessionInterface> m_session;
    ScopedPtr<ProfilesInterface> m_profiles;
    bool m_commandLineNetworkGamePending = false;
};

} // namespace Kestrum
