#pragma once

#include <cstdint>

// The input hardware as the engine's devices read it: one system keyboard and one system mouse read as
// whole states, and four pad slots read and rumbled by slot. Backed by SDL2 (keyboard, mouse, game
// controllers); while injection is active (InputInjection.h) every read answers the injected state
// instead. Main thread only.
namespace Kestrum::PlatformInput {

constexpr std::uint32_t KeyboardKeyCount = 256;
constexpr std::uint32_t MouseButtonCount = 8;
constexpr std::uint32_t PadSlotCount = 4;
// A key or mouse button byte with this bit set is down.
constexpr std::uint8_t ButtonDownBit = 0x80;

// Indexed by key number (the classic PC keyboard numbering, KeyNumbers.h).
struct KeyboardState {
    std::uint8_t keys[KeyboardKeyCount] = {};
};

// Movement is relative: the counts since the previous read.
struct MouseState {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t wheel = 0;
    std::uint8_t buttons[MouseButtonCount] = {};
};

// The bits of PadState::buttons.
enum PadButtonMask : std::uint16_t {
    PadDpadUp = 0x0001,
    PadDpadDown = 0x0002,
    PadDpadLeft = 0x0004,
    PadDpadRight = 0x0008,
    PadStart = 0x0010,
    PadBack = 0x0020,
    PadLeftThumb = 0x0040,
    PadRightThumb = 0x0080,
    PadLeftShoulder = 0x0100,
    PadRightShoulder = 0x0200,
    PadA = 0x1000,
    PadB = 0x2000,
    PadX = 0x4000,
    PadY = 0x8000,
};

// Sticks from -32768 to 32767 with up and right positive; triggers from 0 to 255.
struct PadState {
    std::uint16_t buttons = 0;
    std::uint8_t leftTrigger = 0;
    std::uint8_t rightTrigger = 0;
    std::int16_t thumbLX = 0;
    std::int16_t thumbLY = 0;
    std::int16_t thumbRX = 0;
    std::int16_t thumbRY = 0;
};

// Motor speeds from 0 to 65535: left is the low-frequency motor, right the high-frequency one.
struct PadVibration {
    std::uint16_t leftMotorSpeed = 0;
    std::uint16_t rightMotorSpeed = 0;
};

constexpr std::uint32_t PadResultSuccess = 0;
constexpr std::uint32_t PadResultNotConnected = 1167;

// Starts the hardware side (SDL's game-controller subsystem; keyboard and mouse follow the window's SDL
// video). Counted: every successful Initialize needs one Shutdown. False when SDL cannot start: keyboard
// and mouse reads then fail and pads read disconnected, while injection keeps working.
bool Initialize();
void Shutdown();
bool IsInitialized();

// Takes the device for reading again after a failed read; true when it can be read.
bool AcquireKeyboard();
bool AcquireMouse();
// False when the device cannot be read; the state is then unspecified.
bool ReadKeyboardState(KeyboardState& state);
bool ReadMouseState(MouseState& state);
// The cursor on the desktop, and in the client area of the window that has the mouse; false when it
// cannot be told.
bool GetCursorScreenPosition(std::int32_t& x, std::int32_t& y);
bool GetCursorClientPosition(std::int32_t& x, std::int32_t& y);

// The pad in slot 0 to 3: PadResultSuccess with its state, PadResultNotConnected when no pad is there.
// While pads are disabled a connected pad reads a neutral state.
std::uint32_t XInputGetState(std::uint32_t slot, PadState& state);
// Runs the pad's motors until the next call; PadResultNotConnected when no pad is there.
std::uint32_t XInputSetState(std::uint32_t slot, const PadVibration& vibration);
// Disabling stops every motor and makes pads read neutral until enabled again.
void XInputEnable(bool enable);
bool IsXInputEnabled();

// The key number of an SDL scancode (a USB keyboard usage id); 0 for scancodes without a key number.
std::uint8_t GetKeyNumberFromScancode(std::int32_t scancode);

} // namespace Kestrum::PlatformInput
