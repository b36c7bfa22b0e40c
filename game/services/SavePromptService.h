#pragma once

#include <cstdint>

namespace Kestrum {

// The three save files of a local user, numbered as the save prompts know them.
enum class SaveKind : std::int32_t {
    LeaderboardData = 0,
    Profile = 1,
    Settings = 2,
};

// What the dialogs and save prompts ask of the application: pausing, saving a user's profile or settings and
// whether a user's saves are on. Device ids are local user slots 0 to 3; 4 (none) changes nothing.
class SavePromptService {
public:
    virtual ~SavePromptService() = default;

    virtual bool IsGamePaused() = 0;
    // A pause that was asked for and not carried out yet: true once, and the request is gone.
    virtual bool TakePendingPauseRequest() = 0;
    // Pauses the game for the device, with or without the pause menu; nothing while the pause screen is up.
    virtual void OpenPauseScreen(std::uint32_t device, bool showMenu) = 0;
    virtual void Unpause() = 0;
    // The game ends after the current frame.
    virtual void Quit() = 0;
    virtual std::uint32_t GetConnectionCount() = 0;
    virtual std::uint32_t GetPlayerCount() = 0;

    virtual void SetSlotSaveEnabled(std::uint32_t device, bool enabled) = 0;
    virtual void SetSettingsSaveEnabled(std::uint32_t device, bool enabled) = 0;
    // The user plays on without saving; asked once per user.
    virtual void AcceptPlayWithoutSaving(std::uint32_t device) = 0;
    // Writes the user's profile even when nothing changed since its last save.
    virtual void SaveProfile(std::uint32_t device, bool withLoadAnimation) = 0;
    virtual void SaveSettings(std::uint32_t device) = 0;
    // The title screen's advance goes on for the device once a dialog in its way is answered.
    virtual void ContinueTitleScreenAdvance(std::uint32_t device) = 0;
};

} // namespace Kestrum
