/*
 * Declares the adapter between the pause menu and the application, the engine's session and the
 * network.
 */
#pragma once

#include "game/services/PauseService.h"

namespace Kestrum {

class CorvaneGameApp;

// The application's side of the pause service.
class CorvanePauseServices final : public PauseService {
public:
    explicit CorvanePauseServices(CorvaneGameApp& application)
        : m_application(application)
    {
    }

    void Unpause() override;
    void ExitToLobby() override;
    void StartVanMission() override;
    bool IsInVan() const override;
    bool IsInTutorial() const override;
    GameMode* GetGameMode() const override;
    // Also true when there is no network manager.
    bool IsServer() const override;
    std::uint32_t GetConnectionCount() const override;
    bool IsQuickMatchGame() const override;
    bool IsSignedInOnline(std::uint32_t device) const override;
    bool IsKeptScreen(const String& screenName) const override;
    void ClearMovieKeepFlag() override;
    GUIScreen* GetSplashScreen() const override;

private:
    // Held by reference, so the application must live at least as long as this object.
    CorvaneGameApp& m_application;
};

} // namespace Kestrum
