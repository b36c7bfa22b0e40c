#include "platform/input/SdlInputBackend.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace Kestrum::PlatformInput::SdlInputBackend {

namespace {

// Each call keeps the motors running this long, so a stalled program does not rumble for ever.
constexpr Uint32 RumbleMilliseconds = 1000;

struct PadButtonMapping {
    SDL_GameControllerButton button;
    std::uint16_t mask;
};

constexpr PadButtonMapping PadButtons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, PadDpadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PadDpadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadDpadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PadDpadRight},
    {SDL_CONTROLLER_BUTTON_START, PadStart},
    {SDL_CONTROLLER_BUTTON_BACK, PadBack},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, PadLeftThumb},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, PadRightThumb},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PadLeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PadRightShoulder},
    {SDL_CONTROLLER_BUTTON_A, PadA},
    {SDL_CONTROLLER_BUTTON_B, PadB},
    {SDL_CONTROLLER_BUTTON_X, PadX},
    {SDL_CONTROLLER_BUTTON_Y, PadY},
};

SDL_GameController* g_pads[PadSlotCount] = {};
// The wheel only arrives as events: an event watch adds them up between two mouse reads.
std::atomic<std::int32_t> g_wheelMovement{0};

// Keys held according to the key events in the queue. A real keyboard's keys are in SDL's keyboard state
// as well; keys that only arrive as events (a scripted run or a test feeding the window) count as held too.
std::atomic<bool> g_keysFromEvents[SDL_NUM_SCANCODES];
// Keys pressed since the last keyboard read: a key pressed and released between two reads (a quick typist at a
// low frame rate) still reads as held once, so no keystroke is lost.
std::atomic<bool> g_keysPressedSinceRead[SDL_NUM_SCANCODES];

int WatchEvents(void*, SDL_Event* event)
{
    if (event->type == SDL_MOUSEWHEEL) {
        const std::int32_t movement = event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event->wheel.y
                                                                                        : event->wheel.y;
        g_wheelMovement.fetch_add(movement);
    } else if (event->type == SDL_KEYDOWN || event->type == SDL_KEYUP) {
        const int scancode = event->key.keysym.scancode;
        if (scancode > SDL_SCANCODE_UNKNOWN && scancode < SDL_NUM_SCANCODES) {
            g_keysFromEvents[scancode].store(event->type == SDL_KEYDOWN);
            if (event->type == SDL_KEYDOWN)
                g_keysPressedSinceRead[scancode].store(true);
        }
    }
    return 0;
}

bool IsPadInUse(const SDL_JoystickID instance)
{
    for (SDL_GameController* const pad : g_pads) {
        if (pad && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == instance)
            return true;
    }
    return false;
}

void ClosePad(const std::uint32_t slot)
{
    if (g_pads[slot]) {
        SDL_GameControllerClose(g_pads[slot]);
        g_pads[slot] = nullptr;
    }
}

// Gives an empty slot the first attached game controller that no other slot holds.
void OpenPadForSlot(const std::uint32_t slot)
{
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        if (!SDL_IsGameController(index) || IsPadInUse(SDL_JoystickGetDeviceInstanceID(index)))
            continue;
        g_pads[slot] = SDL_GameControllerOpen(index);
        if (g_pads[slot])
            return;
    }
}

SDL_GameController* FindAttachedPad(const std::uint32_t slot)
{
    if (g_pads[slot] && !SDL_GameControllerGetAttached(g_pads[slot]))
        ClosePad(slot);
    if (!g_pads[slot])
        OpenPadForSlot(slot);
    return g_pads[slot];
}

// SDL's sticks point down for positive Y; the pads' state points up.
std::int16_t InvertStickY(const Sint16 value)
{
    return std::int16_t(std::clamp(-std::int32_t(value), -32768, 32767));
}

std::uint8_t ScaleTrigger(const Sint16 value)
{
    return std::uint8_t(std::clamp(std::int32_t(value), 0, 32767) * 255 / 32767);
}

} // namespace

bool Start()
{
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "PlatformInput: SDL could not start its game controllers: %s\n", SDL_GetError());
        return false;
    }
    g_wheelMovement.store(0);
    for (std::atomic<bool>& key : g_keysFromEvents)
        key.store(false);
    for (std::atomic<bool>& key : g_keysPressedSinceRead)
        key.store(false);
    SDL_AddEventWatch(&WatchEvents, nullptr);
    return true;
}

void Stop()
{
    SDL_DelEventWatch(&WatchEvents, nullptr);
    for (std::uint32_t slot = 0; slot < PadSlotCount; ++slot)
        ClosePad(slot);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool ReadKeyboard(KeyboardState& state)
{
    int count = 0;
    const Uint8* const keys = SDL_GetKeyboardState(&count);
    if (!keys)
        return false;
    state = KeyboardState();
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        const bool pressedSinceRead = g_keysPressedSinceRead[scancode].exchange(false);
        if (!(scancode < count && keys[scancode]) && !g_keysFromEvents[scancode].load() && !pressedSinceRead)
            continue;
        const std::uint8_t key = GetKeyNumberFromScancode(scancode);
        if (key != 0)
            state.keys[key] = ButtonDownBit;
    }
    return true;
}

bool ReadMouse(MouseState& state)
{
    state = MouseState();
    const Uint32 buttons = SDL_GetRelativeMouseState(&state.x, &state.y);
    state.wheel = g_wheelMovement.exchange(0);
    // Left, right, middle, then the two side buttons; SDL has no state for more.
    const Uint32 masks[] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK, SDL_BUTTON_X1MASK,
                            SDL_BUTTON_X2MASK};
    for (std::uint32_t index = 0; index < sizeof(masks) / sizeof(masks[0]); ++index)
        state.buttons[index] = (buttons & masks[index]) ? ButtonDownBit : 0;
    return true;
}

bool GetCursorScreenPosition(std::int32_t& x, std::int32_t& y)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    SDL_GetGlobalMouseState(&x, &y);
    return true;
}

bool GetCursorClientPosition(std::int32_t& x, std::int32_t& y)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_GetMouseFocus())
        return false;
    SDL_GetMouseState(&x, &y);
    return true;
}

bool ReadPad(const std::uint32_t slot, PadState& state)
{
    SDL_GameControllerUpdate();
    SDL_GameController* const pad = FindAttachedPad(slot);
    if (!pad)
        return false;
    state = PadState();
    for (const PadButtonMapping& mapping : PadButtons) {
        if (SDL_GameControllerGetButton(pad, mapping.button))
            state.buttons = std::uint16_t(state.buttons | mapping.mask);
    }
    state.leftTrigger = ScaleTrigger(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    state.rightTrigger = ScaleTrigger(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    state.thumbLX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    state.thumbLY = InvertStickY(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
    state.thumbRX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
    state.thumbRY = InvertStickY(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY));
    return true;
}

bool SetPadVibration(const std::uint32_t slot, const PadVibration& vibration)
{
    SDL_GameController* const pad = g_pads[slot];
    if (!pad || !SDL_GameControllerGetAttached(pad))
        return false;
    const bool stopping = vibration.leftMotorSpeed == 0 && vibration.rightMotorSpeed == 0;
    // A pad without motors still counts as connected.
    SDL_GameControllerRumble(pad, vibration.leftMotorSpeed, vibration.rightMotorSpeed,
                             stopping ? 0 : RumbleMilliseconds);
    return true;
}

} // namespace Kestrum::PlatformInput::SdlInputBackend
