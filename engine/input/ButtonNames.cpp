/*
 * Translates button and axis codes to and from names, and keyboard codes to virtual keys and
 * characters. Fixed rows, letters and numbered runs are merged on first use into one table indexed
 * by button code, which serves name look-ups in both directions. Modifier and axis names sit in
 * short arrays that are searched row by row. Scan codes have a table of their own, filled at
 * start-up. Input that matches nothing yields an unknown code, a placeholder name or 0 rather than
 * an error.
 */
#include "engine/input/ButtonNames.h"

#include "platform/input/KeyNumbers.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace Kestrum {

namespace {

// The buffers hold 31 characters and the terminator; snprintf cuts anything longer. A code that no
// list below mentions keeps two empty strings.
struct NamedButton {
    char name[32] = {};
    char displayName[32] = {};
};

// The source form of a row. BuildButtonTable copies its texts into the table, so these pointers
// are read only while the table is built.
struct FixedButton {
    std::int32_t code;
    const char* name;
    // Null: the display name is the name.
    const char* displayName;
};

// Row order does not matter, because each row is stored at its code. Display names may repeat, as
// "Up" does for the arrow key and the pads; the first column is what tells such buttons apart.
constexpr FixedButton FixedButtons[] = {
    {LeftShift, "LeftShift", "Left Shift"},
    {RightShift, "RightShift", "Right Shift"},
    {LeftControl, "LeftControl", "Left Control"},
    {RightControl, "RightControl", "Right Control"},
    {LeftAlt, "LeftAlt", "Left Alt"},
    {RightAlt, "RightAlt", "Right Alt"},
    {KeySpace, "Space", nullptr},
    {KeyGrave, "Grave", nullptr},
    {KeyMinus, "Minus", nullptr},
    {KeyEquals, "Equals", nullptr},
    {KeyLeftBracket, "LeftBracket", nullptr},
    {KeyRightBracket, "RightBracket", nullptr},
    {KeyBackslash, "Backslash", nullptr},
    {KeySemicolon, "Semicolon", nullptr},
    {KeyQuote, "Quote", nullptr},
    {KeyComma, "Comma", nullptr},
    {KeyPeriod, "Period", nullptr},
    {KeySlash, "Slash", nullptr},
    {KeyEscape, "Escape", nullptr},
    {KeyTab, "Tab", nullptr},
    {KeyCapsLock, "CapsLock", "Caps Lock"},
    {KeyBackspace, "Backspace", nullptr},
    {KeyEnter, "Enter", nullptr},
    {KeyLeftWindows, "LeftWindows", "Left Windows"},
    {KeyRightWindows, "RightWindows", "Right Windows"},
    {KeyAppMenu, "AppMenu", "Application Menu KEY()"},
    {KeyInsert, "Insert", nullptr},
    {KeyDelete, "Delete", nullptr},
    {KeyHome, "Home", nullptr},
    {KeyEnd, "End", nullptr},
    {KeyPageUp, "PageUp", "Page Up"},
    {KeyPageDown, "PageDown", "Page Down"},
    {KeyUp, "Up", nullptr},
    {KeyDown, "Down", nullptr},
    {KeyLeft, "Left", nullptr},
    {KeyRight, "Right", nullptr},
    {KeyPrintScreen, "PrintScreen", "Print Screen"},
    {KeyScrollLock, "ScrollLock", "Scroll Lock"},
    {KeyPause, "Pause", nullptr},
    {KeyNumLock, "NumLock", "Num Lock"},
    {KeyNumpadPlus, "NumpadPlus", "Numpad Plus"},
    {KeyNumpadMinus, "NumpadMinus", "Numpad Minus"},
    {KeyNumpadTimes, "NumpadTimes", "Numpad Times"},
    {KeyNumpadDivide, "NumpadDivide", "Numpad Divide"},
    {KeyNumpadEnter, "NumpadEnter", "Numpad Enter"},
    {KeyNumpadDelete, "NumpadDelete", "Numpad Delete"},
    {MouseLeftButton, "MouseLeftButton", "Left Mouse Button"},
    {MouseRightButton, "MouseRightButton", "Right Mouse Button"},
    {MouseMiddleButton, "MouseMiddleButton", "Middle Mouse Button"},
    {MouseWheelUp, "MouseWheelUp", "Mouse Wheel Up"},
    {MouseWheelDown, "MouseWheelDown", "Mouse Wheel Down"},
    {XboxSectionStart, "XboxSectionStart", ""},
    {XboxA, "XboxA", "A"},
    {XboxB, "XboxB", "B"},
    {XboxX, "XboxX", "X"},
    {XboxY, "XboxY", "Y"},
    {XboxLeftBumper, "XboxLeftBumper", "Left Bumper"},
    {XboxRightBumper, "XboxRightBumper", "Right Bumper"},
    {XboxBack, "XboxBack", "Back"},
    {XboxStart, "XboxStart", "Start"},
    {XboxLeftThumbstickButton, "XboxLeftThumbstickButton", "Left Thumbstick Click"},
    {XboxRightThumbstickButton, "XboxRightThumbstickButton", "Right Thumbstick Click"},
    {XboxLeftTrigger, "XboxLeftTrigger", "Left Trigger"},
    {XboxRightTrigger, "XboxRightTrigger", "Right Trigger"},
    {XboxGuide, "XboxGuide", "Guide"},
    {XboxDpadUp, "XboxDpadUp", "Up"},
    {XboxDpadDown, "XboxDpadDown", "Down"},
    {XboxDpadLeft, "XboxDpadLeft", "Left"},
    {XboxDpadRight, "XboxDpadRight", "Right"},
    {XboxSectionEnd, "XboxSectionEnd", ""},
    {PS3SectionStart, "PS3SectionStart", ""},
    {PS3X, "PS3X", "X"},
    {PS3Square, "PS3Square", "Square"},
    {PS3Circle, "PS3Circle", "Circle"},
    {PS3Triangle, "PS3Triangle", "Triangle"},
    {PS3L1, "PS3L1", "L1"},
    {PS3R1, "PS3R1", "R1"},
    {PS3L2, "PS3L2", "L2"},
    {PS3R2, "PS3R2", "R2"},
    {PS3L3, "PS3L3", "L3"},
    {PS3R3, "PS3R3", "R3"},
    {PS3Start, "PS3Start", "Start"},
    {PS3Select, "PS3Select", "Select"},
    {PS3PS, "PS3PS", "PS"},
    {PS3DpadUp, "PS3DpadUp", "Up"},
    {PS3DpadDown, "PS3DpadDown", "Down"},
    {PS3DpadLeft, "PS3DpadLeft", "Left"},
    {PS3DpadRight, "PS3DpadRight", "Right"},
    {PS3SectionEnd, "PS3SectionEnd", ""},
    {WiiSectionStart, "WiiSectionStart", ""},
    {WiiA, "WiiA", "A"},
    {WiiB, "WiiB", "B"},
    {Wii1, "Wii1", "1"},
    {Wii2, "Wii2", "2"},
    {WiiPlus, "WiiPlus", "Plus"},
    {WiiMinus, "WiiMinus", "Minus"},
    {WiiHome, "WiiHome", "Home"},
    {WiiDpadUp, "WiiDpadUp", "Up"},
    {WiiDpadDown, "WiiDpadDown", "Down"},
    {WiiDpadLeft, "WiiDpadLeft", "Left"},
    {WiiDpadRight, "WiiDpadRight", "Right"},
    {WiiNunchuckC, "WiiNunchuckC", "C"},
    {WiiNunchuckZ, "WiiNunchuckZ", "Z"},
    {WiiSectionEnd, "WiiSectionEnd", ""},
    {ButtonUnknown, "ButtonUnknown", "<Unknown Button>"},
};

// Runs of codes whose names count up: first code, count, name and display-name patterns, first number.
struct NumberedButtons {
    // The codes of a run must be consecutive, since the builder reaches them by adding an index to
    // this one.
    std::int32_t firstCode;
    std::int32_t count;
    // Both patterns need exactly one %d, as the builder passes one int to each.
    const char* namePattern;
    const char* displayPattern;
    // The number printed for index 0. The mouse run starts at 4, so its five codes are named
    // MouseButton4 to MouseButton8.
    std::int32_t firstNumber;
};

// A new run must stay inside ButtonCodeCount and must not overlap the fixed rows or the letters,
// because runs are written last and would replace them.
constexpr NumberedButtons NumberedRuns[] = {
    {Key0, 10, "%d", "%d", 0},
    {KeyF1, 16, "F%d", "F%d", 1},
    {KeyNumpad0, 10, "Numpad%d", "Numpad %d", 0},
    {MouseButton4, 5, "MouseButton%d", "Mouse Button %d", 4},
    {GamepadButton1, 20, "GamepadButton%d", "Gamepad %d", 1},
};

using ButtonTable = std::array<NamedButton, ButtonCodeCount>;

void SetRow(NamedButton& row, const char* name, const char* displayName)
{
    // Names are passed through "%s", so a percent sign in one would not be taken as a conversion.
    std::snprintf(row.name, sizeof(row.name), "%s", name);
    // Only a null display name falls back to the name. An empty one is kept, which is how the
    // section marks come to have no display text.
    std::snprintf(row.displayName, sizeof(row.displayName), "%s", displayName ? displayName : name);
}

ButtonTable BuildButtonTable()
{
    // The member initialisers blank every row, so codes without an entry read as empty text
    // instead of leftover memory.
    ButtonTable table;
    for (const FixedButton& button : FixedButtons)
        SetRow(table[std::size_t(button.code)], button.name, button.displayName);
    // Relies on the letter codes running from A to Z without gaps: letter 2 fills the row of KeyA
    // + 2 with "C".
    for (std::int32_t letter = 0; letter < 26; ++letter) {
        const char name[2] = {char('A' + letter), 0};
        SetRow(table[std::size_t(KeyA + letter)], name, nullptr);
    }
    for (const NumberedButtons& run : NumberedRuns) {
        for (std::int32_t index = 0; index < run.count; ++index) {
            NamedButton& row = table[std::size_t(run.firstCode + index)];
            // For the run at KeyF1, index 11 prints 1 + 11 and gives "F12".
            std::snprintf(row.name, sizeof(row.name), run.namePattern, run.firstNumber + index);
            std::snprintf(row.displayName, sizeof(row.displayName), run.displayPattern, run.firstNumber + index);
        }
    }
    return table;
}

const ButtonTable& GetButtonTable()
{
    // Built once, on the first call, so the table is ready even for code that runs during static
    // initialisation. It lives until the program ends, which is why GetButtonName can return
    // pointers into it.
    static const ButtonTable table = BuildButtonTable();
    return table;
}

// One accepted spelling of a modifier key and the flags it stands for; several spellings may share
// the same flags.
struct ModifierName {
    const char* name;
    std::int32_t flags;
};

// The sided names and the plain ones are separate rows. GetModifierFlags compares whole pieces, so
// "Left Shift" does not also match "Shift", and the order of the rows has no effect.
constexpr ModifierName ModifierNames[] = {
    {"Left Shift", ModifierLeftShift},
    {"Right Shift", ModifierRightShift},
    {"Left Ctrl", ModifierLeftControl},
    {"Right Ctrl", ModifierRightControl},
    {"Left Control", ModifierLeftControl},
    {"Right Control", ModifierRightControl},
    {"Left Alt", ModifierLeftAlt},
    {"Right Alt", ModifierRightAlt},
    {"Shift", ModifierShift},
    {"Control", ModifierControl},
    {"Ctrl", ModifierControl},
    {"Alt", ModifierAlt},
};

// Several names may share one code, because the axes of different pads are numbered alike. Reading
// a name is therefore exact, while going back from a code depends on the order of the rows.
struct AxisName {
    const char* name;
    AxisCode code;
    // Both directions of a stick share this text, so it cannot identify an axis; GetAxisFromName
    // compares the name alone.
    const char* displayName;
};

// Searched in this order; AxisUnknown has no row.
constexpr AxisName AxisNames[] = {
    {"MouseX", MouseX, "Mouse"},
    {"MouseY", MouseY, "Mouse"},
    {"XboxLeftThumbstickX", AxisCode(2), "Left Thumbstick"},
    {"XboxLeftThumbstickY", AxisCode(3), "Left Thumbstick"},
    {"XboxRightThumbstickX", AxisCode(4), "Right Thumbstick"},
    {"XboxRightThumbstickY", AxisCode(5), "Right Thumbstick"},
    {"PS3LeftThumbstickX", AxisCode(2), "Left Thumbstick"},
    {"PS3LeftThumbstickY", AxisCode(3), "Left Thumbstick"},
    {"PS3RightThumbstickX", AxisCode(4), "Right Thumbstick"},
    {"PS3RightThumbstickY", AxisCode(5), "Right Thumbstick"},
    {"WiiAccelerationX", AxisCode(10), "Wiimote Accelerometer"},
    {"WiiAccelerationY", AxisCode(11), "Wiimote Accelerometer"},
    {"WiiAccelerationZ", AxisCode(12), "Wiimote Accelerometer"},
    {"WiiNunchuckThumbstickX", AxisCode(2), "Nunchuck Thumbstick"},
    {"WiiNunchuckThumbstickY", AxisCode(3), "Nunchuck Thumbstick"},
    {"WiiNunchuckAccelerationX", AxisCode(4), "Nunchuck Accelerometer"},
    {"WiiNunchuckAccelerationY", AxisCode(5), "Nunchuck Accelerometer"},
    {"WiiNunchuckAccelerationZ", AxisCode(6), "Nunchuck Accelerometer"},
    {"GamepadLeftThumbstickX", AxisCode(2), "Left Thumbstick"},
    {"GamepadLeftThumbstickY", AxisCode(3), "Left Thumbstick"},
    {"GamepadRightThumbstickX", AxisCode(4), "Right Thumbstick"},
    {"GamepadRightThumbstickY", AxisCode(5), "Right Thumbstick"},
    {"GamepadAxis5", AxisCode(6), "Gamepad Axis 5"},
    {"GamepadAxis6", AxisCode(7), "Gamepad Axis 6"},
    {"GamepadAxis7", AxisCode(8), "Gamepad Axis 7"},
    {"GamepadAxis8", AxisCode(9), "Gamepad Axis 8"},
};

// Returned when no row has the code, which includes AxisUnknown.
constexpr const char* UnknownAxisDisplayName = "<Unknown Axis>";

using PlatformKey = PlatformInput::KeyNumber;

// Pairs the platform's number for a key with the engine's button code.
struct ScanCodeButton {
    PlatformKey key;
    ButtonCode code;
};

// Letters, digits and function keys are written as offsets from the first code of their group, so
// KeyA + 'Q' - 'A' is KeyA + 16. Reordering those groups in the button codes would silently remap
// keys here.
constexpr ScanCodeButton ScanCodeButtons[] = {
    {PlatformInput::KeyEscape, KeyEscape},
    {PlatformInput::Key1, ButtonCode(Key0 + 1)},
    {PlatformInput::Key2, ButtonCode(Key0 + 2)},
    {PlatformInput::Key3, ButtonCode(Key0 + 3)},
    {PlatformInput::Key4, ButtonCode(Key0 + 4)},
    {PlatformInput::Key5, ButtonCode(Key0 + 5)},
    {PlatformInput::Key6, ButtonCode(Key0 + 6)},
    {PlatformInput::Key7, ButtonCode(Key0 + 7)},
    {PlatformInput::Key8, ButtonCode(Key0 + 8)},
    {PlatformInput::Key9, ButtonCode(Key0 + 9)},
    {PlatformInput::Key0, Key0},
    {PlatformInput::KeyMinus, KeyMinus},
    {PlatformInput::KeyEquals, KeyEquals},
    {PlatformInput::KeyBack, KeyBackspace},
    {PlatformInput::KeyTab, KeyTab},
    {PlatformInput::KeyQ, ButtonCode(KeyA + 'Q' - 'A')},
    {PlatformInput::KeyW, ButtonCode(KeyA + 'W' - 'A')},
    {PlatformInput::KeyE, ButtonCode(KeyA + 'E' - 'A')},
    {PlatformInput::KeyR, ButtonCode(KeyA + 'R' - 'A')},
    {PlatformInput::KeyT, ButtonCode(KeyA + 'T' - 'A')},
    {PlatformInput::KeyY, ButtonCode(KeyA + 'Y' - 'A')},
    {PlatformInput::KeyU, ButtonCode(KeyA + 'U' - 'A')},
    {PlatformInput::KeyI, ButtonCode(KeyA + 'I' - 'A')},
    {PlatformInput::KeyO, ButtonCode(KeyA + 'O' - 'A')},
    {PlatformInput::KeyP, ButtonCode(KeyA + 'P' - 'A')},
    {PlatformInput::KeyLeftBracket, KeyLeftBracket},
    {PlatformInput::KeyRightBracket, KeyRightBracket},
    {PlatformInput::KeyReturn, KeyEnter},
    {PlatformInput::KeyLeftControl, LeftControl},
    {PlatformInput::KeyA, KeyA},
    {PlatformInput::KeyS, ButtonCode(KeyA + 'S' - 'A')},
    {PlatformInput::KeyD, ButtonCode(KeyA + 'D' - 'A')},
    {PlatformInput::KeyF, ButtonCode(KeyA + 'F' - 'A')},
    {PlatformInput::KeyG, ButtonCode(KeyA + 'G' - 'A')},
    {PlatformInput::KeyH, ButtonCode(KeyA + 'H' - 'A')},
    {PlatformInput::KeyJ, ButtonCode(KeyA + 'J' - 'A')},
    {PlatformInput::KeyK, ButtonCode(KeyA + 'K' - 'A')},
    {PlatformInput::KeyL, ButtonCode(KeyA + 'L' - 'A')},
    {PlatformInput::KeySemicolon, KeySemicolon},
    {PlatformInput::KeyApostrophe, KeyQuote},
    {PlatformInput::KeyGrave, KeyGrave},
    {PlatformInput::KeyLeftShift, LeftShift},
    {PlatformInput::KeyBackslash, KeyBackslash},
    {PlatformInput::KeyZ, KeyZ},
    {PlatformInput::KeyX, ButtonCode(KeyA + 'X' - 'A')},
    {PlatformInput::KeyC, ButtonCode(KeyA + 'C' - 'A')},
    {PlatformInput::KeyV, ButtonCode(KeyA + 'V' - 'A')},
    {PlatformInput::KeyB, ButtonCode(KeyA + 'B' - 'A')},
    {PlatformInput::KeyN, ButtonCode(KeyA + 'N' - 'A')},
    {PlatformInput::KeyM, ButtonCode(KeyA + 'M' - 'A')},
    {PlatformInput::KeyComma, KeyComma},
    {PlatformInput::KeyPeriod, KeyPeriod},
    {PlatformInput::KeySlash, KeySlash},
    {PlatformInput::KeyRightShift, RightShift},
    {PlatformInput::KeyMultiply, KeyNumpadTimes},
    {PlatformInput::KeyLeftMenu, LeftAlt},
    {PlatformInput::KeySpace, KeySpace},
    {PlatformInput::KeyCapital, KeyCapsLock},
    {PlatformInput::KeyF1, KeyF1},
    {PlatformInput::KeyF2, ButtonCode(KeyF1 + 1)},
    {PlatformInput::KeyF3, ButtonCode(KeyF1 + 2)},
    {PlatformInput::KeyF4, ButtonCode(KeyF1 + 3)},
    {PlatformInput::KeyF5, ButtonCode(KeyF1 + 4)},
    {PlatformInput::KeyF6, ButtonCode(KeyF1 + 5)},
    {PlatformInput::KeyF7, ButtonCode(KeyF1 + 6)},
    {PlatformInput::KeyF8, ButtonCode(KeyF1 + 7)},
    {PlatformInput::KeyF9, ButtonCode(KeyF1 + 8)},
    {PlatformInput::KeyF10, ButtonCode(KeyF1 + 9)},
    {PlatformInput::KeyNumLock, KeyNumLock},
    {PlatformInput::KeyScroll, KeyScrollLock},
    {PlatformInput::KeyNumpad7, ButtonCode(KeyNumpad0 + 7)},
    {PlatformInput::KeyNumpad8, ButtonCode(KeyNumpad0 + 8)},
    {PlatformInput::KeyNumpad9, KeyNumpad9},
    {PlatformInput::KeySubtract, KeyNumpadMinus},
    {PlatformInput::KeyNumpad4, ButtonCode(KeyNumpad0 + 4)},
    {PlatformInput::KeyNumpad5, ButtonCode(KeyNumpad0 + 5)},
    {PlatformInput::KeyNumpad6, ButtonCode(KeyNumpad0 + 6)},
    {PlatformInput::KeyAdd, KeyNumpadPlus},
    {PlatformInput::KeyNumpad1, ButtonCode(KeyNumpad0 + 1)},
    {PlatformInput::KeyNumpad2, ButtonCode(KeyNumpad0 + 2)},
    {PlatformInput::KeyNumpad3, ButtonCode(KeyNumpad0 + 3)},
    {PlatformInput::KeyNumpad0, KeyNumpad0},
    {PlatformInput::KeyDecimal, KeyNumpadDelete},
    {PlatformInput::KeyF11, ButtonCode(KeyF1 + 10)},
    {PlatformInput::KeyF12, ButtonCode(KeyF1 + 11)},
    {PlatformInput::KeyF13, ButtonCode(KeyF1 + 12)},
    {PlatformInput::KeyF14, ButtonCode(KeyF1 + 13)},
    {PlatformInput::KeyF15, ButtonCode(KeyF1 + 14)},
    {PlatformInput::KeyNumpadEnter, KeyNumpadEnter},
    {PlatformInput::KeyRightControl, RightControl},
    {PlatformInput::KeyDivide, KeyNumpadDivide},
    {PlatformInput::KeySysRq, KeyPrintScreen},
    {PlatformInput::KeyRightMenu, RightAlt},
    {PlatformInput::KeyPause, KeyPause},
    {PlatformInput::KeyHome, KeyHome},
    {PlatformInput::KeyUp, KeyUp},
    {PlatformInput::KeyPrior, KeyPageUp},
    {PlatformInput::KeyLeft, KeyLeft},
    {PlatformInput::KeyRight, KeyRight},
    {PlatformInput::KeyEnd, KeyEnd},
    {PlatformInput::KeyDown, KeyDown},
    {PlatformInput::KeyNext, KeyPageDown},
    {PlatformInput::KeyInsert, KeyInsert},
    {PlatformInput::KeyDelete, KeyDelete},
    {PlatformInput::KeyLeftWindows, KeyLeftWindows},
    {PlatformInput::KeyRightWindows, KeyRightWindows},
    {PlatformInput::KeyApps, KeyAppMenu},
};

// Compares the number of rows only, so adding or removing a key means changing this number too. It
// does not notice a wrong pairing.
static_assert(sizeof(ScanCodeButtons) / sizeof(ScanCodeButtons[0]) == 107, "every keyboard key has a button");

using ScanCodeTable = std::array<ButtonCode, 256>;

// The key number is used directly as the index, so each one in the list has to be below 256.
ScanCodeTable BuildScanCodeTable()
{
    ScanCodeTable table;
    // A std::array of codes starts without defined values; the fill makes every number that has no
    // row answer ButtonUnknown.
    table.fill(ButtonUnknown);
    for (const ScanCodeButton& entry : ScanCodeButtons)
        table[entry.key] = entry.code;
    return table;
}

// Filled during static initialisation, unlike the button table. Initialisers in other source files
// should not look up scan codes, since the order between files is not fixed.
const ScanCodeTable ScanCodes = BuildScanCodeTable();

// Both ends belong to the range.
bool IsInRange(const std::int32_t code, const std::int32_t first, const std::int32_t last)
{
    return code >= first && code <= last;
}

bool EqualsIgnoringCase(const String& text, const char* name)
{
    return text.CompareASCIICaseInsensitive(name) == 0;
}

} // namespace

// The last piece names the key and the ones before it are modifiers, which GetModifierFlags reads
// from the same array. For "Left Shift" and "F5" this looks up "F5" alone.
ButtonCode GetKeyCodeFromName(const String* const pieces, const std::uint32_t pieceCount)
{
    if (!pieces || pieceCount == 0)
        return ButtonUnknown;
    return GetKeyCodeFromName(pieces[pieceCount - 1]);
}

ButtonCode GetKeyCodeFromName(const String& name)
{
    // The section marks have empty display names; an empty piece must not bind to them.
    if (name.IsEmpty())
        return ButtonUnknown;
    const ButtonTable& table = GetButtonTable();
    // The lowest code wins when several rows share a display name, so a pad button such as "Up" is
    // named reliably only by its full name, "XboxDpadUp". ButtonUnknown is left out of the loop
    // because it is the result for no match anyway.
    for (std::int32_t code = 0; code < ButtonUnknown; ++code) {
        const NamedButton& row = table[std::size_t(code)];
        if (EqualsIgnoringCase(name, row.name) || EqualsIgnoringCase(name, row.displayName))
            return ButtonCode(code);
    }
    return ButtonUnknown;
}

std::int32_t GetModifierFlags(const String* const pieces, const std::uint32_t pieceCount)
{
    // A single piece is the key itself, so there is nothing to collect.
    if (!pieces || pieceCount < 2)
        return 0;
    std::int32_t flags = 0;
    // Every modifier is tried against the pieces, so the flags of all that appear are combined:
    // "Ctrl", "Alt" and "Delete" give ModifierControl and ModifierAlt together. Pieces that name
    // no modifier are ignored.
    for (const ModifierName& modifier : ModifierNames) {
        // Stops before the last piece, so a modifier key bound as the key itself adds no flag.
        for (std::uint32_t index = 0; index + 1 < pieceCount; ++index) {
            if (EqualsIgnoringCase(pieces[index], modifier.name)) {
                flags |= modifier.flags;
                // Leaves only the search for this modifier; a repeated piece would add the same
                // flags again.
                break;
            }
        }
    }
    return flags;
}

// The names of different pads can lead to the same code: "XboxLeftThumbstickX" and
// "PS3LeftThumbstickX" both give axis 2. Display names are not accepted.
AxisCode GetAxisFromName(const String& name)
{
    for (const AxisName& axis : AxisNames) {
        if (EqualsIgnoringCase(name, axis.name))
            return axis.code;
    }
    return AxisUnknown;
}

String GetKeyName(const std::int32_t code)
{
    // ButtonUnknown has a row of its own and counts as in range. Codes beyond either end borrow
    // that row, so no caller can index outside the table.
    if (!IsInRange(code, 0, ButtonUnknown))
        return String(GetButtonTable()[ButtonUnknown].displayName);
    return String(GetButtonTable()[std::size_t(code)].displayName);
}

// Gives the name that GetKeyCodeFromName reads back, not the display text. The pointer leads into
// the shared table, so it stays valid and must not be freed.
const char* GetButtonName(const std::int32_t code)
{
    if (!IsInRange(code, 0, ButtonUnknown))
        return GetButtonTable()[ButtonUnknown].name;
    return GetButtonTable()[std::size_t(code)].name;
}

const char* GetAxisDisplayName(const std::int32_t code)
{
    // The first row with the code decides. Axis 2 reads "Left Thumbstick", because the Xbox row
    // stands before the Nunchuck row of the same code.
    for (const AxisName& axis : AxisNames) {
        if (axis.code == code)
            return axis.displayName;
    }
    return UnknownAxisDisplayName;
}

// Runs from the first to the last real button and so excludes the section marks around them. A new
// Xbox button has to be placed between these two codes; the PS3 and Wii tests below depend on
// their order in the same way.
bool IsXboxButton(const std::int32_t code)
{
    return IsInRange(code, XboxA, XboxDpadRight);
}

bool IsPS3Button(const std::int32_t code)
{
    return IsInRange(code, PS3X, PS3DpadRight);
}

bool IsWiiButton(const std::int32_t code)
{
    return IsInRange(code, WiiA, WiiNunchuckZ);
}

// Decided by exclusion: whatever lies in none of the three pad ranges passes, ButtonUnknown
// included. Use IsKeyboardKey or IsMouseButton where a definite match is needed.
bool IsKeyboardOrMouseButton(const std::int32_t code)
{
    return !IsXboxButton(code) && !IsPS3Button(code) && !IsWiiButton(code);
}

bool IsKeyboardKey(const std::int32_t code)
{
    // Depends on the keyboard codes forming one block that starts with LeftShift and ends with
    // KeyNumpadDelete.
    return IsInRange(code, LeftShift, KeyNumpadDelete);
}

bool IsMouseButton(const std::int32_t code)
{
    return IsInRange(code, MouseLeftButton, MouseWheelDown);
}

ButtonCode GetButtonCodeFromScanCode(const std::uint32_t scanCode)
{
    // The parameter is unsigned, so the upper bound is the only one to test.
    return scanCode < ScanCodes.size() ? ScanCodes[scanCode] : ButtonUnknown;
}

// Gives the Windows virtual-key code. Groups that are consecutive on both sides are computed from
// their first code, and the remaining keys are listed one by one.
std::uint32_t ButtonToVirtualKey(const std::int32_t code)
{
    // Virtual keys for letters equal the upper-case ASCII letters: KeyA + 2 gives 67, the code of
    // "C".
    if (IsInRange(code, KeyA, KeyZ))
        return 65u + static_cast<std::uint32_t>(code - KeyA);
    if (IsInRange(code, Key0, Key9))
        return 48u + static_cast<std::uint32_t>(code - Key0);
    // Covers F1 to F15, the same function keys the scan-code table can produce.
    if (IsInRange(code, KeyF1, KeyF1 + 14))
        return 112u + static_cast<std::uint32_t>(code - KeyF1);
    if (IsInRange(code, KeyNumpad0, KeyNumpad9))
        return 96u + static_cast<std::uint32_t>(code - KeyNumpad0);
    switch (code) {
    // The left and right keys share one general code, so the side is lost in the result.
    case LeftShift:
    case RightShift: return 16;
    case LeftControl:
    case RightControl: return 17;
    case LeftAlt:
    case RightAlt: return 18;
    case KeySpace: return 32;
    case KeyMinus: return 189;
    case KeyEquals: return 187;
    case KeyLeftBracket: return 219;
    case KeyRightBracket: return 221;
    case KeyBackslash: return 220;
    case KeySemicolon: return 186;
    case KeyQuote: return 222;
    case KeyComma: return 188;
    case KeyPeriod: return 190;
    case KeySlash: return 191;
    case KeyEscape: return 27;
    case KeyTab: return 9;
    case KeyCapsLock: return 20;
    case KeyBackspace: return 8;
    case KeyEnter: return 13;
    case KeyInsert: return 45;
    case KeyDelete: return 46;
    case KeyHome: return 36;
    case KeyEnd: return 35;
    case KeyPageUp: return 33;
    case KeyPageDown: return 34;
    case KeyUp: return 38;
    case KeyDown: return 40;
    case KeyLeft: return 37;
    case KeyRight: return 39;
    case KeyScrollLock: return 145;
    case KeyPause: return 19;
    case KeyNumLock: return 144;
    case KeyNumpadPlus: return 107;
    case KeyNumpadMinus: return 109;
    case KeyNumpadTimes: return 106;
    case KeyNumpadDivide: return 111;
    // Differs from the main Enter key's 13, so a receiver can tell the two apart.
    case KeyNumpadEnter: return 108;
    case KeyNumpadDelete: return 110;
    // Mouse and pad buttons end here; 0 means the button has no key code.
    default: return 0;
    }
}

// Gives the ASCII character a key types on a US keyboard, or 0 when it types none. Shift is the
// only state considered, so Caps Lock has no influence.
std::uint32_t ButtonToCharacter(const std::int32_t code, const bool shift)
{
    // KeyA + 2 gives 99, "c", or 67, "C", with shift.
    if (IsInRange(code, KeyA, KeyZ))
        return (shift ? 65u : 97u) + static_cast<std::uint32_t>(code - KeyA);
    if (IsInRange(code, Key0, Key9)) {
        // Indexed by the digit, so the string starts with the character above 0: Shift and 2 gives
        // "@".
        static constexpr char ShiftedDigits[] = ")!@#$%^&*(";
        const auto digit = static_cast<std::uint32_t>(code - Key0);
        return shift ? static_cast<std::uint32_t>(ShiftedDigits[digit]) : 48u + digit;
    }
    // With shift the numpad digits type nothing, as does the numpad's decimal key in the list
    // below.
    if (IsInRange(code, KeyNumpad0, KeyNumpad9))
        return shift ? 0u : 48u + static_cast<std::uint32_t>(code - KeyNumpad0);
    struct Pair {
        std::int32_t code;
        char plain;
        char shifted;
    };
    // A shifted value of 0 marks a key that types nothing with shift. The space bar and the
    // numpad's operators repeat their character because shift does not change it.
    static constexpr Pair Pairs[] = {
        {KeyGrave, '`', '~'},        {KeyMinus, '-', '_'},     {KeyEquals, '=', '+'},     {KeyLeftBracket, '[', '{'},
        {KeyRightBracket, ']', '}'}, {KeyBackslash, '\\', '|'}, {KeySemicolon, ';', ':'}, {KeyQuote, '\'', '"'},
        {KeyComma, ',', '<'},        {KeyPeriod, '.', '>'},    {KeySlash, '/', '?'},      {KeyNumpadDelete, '.', 0},
        {KeySpace, ' ', ' '},        {KeyNumpadPlus, '+', '+'}, {KeyNumpadMinus, '-', '-'}, {KeyNumpadTimes, '*', '*'},
        {KeyNumpadDivide, '/', '/'},
    };
    for (const Pair& pair : Pairs) {
        // Each code appears once, so the first match settles the answer, even when the character
        // found is 0.
        if (pair.code == code)
            return static_cast<std::uint32_t>(static_cast<unsigned char>(shift ? pair.shifted : pair.plain));
    }
    // Reached by keys such as Enter, Tab and the arrows, which callers must handle as keys instead
    // of text.
    return 0;
}

} // namespace Kestrum
