#pragma once

#include "core/containers/Delegate.h"
#include "core/containers/ScopedPtr.h"
#include "core/text/String.h"
#include "engine/DeviceWindow.h"
#include "engine/Engine.h"
#include "platform/BuildVersion.h"
#include "platform/window/Cursor.h"
#include "platform/window/Window.h"

#include <cstdint>

namespace Kestrum {

class GUIManager;

// The PC engine: parses the process command line, builds the window title and runs the two halves of
// the engine's start-up; between and after them it creates the platform's session, leaderboard manager
// and user profiles through six operations that a platform subclass supplies. Each frame it waits out
// the frame period, handles the quit request, notes the focus and ticks its subsystems.
//
// The window opens between the two halves of start-up, titled by BuildWindowTitle, and is destroyed
// where the render device goes at shutdown. Its events reach WindowProcedure through the message queue
// that PumpMessages empties; a quit message (from "UI.ExitGame", from closing the window, or from
// PostQuitMessage, which is safe to call from a signal handler) ends the application loop.
class EnginePC : public Engine {
public:
    // The cursor to show while the pointer is over the window's client area.
    using CursorCallback = const Windowing::Cursor* (*)(void* userData);
    // Whether the named input action was pressed this frame, on any device.
    using ActionPressedQuery = Delegate<bool(const String&)>;

    static constexpr const char* ExitGameAction = "UI.ExitGame";
    static constexpr const char* ToggleFullscreenAction = "UI.ToggleFullscreen";
    static constexpr const char* ExitFullscreenAction = "UI.ExitFullscreen";
    static constexpr const char* ToggleAspectRatioAction = "UI.ToggleAspectRatio";

    static constexpr const char* DefaultApplicationName = "Kestrum";
    static constexpr const char* VersionText = " v0.1.ZI" KESTRUM_BUILD_NUMBER_TEXT;

    // The arguments of main: the program name first, then the arguments handed to
    // ProcessCommandLineArgument at start-up. Publishes the global engine pointer.
    EnginePC(int argumentCount, const char* const* arguments);
    // Clears the global pointer.
    ~EnginePC() override;

    // The live PC engine; null when none exists.
    static EnginePC* GetInstance();

    // Asks the application loop to end: the next PumpMessages takes the request and answers false.
    // Async-signal-safe.
    static void PostQuitMessage();
    static bool IsQuitMessagePosted();

    bool Initialize() override;
    void Shutdown() override;
    RenderDevice* GetRenderDevice() override { return nullptr; }
    bool Tick() override;
    // False when it takes a posted quit request.
    bool PumpMessages() override;
    bool HasFocus() override { return m_hasFocus; }
    // A PCPlatformContent saving into the user's folder inside the per-user folder. The live PC engine
    // is the factory save games reach.
    ImplPlatformContent* CreatePlatformContent(const PlatformContentRecord& record) override;
    // Then pads report nothing and stop vibrating while suspended.
    void SetSuspended(bool suspended) override;

    // The device that owns the game window; null before it opens and after shutdown.
    virtual DeviceWindow* GetDeviceWindow() { return m_deviceWindow.Get(); }
    // The game window; null while there is none.
    Windowing::Window* GetWindow();
    // The GUI manager, made after the profiles; null before and after.
    GUIManager* GetGUIManager() const { return m_guiManager; }

    // Where the window actions ask whether their action was pressed; unset, the input manager answers.
    void SetActionPressedQuery(const ActionPressedQuery& query) { m_actionPressed = query; }

    // Handles the game window's messages; default handling while no engine is initialised.
    static std::intptr_t WindowProcedure(Windowing::Window& window, const Windowing::Message& message);

    // The base folder handed to core start-up; empty (the default) finds it from the executable.
    void SetBaseFolder(const String& baseFolder) { m_baseFolder = baseFolder; }
    void SetIconResource(std::int32_t iconResource) { m_iconResource = iconResource; }
    std::int32_t GetIconResource() const { return m_iconResource; }
    void SetCursorCallback(CursorCallback callback, void* userData);
    const String& GetWindowTitle() const { return m_windowTitle; }

    // "Kestrum" or the settings' "ApplicationName", the version, then " " and the "WindowName" argument
    // when there is one.
    String BuildWindowTitle() const;

protected:
    // The platform's services, created after the second half of start-up in this order and destroyed
    // in the reverse order at shutdown. Destroying what was never created does nothing.
    virtual void CreateSession() = 0;
    virtual void DestroySession() = 0;
    virtual void CreateLeaderboardManager() = 0;
    virtual void DestroyLeaderboardManager() = 0;
    virtual void CreateProfiles() = 0;
    virtual void DestroyProfiles() = 0;

    // Makes the device that opens and owns the game window; null, after printing why, when it cannot. The
    // PC engine's own is a plain window; a platform with a render device makes the device here.
    virtual DeviceWindow* CreateDeviceWindow(const String& title, Windowing::WindowProcedure procedure);

    // The input devices may have changed: the input manager enumerates them again.
    virtual void RequestInputDeviceEnumeration();
    // Pads stop reporting and vibrating while disabled.
    virtual void EnablePads(bool enabled);

private:
    void ParseCommandLine();
    bool OpenWindow();
    void CloseWindow();
    // Starts the input hardware and hands the keyboard, the mouse and the four pads to the input manager.
    void CreateInputDevices();
    void CreateGUIManager();
    void DestroyGUIManager();
    void ReleaseInputHardware();

    // Quit, fullscreen toggles and the aspect-ratio switch, from their named actions.
    void RunWindowActions();
    bool WasActionPressed(const char* action) const;
    // True when a quit message was among those taken.
    bool DispatchWaitingMessages();
    void UpdateFocus();
    void UpdateMouseCursor();
    void SetCallbackCursor();

    std::intptr_t HandleWindowMessage(Windowing::Window& window, const Windowing::Message& message);
    void OnActivated();
    void OnDeactivated();
    void OnSize(const Windowing::Message& message);
    // The game's "Data" folder in the base folder.
    static String GetContentFolder();
    static bool HasContentFolder();

    int m_argumentCount;
    const char* const* m_arguments;
    String m_baseFolder;
    String m_windowTitle;
    bool m_hasFocus = false;
    bool m_inputHardwareStarted = false;
    std::int32_t m_iconResource = -1;
    CursorCallback m_cursorCallback = nullptr;
    void* m_cursorUserData = nullptr;
    ActionPressedQuery m_actionPressed;
    ScopedPtr<DeviceWindow> m_deviceWindow;
    GUIManager* m_guiManager = nullptr;
};

} // namespace Kestrum
