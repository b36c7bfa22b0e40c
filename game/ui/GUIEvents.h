#pragma once

#include "engine/gui/Flash.h"

#include <cstdint>
#include <span>

namespace Kestrum {

class GUIScreenBase;
class InputDevice;
class String;

// The GUI events: named game events "GUI.<screen>.<action>" that a movie's components (Flash-call signature:
// the argument count and the call's arguments) or a screen's input bindings (device signature: the device that
// released the binding) raise, each bound to its handler for the application's life.
using GUIFlashCallHandler = void (*)(std::uint32_t count, const FlashValue* args);
using GUIDeviceHandler = void (*)(InputDevice* device);

struct GUIFlashCallEvent {
    const char* name;
    GUIFlashCallHandler handler;
};

struct GUIDeviceEvent {
    const char* name;
    GUIDeviceHandler handler;
};

using GUIScreenFactory = GUIScreenBase* (*)();

struct GUIScreenType {
    const char* name;
    GUIScreenFactory factory;
};

constexpr std::uint32_t FlashCallEventCount = 81;
constexpr std::uint32_t DeviceEventCount = 38;

// Both tables in registration order.
std::span<const GUIFlashCallEvent> GetGUIFlashCallEvents();
std::span<const GUIDeviceEvent> GetGUIDeviceEvents();
// The menus' screen types in registration order ("BlockingLoadAnimation" to "InviteAccepted"; the splash screen is
// registered after the first).
std::span<const GUIScreenType> GetGUIScreenTypes();

// Factories of screens without state of their own, allocated under the "UI" budget.
GUIScreenBase* CreatePlainGUIScreen();
GUIScreenBase* CreatePlainModalScreen();

// Once, at start-up, after the application registered its own screen types: registers "BlockingLoadAnimation",
// the splash screen and the menus' screen types with the GUI manager, then every GUI event with its handler (an
// event of that name already there is reused), then gives the developer console its output callback and
// registers the dialogs' sample flows ("ShowModalDialogBox", "ShowSaveCorruptDialog").
void RegisterGUIScreensAndEvents(const String& splashScreenName);
// At shutdown: each GUI event loses its handler and is unregistered; the console loses its output callback.
void UnregisterGUIEvents();

} // namespace Kestrum
