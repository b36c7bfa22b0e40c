/*
 * Checks that the engine owns the scene manager it is given: replacing it, setting null, shutting
 * down and destroying the engine must clear it first and delete it second. RecordingSceneManager
 * appends both steps to a log owned by the test, and comparing the entire log catches a wrong
 * order or a repeated step. The log must outlive the engine, because the manager's destructor
 * still writes to it.
 */
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/TestEngines.h"
#include "world/scene/BasicSceneManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

class RecordingSceneManager : public BasicSceneManager {
public:
    RecordingSceneManager(std::vector<std::string>& log, std::string name)
        : m_log(log)
        , m_name(std::move(name))
    {
    }
    ~RecordingSceneManager() override { m_log.push_back("delete " + m_name); }
    void Clear() override
    {
        m_log.push_back("clear " + m_name);
        BasicSceneManager::Clear();
    }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

TEST(EngineSceneManagerTest, ReplacingClearsAndDeletesTheOldOne)
{
    std::vector<std::string> log;
    ScriptedClockEngine engine;
    RecordingSceneManager* const first = new RecordingSceneManager(log, "first");
    engine.SetSceneManager(first);
    EXPECT_EQ(engine.GetSceneManager(), first);
    engine.SetSceneManager(new RecordingSceneManager(log, "second"));
    EXPECT_EQ(log, (std::vector<std::string>{"clear first", "delete first"}));
    engine.SetSceneManager(nullptr);
    EXPECT_EQ(engine.GetSceneManager(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"clear first", "delete first", "clear second", "delete second"}));
    // Nothing is held any more, so a further null must neither clear nor delete: the log stays at
    // four entries.
    engine.SetSceneManager(nullptr);
    EXPECT_EQ(log.size(), 4u);
}

TEST(EngineSceneManagerTest, ShutdownClearsAndDeletesTheSceneManagerAndToleratesNone)
{
    // The second pass gives the engine no manager, so Shutdown has nothing to clear and the log
    // must stay empty.
    for (const bool withSceneManager : {true, false}) {
        std::vector<std::string> log;
        const EngineContentFolder content;
        RecordingEngine engine(content.GetBaseFolder());
        ASSERT_TRUE(engine.Initialize());
        if (withSceneManager)
            engine.SetSceneManager(new RecordingSceneManager(log, "scene"));
        engine.Shutdown();
        EXPECT_EQ(engine.GetSceneManager(), nullptr);
        const std::vector<std::string> expected =
            withSceneManager ? std::vector<std::string>{"clear scene", "delete scene"} : std::vector<std::string>{};
        EXPECT_EQ(log, expected);
    }
}

TEST(EngineSceneManagerTest, TheEngineDeletesASceneManagerStillHeld)
{
    std::vector<std::string> log;
    {
        // The inner block ends the engine before the log is read. Shutdown is not called, so
        // destruction alone has to clear and delete.
        ScriptedClockEngine engine;
        engine.SetSceneManager(new RecordingSceneManager(log, "scene"));
    }
    EXPECT_EQ(log, (std::vector<std::string>{"clear scene", "delete scene"}));
}

} // namespace
} // namespace Kestrum::Test
