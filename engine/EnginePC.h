#pragma once

#include "core/String.h"
#include "engine/Engine.h"

#include <cstdint>

namespace Kestrum {

// The PC engine: parses the process command line, builds the window title and runs the two halves of
// the engine's start-up; between and after them it creates the platform's session, leaderboard manager
// and user profiles through six operations that a platform subclass supplies. Each frame it waits out
// the frame period, handles the quit request, notes the focus and ticks its subsystems.
//
// There is no window yet: the process counts as having the focus, and a quit request (PostQuitMessage,
// safe to call from a signal handler) ends the application loop at the next tick.
class EnginePC : public Engine {
public:
    using CursorCallback = void* (*)(void* userData);

    static constexpr const char* DefaultApplicationName = "Kestrum";
    static constexpr const char* VersionText = " v0.1.ZI90538";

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

private:
    void ParseCommandLine();
    // The game's "Data" folder in the base folder.
    static String GetContentFolder();
    static bool HasContentFolder();

    int m_argumentCount;
    const char* const* m_arguments;
    String m_baseFolder;
    String m_windowTitle;
    bool m_hasFocus = false;
    std::int32_t m_iconResource = -1;
    CursorCallback m_cursorCallback = nullptr;
    void* m_cursorUserData = nullptr;
};

} // namespace Kestrum
