/*
 * Runs the game in a PC window: start-up opens the window between the engine's two start-up
 * halves, and shutdown undoes the steps in reverse. Each Tick runs the named window actions,
 * drains the message queue, refreshes focus and cursor, ticks the subsystems and then tells the
 * application loop whether to go on. Window messages enter through a static procedure that finds
 * the engine in g_enginePC and turns activation and size changes into suspending, minimising or
 * mode switches. A quit arrives either through the atomic flag or as a quit message, and
 * PumpMessages merges the two.
 */
#include "engine/EnginePC.h"

#include "core/files/DiskFileUtil.h"
#include "core/files/GamePaths.h"
#include "core/memory/MemoryManager.h"
#include "core/files/Path.h"
#include "engine/ApplicationSettings.h"
#include "engine/BasicDeviceWindow.h"
#include "engine/console/Console.h"
#include "engine/console/ConsoleScreen.h"
#include "engine/gui/GUIManagerD3D9.h"
#include "engine/input/InputManager.h"
#include "platform/input/PlatformInput.h"
#include "engine/PCPlatformContent.h"
#include "engine/input/InputDeviceEnumerators.h"
#include "platform/os/OsFile.h"
#include "platform/window/MessageQueue.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace Kestrum {

namespace {

// The engine constructed last, or null; the static window procedure reaches the object through it.
EnginePC* g_enginePC = nullptr;
// Holds a quit request until PumpMessages takes it; several requests before that count as one.
std::atomic<bool> g_quitMessagePosted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the quit request is posted from signal handlers");

// The client sizes "UI.ToggleAspectRatio" switches between.
constexpr std::int32_t StandardClientWidth = 640;
constexpr std::int32_t StandardClientHeight = 480;
constexpr std::int32_t WideClientWidth = 1280;
constexpr std::int32_t WideClientHeight = 720;

} // namespace

EnginePC::EnginePC(const int argumentCount, const char* const* const arguments)
    : m_argumentCount(argumentCount)
    , m_arguments(arguments)
{
    g_enginePC = this;
    SetPlatformContentFactory(PlatformContentFactory::FromMember<&EnginePC::CreatePlatformContent>(this));
}

EnginePC::~EnginePC()
{
    // If another engine was constructed later, the pointer and the content factory are that
    // engine's, so this destructor leaves both alone.
    if (g_enginePC == this) {
        g_enginePC = nullptr;
        SetPlatformContentFactory(PlatformContentFactory());
    }
    // Released after the pointer is cleared, so messages sent while the window closes get default
    // handling instead of reaching an engine under destruction.
    m_deviceWindow.Reset();
}

EnginePC* EnginePC::GetInstance()
{
    return g_enginePC;
}

ImplPlatformContent* EnginePC::CreatePlatformContent(const PlatformContentRecord& record)
{
    const String saveFolder = PCPlatformContent::MakeSaveFolder(GetUserDirectory(), GetProfiles(), record.user);
    return new (MemoryBudgets::TBD) PCPlatformContent(record, saveFolder);
}

void EnginePC::PostQuitMessage()
{
    g_quitMessagePosted.store(true);
}

bool EnginePC::IsQuitMessagePosted()
{
    return g_quitMessagePosted.load();
}

void EnginePC::SetCursorCallback(const CursorCallback callback, void* const userData)
{
    m_cursorCallback = callback;
    m_cursorUserData = userData;
}

// Stops at the first step that fails and undoes nothing itself; the owner still has to call
// Shutdown, as GameApp's destructor does.
bool EnginePC::Initialize()
{
    // Comes before the first half, which needs the executable path to find the base folder when
    // m_baseFolder is empty.
    ParseCommandLine();
    if (!InitializePreRenderDevice(m_baseFolder))
        return false;
    if (!HasContentFolder()) {
        std::fprintf(stderr, "Kestrum: the content folder \"%s\" is missing\n",
                     OS::ToNativePath(GetContentFolder().CStr()).c_str());
        return false;
    }
    // Needs the first half done, because the title reads the application settings started there.
    m_windowTitle = BuildWindowTitle();
    if (!OpenWindow())
        return false;
    if (!InitializePostRenderDevice())
        return false;
    CreateInputDevices();
    CreateSession();
    CreateLeaderboardManager();
    CreateProfiles();
    CreateGUIManager();
    // Comes last: until the engine counts as initialised, WindowProcedure leaves messages to
    // default handling, so no handler meets a half-built engine.
    SetInitialized();
    return true;
}

// The GUI manager goes while the device window still exists, since it has to be unhooked from it.
// The window closes after the second-half subsystems and before the first-half ones.
void EnginePC::Shutdown()
{
    BeginShutdown();
    DestroyGUIManager();
    DestroyProfiles();
    DestroyLeaderboardManager();
    DestroySession();
    ReleaseInputHardware();
    ShutdownPostRenderDevice();
    CloseWindow();
    ShutdownPreRenderDevice();
}

void EnginePC::CreateGUIManager()
{
    GUIManagerD3D9* const gui = new (MemoryBudgets::UI) GUIManagerD3D9(GetWindow());
    // Stored before Initialize, so code running inside that call can already reach the manager
    // through GetGUIManager.
    m_guiManager = gui;
    gui->Initialize();
    if (DeviceWindow* const deviceWindow = GetDeviceWindow()) {
        gui->SetDeviceWindow(deviceWindow);
        gui->SetGraphicsDevice(deviceWindow->GetGraphicsDevice());
        deviceWindow->SetDeviceResetListener(gui);
    }
    gui->RegisterScreen(String(Console::ScreenName), &ConsoleScreen::Create);
}

void EnginePC::DestroyGUIManager()
{
    if (!m_guiManager)
        return;
    // Unhooked before the delete, or a later device reset would call a listener that no longer
    // exists.
    if (DeviceWindow* const deviceWindow = GetDeviceWindow())
        deviceWindow->SetDeviceResetListener(nullptr);
    m_guiManager->Shutdown();
    delete m_guiManager;
    m_guiManager = nullptr;
}

void EnginePC::CreateInputDevices()
{
    // Recorded even when there is no input manager, so ReleaseInputHardware still stops what was
    // started here.
    m_inputHardwareStarted = PlatformInput::Initialize();
    InputManager* const inputManager = InputManager::GetInstance();
    if (!inputManager)
        return;
    DirectInputDeviceEnumerator keyboardAndMouse;
    XInputDeviceEnumerator pads;
    inputManager->EnumerateDevices(keyboardAndMouse);
    inputManager->EnumerateDevices(pads);
    inputManager->ApplyDeadZones();
}

void EnginePC::ReleaseInputHardware()
{
    if (m_inputHardwareStarted)
        PlatformInput::Shutdown();
    // Makes a second call do nothing.
    m_inputHardwareStarted = false;
}

void EnginePC::SetSuspended(const bool suspended)
{
    Engine::SetSuspended(suspended);
    EnablePads(!suspended);
}

Windowing::Window* EnginePC::GetWindow()
{
    DeviceWindow* const deviceWindow = GetDeviceWindow();
    return deviceWindow ? deviceWindow->GetWindow() : nullptr;
}

DeviceWindow* EnginePC::CreateDeviceWindow(const String& title, const Windowing::WindowProcedure procedure)
{
    BasicDeviceWindow* const deviceWindow = new (MemoryBudgets::Game) BasicDeviceWindow();
    if (!deviceWindow->Create(title, procedure)) {
        std::fprintf(stderr, "Kestrum: the game window could not be opened\n");
        delete deviceWindow;
        return nullptr;
    }
    return deviceWindow;
}

bool EnginePC::OpenWindow()
{
    // Messages can arrive while the window is being created, before m_deviceWindow is set; the
    // engine is not initialised yet, so they get default handling.
    m_deviceWindow.Reset(CreateDeviceWindow(m_windowTitle, &WindowProcedure));
    return m_deviceWindow.Get() != nullptr;
}

void EnginePC::CloseWindow()
{
    m_deviceWindow.Reset();
    m_hasFocus = false;
}

void EnginePC::ParseCommandLine()
{
    std::string executablePath;
    if (OS::GetExecutablePath(executablePath))
        SetExecutablePath(String(executablePath.c_str()));
    // Starts at 1 because entry 0 is the program name; null entries are skipped.
    for (int index = 1; index < m_argumentCount; ++index) {
        if (m_arguments[index])
            ProcessCommandLineArgument(String(m_arguments[index]));
    }
}

String EnginePC::GetContentFolder()
{
    const GamePaths* const paths = GamePaths::GetInstance();
    return Path::Combine(paths ? paths->GetBaseDir() : String(), String("Data"));
}

bool EnginePC::HasContentFolder()
{
    return DirectoryExists(GetContentFolder());
}

// VersionText brings its own leading space, so only the window name needs one added. With
// "ApplicationName" set to "Demo" and "WindowName" to "Left", the title is "Demo v0.1.ZI", the
// build number, then " Left".
String EnginePC::BuildWindowTitle() const
{
    String title(DefaultApplicationName);
    String applicationName;
    if (ApplicationSettings::Read(String("ApplicationName"), applicationName))
        title = applicationName;
    title += VersionText;
    String windowName;
    if (GetCommandLineArgument(String("WindowName"), windowName)) {
        title += " ";
        title += windowName;
    }
    return title;
}

bool EnginePC::Tick()
{
    BeginFrame();
    // Kept until the end instead of returning early: the frame that takes a quit request still
    // ticks its subsystems.
    const bool result = PumpMessages();
    UpdateFocus();
    UpdateMouseCursor();
    TickSubsystems();
    return result;
}

bool EnginePC::PumpMessages()
{
    // Runs before the queue is drained, so a quit message posted by the exit action can be taken
    // in this same call.
    RunWindowActions();
    // Reads and clears in one step, so a request posted by a signal handler in between is not
    // lost.
    const bool quitPosted = g_quitMessagePosted.exchange(false);
    // Called whatever quitPosted holds; folding it into the return expression could skip it and
    // leave messages waiting.
    const bool quitTaken = DispatchWaitingMessages();
    return !quitPosted && !quitTaken;
}

bool EnginePC::WasActionPressed(const char* const action) const
{
    // A bound query replaces the input manager entirely; its false answer is final.
    if (m_actionPressed.IsBound())
        return m_actionPressed(String(action));
    const InputManager* const inputManager = InputManager::GetInstance();
    return inputManager && inputManager->WasBindingPressed(String(action));
}

void EnginePC::RequestInputDeviceEnumeration()
{
    if (InputManager* const inputManager = InputManager::GetInstance())
        inputManager->RequestDeviceEnumeration();
}

void EnginePC::EnablePads(const bool enabled)
{
    PlatformInput::XInputEnable(enabled);
}

void EnginePC::RunWindowActions()
{
    DeviceWindow* const deviceWindow = GetDeviceWindow();
    // At most one of these three actions runs per frame, in this order of precedence. If both
    // fullscreen actions are pressed, the mode toggles once, not there and back.
    if (WasActionPressed(ExitGameAction))
        Windowing::PostQuitMessage(0);
    else if (WasActionPressed(ToggleFullscreenAction)) {
        if (deviceWindow)
            deviceWindow->ToggleFullscreen();
    } else if (WasActionPressed(ExitFullscreenAction)) {
        if (deviceWindow && !deviceWindow->IsWindowed())
            deviceWindow->ToggleFullscreen();
    }

    // Tested apart from the chain above, so it can run in the same frame as one of those actions.
    if (WasActionPressed(ToggleAspectRatioAction) && deviceWindow && deviceWindow->IsWindowed()) {
        if (Windowing::Window* const window = deviceWindow->GetWindow()) {
            if (deviceWindow->IsWidescreen())
                window->SetClientSize(StandardClientWidth, StandardClientHeight);
            else
                window->SetClientSize(WideClientWidth, WideClientHeight);
            // The device's back buffer follows the new client size at its next reset.
            deviceWindow->UpdateWindowRect();
        }
    }
}

bool EnginePC::DispatchWaitingMessages()
{
    bool quitTaken = false;
    Windowing::Message message;
    // A quit message is dispatched like the others and does not end the loop; what is queued
    // behind it is still handled.
    while (Windowing::PeekMessage(message)) {
        if (message.type == Windowing::MessageType::Quit)
            quitTaken = true;
        Windowing::DispatchMessage(message);
    }
    return quitTaken;
}

// Focus is polled each frame, not tracked from activation messages, and is false when there is no
// window.
void EnginePC::UpdateFocus()
{
    const Windowing::Window* const window = GetWindow();
    m_hasFocus = window && Windowing::GetForegroundWindow() == window;
}

void EnginePC::UpdateMouseCursor()
{
    const Windowing::Window* const window = GetWindow();
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (!m_cursorCallback || !window || !window->GetCursorPosition(x, y))
        return;
    const Windowing::Rect client = window->GetClientRect();
    // The right and bottom edges are outside: with left 0 and right 640, x = 639 is over the
    // client area and 640 is not.
    if (x >= client.left && x < client.right && y >= client.top && y < client.bottom)
        SetCallbackCursor();
}

void EnginePC::SetCallbackCursor()
{
    if (m_cursorCallback)
        Windowing::SetCursor(m_cursorCallback(m_cursorUserData));
}

std::intptr_t EnginePC::WindowProcedure(Windowing::Window& window, const Windowing::Message& message)
{
    EnginePC* const engine = g_enginePC;
    if (!engine || !engine->IsInitialized())
        return Windowing::DefWindowProc(window, message);
    return engine->HandleWindowMessage(window, message);
}

std::intptr_t EnginePC::HandleWindowMessage(Windowing::Window& window, const Windowing::Message& message)
{
    using Windowing::MessageType;
    switch (message.type) {
    case MessageType::Destroy:
        Windowing::PostQuitMessage(0);
        return 0;
    // Closing only destroys the device window; the quit is posted by the Destroy case.
    case MessageType::Close:
        if (DeviceWindow* const deviceWindow = GetDeviceWindow())
            deviceWindow->DestroyDeviceWindow();
        return 0;
    case MessageType::Size:
        OnSize(message);
        return 0;
    case MessageType::Activate:
    case MessageType::ActivateApp:
        if (message.parameter == Windowing::Active || message.parameter == Windowing::ClickActive) {
            OnActivated();
            return 0;
        }
        if (message.parameter == Windowing::Inactive) {
            OnDeactivated();
            return 0;
        }
        return Windowing::DefWindowProc(window, message);
    // Outside the client area default handling picks the cursor, so the window's borders keep
    // their own.
    case MessageType::SetCursor:
        if (message.parameter == Windowing::HitTestClient && m_cursorCallback) {
            SetCallbackCursor();
            return 0;
        }
        return Windowing::DefWindowProc(window, message);
    // Answered without default handling, which system keys would otherwise receive.
    case MessageType::KeyDown:
    case MessageType::KeyUp:
    case MessageType::SysKeyDown:
    case MessageType::SysKeyUp:
    case MessageType::MouseMove:
    case MessageType::LeftButtonDown:
    case MessageType::LeftButtonUp:
        // Input is read from the input devices.
        return 0;
    case MessageType::DeviceChange:
        RequestInputDeviceEnumeration();
        return Windowing::DefWindowProc(window, message);
    case MessageType::ExitSizeMove:
        if (DeviceWindow* const deviceWindow = GetDeviceWindow())
            deviceWindow->UpdateWindowRect();
        return 0;
    default:
        return Windowing::DefWindowProc(window, message);
    }
}

void EnginePC::OnActivated()
{
    SetSuspended(false);
    // Devices may have come or gone while the game was inactive.
    RequestInputDeviceEnumeration();
}

void EnginePC::OnDeactivated()
{
    SetSuspended(true);
    DeviceWindow* const deviceWindow = GetDeviceWindow();
    // A fullscreen window would go on covering the screen, so it is minimised; a windowed one
    // stays where it is.
    if (deviceWindow && !deviceWindow->IsWindowed()) {
        if (Windowing::Window* const window = deviceWindow->GetWindow())
            window->Minimize();
    }
}

void EnginePC::OnSize(const Windowing::Message& message)
{
    DeviceWindow* const deviceWindow = GetDeviceWindow();
    if (!deviceWindow || !deviceWindow->GetWindow())
        return;
    const Windowing::Rect client = deviceWindow->GetWindow()->GetClientRect();
    // Tested first, so a size message with top and bottom both 0 counts as minimised even when its
    // parameter says restored or maximised.
    if (message.parameter == Windowing::SizeMinimized || (client.top == 0 && client.bottom == 0)) {
        SetSuspended(true);
        deviceWindow->SetMinimized(true);
    } else if (message.parameter == Windowing::SizeRestored) {
        SetSuspended(false);
        // Coming back from minimised only clears the flag, which keeps the mode the window had: a
        // fullscreen game minimised by OnDeactivated returns fullscreen. The mode is toggled only
        // for a restore that did not follow a minimise.
        if (deviceWindow->IsMinimized())
            deviceWindow->SetMinimized(false);
        else if (deviceWindow->IsWindowed())
            deviceWindow->UpdateWindowRect();
        else
            deviceWindow->ToggleFullscreen();
    } else if (message.parameter == Windowing::SizeMaximized) {
        SetSuspended(false);
        deviceWindow->SetMinimized(false);
        // A device already in fullscreen needs nothing more; toggling here would take it out
        // again.
        if (deviceWindow->IsWindowed()) {
            if (deviceWindow->GetFullscreenOnMaximize())
                deviceWindow->ToggleFullscreen();
            else
                deviceWindow->UpdateWindowRect();
        }
    }
}

} // namespace Kestrum
