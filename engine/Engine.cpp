/*
 * Runs the shared part of the engine's life: storing the command line, starting and stopping
 * subsystems, and pacing and timing frames. Start-up walks the EngineSubsystem values upwards in
 * two ranges and marks what succeeded in m_started; shutdown walks the same ranges downwards and
 * stops only what is marked. Command-line arguments must be stored before start-up, because the
 * application settings step reads the frame cap from them. In each frame LimitFrameRate alternates
 * queued work with sleep until the period ends, then RecordFrameEnd turns the elapsed ticks into
 * the frame time, less any long-operation credit.
 */
#include "engine/Engine.h"

#include "core/text/FromString.h"
#include "core/events/GameEventManager.h"
#include "core/math/GlobalRandom.h"
#include "core/jobs/JobManager.h"
#include "core/text/StringUtils.h"
#include "core/threads/Thread.h"
#include "core/content/ContentLoadManager.h"
#include "core/files/CoreStartup.h"
#include "core/files/GamePaths.h"
#include "core/files/Path.h"
#include "core/loc/LocManager.h"
#include "core/settings/NamedIniRegistry.h"
#include "core/settings/SettingsFileCache.h"
#include "engine/ApplicationSettings.h"
#include "engine/console/Console.h"
#include "core/memory/MemoryManager.h"
#include "engine/input/InputManager.h"
#include "engine/ProfilesInterface.h"
#include "engine/SessionInterface.h"
#include "platform/os/OsClock.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace Kestrum {

namespace {

constexpr std::uint32_t SubsystemCount = static_cast<std::uint32_t>(EngineSubsystem::Count);
constexpr std::uint32_t DeferredQueueCount = static_cast<std::uint32_t>(DeferredQueueSlot::Count);
// Once a frame's wait has found work, the frame limiter sleeps in slices at most this long whenever a pass finds
// none, so that the work that follows waits no longer; the last slice ends at the end of the frame period.
constexpr double RestSliceMilliseconds = 1.0;

std::uint32_t IndexOf(EngineSubsystem subsystem)
{
    return static_cast<std::uint32_t>(subsystem);
}

} // namespace

Engine::Engine() = default;

// The holders are emptied while the command line, timing fields and start flags still exist. Left
// to member destruction, those would go first, because they are declared after the holders.
Engine::~Engine()
{
    m_sceneManager.Clear();
    m_soundManager.Clear();
    m_debugRenderer.Clear();
    m_console.Clear();
    m_renderer.Clear();
    m_materialLibrary.Clear();
    m_effectManager.Clear();
    m_textureManager.Clear();
    m_physicsManager.Clear();
    m_gameInfo.Clear();
    m_contentLoadManager.Clear();
    m_jobManager.Clear();
    m_namedIniRegistry.Clear();
}

bool Engine::PumpMessages()
{
    return true;
}

void Engine::SetSuspended(const bool suspended)
{
    m_suspended = suspended;
}

String Engine::GetUserDirectory()
{
    const GamePaths* const paths = GamePaths::GetInstance();
    return paths ? paths->GetUserDir() : String();
}

void Engine::ProcessCommandLineArgument(const String& argument)
{
    if (argument.IsEmpty())
        return;

    // An argument without a dash is taken as a level path; one that cannot be simplified is kept
    // as typed rather than dropped.
    if (argument[0] != '-') {
        String level;
        if (!Path::CombineAndSimplify(String(), argument, level))
            level = argument;
        m_commandLine.Insert(String("level"), level);
        return;
    }

    const std::uint32_t equals = argument.Find(UniChar('='));
    String key;
    String value;
    if (equals == String::NotFound || equals + 1 == argument.GetSize()) {
        key = argument.Substring(1);
    } else {
        // For "-MaxFPS=60" equals is 7: six characters from index 1 give "MaxFPS", and the rest
        // from index 8 gives "60".
        key = argument.Substring(1, equals - 1);
        value = argument.Substring(equals + 1);
    }
    // Keys are stored in lower case because both lookups lower theirs; the value keeps its case.
    m_commandLine.Insert(TrimWhiteSpace(key).ToLowerASCII(), TrimWhiteSpace(value));
}

bool Engine::GetCommandLineArgument(const String& key, String& value) const
{
    return m_commandLine.GetValue(key.ToLowerASCII(), value);
}

bool Engine::HasCommandLineArgument(const String& key) const
{
    return m_commandLine.Contains(key.ToLowerASCII());
}

// The flag does not count nesting: one EndLongOperation clears it however often this was called.
void Engine::BeginLongOperation()
{
    m_inLongOperation = true;
    m_longOperationStopwatch.Start();
}

void Engine::EndLongOperation()
{
    m_inLongOperation = false;
    m_longOperationStopwatch.Stop();
    AddLongOperationCredit(m_longOperationStopwatch.GetElapsedSeconds());
}

// Credit adds up over several operations until RecordFrameEnd spends it all on one frame.
void Engine::AddLongOperationCredit(const double seconds)
{
    m_longOperationCredit += static_cast<float>(seconds);
}

void Engine::SetDeferredQueue(const DeferredQueueSlot slot, DeferredWorkQueue* const queue)
{
    const std::uint32_t index = static_cast<std::uint32_t>(slot);
    // Count or a larger value is ignored here and reads back as null in GetDeferredQueue, so
    // neither reaches past the array.
    if (index < DeferredQueueCount)
        m_deferredQueues[index] = queue;
}

DeferredWorkQueue* Engine::GetDeferredQueue(const DeferredQueueSlot slot) const
{
    const std::uint32_t index = static_cast<std::uint32_t>(slot);
    return index < DeferredQueueCount ? m_deferredQueues[index] : nullptr;
}

// With a cap of 30, a 60 Hz display gives 30, while 144 Hz goes to 72 and then 36 and stops, since
// 18 would be under the minimum. The added 1 tolerates a rate slightly above the cap: 60.5 stays
// as it is for a cap of 60. A cap of 0 does not mean unlimited; from 60 it also gives 30.
float Engine::ComputeTargetFrameRate(const float refreshRate, const std::uint32_t maxFPS)
{
    float rate = refreshRate;
    while (static_cast<float>(maxFPS) + 1.0f < rate && rate * 0.5f >= MinimumTargetFrameRate)
        rate *= 0.5f;
    return rate;
}

float Engine::GetTargetFrameRate() const
{
    return ComputeTargetFrameRate(GetDisplayRefreshRate(), m_maxFPS);
}

bool Engine::IsSubsystemStarted(const EngineSubsystem subsystem) const
{
    const std::uint32_t index = IndexOf(subsystem);
    return index < SubsystemCount && m_started[index];
}

// Start-up and shutdown.

bool Engine::InitializePreRenderDevice(const String& baseFolder)
{
    // StartCoreLibrary reads this folder during the sequence below, so it has to be stored first.
    m_baseFolder = baseFolder;
    return StartSubsystems(FirstPreRenderDeviceSubsystem, LastPreRenderDeviceSubsystem);
}

bool Engine::InitializePostRenderDevice()
{
    return StartSubsystems(FirstPostRenderDeviceSubsystem, LastPostRenderDeviceSubsystem);
}

// Call this before the two halves are stopped: once the content load manager's holder is empty,
// the unloading is skipped.
void Engine::BeginShutdown()
{
    if (ContentLoadManager* const contentLoadManager = m_contentLoadManager.Get())
        contentLoadManager->UnloadContent(AllContentGroups);
    DisconnectNetwork();
    m_initialized = false;
}

void Engine::ShutdownPostRenderDevice()
{
    // The scene goes first, while the managers of this half still exist for its clearing and
    // destruction.
    ReleaseSceneManager();
    StopSubsystems(FirstPostRenderDeviceSubsystem, LastPostRenderDeviceSubsystem);
}

void Engine::ShutdownPreRenderDevice()
{
    StopSubsystems(FirstPreRenderDeviceSubsystem, LastPreRenderDeviceSubsystem);
}

// A subsystem is marked only after it has started, so after a failure the marks name exactly what
// StopSubsystems must undo. Marked ones are skipped, so a repeated call resumes at the first
// subsystem not yet running.
bool Engine::StartSubsystems(const EngineSubsystem first, const EngineSubsystem last)
{
    for (std::uint32_t index = IndexOf(first); index <= IndexOf(last); ++index) {
        const EngineSubsystem subsystem = static_cast<EngineSubsystem>(index);
        if (m_started[index])
            continue;
        if (!StartSubsystem(subsystem)) {
            std::fprintf(stderr, "Kestrum: engine start-up failed at %s\n", ToString(subsystem));
            return false;
        }
        m_started[index] = true;
    }
    return true;
}

void Engine::StopSubsystems(const EngineSubsystem first, const EngineSubsystem last)
{
    // Counts down from one past the last index and decrements inside the test, so index 0 is still
    // visited and the unsigned counter never has to be compared with a negative number. A range of
    // 0 to 3 visits 3, 2, 1, 0.
    for (std::uint32_t index = IndexOf(last) + 1; index-- > IndexOf(first);) {
        if (!m_started[index])
            continue;
        // Cleared before the stop, so IsSubsystemStarted already answers false while the subsystem
        // is being taken down.
        m_started[index] = false;
        StopSubsystem(static_cast<EngineSubsystem>(index));
    }
}

bool Engine::StartSubsystem(const EngineSubsystem subsystem)
{
    switch (subsystem) {
    case EngineSubsystem::IniFileCache:
        return StartIniFileCache();
    case EngineSubsystem::NamedIniRegistry:
        return StartNamedIniRegistry();
    case EngineSubsystem::CoreLibrary:
        return StartCoreLibrary();
    case EngineSubsystem::ApplicationSettings:
        return StartApplicationSettings();
    case EngineSubsystem::InputManager:
        return InputManager::Create();
    case EngineSubsystem::LocManager:
        return LocManager::Create();
    case EngineSubsystem::JobManager:
        return StartJobManager();
    case EngineSubsystem::Console:
        m_console.Reset(new (MemoryBudgets::Game) Console());
        m_console->Initialize();
        m_console->RegisterEngineCommands();
        return true;
    case EngineSubsystem::ContentLoadManager:
        return StartContentLoadManager();
    // A subsystem not created here counts as started, so start-up continues and StopSubsystem is
    // called for it later.
    default:
        return true;
    }
}

void Engine::StopSubsystem(const EngineSubsystem subsystem)
{
    switch (subsystem) {
    case EngineSubsystem::IniFileCache:
        StopIniFileCache();
        break;
    case EngineSubsystem::NamedIniRegistry:
        m_namedIniRegistry.Clear();
        break;
    case EngineSubsystem::CoreLibrary:
        StopCoreLibrary();
        break;
    case EngineSubsystem::ApplicationSettings:
        StopApplicationSettings();
        break;
    case EngineSubsystem::InputManager:
        InputManager::Destroy();
        break;
    case EngineSubsystem::LocManager:
        LocManager::Destroy();
        break;
    case EngineSubsystem::JobManager:
        m_jobManager.Clear();
        break;
    case EngineSubsystem::Console:
        // The console shuts down while the holder still has it, so GetConsole keeps answering
        // until that is done.
        if (m_console)
            m_console->Shutdown();
        m_console.Clear();
        break;
    case EngineSubsystem::ContentLoadManager:
        m_contentLoadManager.Clear();
        break;
    default:
        break;
    }
}

bool Engine::StartIniFileCache()
{
    if (!SettingsFileCache::Create()) {
        std::fprintf(stderr, "Kestrum: the settings file cache exists already\n");
        return false;
    }
    return true;
}

void Engine::StopIniFileCache()
{
    SettingsFileCache::Destroy();
}

bool Engine::StartNamedIniRegistry()
{
    if (!NamedIniRegistry::Create()) {
        std::fprintf(stderr, "Kestrum: the named ini registry exists already\n");
        return false;
    }
    // The registry is created and destroyed through its own static functions, so the holder gets a
    // deleter that calls Destroy instead of deleting the pointer itself.
    m_namedIniRegistry.Reset(NamedIniRegistry::GetInstance(), [](NamedIniRegistry*) { NamedIniRegistry::Destroy(); });
    return true;
}

bool Engine::StartCoreLibrary()
{
    return CoreInitialize(m_baseFolder);
}

void Engine::StopCoreLibrary()
{
    CoreShutdown();
}

bool Engine::StartApplicationSettings()
{
    SeedRandomGenerator();
    ReadMaxFPS();
    if (!GameEventManager::Create()) {
        std::fprintf(stderr, "Kestrum: the named-event manager exists already\n");
        return false;
    }
    return true;
}

void Engine::StopApplicationSettings()
{
    // The report needs the manager, so it comes before Destroy; a null instance just skips it.
    if (const GameEventManager* const events = GameEventManager::GetInstance())
        events->LogUnregisteredEvents();
    GameEventManager::Destroy();
}

void Engine::SeedRandomGenerator()
{
    const std::uint64_t now = static_cast<std::uint64_t>(std::time(nullptr));
    // The remainder lies between 0 and 0xFFFFFFFE, so the cast loses nothing. The clock counts
    // whole seconds, so two starts within the same second get the same seed.
    GlobalRandom::Seed(static_cast<std::uint32_t>(now % 0xFFFFFFFFull));
}

// The command line wins over the settings file. An argument that is present but does not convert
// gives DefaultMaxFPS, and the file is not consulted then.
void Engine::ReadMaxFPS()
{
    m_maxFPS = DefaultMaxFPS;
    String argument;
    if (GetCommandLineArgument(String("MaxFPS"), argument)) {
        if (!FromString(argument, m_maxFPS))
            m_maxFPS = DefaultMaxFPS;
        return;
    }
    if (!ApplicationSettings::Read(String("MaxFPS"), m_maxFPS))
        m_maxFPS = DefaultMaxFPS;
}

bool Engine::StartJobManager()
{
    // The thread that starts the engine owns the render device and serves the main-thread queue. Unless the
    // boot code named a main thread already, it becomes the main one: while none is named, every worker
    // counts as main and would run main-thread work (device resources) itself.
    if (IsMainThread())
        SetMainThreadId(Thread::GetThisThreadId());
    m_jobManager.Reset(new (MemoryBudgets::Game) JobManager());
    return true;
}

bool Engine::StartContentLoadManager()
{
    m_contentLoadManager.Reset(new (MemoryBudgets::Game) ContentLoadManager());
    return true;
}

// Clearing the holder runs the deleter given by SetSceneManager, which empties the scene through
// its concrete type before deleting it.
void Engine::ReleaseSceneManager()
{
    m_sceneManager.Clear();
}

// Frames.

std::int64_t Engine::ReadFrameTicks() const
{
    return GameTimer::GetInstance().GetTicksSinceStart();
}

void Engine::LimitFrameRate()
{
    const GameTimer& timer = GameTimer::GetInstance();
    const std::int64_t periodTicks = timer.MillisecondsToTicks(1000.0 / GetTargetFrameRate());
    const std::int64_t sliceTicks = timer.MillisecondsToTicks(RestSliceMilliseconds);
    const std::int64_t periodEndTicks = m_lastFrameTicks + periodTicks;
    std::int64_t currentTicks = 0;
    bool waitFoundWork = false;
    for (;;) {
        const bool foundWork = RunFrameWaitWork();
        waitFoundWork = waitFoundWork || foundWork;
        // Read after the work, so the time it took counts towards the period. The same reading
        // goes to RecordFrameEnd and starts the next period, leaving no gap between frames.
        currentTicks = ReadFrameTicks();
        if (currentTicks >= periodEndTicks)
            break;
        // A quiet wait sleeps to the end of the period in one go.
        if (!foundWork)
            RestUntilFrameTicks(waitFoundWork ? std::min(periodEndTicks, currentTicks + sliceTicks) : periodEndTicks);
    }
    RecordFrameEnd(currentTicks);
}

// The result decides whether the limiter sleeps: true sends it straight into another pass. The
// animation tick runs on each pass but does not count as work.
bool Engine::RunFrameWaitWork()
{
    bool foundWork = DrainDeferredQueues();
    TickAnimationRuntime();
    if (ContentLoadManager* const contentLoadManager = m_contentLoadManager.Get()) {
        contentLoadManager->Tick();
        // Content still loading counts as work, so the wait keeps ticking it instead of sleeping.
        foundWork = foundWork || !contentLoadManager->IsIdle();
    }
    // The call stands left of the "or" so that it runs even when work was found already; the other
    // way round, busy queues would hold up the jobs.
    if (JobManager* const jobManager = m_jobManager.Get())
        foundWork = jobManager->RunPendingJobs(0, false) || foundWork;
    return foundWork;
}

// Each pass handles a third of a queue plus one entry, so that a long queue is spread over several
// passes and a short one still empties. Ten entries go as 4, 3, 2 and 1 if none are added
// meanwhile.
bool Engine::DrainDeferredQueues()
{
    bool foundWork = false;
    for (DeferredWorkQueue* const queue : m_deferredQueues) {
        if (!queue)
            continue;
        // The count is taken once, so entries added during processing do not lengthen this pass.
        // With none pending, ProcessOne is still called once and does nothing.
        const std::uint32_t pending = queue->GetPendingCount();
        foundWork = foundWork || pending > 0;
        for (std::uint32_t i = 0; i < pending / 3 + 1; ++i)
            queue->ProcessOne();
    }
    return foundWork;
}

void Engine::RestUntilFrameTicks(const std::int64_t ticks)
{
    // The game timer counts the monotonic clock from its start.
    OS::SleepUntilMonotonicTicks(GameTimer::GetInstance().GetStartTicks() + ticks);
}

// The total time takes the raw duration, while the frame time is reduced and capped, so GetTime
// can run ahead of the sum of the frame deltas. The last frame's ticks start at 0, so the first
// frame covers the time since the timer started.
void Engine::RecordFrameEnd(const std::int64_t currentTicks)
{
    const double rawSeconds = GameTimer::GetInstance().TicksToMilliseconds(currentTicks - m_lastFrameTicks) / 1000.0;
    ++m_frameCount;
    m_frameSeconds = static_cast<float>(rawSeconds);
    m_totalSeconds += rawSeconds;
    m_lastFrameTicks = currentTicks;
    if (m_longOperationCredit > 0.0f) {
        // A frame of 0.5 s with 0.45 s of credit becomes 0.05 s. Credit larger than the frame
        // gives 0, and the rest is dropped, not carried over.
        m_frameSeconds = m_frameSeconds > m_longOperationCredit ? m_frameSeconds - m_longOperationCredit : 0.0f;
        m_longOperationCredit = 0.0f;
    }
    // The cap comes after the credit; applied first, it would cut that 0.5 s to 0.1 s and the
    // credit would then leave nothing.
    if (m_frameSeconds > MaxFrameSeconds)
        m_frameSeconds = MaxFrameSeconds;
}

// Profiles and session are asked for anew on each tick and may be null; the game info tick runs
// only while its holder is set.
void Engine::TickSubsystems()
{
    if (ProfilesInterface* const profiles = GetProfiles())
        profiles->Tick();
    if (SessionInterface* const session = GetSession())
        session->Tick();
    if (m_gameInfo)
        TickGameInfo();
}

} // namespace Kestrum
