#pragma once

#include <cstdint>

namespace Kestrum {

// What the options screens ask of the application. Device ids are local user slots 0 to 3; 4 (none) has no settings
// save.
class OptionsService {
public:
    virtual ~OptionsService() = default;

    // The device's settings save is ready to be written.
    virtual bool CanSaveSettings(std::uint32_t device) const = 0;
    // Writes the game settings into the device's settings save and starts writing the save; false when the settings
    // could not be put into the save (a write that fails later is told by the save's own result).
    virtual bool SaveSettings(std::uint32_t device) = 0;
    // The game quits and, once shut down, starts itself again.
    virtual void RequestRestart() = 0;
};

} // namespace Kestrum
