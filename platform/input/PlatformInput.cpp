/*
 * Routes each input call to either the injected record or the SDL backend, choosing anew on every
 * call. The hardware route needs a successful Initialize, while the injected route works without
 * one. Pad calls also pass through the enabled switch, which applies to both routes.
 */
#include "platform/input/PlatformInput.h"

#include "platform/input/InjectedInputState.h"
#include "platform/input/InputInjection.h"
#include "platform/input/SdlInputBackend.h"

namespace Kestrum::PlatformInput {

namespace {

std::uint32_t g_initializeCount = 0;
// Kept apart from both backends, so Shutdown and BeginInjection leave it as it was.
bool g_padsEnabled = true;

} // namespace

bool Initialize()
{
    // Only the first call starts the backend. A failed start leaves the count at 0, so the next
    // call tries again.
    if (g_initializeCount == 0 && !SdlInputBackend::Start())
        return false;
    ++g_initializeCount;
    return true;
}

void Shutdown()
{
    // An extra Shutdown is ignored; without this the unsigned count would wrap to its maximum and
    // read as initialized.
    if (g_initializeCount == 0)
        return;
    if (--g_initializeCount == 0)
        SdlInputBackend::Stop();
}

bool IsInitialized()
{
    return g_initializeCount > 0;
}

bool AcquireKeyboard()
{
    if (IsInjectionActive()) {
        InjectedInput::CountKeyboardAcquire();
        return true;
    }
    return IsInitialized();
}

bool AcquireMouse()
{
    if (IsInjectionActive()) {
        InjectedInput::CountMouseAcquire();
        return true;
    }
    return IsInitialized();
}

bool ReadKeyboardState(KeyboardState& state)
{
    if (IsInjectionActive())
        return InjectedInput::ReadKeyboard(state);
    return IsInitialized() && SdlInputBackend::ReadKeyboard(state);
}

bool ReadMouseState(MouseState& state)
{
    if (IsInjectionActive())
        return InjectedInput::ReadMouse(state);
    return IsInitialized() && SdlInputBackend::ReadMouse(state);
}

bool GetCursorScreenPosition(std::int32_t& x, std::int32_t& y)
{
    if (IsInjectionActive())
        return InjectedInput::GetCursorScreenPosition(x, y);
    return IsInitialized() && SdlInputBackend::GetCursorScreenPosition(x, y);
}

bool GetCursorClientPosition(std::int32_t& x, std::int32_t& y)
{
    if (IsInjectionActive())
        return InjectedInput::GetCursorClientPosition(x, y);
    return IsInitialized() && SdlInputBackend::GetCursorClientPosition(x, y);
}

std::uint32_t XInputGetState(const std::uint32_t slot, PadState& state)
{
    if (slot >= PadSlotCount)
        return PadResultNotConnected;
    const bool connected = IsInjectionActive() ? InjectedInput::ReadPad(slot, state)
                                               : IsInitialized() && SdlInputBackend::ReadPad(slot, state);
    if (!connected)
        return PadResultNotConnected;
    // Neutralized after the connection test, so a disabled pad still reports success and does not
    // look unplugged.
    if (!g_padsEnabled)
        state = PadState();
    return PadResultSuccess;
}

std::uint32_t XInputSetState(const std::uint32_t slot, const PadVibration& vibration)
{
    if (slot >= PadSlotCount)
        return PadResultNotConnected;
    // While pads are disabled the request is still sent, but with zero speeds: asking for 40000
    // sends 0.
    const PadVibration sent = g_padsEnabled ? vibration : PadVibration();
    const bool connected = IsInjectionActive() ? InjectedInput::SetPadVibration(slot, sent)
                                               : IsInitialized() && SdlInputBackend::SetPadVibration(slot, sent);
    return connected ? PadResultSuccess : PadResultNotConnected;
}

void XInputEnable(const bool enable)
{
    g_padsEnabled = enable;
    if (enable)
        return;
    // Each slot gets one zero request, which raises its injected vibration count by one. Results
    // are ignored because empty slots are normal. Enabling again does not bring back the earlier
    // speeds; the caller must set them.
    for (std::uint32_t slot = 0; slot < PadSlotCount; ++slot)
        XInputSetState(slot, PadVibration());
}

bool IsXInputEnabled()
{
    return g_padsEnabled;
}

} // namespace Kestrum::PlatformInput
