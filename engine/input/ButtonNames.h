#pragma once

#include "core/events/GameEventManager.h"
#include "core/text/String.h"
#include "core/containers/Vector.h"

#include <cstdint>

namespace Kestrum {

// Every button of every device has one code. The names in "input.ini" and on the controls screen are the
// table's (GetKeyCodeFromName); keyboard keys carry the prefix Key here ("Equals" is KeyEquals).
enum ButtonCode : std::int32_t {
    LeftShift = 0,
    RightShift,
    LeftControl,
    RightControl,
    LeftAlt,
    RightAlt,
    KeyA = 6, // through KeyZ = 31
    KeyZ = 31,
    Key0 = 32, // through Key9 = 41
    Key9 = 41,
    KeySpace = 42,
    KeyGrave,
    KeyMinus,
    KeyEquals,
    KeyLeftBracket,
    KeyRightBracket,
    KeyBackslash,
    KeySemicolon,
    KeyQuote,
    KeyComma,
    KeyPeriod,
    KeySlash,
    KeyF1 = 54, // through KeyF16 = 69
    KeyF16 = 69,
    KeyEscape = 70,
    KeyTab,
    KeyCapsLock,
    KeyBackspace,
    KeyEnter,
    KeyLeftWindows,
    KeyRightWindows,
    KeyAppMenu,
    KeyInsert,
    KeyDelete,
    KeyHome,
    KeyEnd,
    KeyPageUp,
    KeyPageDown,
    KeyUp,
    KeyDown,
    KeyLeft,
    KeyRight,
    KeyPrintScreen,
    KeyScrollLock,
    KeyPause,
    KeyNumLock,
    KeyNumpad0 = 92, // through KeyNumpad9 = 101
    KeyNumpad9 = 101,
    KeyNumpadPlus = 102,
    KeyNumpadMinus,
    KeyNumpadTimes,
    KeyNumpadDivide,
    KeyNumpadEnter,
    KeyNumpadDelete,
    MouseLeftButton = 108,
    MouseRightButton,
    MouseMiddleButton,
    MouseButton4,
    MouseButton5,
    MouseButton6,
    MouseButton7,
    MouseButton8,
    MouseWheelUp,
    MouseWheelDown,
    XboxSectionStart = 118,
    XboxA,
    XboxB,
    XboxX,
    XboxY,
    XboxLeftBumper,
    XboxRightBumper,
    XboxBack,
    XboxStart,
    XboxLeftThumbstickButton,
    XboxRightThumbstickButton,
    XboxLeftTrigger,
    XboxRightTrigger,
    XboxGuide,
    XboxDpadUp,
    XboxDpadDown,
    XboxDpadLeft,
    XboxDpadRight,
    XboxSectionEnd,
    PS3SectionStart = 137,
    PS3X,
    PS3Square,
    PS3Circle,
    PS3Triangle,
    PS3L1,
    PS3R1,
    PS3L2,
    PS3R2,
    PS3L3,
    PS3R3,
    PS3Start,
    PS3Select,
    PS3PS,
    PS3DpadUp,
    PS3DpadDown,
    PS3DpadLeft,
    PS3DpadRight,
    PS3SectionEnd,
    WiiSectionStart = 156,
    WiiA,
    WiiB,
    Wii1,
    Wii2,
    WiiPlus,
    WiiMinus,
    WiiHome,
    WiiDpadUp,
    WiiDpadDown,
    WiiDpadLeft,
    WiiDpadRight,
    WiiNunchuckC,
    WiiNunchuckZ,
    WiiSectionEnd,
    GamepadButton1 = 171, // through GamepadButton20 = 190
    GamepadButton20 = 190,
    ButtonUnknown = 191,
};

constexpr std::int32_t ButtonCodeCount = 192;

// Axis codes are positions on a device: several names share one code (2 and 3 are the left stick of any
// pad, 6 and 7 the triggers of an XInput pad). The unknown-axis value is 7, which is also GamepadAxis6.
enum AxisCode : std::int32_t {
    MouseX = 0,
    MouseY = 1,
    XboxLeftThumbstickX = 2,
    XboxLeftThumbstickY = 3,
    XboxRightThumbstickX = 4,
    XboxRightThumbstickY = 5,
    XboxLeftTriggerAxis = 6,
    XboxRightTriggerAxis = 7,
    GamepadAxis5 = 6,
    GamepadAxis6 = 7,
    GamepadAxis7 = 8,
    GamepadAxis8 = 9,
    WiiAccelerationX = 10,
    WiiAccelerationY = 11,
    WiiAccelerationZ = 12,
    AxisUnknown = 7,
};

// Modifier flag bits, as bindings require them and the input manager tracks them.
enum ModifierFlags : std::int32_t {
    ModifierLeftAlt = 0x1,
    ModifierRightAlt = 0x2,
    ModifierLeftShift = 0x4,
    ModifierRightShift = 0x8,
    ModifierLeftControl = 0x10,
    ModifierRightControl = 0x20,
    ModifierAlt = 0x3,
    ModifierShift = 0xC,
    ModifierControl = 0x30,
};

// The code of the last piece of a chord ("Shift", "Ctrl", "A" -> A): its name or display name, ignoring
// ASCII case, in code order over the codes 0 to 190, so a display name shared by several buttons gives
// the first of them ("Up" is the keyboard arrow). ButtonUnknown when nothing matches, for an empty name
// and when there are no pieces.
ButtonCode GetKeyCodeFromName(const String* pieces, std::uint32_t pieceCount);
template <MemoryBudgets::Type Budget>
ButtonCode GetKeyCodeFromName(const Vector<String, Budget>& pieces)
{
    return GetKeyCodeFromName(pieces.GetSize() ? &pieces[0] : nullptr, pieces.GetSize());
}
ButtonCode GetKeyCodeFromName(const String& name);

// The flags of every modifier name among the pieces before the last ("Shift", "Left Ctrl", ...); 0 for
// fewer than two pieces.
std::int32_t GetModifierFlags(const String* pieces, std::uint32_t pieceCount);
template <MemoryBudgets::Type Budget>
std::int32_t GetModifierFlags(const Vector<String, Budget>& pieces)
{
    return GetModifierFlags(pieces.GetSize() ? &pieces[0] : nullptr, pieces.GetSize());
}

// The code of an axis name ignoring ASCII case (display names are not searched); AxisUnknown when none.
AxisCode GetAxisFromName(const String& name);

// The display name of a button ("Left Trigger"); "<Unknown Button>" for codes outside the table.
String GetKeyName(std::int32_t code);
// The table name of a button ("XboxLeftTrigger"); "ButtonUnknown" for codes outside the table.
const char* GetButtonName(std::int32_t code);
// The display name of an axis code: that of the first searched axis row with the code; "<Unknown Axis>".
const char* GetAxisDisplayName(std::int32_t code);

bool IsXboxButton(std::int32_t code);
bool IsPS3Button(std::int32_t code);
bool IsWiiButton(std::int32_t code);
// False for the Xbox, PS3 and Wii buttons; true for every other code.
bool IsKeyboardOrMouseButton(std::int32_t code);
// A key of the keyboard (LeftShift to NumpadDelete) or a button of the mouse (MouseLeftButton to MouseWheelDown);
// false for pad buttons, section marks and ButtonUnknown.
bool IsKeyboardKey(std::int32_t code);
bool IsMouseButton(std::int32_t code);

// The Windows virtual-key code of a keyboard key, which the movies take as their key code: letters 65 to 90,
// digits 48 to 57, F1 to F15 112 to 126, both Shift keys 16, both Control keys 17, both Alt keys 18, and so
// on. 0 for Grave, F16, the Windows and menu keys, Print Screen, every mouse button and every pad button.
std::uint32_t ButtonToVirtualKey(std::int32_t code);
// The character a key types on a US layout, without or with Shift; 0 for keys that type none (the numpad's
// digits and its Delete type none with Shift).
std::uint32_t ButtonToCharacter(std::int32_t code, bool shift);

// The button code of a keyboard key number (the numbering of the keyboard state the platform layer
// reads, which is DirectInput's); ButtonUnknown for numbers without a key.
ButtonCode GetButtonCodeFromScanCode(std::uint32_t scanCode);

} // namespace Kestrum

KESTRUM_EVENT_ARGUMENT_TYPE(Kestrum::ButtonCode, 77);
