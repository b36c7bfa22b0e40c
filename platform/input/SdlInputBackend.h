#pragma once

#include "platform/input/PlatformInput.h"

#include <cstdint>

// The hardware side of PlatformInput, over SDL2. Internal to the layer.
namespace Kestrum::PlatformInput::SdlInputBackend {

bool Start();
void Stop();

bool ReadKeyboard(KeyboardState& state);
bool ReadMouse(MouseState& state);
bool GetCursorScreenPosition(std::int32_t& x, std::int32_t& y);
bool GetCursorClientPosition(std::int32_t& x, std::int32_t& y);

bool ReadPad(std::uint32_t slot, PadState& state);
bool SetPadVibration(std::uint32_t slot, const PadVibration& vibration);

} // namespace Kestrum::PlatformInput::SdlInputBackend
