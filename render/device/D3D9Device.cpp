/*
 * Implements the render device on an OpenGL layer that keeps Direct3D 9 style calls, together with
 * its window, display modes and user settings. Initialize reads the user's configuration, opens
 * the window, creates the device and lists the modes. Later changes of size, mode or fullscreen
 * mostly just record the wish and set m_resetNeeded; RecoverIfNeeded then tells graphics objects
 * to let go, switches the window if needed and resets the back buffer. The remaining methods
 * create resources, load or compile effects and forward draws, translating the engine's constants
 * and counting each draw.
 */
#include "render/device/D3D9Device.h"

#include "core/files/BinaryIO.h"
#include "core/files/DiskFileUtil.h"
#include "core/files/FilePath.h"
#include "core/files/GamePaths.h"
#include "core/files/Path.h"
#include "core/memory/MemoryManager.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "core/settings/UserConfigFile.h"
#include "engine/EnginePC.h"
#include "render/draw/RenderSurface.h"
#include "platform/gfx/GfxEffect.h"
#include "render/device/BaseGraphicsObject.h"
#include "render/device/Effect.h"
#include "render/device/EffectCache.h"
#include "render/device/RenderTarget.h"
#include "render/device/Texture.h"
#include "render/device/VertexFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// A size of 0 counts as not set and gives the fallback. The upper limit is applied while the value
// is still unsigned, so a huge number cannot turn negative in the cast.
std::int32_t ClampWindowSize(const std::uint32_t size, const std::int32_t fallback)
{
    if (size < 1)
        return fallback;
    return static_cast<std::int32_t>(std::min(size, D3D9Device::MaxWindowSize));
}

// Negative values must be caught first, because converting one to an unsigned type is undefined in
// C++.
std::uint32_t Truncate(const float value)
{
    return value <= 0.0f ? 0u : static_cast<std::uint32_t>(value);
}

} // namespace

D3D9Device::D3D9Device() = default;

// Works from the dependents down: vertex formats and the state manager go while the device still
// exists, and the window goes last because the device was created on its handle.
D3D9Device::~D3D9Device()
{
    // The standard formats are global pointers. Those that point at a format of this device are
    // cleared before the formats are deleted, so none is left dangling.
    for (VertexFormat** standard : {&PositionVertexFormat, &PositionColorVertexFormat, &PositionNormalVertexFormat,
                                    &PositionTexCoordVertexFormat, &PositionNormalTexCoordVertexFormat,
                                    &PositionNormalTexCoordColorVertexFormat, &SkinnedVertexFormat}) {
        for (D3D9VertexFormat* format : m_vertexFormats) {
            if (*standard == format)
                *standard = nullptr;
        }
    }
    for (D3D9VertexFormat* format : m_vertexFormats)
        delete format;
    m_vertexFormats.Clear();
    ReleaseInterface(m_stateManager);
    m_device.Destroy();
    DestroyDeviceWindow();
}

String D3D9Device::GetUserConfigPath() const
{
    return Path::Combine(m_userDirectory, String(GamePaths::UserConfigFileName));
}

// The steps depend on each other: the user directory leads to the configuration file, the file
// gives the window's size, and the device needs the window's handle and client size. On failure
// error says why and the result is false.
bool D3D9Device::Initialize(const String& title, std::int32_t, const Windowing::WindowProcedure procedure,
                            String& error)
{
    if (m_userDirectory.IsEmpty()) {
        if (EnginePC* const engine = EnginePC::GetInstance())
            m_userDirectory = engine->GetUserDirectory();
    }
    CreateDeviceWindow(title, procedure);
    if (!m_window.Exists()) {
        error = "the game window could not be opened for OpenGL drawing";
        return false;
    }
    const Windowing::Rect client = m_window.GetClientRect();
    m_presentation = PresentationParameters();
    // A client area may have no size, and a back buffer needs at least 1 by 1.
    m_presentation.backBufferWidth = static_cast<std::uint32_t>(std::max(client.GetWidth(), 1));
    m_presentation.backBufferHeight = static_cast<std::uint32_t>(std::max(client.GetHeight(), 1));
    // The presentation record was just reset, so the choice that CreateDeviceWindow left in
    // m_settings is copied in again.
    m_presentation.vsync = m_settings.vsync;
    std::string reason;
    if (!m_device.Create(m_window.GetNativeHandle(), m_presentation.backBufferWidth, m_presentation.backBufferHeight,
                         m_settings.vsync, reason)) {
        error = String("no usable OpenGL 3.3 device: ") + String(reason.c_str());
        return false;
    }
    m_backBufferViewport = ComputeBackBufferViewport(m_presentation.backBufferWidth, m_presentation.backBufferHeight,
                                                     m_settings.fixedAspectRatio, m_settings.fixedAspectRatioValue);
    m_currentViewport = m_backBufferViewport;
    m_refreshRate = QueryRefreshRate();
    // Takes the device by reference, and every effect made later is given this one manager.
    m_stateManager = new (MemoryBudgets::Rendering) D3D9EffectStateManager(m_device);
    BuildDisplayModes();
    MakeCurrent();
    return true;
}

// Starts from m_settings and lets the user's file override size, fullscreen and vertical sync. It
// reports no result itself; Initialize checks whether the window exists.
void D3D9Device::CreateDeviceWindow(const String& title, const Windowing::WindowProcedure procedure)
{
    std::int32_t width = m_settings.width;
    std::int32_t height = m_settings.height;
    const String path = GetUserConfigPath();
    CreateDirectoryPath(Path::GetDirectoryName(path));
    m_userConfig.Clear();
    m_userConfigLoaded = DiskFileUtil::FileExists(path) && m_userConfig.LoadFile(path, false, false);
    // A failed load may have left part of the file behind, so the contents are emptied and an
    // empty default section is added. The flag later makes BuildDisplayModes pick a default
    // resolution.
    if (!m_userConfigLoaded) {
        m_userConfig.Clear();
        m_userConfig.AddDefaultSection();
    }
    const IniSection* const user = m_userConfig.GetSection(String("DefaultSection"));
    if (user) {
        std::uint32_t value = 0;
        // A stored 0 keeps the configured width, and a value above MaxWindowSize is cut down to
        // it.
        if (user->GetValue(String("WindowWidth"), value))
            width = ClampWindowSize(value, m_settings.width);
        if (user->GetValue(String("WindowHeight"), value))
            height = ClampWindowSize(value, m_settings.height);
    }
    m_settings.width = width;
    m_settings.height = height;
    // Only the size is known here. BuildDisplayModes fills in the format and refresh rate if
    // fullscreen was asked for and a listed mode matches.
    m_chosenMode.width = static_cast<std::uint32_t>(width);
    m_chosenMode.height = static_cast<std::uint32_t>(height);
    bool fullscreen = m_settings.fullscreen;
    if (user)
        user->GetValue(String("Fullscreen"), fullscreen);
    if (fullscreen)
        m_fullscreenRequestedAtStart = true;
    bool vsync = false;
    if (user)
        user->GetValue(String("VSync"), vsync);
    // ToggleVSync flips the setting, so calling it only on a difference makes the setting equal to
    // the wanted value.
    if (vsync != m_settings.vsync)
        ToggleVSync();

    // The window layer places the client area; a position left of or above the desktop moves inside it.
    if (m_settings.windowX < 0)
        m_settings.windowX = 0;
    if (m_settings.windowY < 0)
        m_settings.windowY = 0;
    m_frameOffsetX = 0;
    m_frameOffsetY = 0;
    if (!m_window.Create(title.CStr(), m_settings.windowX, m_settings.windowY, width, height, procedure, true))
        return;
    // The window always opens framed, since no device exists yet. These two flags make the first
    // RecoverIfNeeded switch to fullscreen.
    if (fullscreen) {
        m_wantFullscreen = true;
        m_resetNeeded = true;
    }
    m_window.Show();
    m_returnedMode = m_chosenMode;
}

// Reduces the driver's modes to one per size, keeping the refresh rate closest to the desktop's.
// With a desktop at 60, the same size at 144, 59 and 61 ends as 59: 59 beats 144 by 1 to 84, and
// 61 only ties, which does not replace.
void D3D9Device::BuildDisplayModeList(const Gfx::DisplayMode* const modes, const std::uint32_t count,
                                      const std::uint32_t desktopRefresh, Vector<DisplayMode, MemoryBudgets::Rendering>& list)
{
    list.Clear();
    for (std::uint32_t index = 0; index < count; ++index) {
        const Gfx::DisplayMode& mode = modes[index];
        if (mode.height < MinModeHeight)
            continue;
        DisplayMode* listed = nullptr;
        for (DisplayMode& existing : list) {
            if (existing.width == mode.width && existing.height == mode.height)
                listed = &existing;
        }
        const DisplayMode record{mode.width, mode.height, mode.refreshRate, mode.format};
        if (!listed) {
            list.PushBack(record);
            continue;
        }
        // Subtracts the smaller from the larger, because an unsigned difference below zero would
        // wrap to a huge number.
        const auto distance = [desktopRefresh](const std::uint32_t rate) {
            return rate > desktopRefresh ? rate - desktopRefresh : desktopRefresh - rate;
        };
        if (distance(mode.refreshRate) < distance(listed->refreshRate))
            *listed = record;
    }
}

// Fills the mode list and its names, which share the same indices, then settles the starting mode.
// It runs after the window and device exist, so a mode applied here takes effect at the next
// recovery.
void D3D9Device::BuildDisplayModes()
{
    m_resolutionNames.Clear();
    const std::vector<Gfx::DisplayMode> modes = Gfx::GetDisplayModes();
    Gfx::DisplayMode desktop;
    Gfx::GetDesktopDisplayMode(desktop);
    BuildDisplayModeList(modes.data(), static_cast<std::uint32_t>(modes.size()), desktop.refreshRate, m_displayModes);
    // A driver that lists no usable mode (an off-screen one) still offers the desktop's.
    if (m_displayModes.IsEmpty() && desktop.width > 0 && desktop.height > 0)
        m_displayModes.PushBack(DisplayMode{desktop.width, desktop.height, desktop.refreshRate, desktop.format});
    for (const DisplayMode& mode : m_displayModes) {
        String name;
        // For example 1920x1080.
        name.Printf("%ux%u", mode.width, mode.height);
        m_resolutionNames.PushBack(name);
    }
    // Until a reset succeeds, the desktop's mode is the one to fall back to.
    m_lastGoodMode = DisplayMode{desktop.width, desktop.height, desktop.refreshRate, desktop.format};
    // Without a user file the size comes from the table of defaults, or from the desktop for
    // whatever the table does not give.
    if (!m_userConfigLoaded) {
        std::uint32_t width = desktop.width;
        std::uint32_t height = desktop.height;
        ReadDefaultResolution(width, height);
        ApplyDisplayMode(DisplayMode{width, height, desktop.refreshRate, desktop.format});
    }
    // Replaces the mode that holds only a size with the full listed one, so the fullscreen switch
    // has a format and refresh rate. Without a match the bare size stays.
    if (m_fullscreenRequestedAtStart) {
        for (const DisplayMode& mode : m_displayModes) {
            if (mode.width == static_cast<std::uint32_t>(m_settings.width) &&
                mode.height == static_cast<std::uint32_t>(m_settings.height)) {
                m_chosenMode = mode;
                break;
            }
        }
        m_fullscreenRequestedAtStart = false;
    }
}

// Width and height are in and out values: a missing file or cell leaves the caller's number, each
// on its own.
void D3D9Device::ReadDefaultResolution(std::uint32_t& width, std::uint32_t& height)
{
    // OpenGL names no adapter: the row of id 0 holds the default.
    CSVTable table;
    CSVFile file;
    if (!file.Parse(table, FilePath::CreateConfigFilePath(String("DefaultResolutions.csv")), 1, 0))
        return;
    // A key names the row first and then the column, so both column keys start as copies of the
    // row key.
    CSVTableKey key;
    key.Add(String("0"));
    CSVTableKey widthKey = key;
    widthKey.Add(String("Resolution Width"));
    CSVTableKey heightKey = key;
    heightKey.Add(String("Resolution Height"));
    std::uint32_t value = 0;
    if (table.GetUInt32(widthKey, value))
        width = value;
    if (table.GetUInt32(heightKey, value))
        height = value;
}

// Records the mode as chosen and asks for a reset; the back buffer itself changes in ResetDevice.
// A mode equal to the chosen one changes nothing but the returned record.
D3D9Device::DisplayMode D3D9Device::ApplyDisplayMode(const DisplayMode& mode)
{
    if (!(mode == m_chosenMode)) {
        m_windowedWidth = static_cast<std::int32_t>(mode.width);
        m_windowedHeight = static_cast<std::int32_t>(mode.height);
        Gfx::DisplayMode desktop;
        // Reaching the desktop in either direction is enough to limit both sides: on a 1920 by
        // 1080 desktop, 2560 by 1080 gives a window of 1920 by 1080.
        if (Gfx::GetDesktopDisplayMode(desktop) &&
            (mode.width >= desktop.width || mode.height >= desktop.height)) {
            // A framed window no larger than the desktop: the window layer's frame is outside the client.
            m_windowedWidth = static_cast<std::int32_t>(std::min(mode.width, desktop.width));
            m_windowedHeight = static_cast<std::int32_t>(std::min(mode.height, desktop.height));
        }
        // A window takes its new size at once. In fullscreen there is no frame to size, so only
        // the format and refresh rate are noted.
        if (m_presentation.windowed) {
            m_window.SetPosition(m_settings.windowX, m_settings.windowY);
            m_window.SetClientSize(m_windowedWidth, m_windowedHeight);
        } else {
            m_presentation.backBufferFormat = mode.format;
            m_presentation.fullscreenRefreshRate = mode.refreshRate;
        }
        m_settings.width = static_cast<std::int32_t>(mode.width);
        m_settings.height = static_cast<std::int32_t>(mode.height);
        m_presentation.backBufferWidth = mode.width;
        m_presentation.backBufferHeight = mode.height;
        // Both viewports cover the whole mode for now; ResetDevice works out the bars of a fixed
        // aspect ratio again.
        for (Viewport* viewport : {&m_backBufferViewport, &m_currentViewport}) {
            viewport->width = viewport->targetWidth = mode.width;
            viewport->height = viewport->targetHeight = mode.height;
        }
        m_chosenMode = mode;
        m_resetNeeded = true;
    }
    m_returnedMode = m_chosenMode;
    return m_returnedMode;
}

// The pointer leads to one shared record that the next call overwrites, so copy what must last. An
// index past the end gives null.
const RenderDevice::DisplayModeRecord* D3D9Device::GetDisplayMode(const std::uint32_t index)
{
    if (index >= m_displayModes.GetSize())
        return nullptr;
    m_returnedMode = m_displayModes[index];
    return &m_returnedMode;
}

// Gives -1 when the chosen mode is not listed, for instance when the user's file holds an unusual
// size.
std::int32_t D3D9Device::GetCurrentDisplayModeIndex() const
{
    for (std::uint32_t index = 0; index < m_displayModes.GetSize(); ++index) {
        if (m_displayModes[index] == m_chosenMode)
            return static_cast<std::int32_t>(index);
    }
    return -1;
}

bool D3D9Device::SetDisplayMode(const std::int32_t index)
{
    if (index < 0 || static_cast<std::uint32_t>(index) >= m_displayModes.GetSize())
        return false;
    // Copied by value, as ApplyDisplayMode stores it while changing the chosen mode.
    const DisplayMode mode = m_displayModes[static_cast<std::uint32_t>(index)];
    // The window may have been resized since this mode was chosen: it applies again all the same.
    if (mode == m_chosenMode)
        m_chosenMode = DisplayMode{};
    ApplyDisplayMode(mode);
    return true;
}

// Only states the wish. RecoverIfNeeded compares it with the real state, so two toggles before the
// next recovery cancel out and leave just a reset.
void D3D9Device::ToggleFullscreen()
{
    m_wantFullscreen = !m_wantFullscreen;
    m_resetNeeded = true;
}

// The swap interval is set in ResetDevice. Fullscreen asks for that reset here; a window takes the
// new value with its next one.
void D3D9Device::ToggleVSync()
{
    m_settings.vsync = !m_settings.vsync;
    m_presentation.vsync = m_settings.vsync;
    if (!m_presentation.windowed)
        m_resetNeeded = true;
}

bool D3D9Device::IsWidescreen() const
{
    return m_backBufferViewport.GetAspectRatio() > WidescreenAspectRatio;
}

// Without a device it gives false and leaves the caller's record untouched. The buffer size is the
// full back buffer, while x, y, width and height are the part inside the bars.
bool D3D9Device::GetSceneViewport(SceneViewport& viewport) const
{
    if (!m_device.IsCreated())
        return false;
    viewport.bufferWidth = static_cast<std::int32_t>(m_backBufferViewport.targetWidth);
    viewport.bufferHeight = static_cast<std::int32_t>(m_backBufferViewport.targetHeight);
    viewport.x = static_cast<std::int32_t>(m_backBufferViewport.x);
    viewport.y = static_cast<std::int32_t>(m_backBufferViewport.y);
    viewport.width = static_cast<std::int32_t>(m_backBufferViewport.width);
    viewport.height = static_cast<std::int32_t>(m_backBufferViewport.height);
    return true;
}

// In fullscreen both directions ask for a reset: RecoverIfNeeded holds rendering off while
// minimized and rebuilds after the return. Repeated calls with the same state do nothing.
void D3D9Device::SetMinimized(const bool minimized)
{
    if (minimized == m_minimized)
        return;
    m_minimized = minimized;
    if (!m_presentation.windowed)
        m_resetNeeded = true;
    UpdateCursorClip();
}

// Takes over the size and position that the window really has, so the next recovery can fit the
// back buffer to it.
void D3D9Device::UpdateWindowRect()
{
    if (!m_window.Exists())
        return;
    const Windowing::Rect client = m_window.GetClientRect();
    m_settings.width = std::max(client.GetWidth(), 1);
    m_settings.height = std::max(client.GetHeight(), 1);
    // Remembered only for a framed window, so that leaving fullscreen can restore its size rather
    // than the fullscreen one.
    if (m_presentation.windowed) {
        m_windowedWidth = m_settings.width;
        m_windowedHeight = m_settings.height;
    }
    const Windowing::Rect frame = m_window.GetWindowRect();
    m_settings.windowX = frame.left - m_frameOffsetX;
    m_settings.windowY = frame.top - m_frameOffsetY;
    m_resetNeeded = true;
}

// The pointer is set free first, while the window that confines it still exists.
void D3D9Device::DestroyDeviceWindow()
{
    m_window.ClipCursor(nullptr);
    m_window.Destroy();
}

void D3D9Device::UpdateCursorClip()
{
    // Only a visible fullscreen window confines the pointer.
    if (m_minimized || m_presentation.windowed) {
        m_window.ClipCursor(nullptr);
        return;
    }
    // Present stretches the back buffer over the whole client area, so the pointer may roam all of it even
    // when the chosen mode is smaller than the window.
    const Windowing::Rect rect = m_window.GetClientRect();
    m_window.ClipCursor(&rect);
}

// Flips between window and fullscreen and brings settings, presentation record and window in line.
// It does not touch the back buffer; the reset that follows uses the sizes set here.
void D3D9Device::SwitchWindowMode()
{
    if (m_presentation.windowed) {
        // Saved before the next lines overwrite m_settings. From a 1280 by 720 window into 1920 by
        // 1080, the window's size survives here for the way back.
        m_windowedWidth = m_settings.width;
        m_windowedHeight = m_settings.height;
        m_settings.width = static_cast<std::int32_t>(m_chosenMode.width);
        m_settings.height = static_cast<std::int32_t>(m_chosenMode.height);
        m_presentation.backBufferFormat = m_chosenMode.format;
        m_presentation.backBufferWidth = m_chosenMode.width;
        m_presentation.backBufferHeight = m_chosenMode.height;
        m_presentation.fullscreenRefreshRate = m_chosenMode.refreshRate;
        m_presentation.windowed = false;
        m_window.SetFullscreen(true);
    } else {
        m_settings.width = m_windowedWidth;
        m_settings.height = m_windowedHeight;
        m_presentation.backBufferFormat = 0;
        m_presentation.backBufferWidth = static_cast<std::uint32_t>(m_settings.width);
        m_presentation.backBufferHeight = static_cast<std::uint32_t>(m_settings.height);
        m_presentation.fullscreenRefreshRate = 0;
        m_presentation.windowed = true;
        m_window.SetFullscreen(false);
        // The frame must be back before size and position are restored.
        m_window.SetClientSize(m_settings.width, m_settings.height);
        m_window.SetPosition(m_settings.windowX, m_settings.windowY);
    }
    // Wish and state now agree, so the next RecoverIfNeeded does not switch again.
    m_wantFullscreen = !m_presentation.windowed;
    m_resetNeeded = true;
}

// The listener lets go before the graphics objects do; ResetDevice goes the other way and restores
// the objects first.
void D3D9Device::NotifyDeviceLost()
{
    if (m_resetListener)
        m_resetListener->OnLostDevice();
    OnLostDeviceAll();
}

// True means that the frame may be drawn. While minimized or after a failed reset m_resetNeeded
// stays set, so each further call announces the loss again and tries once more, which is why
// OnLostDevice has to bear repetition.
bool D3D9Device::RecoverIfNeeded()
{
    if (!m_resetNeeded)
        return true;
    NotifyDeviceLost();
    if (m_minimized)
        return false;
    // Equal values mean a mismatch: fullscreen wanted while windowed, or a window wanted while
    // fullscreen.
    if (m_wantFullscreen == m_presentation.windowed) {
        SwitchWindowMode();
    } else if (m_presentation.windowed) {
        // No switch is due, so the back buffer follows the window's current client size.
        m_presentation.backBufferWidth = static_cast<std::uint32_t>(m_settings.width);
        m_presentation.backBufferHeight = static_cast<std::uint32_t>(m_settings.height);
    }
    if (!ResetDevice())
        return false;
    UpdateCursorClip();
    m_resetNeeded = false;
    return true;
}

// Resizes the back buffer and then rebuilds all that depends on its size. False means that nothing
// was rebuilt and the caller must try again.
bool D3D9Device::ResetDevice()
{
    if (!m_device.IsCreated() ||
        !m_device.ResetBackBuffer(m_presentation.backBufferWidth, m_presentation.backBufferHeight)) {
        // A fullscreen mode that fails is exchanged for the last one that worked, and the next
        // attempt uses that. If the failing mode is itself the last good one, there is nothing to
        // exchange.
        if (!m_presentation.windowed && !(m_chosenMode == m_lastGoodMode))
            ApplyDisplayMode(m_lastGoodMode);
        return false;
    }
    m_device.SetSwapInterval(m_presentation.vsync);
    // Makes Present do nothing until a scene has been finished on the new back buffer.
    m_sceneEnded = false;
    // Must precede OnResetDeviceAll, so that objects which ask for the viewport while rebuilding
    // see the new size.
    m_backBufferViewport = ComputeBackBufferViewport(m_presentation.backBufferWidth, m_presentation.backBufferHeight,
                                                     m_settings.fixedAspectRatio, m_settings.fixedAspectRatioValue);
    m_refreshRate = QueryRefreshRate();
    if (m_stateManager)
        m_stateManager->ClearTextureMarks();
    // The graphics objects are made again before the new frame binds any of them.
    D3D9RenderTarget2D::Unbind(0);
    OnResetDeviceAll();
    if (m_resetListener)
        m_resetListener->OnResetDevice();
    // Reached only after success, so a failed mode never becomes the fallback.
    m_lastGoodMode = m_chosenMode;
    return true;
}

std::uint32_t D3D9Device::QueryRefreshRate() const
{
    Gfx::DisplayMode desktop;
    Gfx::GetDesktopDisplayMode(desktop);
    // A lower rate, such as a reported 0, counts as 60.
    return std::max(desktop.refreshRate, 60u);
}

// Centers the largest area of the given aspect in the back buffer. 1920 by 1080 at 1.5 is too
// wide: 1.5 * 1080 = 1620, so x is (1920 - 1620) / 2 = 150. 1280 by 1024 at 2 is too tall: 1280 /
// 2 = 640, so y is (1024 - 640) / 2 = 192. The target size stays that of the whole buffer, and an
// aspect of 0 or less means no bars.
Viewport D3D9Device::ComputeBackBufferViewport(const std::uint32_t width, const std::uint32_t height,
                                               const bool fixedAspect, const float aspect)
{
    Viewport viewport{width, height, 0, 0, width, height};
    if (!fixedAspect || aspect <= 0.0f)
        return viewport;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float aTimesH = aspect * h;
    if (w >= aTimesH) {
        viewport.x = Truncate((w - aTimesH) / 2.0f);
        viewport.width = Truncate(aTimesH);
    } else {
        const float reciprocal = 1.0f / aspect;
        const float wOverA = w * reciprocal;
        viewport.y = Truncate((h - wOverA) / 2.0f);
        viewport.height = Truncate(wOverA);
    }
    return viewport;
}

// Height of the bar above the picture in pixels: 1280 by 1024 at an aspect of 2 leaves 1024 - 640
// = 384, and half of it is 192. A buffer too wide for the aspect has no bar above and gives 0.
std::int32_t D3D9Device::GetLetterboxOffset() const
{
    if (m_settings.fixedAspectRatioValue <= 0.0f)
        return 0;
    const float w = static_cast<float>(m_presentation.backBufferWidth);
    const float h = static_cast<float>(m_presentation.backBufferHeight);
    const float offset = h - w / m_settings.fixedAspectRatioValue;
    return offset < 0.0f ? 0 : static_cast<std::int32_t>(offset) >> 1;
}

std::uint32_t D3D9Device::Clear(const std::uint32_t flags, const Vector4D& color, const float depth,
                                const std::uint32_t stencil)
{
    // An OpenGL clear obeys the color write mask, so a mask left by an earlier draw would keep
    // channels from being cleared. 15 sets the bits of all four channels.
    if (flags & Gfx::ClearFlag::Target) {
        for (const std::uint32_t state : {Gfx::RenderState::ColorWriteEnable, Gfx::RenderState::ColorWriteEnable1,
                                          Gfx::RenderState::ColorWriteEnable2, Gfx::RenderState::ColorWriteEnable3})
            m_stateManager->SetRenderState(state, 15);
    }
    // Truncates, so 0.5 becomes 127. Values should lie in 0 to 1: the mask wraps rather than
    // clamps, and 1.5 would give 382 and then 126.
    const auto channel = [](const float value) {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(value * 255.0f)) & 0xFF;
    };
    // Alpha goes in the top byte, then red, green and blue: (1, 0.5, 0, 1) packs to 0xFFFF7F00.
    const std::uint32_t packed = (channel(color.w) << 24) | (channel(color.x) << 16) | (channel(color.y) << 8) |
                                 channel(color.z);
    const std::uint32_t argb = ColorToARGB(ColorFromARGB(packed));
    return m_device.Clear(flags & 7, argb, depth, stencil & 0xFF);
}

// Each scene starts with fresh draw counts and the viewport inside the bars, not the one that the
// last pass left.
void D3D9Device::BeginScene()
{
    ResetStatistics();
    SetViewport(m_backBufferViewport);
}

// Remembers the viewport along with setting it, so m_currentViewport stays in step with the
// device. The depth range is always the full 0 to 1.
void D3D9Device::SetViewport(const Viewport& viewport)
{
    m_currentViewport = viewport;
    m_device.SetViewport(viewport.x, viewport.y, viewport.width, viewport.height, 0.0f, 1.0f);
}

// With no finished scene there is nothing to show, which counts as success. A failed present asks
// for a reset, so the next RecoverIfNeeded deals with it.
bool D3D9Device::Present()
{
    if (!m_sceneEnded)
        return true;
    if (!Gfx::Succeeded(m_device.Present())) {
        m_resetNeeded = true;
        return false;
    }
    return true;
}

// Brings the device back to known states and then binds the four color targets and the depth
// surface again.
void D3D9Device::ResetRenderTargets()
{
    m_stateManager->RestoreDefaultStates();
    m_stateManager->ClearTextureMarks();
    for (std::uint32_t index = 0; index < 4; ++index)
        D3D9RenderTarget2D::Rebind(index);
    D3D9DepthStencilSurface::Rebind();
}

void D3D9Device::SetDestBlend(const std::uint32_t blend)
{
    m_device.SetRenderState(Gfx::RenderState::DestBlend, ToD3DBlend(blend));
}

void D3D9Device::SetSrcBlend(const std::uint32_t blend)
{
    m_device.SetRenderState(Gfx::RenderState::SrcBlend, ToD3DBlend(blend));
}

void D3D9Device::FlipCullMode()
{
    m_stateManager->FlipCullMode();
}

// Returns one shared format for equal element lists. The device keeps and deletes it, so callers
// must not, and equal layouts can be compared by pointer.
VertexFormat* D3D9Device::CreateVertexFormat(const VertexElement* const elements, std::uint32_t)
{
    const std::uint32_t count = VertexFormat::CountElements(elements);
    // A linear search over the formats so far; the count is compared first, so elements are never
    // read past the end of a shorter list.
    for (D3D9VertexFormat* format : m_vertexFormats) {
        const auto& cached = format->GetElements();
        if (cached.GetSize() != count)
            continue;
        bool equal = true;
        for (std::uint32_t index = 0; index < count && equal; ++index)
            equal = cached[index] == elements[index];
        if (equal)
            return format;
    }
    std::vector<Gfx::VertexElement> converted;
    // The last element is the end marker, which belongs to the count but not to the declaration.
    // Writing index + 1 < count also avoids the wrap that count - 1 would have at 0.
    for (std::uint32_t index = 0; index + 1 < count; ++index) {
        const VertexElement& element = elements[index];
        Gfx::VertexElement out;
        out.stream = element.stream;
        out.offset = element.offset;
        // The limits are applied before the casts to 8 bits, because a type of 257 would otherwise
        // turn into a valid looking 1.
        out.type = static_cast<std::uint8_t>(element.type <= 16 ? element.type : 17);
        out.method = static_cast<std::uint8_t>(element.method >= 1 && element.method <= 6 ? element.method : 0);
        out.usage = static_cast<std::uint8_t>(element.usage >= 1 && element.usage <= 13 ? element.usage : 0);
        out.usageIndex = static_cast<std::uint8_t>(element.usageIndex & 0xFF);
        converted.push_back(out);
    }
    Gfx::VertexDeclaration* const declaration =
        m_device.CreateVertexDeclaration(converted.data(), static_cast<std::uint32_t>(converted.size()));
    D3D9VertexFormat* const format = new (MemoryBudgets::Rendering) D3D9VertexFormat(elements, declaration);
    m_vertexFormats.PushBack(format);
    return format;
}

// The cast is unchecked, so the format must come from CreateVertexFormat of this kind of device.
// Null removes the declaration.
void D3D9Device::SetVertexFormat(VertexFormat* const format)
{
    m_device.SetVertexDeclaration(format ? static_cast<D3D9VertexFormat*>(format)->GetDeclaration() : nullptr);
}

DepthStencilSurface* D3D9Device::CreateDepthStencilSurface(const IniSection& section)
{
    return new (MemoryBudgets::Rendering) D3D9DepthStencilSurface(section);
}

RenderTarget2D* D3D9Device::CreateRenderTarget2D(const IniSection& section)
{
    return new (MemoryBudgets::Rendering) D3D9RenderTarget2D(section);
}

IndexBuffer* D3D9Device::CreateIndexBuffer(const std::uint32_t size, std::uint32_t, const std::uint32_t indexFormat)
{
    return new (MemoryBudgets::Rendering) D3D9IndexBuffer(m_device.CreateIndexBuffer(size, indexFormat == 1));
}

VertexBuffer* D3D9Device::CreateVertexBuffer(const std::uint32_t size, const std::uint32_t stride)
{
    return new (MemoryBudgets::Rendering) D3D9VertexBuffer(m_device.CreateVertexBuffer(size), size, stride, false);
}

// Differs from CreateVertexBuffer only in the last argument. SetStreamSource sends pending changes
// of a buffer to the device.
VertexBuffer* D3D9Device::CreateShadowedVertexBuffer(const std::uint32_t size, const std::uint32_t stride)
{
    return new (MemoryBudgets::Rendering) D3D9VertexBuffer(m_device.CreateVertexBuffer(size), size, stride, true);
}

void D3D9Device::SetIndices(IndexBuffer* const buffer)
{
    m_device.SetIndices(buffer ? static_cast<D3D9IndexBuffer*>(buffer)->GetBuffer() : nullptr);
}

void D3D9Device::SetStreamSource(const std::uint32_t stream, VertexBuffer* const buffer, const std::uint32_t offset,
                                 const std::uint32_t stride)
{
    D3D9VertexBuffer* const vertices = static_cast<D3D9VertexBuffer*>(buffer);
    // Must happen before the bind and the draw, or the draw would read the buffer's old contents.
    if (vertices)
        vertices->UploadIfDirty();
    m_device.SetStreamSource(stream, vertices ? vertices->GetBuffer() : nullptr, offset, stride);
}

D3D9Texture2d* D3D9Device::CreateTexture(const String& name, const std::uint32_t width, const std::uint32_t height,
                                         const std::uint32_t levels, const PixelFormat format)
{
    const std::uint32_t d3dFormat = ToD3DFormat(format);
    // Palettized textures are refused, so callers must be ready for null.
    if (d3dFormat == Gfx::Format::P8)
        return nullptr;
    // An sRGB format keeps the device form of its linear twin; its texels are read linearised.
    Gfx::Texture* const texture =
        m_device.CreateTexture(width, height, levels, d3dFormat, false, format == PixelFormats::A8R8G8B8sRGB);
    // The size covers the top level only, without smaller levels: 256 by 256 at 4 bytes is 262144.
    return new (MemoryBudgets::Rendering) D3D9Texture2d(name, texture, width * height * GetPixelFormatBytes(format));
}

namespace {

// What the compile step stores: the tag, the effect text and each pass's program as the driver saved it.
//   UInt32 tag, UInt32 n and n bytes of text, UInt32 pass count, per pass UInt32 format, UInt32 n, n bytes.
// Plain effect text never begins with the tag's zero byte.
constexpr std::uint32_t CompiledEffectTag = 0x42504B00; // "\0KPB"

// The length is tested first, so the tag is never read from fewer than 4 bytes.
bool IsPackedEffect(const Vector<std::uint8_t, MemoryBudgets::Rendering>& data)
{
    return data.GetSize() >= 4 && LoadUInt32LE(data.GetData()) == CompiledEffectTag;
}

// The text's position and size and the binaries; false when a field does not fit.
bool UnpackEffect(const Vector<std::uint8_t, MemoryBudgets::Rendering>& data, std::uint32_t& textOffset,
                  std::uint32_t& textSize, std::vector<Gfx::ProgramBinary>& binaries)
{
    const std::uint8_t* const bytes = data.GetData();
    const std::uint32_t size = data.GetSize();
    std::uint32_t offset = 4;
    const auto readUInt32 = [&](std::uint32_t& value) {
        // Offset never exceeds size, so the subtraction cannot wrap. Lengths are compared with
        // what is left, not added to offset: at offset 8 a length of 0xFFFFFFFF would wrap the sum
        // to 7 and pass.
        if (size - offset < 4)
            return false;
        value = LoadUInt32LE(bytes + offset);
        offset += 4;
        return true;
    };
    std::uint32_t count = 0;
    if (!readUInt32(textSize) || textSize > size - offset)
        return false;
    textOffset = offset;
    offset += textSize;
    // Each program takes at least 8 bytes for its format and length, which bounds the count before
    // resize allocates for it. With 80 bytes left, a count above 10 is refused.
    if (!readUInt32(count) || count > (size - offset) / 8)
        return false;
    binaries.resize(count);
    for (Gfx::ProgramBinary& binary : binaries) {
        std::uint32_t length = 0;
        if (!readUInt32(binary.format) || !readUInt32(length) || length > size - offset)
            return false;
        binary.bytes.assign(bytes + offset, bytes + offset + length);
        offset += length;
    }
    // Bytes left over at the end also make the data invalid.
    return offset == size;
}

} // namespace

// Describes what saved program binaries depend on: renderer, driver version and effect program
// version. A change in one of them changes the text. Without a device or any binary format it
// gives false and leaves driver alone.
bool D3D9Device::GetProgramBinaryDriver(String& driver) const
{
    if (!m_device.IsCreated() || m_device.GetProgramBinaryFormats().empty())
        return false;
    driver = String(Gfx::GetRendererName());
    driver += " | ";
    driver += Gfx::GetDriverVersion();
    driver += " | ";
    driver += Gfx::GetEffectProgramVersion();
    return true;
}

// Makes an effect from stored data, either plain text or the packed form that CompileEffect
// writes. Null covers damaged data, refused binaries and a failed creation.
Effect* D3D9Device::CreateEffect(const EffectKey& key, const Vector<std::uint8_t, MemoryBudgets::Rendering>& data)
{
    std::string errors;
    const String name = key.GetPath().GetAbsoluteFilename();
    Gfx::Effect* effect = nullptr;
    std::uint32_t dataSize = data.GetSize();
    if (IsPackedEffect(data)) {
        std::uint32_t textOffset = 0;
        std::vector<Gfx::ProgramBinary> binaries;
        // On success dataSize shrinks from the whole block to the text alone, which is also the
        // size the new Effect is given.
        if (!UnpackEffect(data, textOffset, dataSize, binaries))
            return nullptr;
        effect = Gfx::Effect::Create(m_device, data.GetData() + textOffset, dataSize, &binaries, errors);
        // Empty entries have nothing to load and are left out: of 4 programs with one empty, 3
        // must have come from binaries.
        const std::uint32_t stored = static_cast<std::uint32_t>(std::count_if(
            binaries.begin(), binaries.end(), [](const Gfx::ProgramBinary& binary) { return !binary.bytes.empty(); }));
        // A refused binary: the caller compiles afresh and renews what it stored.
        if (effect && effect->GetProgramsFromBinaries() != stored) {
            effect->Release();
            return nullptr;
        }
    } else {
        effect = Gfx::Effect::Create(m_device, data.GetData(), data.GetSize(), errors);
    }
    if (!effect) {
        std::fprintf(stderr, "Kestrum: the effect \"%s\" could not be created: %s", name.CStr(), errors.c_str());
        return nullptr;
    }
    effect->SetStateManager(m_stateManager);
    return new (MemoryBudgets::Rendering) Effect(effect, name, dataSize);
}

// Compiles from source, creates the effect and puts the result in the cache, so that CreateEffect
// can later start from the stored text and binaries. Nothing is stored unless both compiling and
// creating succeed.
Effect* D3D9Device::CompileEffect(EffectCache& cache, const EffectKey& key, const std::uint32_t platformIndex,
                                  const std::uint32_t buildIndex)
{
    const std::vector<Gfx::EffectMacro> macros = BuildEffectMacros(key.GetMacros(), platformIndex, buildIndex);
    // Serves the source's includes from the same cache, relative to this effect's path.
    D3D9IncludeHandler includes(cache, key.GetPath());
    const EffectCache::Bytes* const source = cache.GetIncludeData(key.GetPath());
    if (!source)
        return nullptr;
    std::vector<std::uint8_t> compiled;
    std::string errors;
    const String name = key.GetPath().GetAbsoluteFilename();
    if (!Gfx::CompileEffectSource(source->GetData(), source->GetSize(), macros, &includes, compiled, errors)) {
        std::fprintf(stderr, "Kestrum: the effect \"%s\" does not compile: %s", name.CStr(), errors.c_str());
        return nullptr;
    }
    const std::uint32_t textSize = static_cast<std::uint32_t>(compiled.size());
    Gfx::Effect* const effect = Gfx::Effect::Create(m_device, compiled.data(), textSize, errors);
    if (!effect) {
        std::fprintf(stderr, "Kestrum: the effect \"%s\" could not be created: %s", name.CStr(), errors.c_str());
        return nullptr;
    }
    // Taken from the finished effect, because the driver's form of a program exists only after it
    // has been built.
    std::vector<Gfx::ProgramBinary> binaries;
    effect->GetProgramBinaries(binaries);
    EffectCache::Bytes data;
    EffectCache::AppendUInt32(data, CompiledEffectTag);
    // The order and widths of these fields must match what UnpackEffect reads; a change on one
    // side needs the same change on the other.
    EffectCache::AppendUInt32(data, textSize);
    EffectCache::AppendBytes(data, compiled.data(), textSize);
    EffectCache::AppendUInt32(data, static_cast<std::uint32_t>(binaries.size()));
    for (const Gfx::ProgramBinary& binary : binaries) {
        EffectCache::AppendUInt32(data, binary.format);
        EffectCache::AppendUInt32(data, static_cast<std::uint32_t>(binary.bytes.size()));
        EffectCache::AppendBytes(data, binary.bytes.data(), static_cast<std::uint32_t>(binary.bytes.size()));
    }
    cache.StoreCompiledEffect(key, data);
    effect->SetStateManager(m_stateManager);
    return new (MemoryBudgets::Rendering) Effect(effect, name, textSize);
}

// The draw methods translate the engine's primitive type for the device and count the draw before
// making it.
std::uint32_t D3D9Device::DrawPrimitive(const std::uint32_t type, const std::uint32_t startVertex,
                                        const std::uint32_t primitiveCount)
{
    CountDraw(primitiveCount);
    return m_device.DrawPrimitive(ToD3DPrimitiveType(type), startVertex, primitiveCount);
}

std::uint32_t D3D9Device::DrawPrimitiveUP(const std::uint32_t type, const std::uint32_t primitiveCount,
                                          const void* const vertices, const std::uint32_t stride)
{
    CountDraw(primitiveCount);
    return m_device.DrawPrimitiveUP(ToD3DPrimitiveType(type), primitiveCount, vertices, stride);
}

std::uint32_t D3D9Device::DrawIndexedPrimitive(const std::uint32_t type, const std::int32_t baseVertex,
                                               const std::uint32_t minIndex, const std::uint32_t vertexCount,
                                               const std::uint32_t startIndex, const std::uint32_t primitiveCount)
{
    CountDraw(primitiveCount);
    return m_device.DrawIndexedPrimitive(ToD3DPrimitiveType(type), baseVertex, minIndex, vertexCount, startIndex,
                                         primitiveCount);
}

// Draws from the caller's own memory, with no buffers bound beforehand. DebugRenderer passes index
// format 0 with its 16-bit indices; only 1 selects the other form.
std::uint32_t D3D9Device::DrawIndexedPrimitiveUP(const std::uint32_t type, const std::uint32_t minIndex,
                                                 const std::uint32_t vertexCount, const std::uint32_t primitiveCount,
                                                 const void* const indices, const std::uint32_t indexFormat,
                                                 const void* const vertices, const std::uint32_t stride)
{
    CountDraw(primitiveCount);
    return m_device.DrawIndexedPrimitiveUP(ToD3DPrimitiveType(type), minIndex, vertexCount, primitiveCount, indices,
                                           indexFormat == 1, vertices, stride);
}

std::uint32_t D3D9Device::DrawIndexedPrimitiveInstanced(const std::uint32_t type, const std::int32_t baseVertex,
                                                        const std::uint32_t minIndex, const std::uint32_t vertexCount,
                                                        const std::uint32_t startIndex,
                                                        const std::uint32_t primitiveCount,
                                                        const std::uint32_t instanceCount, std::uint32_t)
{
    // Stream 0 holds the geometry, repeated instanceCount times, and stream 1 moves on by one
    // entry per instance. Both need to be bound already.
    m_device.SetStreamSourceFreq(0, Gfx::StreamIndexedData | instanceCount);
    m_device.SetStreamSourceFreq(1, Gfx::StreamInstanceData | 1);
    DrawIndexedPrimitive(type, baseVertex, minIndex, vertexCount, startIndex, primitiveCount);
    // Both frequencies go back to 1, since they persist on the device and would turn later draws
    // into instanced ones.
    m_device.SetStreamSourceFreq(1, 1);
    return m_device.SetStreamSourceFreq(0, 1);
}

// Null selects the back buffer. Color targets and depth surface are released first, so that
// nothing of the previous surface stays bound, and the viewport returns to the area inside the
// bars.
void D3D9Device::SetRenderSurface(RenderSurface* const surface)
{
    if (surface) {
        surface->Select();
        return;
    }
    // Runs from 3 down to 0; testing before the decrement lets an unsigned index stop at 0 without
    // wrapping.
    for (std::uint32_t index = 4; index-- > 0;)
        D3D9RenderTarget2D::Unbind(index);
    m_device.SetRenderTarget(0, nullptr);
    D3D9DepthStencilSurface::Unbind();
    SetViewport(GetBackBufferViewport());
    OnRenderSurfaceSelected();
}

// Reloads the user's file before changing it, so that entries from elsewhere are carried over and
// only the four display values are replaced.
bool D3D9Device::SaveSettings()
{
    const String path = GetUserConfigPath();
    const FilePath filePath = FilePath::CreateLocalAppDataFilePath(String(GamePaths::UserConfigFileName));
    // A cached copy would no longer match the file once it has been written.
    IniFile::InvalidateCachedFile(filePath);
    LoadUserConfig(path, m_userConfig);
    IniSection* const section = m_userConfig.GetSection(String(IniSection::DefaultSectionName));
    String width;
    // Written with two decimals, so 1920 becomes 1920.00; CreateDeviceWindow reads the same entry
    // back as a whole number.
    width.Printf("%2.2f", static_cast<double>(m_returnedMode.width));
    String height;
    height.Printf("%2.2f", static_cast<double>(m_returnedMode.height));
    section->SetValue(String("WindowWidth"), width);
    section->SetValue(String("WindowHeight"), height);
    section->SetValue(String("Fullscreen"), String(IsWindowed() ? "False" : "True"));
    section->SetValue(String("VSync"), String(GetVSync() ? "True" : "False"));
    if (!SaveUserConfig(path, m_userConfig)) {
        std::fprintf(stderr, "Kestrum: the display settings could not be saved to \"%s\"\n", path.CStr());
        return false;
    }
    return true;
}

} // namespace Kestrum
