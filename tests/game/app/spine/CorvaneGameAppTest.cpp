/*
 * Runs the whole application on a small content folder and checks its main loop: how many frames
 * it runs, that each one steps physics, and that the wait between frames works off queued hazard
 * damage. Some tests call Run, which goes from start to shutdown by itself, while others call
 * Initialize and Update to look at the state in between. Two more check how a bad frame count is
 * read and which settings the registry accepts.
 */
#include "core/events/GameEventManager.h"
#include "core/settings/NamedIniRegistry.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "platform/physics/Actor.h"
#include "platform/physics/Scene.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXShapeDesc.h"
#include "world/scene/SceneManager.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

TEST(CorvaneGameAppTest, RunsTheNumberOfFramesAskedForAndShutsEverythingDown)
{
    const EngineContentFolder content;
    WriteEmptyLevelsFile(content);
    const Arguments arguments = {"game", "-van", "-frames=3", "-maxfps=1000"};
    {
        // The block destroys the application, so that the instance checks after it see whether the
        // global pointers were cleared.
        CorvaneGameApp application(MakeEngine(content, arguments));
        ASSERT_TRUE(application.IsEngineStarted());
        application.Run();
        EXPECT_EQ(application.GetFrameLimit(), 3u);
        EXPECT_EQ(application.GetUpdateCount(), 3u);
        // The level load's wait for its content ticks the engine too.
        EXPECT_EQ(application.GetEngine().GetFrameCount(), 3u + application.GetContentWaitFrameCount());
        // Run performs the shutdown itself once the frame limit is reached; the test makes no call
        // for it.
        EXPECT_EQ(application.GetState(), GameApp::StateShuttingDown);
    }
    EXPECT_EQ(GameApp::GetInstance(), nullptr);
    EXPECT_EQ(NamedIniRegistry::GetInstance(), nullptr);
    EXPECT_EQ(GameEventManager::GetInstance(), nullptr);
}

TEST(CorvaneGameAppTest, EachUpdateStepsThePhysicsSceneItCreated)
{
    const EngineContentFolder content;
    WriteEmptyLevelsFile(content);
    const Arguments arguments = {"game", "-van"};
    CorvaneGameApp application(MakeEngine(content, arguments));
    ASSERT_TRUE(application.IsEngineStarted());
    application.Initialize();
    PhysXManager& physics = *application.GetEngine().GetPhysicsManager();
    // The scene is made directly on the engine's manager, since the empty levels file provides
    // none. It has strong downward gravity and no group rules.
    ASSERT_TRUE(physics.CreateScene(Vector3D(0.0f, 0.0f, -666.0f), SceneManager::DefaultWorldBounds,
                                    PhysXGroupCollisionList()));
    PhysXShapeDesc box;
    box.kind = PhysXShapeDesc::Box;
    box.halfExtents = Vector3D(10.0f, 10.0f, 10.0f);
    box.density = 1.0f;
    Physics::Actor* const actor = physics.GetScene()->CreateShapeActor(box);
    ASSERT_NE(actor, nullptr);
    // Three steps of 0.02 s make 0.06 s. Free fall at 666 covers about 0.5 * 666 * 0.06 * 0.06 =
    // 1.2 units in that time, just enough to pass the limit of 1 checked below.
    for (int frame = 0; frame < 3; ++frame)
        application.Update(0.02f);
    // Each update has to finish the step it started, so that the actor's position can be read
    // between frames.
    EXPECT_FALSE(physics.IsSimulating());
    EXPECT_LT(actor->GetGlobalPosition().z, -1.0f);
    // The actor is released through its own scene while that scene still exists, because Shutdown
    // destroys it.
    actor->GetScene().ReleaseActor(*actor);
    application.Shutdown();
    EXPECT_EQ(physics.GetScene(), nullptr);
}

// A value without a number falls back to running without a limit, not to a limit of zero frames.
TEST(CorvaneGameAppTest, AnUnreadableFrameCountMeansNoLimit)
{
    const EngineContentFolder content;
    WriteEmptyLevelsFile(content);
    const Arguments arguments = {"game", "-van", "-frames=many"};
    CorvaneGameApp application(MakeEngine(content, arguments));
    ASSERT_TRUE(application.IsEngineStarted());
    application.Initialize();
    EXPECT_EQ(application.GetFrameLimit(), CorvaneGameApp::NoFrameLimit);
}

TEST(CorvaneGameAppTest, InstallsTheSettingsRegistryHooks)
{
    const EngineContentFolder content;
    WriteEmptyLevelsFile(content);
    const Arguments arguments = {"game", "-van"};
    CorvaneGameApp application(MakeEngine(content, arguments));
    ASSERT_TRUE(application.IsEngineStarted());
    NamedIniRegistry& registry = *application.GetEngine().GetNamedIniRegistry();
    NamedIniKey key;
    key.name = HString("crate");
    // Lines that stand under no section header are refused. The same key is accepted right after
    // with a header, so the refusal must not leave the name taken.
    EXPECT_EQ(registry.Register(key, String("mass=1\nfriction=2\n")), NamedIniRegistry::NotStored);
    EXPECT_EQ(registry.Register(key, String("[Crate]\nmass=1\n")), NamedIniRegistry::Registered);
}

TEST(CorvaneGameAppTest, TheFrameWaitAppliesTheHazardDamageQueue)
{
    const EngineContentFolder content;
    WriteEmptyLevelsFile(content);
    const Arguments arguments = {"game", "-van", "-frames=3", "-maxfps=1000"};
    CorvaneGameApp application(MakeEngine(content, arguments));
    ASSERT_TRUE(application.IsEngineStarted());
    HazardDamageQueue& queue = application.GetHazardDamageQueue();
    // The engine's slot must hold the application's own queue, because the engine's frame wait
    // finds the queue through that slot.
    EXPECT_EQ(application.GetEngine().GetDeferredQueue(DeferredQueueSlot::HazardDamage), &queue);

    DamageRecorder recorder;
    // The recorder takes the place of the applier before Run starts, so every entry applied during
    // the waits is noted.
    queue.SetApplier(HazardDamageQueue::Applier::FromMember(&recorder, &DamageRecorder::Apply));
    for (std::int32_t hazard = 1; hazard <= 3; ++hazard) {
        HazardDamageEntry entry;
        entry.hazardHandle = hazard;
        queue.Queue(entry);
    }
    // The frame waits take 3 -> 1 -> 0.
    application.Run();
    // The first wait takes hazards 1 and 2 and the second takes 3, so a run of three frames is
    // enough to empty the queue. The comparison also fixes the order, first in first out, and that
    // none is applied twice.
    EXPECT_EQ(recorder.hazards, (std::vector<std::int32_t>{1, 2, 3}));
}

} // namespace
} // namespace Kestrum::Test
