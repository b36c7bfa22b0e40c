/*
 * Translates SDL scancodes into the engine's key numbers. A readable list of pairs is expanded
 * once into an array indexed by scancode, so each lookup is a bounds check and one read instead of
 * a search through the list. Scancodes that the list leaves out keep the zero the array starts
 * with. Nothing changes the array after it is built.
 */
#include "platform/input/KeyNumbers.h"
#include "platform/input/PlatformInput.h"

#include <SDL.h>

#include <array>

namespace Kestrum::PlatformInput {

namespace {

// One row of the list: the scancode becomes the array index and the key number the value stored
// there.
struct ScancodeKey {
    SDL_Scancode scancode;
    KeyNumber key;
};

// The order of the rows has no effect on lookups, but each scancode should appear once, since a
// later row would overwrite an earlier one. The reverse is allowed: SDL_SCANCODE_BACKSLASH and
// SDL_SCANCODE_NONUSHASH both give KeyBackslash, and SDL_SCANCODE_AUDIOMUTE and SDL_SCANCODE_MUTE
// both give KeyMute. Code going from a key number back to a scancode must therefore expect more
// than one match. Scancodes name physical positions, not printed letters: the key right of Tab
// gives KeyQ even on a French layout, where it types A.
constexpr ScancodeKey ScancodeKeys[] = {
    {SDL_SCANCODE_ESCAPE, KeyEscape},
    {SDL_SCANCODE_1, Key1},
    {SDL_SCANCODE_2, Key2},
    {SDL_SCANCODE_3, Key3},
    {SDL_SCANCODE_4, Key4},
    {SDL_SCANCODE_5, Key5},
    {SDL_SCANCODE_6, Key6},
    {SDL_SCANCODE_7, Key7},
    {SDL_SCANCODE_8, Key8},
    {SDL_SCANCODE_9, Key9},
    {SDL_SCANCODE_0, Key0},
    {SDL_SCANCODE_MINUS, KeyMinus},
    {SDL_SCANCODE_EQUALS, KeyEquals},
    {SDL_SCANCODE_BACKSPACE, KeyBack},
    {SDL_SCANCODE_TAB, KeyTab},
    {SDL_SCANCODE_Q, KeyQ},
    {SDL_SCANCODE_W, KeyW},
    {SDL_SCANCODE_E, KeyE},
    {SDL_SCANCODE_R, KeyR},
    {SDL_SCANCODE_T, KeyT},
    {SDL_SCANCODE_Y, KeyY},
    {SDL_SCANCODE_U, KeyU},
    {SDL_SCANCODE_I, KeyI},
    {SDL_SCANCODE_O, KeyO},
    {SDL_SCANCODE_P, KeyP},
    {SDL_SCANCODE_LEFTBRACKET, KeyLeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, KeyRightBracket},
    {SDL_SCANCODE_RETURN, KeyReturn},
    {SDL_SCANCODE_LCTRL, KeyLeftControl},
    {SDL_SCANCODE_A, KeyA},
    {SDL_SCANCODE_S, KeyS},
    {SDL_SCANCODE_D, KeyD},
    {SDL_SCANCODE_F, KeyF},
    {SDL_SCANCODE_G, KeyG},
    {SDL_SCANCODE_H, KeyH},
    {SDL_SCANCODE_J, KeyJ},
    {SDL_SCANCODE_K, KeyK},
    {SDL_SCANCODE_L, KeyL},
    {SDL_SCANCODE_SEMICOLON, KeySemicolon},
    {SDL_SCANCODE_APOSTROPHE, KeyApostrophe},
    {SDL_SCANCODE_GRAVE, KeyGrave},
    {SDL_SCANCODE_LSHIFT, KeyLeftShift},
    {SDL_SCANCODE_BACKSLASH, KeyBackslash},
    {SDL_SCANCODE_NONUSHASH, KeyBackslash},
    {SDL_SCANCODE_Z, KeyZ},
    {SDL_SCANCODE_X, KeyX},
    {SDL_SCANCODE_C, KeyC},
    {SDL_SCANCODE_V, KeyV},
    {SDL_SCANCODE_B, KeyB},
    {SDL_SCANCODE_N, KeyN},
    {SDL_SCANCODE_M, KeyM},
    {SDL_SCANCODE_COMMA, KeyComma},
    {SDL_SCANCODE_PERIOD, KeyPeriod},
    {SDL_SCANCODE_SLASH, KeySlash},
    {SDL_SCANCODE_RSHIFT, KeyRightShift},
    {SDL_SCANCODE_KP_MULTIPLY, KeyMultiply},
    {SDL_SCANCODE_LALT, KeyLeftMenu},
    {SDL_SCANCODE_SPACE, KeySpace},
    {SDL_SCANCODE_CAPSLOCK, KeyCapital},
    {SDL_SCANCODE_F1, KeyF1},
    {SDL_SCANCODE_F2, KeyF2},
    {SDL_SCANCODE_F3, KeyF3},
    {SDL_SCANCODE_F4, KeyF4},
    {SDL_SCANCODE_F5, KeyF5},
    {SDL_SCANCODE_F6, KeyF6},
    {SDL_SCANCODE_F7, KeyF7},
    {SDL_SCANCODE_F8, KeyF8},
    {SDL_SCANCODE_F9, KeyF9},
    {SDL_SCANCODE_F10, KeyF10},
    {SDL_SCANCODE_NUMLOCKCLEAR, KeyNumLock},
    {SDL_SCANCODE_SCROLLLOCK, KeyScroll},
    {SDL_SCANCODE_KP_7, KeyNumpad7},
    {SDL_SCANCODE_KP_8, KeyNumpad8},
    {SDL_SCANCODE_KP_9, KeyNumpad9},
    {SDL_SCANCODE_KP_MINUS, KeySubtract},
    {SDL_SCANCODE_KP_4, KeyNumpad4},
    {SDL_SCANCODE_KP_5, KeyNumpad5},
    {SDL_SCANCODE_KP_6, KeyNumpad6},
    {SDL_SCANCODE_KP_PLUS, KeyAdd},
    {SDL_SCANCODE_KP_1, KeyNumpad1},
    {SDL_SCANCODE_KP_2, KeyNumpad2},
    {SDL_SCANCODE_KP_3, KeyNumpad3},
    {SDL_SCANCODE_KP_0, KeyNumpad0},
    {SDL_SCANCODE_KP_PERIOD, KeyDecimal},
    {SDL_SCANCODE_F11, KeyF11},
    {SDL_SCANCODE_F12, KeyF12},
    {SDL_SCANCODE_F13, KeyF13},
    {SDL_SCANCODE_F14, KeyF14},
    {SDL_SCANCODE_F15, KeyF15},
    {SDL_SCANCODE_KP_ENTER, KeyNumpadEnter},
    {SDL_SCANCODE_RCTRL, KeyRightControl},
    {SDL_SCANCODE_KP_DIVIDE, KeyDivide},
    {SDL_SCANCODE_PRINTSCREEN, KeySysRq},
    {SDL_SCANCODE_RALT, KeyRightMenu},
    {SDL_SCANCODE_PAUSE, KeyPause},
    {SDL_SCANCODE_HOME, KeyHome},
    {SDL_SCANCODE_UP, KeyUp},
    {SDL_SCANCODE_PAGEUP, KeyPrior},
    {SDL_SCANCODE_LEFT, KeyLeft},
    {SDL_SCANCODE_RIGHT, KeyRight},
    {SDL_SCANCODE_END, KeyEnd},
    {SDL_SCANCODE_DOWN, KeyDown},
    {SDL_SCANCODE_PAGEDOWN, KeyNext},
    {SDL_SCANCODE_INSERT, KeyInsert},
    {SDL_SCANCODE_DELETE, KeyDelete},
    {SDL_SCANCODE_LGUI, KeyLeftWindows},
    {SDL_SCANCODE_RGUI, KeyRightWindows},
    {SDL_SCANCODE_APPLICATION, KeyApps},
    {SDL_SCANCODE_NONUSBACKSLASH, KeyOem102},
    {SDL_SCANCODE_INTERNATIONAL1, KeyAbntC1},
    {SDL_SCANCODE_INTERNATIONAL2, KeyKana},
    {SDL_SCANCODE_INTERNATIONAL3, KeyYen},
    {SDL_SCANCODE_INTERNATIONAL4, KeyConvert},
    {SDL_SCANCODE_INTERNATIONAL5, KeyNoConvert},
    {SDL_SCANCODE_KP_EQUALS, KeyNumpadEquals},
    {SDL_SCANCODE_KP_COMMA, KeyNumpadComma},
    {SDL_SCANCODE_AUDIOPREV, KeyPrevTrack},
    {SDL_SCANCODE_AUDIONEXT, KeyNextTrack},
    {SDL_SCANCODE_AUDIOMUTE, KeyMute},
    {SDL_SCANCODE_MUTE, KeyMute},
    {SDL_SCANCODE_CALCULATOR, KeyCalculator},
    {SDL_SCANCODE_AUDIOPLAY, KeyPlayPause},
    {SDL_SCANCODE_AUDIOSTOP, KeyMediaStop},
    {SDL_SCANCODE_VOLUMEDOWN, KeyVolumeDown},
    {SDL_SCANCODE_VOLUMEUP, KeyVolumeUp},
    {SDL_SCANCODE_AC_HOME, KeyWebHome},
    {SDL_SCANCODE_POWER, KeyPower},
    {SDL_SCANCODE_SLEEP, KeySleep},
    {SDL_SCANCODE_AC_SEARCH, KeyWebSearch},
    {SDL_SCANCODE_AC_BOOKMARKS, KeyWebFavorites},
    {SDL_SCANCODE_AC_REFRESH, KeyWebRefresh},
    {SDL_SCANCODE_AC_STOP, KeyWebStop},
    {SDL_SCANCODE_AC_FORWARD, KeyWebForward},
    {SDL_SCANCODE_AC_BACK, KeyWebBack},
    {SDL_SCANCODE_COMPUTER, KeyMyComputer},
    {SDL_SCANCODE_MAIL, KeyMail},
    {SDL_SCANCODE_MEDIASELECT, KeyMediaSelect},
};

// Turns the list into the direct lookup array. For example, SDL_SCANCODE_A is 4, so its row stores
// KeyA in element 4.
std::array<std::uint8_t, SDL_NUM_SCANCODES> BuildKeyNumbers()
{
    // The braces zero every element first. Without them, scancodes missing from the list would
    // hold indeterminate values instead of the 0 that callers are promised.
    std::array<std::uint8_t, SDL_NUM_SCANCODES> keys{};
    // Values are stored as bytes, so a key number added to the list must not exceed 255. That is
    // also the last index of KeyboardState::keys.
    for (const ScancodeKey& entry : ScancodeKeys)
        keys[entry.scancode] = entry.key;
    return keys;
}

// Built during static initialization, so lookups belong after start-up; a static initializer in
// another source file might run before the array is filled.
const std::array<std::uint8_t, SDL_NUM_SCANCODES> KeyNumbers = BuildKeyNumbers();

} // namespace

std::uint8_t GetKeyNumberFromScancode(const std::int32_t scancode)
{
    // Both ends are checked because the parameter is signed and may hold a value outside SDL's
    // range. SDL_NUM_SCANCODES itself is one past the last valid index, so it is turned away too.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES)
        return KeyNone;
    // The cast is lossless because negative values have already returned. The result can still be
    // 0, for a scancode in range that has no row, so callers should test for it before using it as
    // a key.
    return KeyNumbers[std::size_t(scancode)];
}

} // namespace Kestrum::PlatformInput
