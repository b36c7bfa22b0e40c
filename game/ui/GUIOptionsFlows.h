#pragma once

#include <cstdint>

namespace Kestrum {

class RenderDevice;

// The options hub ("OptionsMenu") and the screens it opens. Device ids are local player slots 0 to 3; 4 means any
// device.

// Shows the options menu, or fills the open one again (also after every new layout).
void ShowOptionsMenu();
// The controls screen ("OptionsControls"), controlled by the device when it is below 4.
void ShowOptionsControls(std::int32_t device);
// The settings screen ("OptionsSettings") for the device: its events bound, its levels and display shown and its
// resolution list filled.
void ShowOptionsSettings(std::int32_t device);
// The credits ("Credits") and the how-to-play slides ("OptionsHowToPlay"), controlled by the device when it is
// below 4.
void ShowCredits(std::int32_t device);
void ShowOptionsHowToPlay(std::int32_t device);
// The developer flow: the settings screen of the first user.
void ShowOptionsSettingsOfFirstUser();

// Select on the settings screen: keep the changes (asking first when the levels changed), write the window settings,
// and ask about a restart when the resolution changed.
void ConfirmOptionsSettings();
// Back on the settings screen: leave it (asking first when the levels changed).
void LeaveOptionsSettings();
// A resolution chosen in the movie: the render device switches to it when the index names one of its modes, and the
// game then needs a restart. False, with nothing changed, for any other index.
bool ChangeOptionsResolution(std::int32_t index);

// The confirmations' answers (0 yes, 1 no); each acts only on yes.
void OnOverwriteSettingsConfirmed(std::int32_t answer);
void OnQuitSettingsConfirmed(std::int32_t answer);
void OnRestartConfirmed(std::int32_t answer);

// The render device the settings change; null without one.
RenderDevice* GetOptionsRenderDevice();

} // namespace Kestrum
