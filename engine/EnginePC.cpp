#include "engine/EnginePC.h"

#include "core/files/DiskFileUtil.h"
#include "core/files/GamePaths.h"
#include "core/files/Path.h"
#include "engine/ApplicationSettings.h"
#include "platform/os/OsFile.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace Kestrum {

namespace {

EnginePC* g_enginePC = nullptr;
std::atomic<bool> g_quitMessagePosted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the quit request is posted from signal handlers");

} // namespace

EnginePC::EnginePC(const int argumentCount, const char* const* const arguments)
    : m_argumentCount(argumentCount)
    , m_arguments(arguments)
{
    g_enginePC = this;
}

EnginePC::~EnginePC()
{
    if (g_enginePC == this)
        g_enginePC = nullptr;
}

EnginePC* EnginePC::GetInstance()
{
    return g_enginePC;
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

bool EnginePC::Initialize()
{
    ParseCommandLine();
    if (!InitializePreRenderDevice(m_baseFolder))
        return false;
    if (!HasContentFolder()) {
        std::fprintf(stderr, "Kestrum: the content folder \"%s\" is missing\n",
                     OS::ToNativePath(GetContentFolder().CStr()).c_str());
        return false;
    }
    m_windowTitle = BuildWindowTitle();
    if (!InitializePostRenderDevice())
        return false;
    CreateSession();
    CreateLeaderboardManager();
    CreateProfiles();
    SetInitialized();
    return true;
}

void EnginePC::Shutdown()
{
    BeginShutdown();
    DestroyProfiles();
    DestroyLeaderboardManager();
    DestroySession();
    ShutdownPostRenderDevice();
    ShutdownPreRenderDevice();
}

void EnginePC::ParseCommandLine()
{
    std::string executablePath;
    if (OS::GetExecutablePath(executablePath))
        SetExecutablePath(String(executablePath.c_str()));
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
    const bool result = PumpMessages();
    m_hasFocus = true;
    TickSubsystems();
    return result;
}

bool EnginePC::PumpMessages()
{
    return !g_quitMessagePosted.exchange(false);
}

} // namespace Kestrum
