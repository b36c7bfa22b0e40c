/*
 * Turns one snapshot of the system keyboard per poll into button states. The constructor ties each
 * button to a key number, and Poll uses that number to find the key's entry in the snapshot.
 */
#include "engine/input/KeyboardDevice.h"

#include "platform/input/PlatformInput.h"

namespace Kestrum {

DirectInputKeyboard::DirectInputKeyboard()
    : InputDevice(KeyboardDeviceType)
{
    for (std::uint32_t key = 0; key < PlatformInput::KeyboardKeyCount; ++key)
        AddButton(GetButtonCodeFromScanCode(key), std::int32_t(key));
    PlatformInput::AcquireKeyboard();
}

DirectInputKeyboard::~DirectInputKeyboard() = default;

void DirectInputKeyboard::Poll(bool)
{
    PlatformInput::KeyboardState state;
    if (!PlatformInput::ReadKeyboardState(state)) {
        // The loop below runs after a failed read too, so held keys go up instead of sticking.
        state = PlatformInput::KeyboardState();
        PlatformInput::AcquireKeyboard();
    }
    for (std::uint32_t index = 0; index < GetButtonCount(); ++index) {
        ButtonState& button = GetButtonState(index);
        const std::uint8_t key = state.keys[std::uint32_t(button.GetHardwareValue())];
        button.SetPressed((key & PlatformInput::ButtonDownBit) != 0);
    }
}

} // namespace Kestrum
