#pragma once

#include <cstdint>

namespace Kestrum {

class GameMode;
class GUIScreen;
class String;

// What the pause menu and the co-op join panel ask of the application: the pause, the mission being played and
// the screens the application keeps. Device ids are local user slots 0 to 3; 4 means any device.
class PauseService {
public:
    virtual ~PauseService() = default;

    // Closes the pause menu (or forgets a pause asked for) and resumes the game.
    virtual void Unpause() = 0;
    // Leaves the mission for the van; the host takes its clients along.
    virtual void ExitToLobby() = 0;
    // Starts the van mission (closing screens while in the tutorial ends the tutorial).
    virtual void StartVanMission() = 0;
    virtual bool IsInVan() const = 0;
    virtual bool IsInTutorial() const = 0;
    // The level's game mode; null without a level.
    virtual GameMode* GetGameMode() const = 0;
    // This machine hosts (or plays offline), and how many machines are connected to it.
    virtual bool IsServer() const = 0;
    virtual std::uint32_t GetConnectionCount() const = 0;
    virtual bool IsQuickMatchGame() const = 0;
    // The device's user is signed in online.
    virtual bool IsSignedInOnline(std::uint32_t device) const = 0;
    // The loading screen and the level loading screens stay when the menus clear the screen stack.
    virtual bool IsKeptScreen(const String& screenName) const = 0;
    // Forgets that the application keeps its movies for the game it leaves.
    virtual void ClearMovieKeepFlag() = 0;
    // The open splash screen; null once it is closed.
    virtual GUIScreen* GetSplashScreen() const = 0;
};

} // namespace Kestrum
