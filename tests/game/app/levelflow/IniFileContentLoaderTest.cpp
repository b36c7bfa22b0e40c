#include "core/content/ContentLoadManager.h"
#include "core/files/CoreStartup.h"
#include "core/jobs/JobManager.h"
#include "core/settings/IniSection.h"
#include "core/threads/Thread.h"
#include "game/app/levelflow/GameDataRegistry.h"
#include "game/app/levelflow/IniFileContentLoader.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum::Test {
namespace {

using TestSupport::WaitUntil;

enum class IniLoaderPlace { Main, File, Other };

IniLoaderPlace CurrentIniIniLoaderPlace()
{
    if (IsMainThread())
        return IniLoaderPlace::Main;
    return IsSpecialThread() ? IniLoaderPlace::File : IniLoaderPlace::Other;
}

// What the section visitors saw: visitor, section and whether it ran on the main thread.
std::mutex g_iniVisitsMutex;
std::vector<std::string> g_iniVisits;
std::atomic<int> g_iniVisitsOffMain{0};

void NoteIniVisit(const char* visitor, const IniSection& section)
{
    if (!IsMainThread())
        ++g_iniVisitsOffMain;
    const std::lock_guard<std::mutex> lock(g_iniVisitsMutex);
    g_iniVisits.push_back(std::string(visitor) + " " + section.GetName().CStr());
}
void VisitIniFirst(const IniSection& section) { NoteIniVisit("first", section); }
void VisitIniSecond(const IniSection& section) { NoteIniVisit("second", section); }

// The loader with a record of where each of its steps was asked to run, where it ran and what it answered.
class RecordingIniLoader : public IniFileContentLoader {
public:
    struct Step {
        ContentLoadStep asked;
        IniLoaderPlace ranOn;
        ContentLoadStep answered;
    };

    using IniFileContentLoader::IniFileContentLoader;
    ~RecordingIniLoader() override { WaitForCompletion(); }

    // Read only once the loader is at rest.
    const std::vector<Step>& GetSteps() const { return m_steps; }

protected:
    ContentLoadStep LoadContent() override
    {
        const ContentLoadStep asked = GetStepCode();
        const IniLoaderPlace place = CurrentIniIniLoaderPlace();
        const ContentLoadStep answered = IniFileContentLoader::LoadContent();
        m_steps.push_back({asked, place, answered});
        return answered;
    }

private:
    std::vector<Step> m_steps;
};

// A config folder on disk, a job manager whose special worker is the file thread, and a content load manager with
// the "IniFile" type; the test thread is the main thread and runs only main-thread jobs.
class IniFileContentLoaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetMainThreadId(Thread::GetThisThreadId());
        ASSERT_TRUE(CoreInitialize(String(m_folder.GetBaseFolder().c_str())));
        m_jobs = new JobManager(2);
        ASSERT_TRUE(WaitUntil([&] { return m_jobs->GetSpecialWorker().IsSpecial(); }));
        m_content = new ContentLoadManager();
        RegisterIniFileContentType();
        {
            const std::lock_guard<std::mutex> lock(g_iniVisitsMutex);
            g_iniVisits.clear();
        }
        g_iniVisitsOffMain = 0;
        GameDataRegistry::RemoveAllSectionVisitors();
        GameDataRegistry::AddSectionVisitor(&VisitIniFirst);
        GameDataRegistry::AddSectionVisitor(&VisitIniSecond);
    }
    void TearDown() override
    {
        GameDataRegistry::RemoveAllSectionVisitors();
        UnregisterIniFileContentType();
        delete m_content;
        delete m_jobs;
        CoreShutdown();
    }

    void WriteConfig(const char* name, const char* text)
    {
        WriteTextFile(m_folder.GetPath() / "Data" / "Config" / name, text);
    }

    static FilePath ConfigPath(const char* name) { return FilePath::CreateConfigFilePath(String(name)); }

    // Starts the loader and runs main-thread jobs on this thread until it is at rest.
    bool RunToRest(IniFileContentLoader& loader)
    {
        loader.Start();
        return WaitUntil([&] {
            m_jobs->RunPendingJobs(Job::LowestPriority, false);
            return !loader.IsLoading();
        });
    }

    static std::vector<std::string> Visits()
    {
        const std::lock_guard<std::mutex> lock(g_iniVisitsMutex);
        return g_iniVisits;
    }

    EngineContentFolder m_folder;
    JobManager* m_jobs = nullptr;
    ContentLoadManager* m_content = nullptr;
};

using IniStep = ContentLoadStep;

// A large file's visits are spread over main-thread steps of about KeysPerMainThreadStep keys.
TEST_F(IniFileContentLoaderTest, TheFileIsParsedOnTheFileThreadAndVisitedOnTheMainThreadOnly)
{
    static_assert(IniFileContentLoader::KeysPerMainThreadStep == 256);
    WriteConfig("Good.ini", "Loose=1\n[Beta]\ny=2\n[Alpha]\nx=1\n[Empty]\n");
    WriteConfig("Duplicate.ini", "[Alpha]\nx=1\n[Alpha]\ny=2\n");
    WriteConfig("Cycle.ini", "#include \"Cycle.ini\"\n[Alpha]\nx=1\n");
    std::string large;
    std::vector<std::string> largeSections;
    for (int index = 0; index < 600; ++index) {
        largeSections.push_back("S" + std::to_string(index));
        large += "[" + largeSections.back() + "]\nKey=" + std::to_string(index) + "\n";
    }
    WriteConfig("Large.ini", large.c_str());
    struct Case {
        const char* file;
        std::vector<IniStep> answers;
        std::vector<std::string> sections;
    };
    const Case cases[] = {
        {"Good.ini", {IniStep::OnMainThread, IniStep::Done}, {"DefaultSection", "Beta", "Alpha", "Empty"}},
        {"Missing.ini", {IniStep::Failed}, {}},
        {"Duplicate.ini", {IniStep::Failed}, {}},
        {"Cycle.ini", {IniStep::Failed}, {}},
        {"Large.ini", {IniStep::OnMainThread, IniStep::OnMainThread, IniStep::OnMainThread, IniStep::Done}, largeSections},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        {
            const std::lock_guard<std::mutex> lock(g_iniVisitsMutex);
            g_iniVisits.clear();
        }
        RecordingIniLoader loader(ConfigPath(c.file));
        ASSERT_TRUE(RunToRest(loader));
        EXPECT_EQ(loader.GetState(), c.answers.back() == IniStep::Done ? JobState::Complete : JobState::Failed);
        ASSERT_EQ(loader.GetSteps().size(), c.answers.size());
        for (std::size_t index = 0; index < c.answers.size(); ++index) {
            const RecordingIniLoader::Step& step = loader.GetSteps()[index];
            EXPECT_EQ(step.asked, index == 0 ? IniStep::OnSpecialWorker : IniStep::OnMainThread) << index;
            EXPECT_EQ(step.ranOn, index == 0 ? IniLoaderPlace::File : IniLoaderPlace::Main) << index;
            EXPECT_EQ(step.answered, c.answers[index]) << index;
        }
        // Every section once, in the file's order, each through the visitors in the order they were added.
        std::vector<std::string> expected;
        for (const std::string& section : c.sections) {
            expected.push_back("first " + section);
            expected.push_back("second " + section);
        }
        EXPECT_EQ(Visits(), expected);
    }
    EXPECT_EQ(g_iniVisitsOffMain.load(), 0);
}

// A step that lands on neither the file thread nor the main thread fails the load: here the job manager's special
// worker runs the first step after another thread was made the file thread.
TEST_F(IniFileContentLoaderTest, AStepOnAnyOtherThreadFailsTheLoad)
{
    WriteConfig("Good.ini", "[Alpha]\nx=1\n");
    TestSupport::Gate release;
    std::atomic<std::uint32_t> injected{0};
    std::thread fileThread([&] {
        injected.store(Thread::GetThisThreadId());
        release.Wait();
    });
    ASSERT_TRUE(WaitUntil([&] { return injected.load() != 0; }));
    SetSpecialThreadId(injected.load());

    RecordingIniLoader loader(ConfigPath("Good.ini"));
    const bool rested = RunToRest(loader);
    release.Open();
    fileThread.join();
    ASSERT_TRUE(rested);
    ASSERT_EQ(loader.GetSteps().size(), 1u);
    EXPECT_EQ(loader.GetSteps()[0].ranOn, IniLoaderPlace::Other);
    EXPECT_EQ(loader.GetSteps()[0].answered, IniStep::Failed);
    EXPECT_EQ(loader.GetState(), JobState::Failed);
    EXPECT_EQ(loader.GetFile().GetSectionCount(), 0u) << "nothing was parsed";
    EXPECT_TRUE(Visits().empty());
}

// Keeps the only worker busy until a gate opens.
class IniLoaderBlockingJob : public Job {
public:
    IniLoaderBlockingJob() : Job(true, Job::LowestPriority, 0, false) {}
    ~IniLoaderBlockingJob() override { WaitUntilJobIsNotRunning(); }

    std::atomic<bool> running{false};
    TestSupport::Gate gate;

protected:
    JobState Execute() override
    {
        running.store(true);
        gate.Wait();
        return JobState::Complete;
    }
    void OnResetJob() override {}
};

// Where the main thread is also the file thread, the step asked for tells the parse from the visit: one parse, one
// visit. The manager's own special worker is kept busy meanwhile, so this thread runs both steps.
TEST_F(IniFileContentLoaderTest, OneThreadForBothStepsParsesOnceAndVisitsOnce)
{
    WriteConfig("Good.ini", "[Alpha]\nx=1\n");
    delete m_jobs;
    m_jobs = new JobManager(1);
    ASSERT_TRUE(WaitUntil([&] { return m_jobs->GetSpecialWorker().IsSpecial(); }));
    IniLoaderBlockingJob blocker;
    blocker.StartJob(false);
    ASSERT_TRUE(WaitUntil([&] { return blocker.running.load(); }));
    SetSpecialThreadId(Thread::GetThisThreadId());

    RecordingIniLoader loader(ConfigPath("Good.ini"));
    loader.Start();
    const bool rested = WaitUntil([&] {
        // As the special thread, this thread serves the special queue when the main one is empty.
        m_jobs->RunPendingJobs(Job::LowestPriority, false);
        return !loader.IsLoading();
    });
    blocker.gate.Open();
    ASSERT_TRUE(rested);
    EXPECT_EQ(loader.GetState(), JobState::Complete);
    ASSERT_EQ(loader.GetSteps().size(), 2u);
    EXPECT_EQ(loader.GetSteps()[0].asked, IniStep::OnSpecialWorker);
    EXPECT_EQ(loader.GetSteps()[1].asked, IniStep::OnMainThread);
    EXPECT_EQ(loader.GetSteps()[1].answered, IniStep::Done);
    EXPECT_EQ(Visits(), (std::vector<std::string>{"first Alpha", "second Alpha"}));
}

// Through the content system: the "IniFile" type's loads end loaded or failed, and only the loaded file's
// sections reach the visitors.
TEST_F(IniFileContentLoaderTest, TheIniFileContentTypeEndsLoadedOrFailed)
{
    WriteConfig("Good.ini", "[Alpha]\nx=1\n");
    WriteConfig("Duplicate.ini", "[Alpha]\nx=1\n[Alpha]\ny=2\n");
    const HString type("IniFile");
    const ContentId good(ConfigPath("Good.ini"));
    const ContentId duplicate(ConfigPath("Duplicate.ini"));
    const ContentId missing(ConfigPath("Missing.ini"));
    for (const ContentId& id : {good, duplicate, missing})
        m_content->Load(type, id, false);
    ASSERT_TRUE(WaitUntil([&] {
        m_content->Tick();
        m_jobs->RunPendingJobs(Job::LowestPriority, false);
        return m_content->IsIdle();
    }));
    EXPECT_EQ(m_content->GetState(type, good), ContentState::Loaded);
    EXPECT_EQ(m_content->GetState(type, duplicate), ContentState::Failed);
    EXPECT_EQ(m_content->GetState(type, missing), ContentState::Failed);
    EXPECT_EQ(Visits(), (std::vector<std::string>{"first Alpha", "second Alpha"}));
    EXPECT_EQ(g_iniVisitsOffMain.load(), 0);
    m_content->UnloadContent(AllContentGroups);
}

} // namespace
} // namespace Kestrum::Test
