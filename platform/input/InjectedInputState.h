#pragma once

#include "platform/input/PlatformInput.h"

#include <cstdint>

// The injected side of PlatformInput: reads and writes while injection is active. Internal to the layer.
namespace Kestrum::PlatformInput::InjectedInput {

bool ReadKeyboard(KeyboardState& state);
bool ReadMouse(MouseState& state);
bool GetCursorScreenPosition(std::int32_t& x, std::int32_t& y);
bool GetCursorClientPosition(std::int32_t& x, std::int32_t& y);
bool ReadPad(std::uint32_t slot, PadState& state);
bool SetPadVibration(std::uint32_t slot, const PadVibration& vibration);
void CountKeyboardAcquire();
void CountMouseAcquire();

} // namespace Kestrum::PlatformInput::InjectedInput
