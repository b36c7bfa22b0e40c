/*
 * Follows an application through its whole life: building it starts the engine, Run initializes
 * it, loops over frames and shuts it down, and destroying it shuts down and deletes the engine.
 * LoopEngine and LoopApp write what they are asked to do into one shared log, so the tests can
 * compare the order of calls across both. The engine is created with new and handed to the
 * application, so a test must not delete it, nor use it once the application is gone. The log is
 * declared first because both still write to it while being destroyed.
 */
#include "engine/GameApp.h"
#include "engine/SessionInterface.h"
#include "tests/engine/TestEngines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The engine does not define the camera; the application only holds one and deletes it.
namespace Kestrum {
class Camera {
public:
    // Has to be virtual, because the application deletes its camera through a pointer to this base
    // class.
    virtual ~Camera() = default;
};
} // namespace Kestrum

namespace Kestrum::Test {
namespace {

using Log = std::vector<std::string>;

// Rounds to three decimals, so float frame times such as 0.04 can be compared as exact text.
// States go through here too, which is why state 3 is logged as "3.000".
std::string Entry(const char* what, double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%s %.3f", what, value);
    return text;
}

// Ends the program at a chosen tick; frames take 40, 50, 60, ... milliseconds.
class LoopEngine : public ScriptedClockEngine {
public:
    // With startsOK false, Initialize reports failure. Ticks are counted from one, so a last tick
    // of 3 means that the third call to Tick returns false.
    LoopEngine(Log& log, std::uint32_t lastTick, bool startsOK = true)
        : m_log(log)
        , m_lastTick(lastTick)
        , m_startsOK(startsOK)
    {
        std::vector<double> frameEnds;
        double end = 0.0;
        for (int frame = 0; frame < 64; ++frame) {
            // Adds up lengths into clock readings: 40, 90, 150 and so on. Each frame is longer
            // than the default period of 33.3 milliseconds, so one reading is enough to end its
            // wait, and the differing lengths let the log show which frame an entry belongs to.
            end += 40.0 + 10.0 * frame;
            frameEnds.push_back(end);
        }
        SetTickScript(frameEnds);
    }
    ~LoopEngine() override { m_log.push_back("engine destroyed"); }

    // Doesn't call the base class, so no subsystem starts and these tests need no content folder.
    bool Initialize() override
    {
        m_log.push_back("engine initialize");
        return m_startsOK;
    }
    // Logs whether the application can still be found at this point; the expected entry is the
    // plain one.
    void Shutdown() override { m_log.push_back(GameApp::GetInstance() ? "engine shutdown (app set)" : "engine shutdown"); }
    SessionInterface* GetSession() override { return &m_session; }
    bool Tick() override
    {
        ++m_ticks;
        // Taken before the session's own tick, so it shows the state the application had set up
        // before calling the engine.
        m_readyDuringTick.push_back(m_session.IsReadyForJoinRequests());
        BeginFrame();
        // A queued join request has to come out during the engine's tick, ahead of that frame's
        // update.
        m_session.Tick();
        return m_ticks < m_lastTick;
    }

    SessionInterface& GetTestSession() { return m_session; }
    std::uint32_t GetTickCount() const { return m_ticks; }
    const std::vector<bool>& GetReadyDuringTick() const { return m_readyDuringTick; }

private:
    Log& m_log;
    std::uint32_t m_lastTick;
    bool m_startsOK;
    std::uint32_t m_ticks = 0;
    std::vector<bool> m_readyDuringTick;
    SessionInterface m_session;
};

class LoopApp : public GameApp {
public:
    // The base constructor starts the engine, so "engine initialize" is in the log before Run is
    // called.
    LoopApp(LoopEngine& engine, Log& log)
        : GameApp(engine)
        , m_log(log)
    {
    }

    void OnLostConnectionToHost() override {}
    void Initialize() override
    {
        // Noted at the time of the call, because both the state and the long operation have
        // changed by the time Run returns.
        m_log.push_back(Entry("initialize state", GetState()));
        m_initializeInLongOperation = GetEngine().IsInLongOperation();
        if (quitDuringInitialize)
            Quit();
    }
    void Shutdown() override
    {
        m_log.push_back(Entry("shutdown state", GetState()));
        GameApp::Shutdown();
    }
    void Update(float frameSeconds) override
    {
        ++m_updates;
        m_log.push_back(Entry("update", frameSeconds));
        m_updateStates.push_back(GetState());
        // The counter is raised first and so starts at one here, which lets a setting of 0 mean
        // never.
        if (m_updates == quitDuringUpdate)
            Quit();
    }
    void Render(float frameSeconds) override { m_log.push_back(Entry("render", frameSeconds)); }
    void ShowDialogBox(const DialogRequest&) override {}
    void ShowBlockingLoadAnimation() override {}
    void HideBlockingLoadAnimation() override {}
    bool IsInputAllowed() override { return inputAllowed; }
    bool JoinSessionFromCommandLine(String joinText) override
    {
        m_log.push_back(std::string("join ") + joinText.CStr());
        return true;
    }

    // Switches for the tests, to be set after construction and before Run.
    bool quitDuringInitialize = false;
    std::uint32_t quitDuringUpdate = 0;
    bool inputAllowed = true;

    bool WasInitializeInLongOperation() const { return m_initializeInLongOperation; }
    const std::vector<std::int32_t>& GetUpdateStates() const { return m_updateStates; }

private:
    Log& m_log;
    std::uint32_t m_updates = 0;
    bool m_initializeInLongOperation = false;
    std::vector<std::int32_t> m_updateStates;
};

TEST(GameAppTest, RunsFramesUntilTheEngineTickEndsTheProgram)
{
    Log log;
    LoopEngine* const engine = new LoopEngine(log, 3);
    {
        // The inner block destroys the application before the log is compared; otherwise the
        // engine's shutdown and destruction would be missing from it.
        LoopApp application(*engine, log);
        EXPECT_EQ(GameApp::GetInstance(), &application);
        EXPECT_TRUE(application.IsEngineStarted());
        EXPECT_EQ(application.GetState(), GameApp::StateInitializing);
        application.Run();
        EXPECT_TRUE(application.WasInitializeInLongOperation());
        EXPECT_FALSE(engine->IsInLongOperation());
        EXPECT_EQ(application.GetState(), GameApp::StateShuttingDown);
        // Three ticks but only two updates, both in state 1, which lies between initializing and
        // shutting down.
        EXPECT_EQ(application.GetUpdateStates(), (std::vector<std::int32_t>{1, 1}));
        EXPECT_EQ(engine->GetTickCount(), 3u);
    }
    EXPECT_EQ(GameApp::GetInstance(), nullptr);
    // The third tick ended the program: its update and render are skipped. Update and render of one
    // frame get the same frame time. The application is unpublished before the engine shuts down.
    const Log expected = {"engine initialize", "initialize state 0.000", "update 0.040", "render 0.040",
                          "update 0.050",      "render 0.050",           "shutdown state 3.000",
                          "engine shutdown",   "engine destroyed"};
    EXPECT_EQ(log, expected);
}

// Two ticks and one update are what an undisturbed run gives, so the early call must not be
// remembered by Run.
TEST(GameAppTest, QuitBeforeRunHasNoEffect)
{
    Log log;
    LoopEngine* const engine = new LoopEngine(log, 2);
    LoopApp application(*engine, log);
    application.Quit();
    application.Run();
    EXPECT_EQ(engine->GetTickCount(), 2u);
    EXPECT_EQ(application.GetUpdateStates().size(), 1u);
}

TEST(GameAppTest, QuitDuringInitializeRunsNoFrame)
{
    Log log;
    LoopEngine* const engine = new LoopEngine(log, 10);
    LoopApp application(*engine, log);
    application.quitDuringInitialize = true;
    application.Run();
    EXPECT_EQ(engine->GetTickCount(), 0u);
    EXPECT_TRUE(application.GetUpdateStates().empty());
    // Shutdown still runs without a single frame. It's the last entry because the engine itself is
    // shut down only when the application is destroyed, which hasn't happened yet.
    EXPECT_EQ(log.back(), "shutdown state 3.000");
    EXPECT_EQ(application.GetState(), GameApp::StateShuttingDown);
}

TEST(GameAppTest, QuitDuringUpdateLetsThatFramesRenderRun)
{
    Log log;
    LoopEngine* const engine = new LoopEngine(log, 10);
    LoopApp application(*engine, log);
    application.quitDuringUpdate = 2;
    application.Run();
    EXPECT_EQ(engine->GetTickCount(), 2u);
    ASSERT_GE(log.size(), 3u);
    // The second update's frame lasts 50 milliseconds. Its render comes after the call to Quit,
    // and the shutdown follows with no third tick.
    EXPECT_EQ(log[log.size() - 2], "render 0.050");
    EXPECT_EQ(log.back(), "shutdown state 3.000");
}

TEST(GameAppTest, SessionIsReadyForJoinRequestsOnlyWhileTheEngineTicks)
{
    for (const bool inputAllowed : {true, false}) {
        Log log;
        LoopEngine* const engine = new LoopEngine(log, 3);
        LoopApp application(*engine, log);
        application.inputAllowed = inputAllowed;
        // Queued before Run, so the request is already waiting when the first tick comes.
        engine->GetTestSession().QueueJoinRequest(String("lobby-42"));
        application.Run();
        EXPECT_EQ(engine->GetReadyDuringTick(), std::vector<bool>(3, inputAllowed));
        EXPECT_FALSE(engine->GetTestSession().IsReadyForJoinRequests());
        // The join request reaches the application in the first tick that allows input, else it waits.
        const bool joined = std::find(log.begin(), log.end(), "join lobby-42") != log.end();
        EXPECT_EQ(joined, inputAllowed);
        EXPECT_EQ(engine->GetTestSession().HasPendingJoinRequest(), !inputAllowed);
        if (inputAllowed) {
            // Entries 0 and 1 are the engine's and the application's initialization, so the
            // request arrives before the first update.
            EXPECT_EQ(log[2], "join lobby-42");
        }
    }
}

// The constructor returns normally after a failed start, so the caller has to ask IsEngineStarted
// before calling Run.
TEST(GameAppTest, AnEngineThatFailsToStartIsReported)
{
    Log log;
    LoopEngine* const engine = new LoopEngine(log, 1, false);
    LoopApp application(*engine, log);
    EXPECT_FALSE(application.IsEngineStarted());
}

// Counts deletions of its instances.
class CountedCamera : public Camera {
public:
    // The counter is held by reference and must outlive the camera, since the destructor writes to
    // it.
    explicit CountedCamera(int& deletions)
        : m_deletions(deletions)
    {
    }
    ~CountedCamera() override { ++m_deletions; }

private:
    int& m_deletions;
};

TEST(GameAppTest, ShutdownDeletesOnlyTheCameraHeldThen)
{
    Log log;
    int firstDeletions = 0;
    int secondDeletions = 0;
    // Lives on the stack, so the application must never delete it. Being declared before the
    // application, it also outlives it.
    CountedCamera first(firstDeletions);
    LoopEngine* const engine = new LoopEngine(log, 1);
    LoopApp application(*engine, log);
    application.SetCamera(&first);
    EXPECT_EQ(application.GetCamera(), &first);
    // Replacing a camera must leave the old one alone; the caller still owns it. This one is
    // created with new because the application deletes whichever camera it holds at shutdown.
    application.SetCamera(new CountedCamera(secondDeletions));
    EXPECT_EQ(firstDeletions, 0);
    application.Run();
    EXPECT_EQ(firstDeletions, 0);
    EXPECT_EQ(secondDeletions, 1);
    // The pointer is cleared along with the deletion, so nothing can reach the deleted camera
    // through the application.
    EXPECT_EQ(application.GetCamera(), nullptr);
}

} // namespace
} // namespace Kestrum::Test
