#pragma once

#include "core/ScopedPtr.h"
#include "engine/EnginePC.h"

namespace Kestrum {

// The engine the game creates: the PC engine with the platform's session, leaderboard manager and
// profiles, and the managers of the world and online layers at their places in the engine's start-up
// order (the PhysX manager, the animation runtime, the network game information and the network
// manager).
//
// There is no platform client yet, so start-up and the tick are the PC engine's own; there are no
// leaderboards or profiles (GetProfiles answers null) and the session is the platform-neutral one.
class EnginePCSteam : public EnginePC {
public:
    EnginePCSteam(int argumentCount, const char* const* arguments);
    ~EnginePCSteam() override;

    ProfilesInterface* GetProfiles() override { return nullptr; }
    SessionInterface* GetSession() override { return m_session.Get(); }

protected:
    bool StartSubsystem(EngineSubsystem subsystem) override;
    void StopSubsystem(EngineSubsystem subsystem) override;
    void TickAnimationRuntime() override;
    void TickGameInfo() override;
    void DisconnectNetwork() override;

    void CreateSession() override;
    void DestroySession() override;
    void CreateLeaderboardManager() override {}
    void DestroyLeaderboardManager() override {}
    void CreateProfiles() override {}
    void DestroyProfiles() override {}

private:
    bool StartPhysicsManager();
    void StopPhysicsManager();
    bool StartNetworkManager();
    void StopNetworkManager();

    ScopedPtr<SessionInterface> m_session;
};

} // namespace Kestrum
