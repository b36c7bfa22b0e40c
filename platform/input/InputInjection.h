#pragma once

#include "platform/input/PlatformInput.h"

#include <cstdint>

// Sets the state every device reads, without hardware or SDL events: tests and scripted runs drive the
// keyboard, the mouse and the four pads with it. While injection is active the hardware is not asked.
namespace Kestrum::PlatformInput {

// Starts injection with nothing pressed, no movement, no cursor position and every pad slot empty.
void BeginInjection();
void EndInjection();
bool IsInjectionActive();

void InjectKey(std::uint8_t keyNumber, bool down);
void InjectKeyboardState(const KeyboardState& state);
// While failing, keyboard reads answer false.
void InjectKeyboardReadFailure(bool failing);

void InjectMouseButton(std::uint32_t button, bool down);
// Added up until the next mouse read, which takes and clears it.
void InjectMouseMovement(std::int32_t x, std::int32_t y, std::int32_t wheel);
void InjectMouseReadFailure(bool failing);
void InjectCursorPosition(std::int32_t screenX, std::int32_t screenY, std::int32_t clientX, std::int32_t clientY);
void ClearCursorPosition();

// Puts a pad in the slot with that state (or takes it out); out-of-range slots are ignored.
void InjectPadState(std::uint32_t slot, const PadState& state);
void InjectPadConnected(std::uint32_t slot, bool connected);

// The motor speeds last set for the slot (zero while pads are disabled).
PadVibration GetInjectedPadVibration(std::uint32_t slot);
// How often XInputSetState reached the slot, and how often each device was acquired again.
std::uint32_t GetInjectedPadVibrationCount(std::uint32_t slot);
std::uint32_t GetKeyboardAcquireCount();
std::uint32_t GetMouseAcquireCount();

// Begins injection on construction and ends it on destruction.
class ScopedInputInjection {
public:
    ScopedInputInjection() { BeginInjection(); }
    ~ScopedInputInjection() { EndInjection(); }
    ScopedInputInjection(const ScopedInputInjection&) = delete;
    ScopedInputInjection& operator=(const ScopedInputInjection&) = delete;
};

} // namespace Kestrum::PlatformInput
