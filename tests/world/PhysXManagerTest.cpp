#include "tests/world/PhysicsWorldTestSupport.h"
#include "world/physics/PhysXOutputStream.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace Kestrum::Test {
namespace {

TEST(PhysXManagerStepTest, FrameTimesAreSteppedInClampedSubsteps)
{
    struct Case {
        float frame;
        float seconds;
        std::uint32_t substeps;
        float substep;
    };
    const Case cases[] = {
        {0.25f, 0.1f, 5, 0.02f},       {0.001f, 0.001f, 1, 0.0025f}, {0.05f, 0.05f, 3, 0.0166667f},
        {0.02f, 0.02f, 1, 0.02f},      {0.0f, 0.0f, 1, 0.0025f},     {0.1f, 0.1f, 5, 0.02f},
        {-1.0f, 0.0f, 1, 0.0025f},     {0.021f, 0.021f, 2, 0.0105f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        const PhysXManager::StepTiming timing = PhysXManager::ComputeStepTiming(c.frame);
        EXPECT_FLOAT_EQ(timing.seconds, c.seconds);
        EXPECT_EQ(timing.substeps, c.substeps);
        EXPECT_NEAR(timing.substep, c.substep, 1e-6f);
    }
}

TEST(PhysXManagerStepTest, WithoutASceneTheStepOnlyRunsAndIsWaitedFor)
{
    JobManager jobs(2);
    PhysXManager manager;
    ASSERT_TRUE(manager.Initialize());
    manager.BeginSimulation(0.02f);
    manager.EndSimulation(true);
    EXPECT_FALSE(manager.IsSimulating());
    EXPECT_EQ(manager.GetPendingContactReportCount(), 0u);
    EXPECT_FALSE(manager.DispatchContactReport());
    EXPECT_FALSE(manager.DispatchTriggerReport());
    manager.Shutdown();
    EXPECT_FALSE(manager.IsInitialized());
}

TEST(PhysXManagerStepTest, ASceneNeedsTheSdkAndOnlyOneSdkExists)
{
    PhysXManager first;
    PhysXManager second;
    ASSERT_TRUE(first.Initialize());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(second.Initialize());
    EXPECT_FALSE(second.CreateScene(Vector3D(), AABB(), PhysXGroupCollisionList()));
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("the physics SDK could not be created"), std::string::npos);
    EXPECT_NE(messages.find("cannot be created without the physics SDK"), std::string::npos);
    EXPECT_EQ(second.GetScene(), nullptr);
    first.Shutdown();
    EXPECT_TRUE(second.Initialize());
}

TEST(PhysXOutputStreamTest, EachDistinctMessageIsWrittenOnce)
{
    PhysXOutputStream output;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
        output.ReportError(Physics::ErrorCode::InvalidParameter, "the same", __FILE__, __LINE__);
    output.ReportError(Physics::ErrorCode::InvalidOperation, "another", __FILE__, __LINE__);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, "Kestrum: physics error 1: the same\nKestrum: physics error 2: another\n");
    EXPECT_EQ(output.GetReportCount(), 4u);
    EXPECT_EQ(output.GetDistinctMessageCount(), 2u);
}

using PhysXManagerTest = PhysicsWorldFixture;

TEST_F(PhysXManagerTest, TheStepSimulatesTheSceneOnAWorker)
{
    Physics::Actor* const box = scene->CreateBoxActor(Box(Vector3D(0.0f, 0.0f, 100.0f), Vector3D(5.0f, 5.0f, 5.0f)));
    ASSERT_NE(box, nullptr);
    Frame(0.05f);
    EXPECT_EQ(manager.GetLastStepTiming().substeps, 3u);
    EXPECT_EQ(scene->GetStatistics().lastSubstepCount, 3u);
    EXPECT_LT(box->GetGlobalPosition().z, 100.0f);
    EXPECT_FALSE(manager.IsSimulating());
}

TEST_F(PhysXManagerTest, ReportsAreDispatchedOnTheMainThreadOldestFirst)
{
    Object& a = MakeObject();
    Object& b = MakeObject();
    RecordingGameComponent& gameA = GiveGameComponent(a);
    RecordingGameComponent& gameB = GiveGameComponent(b);
    for (std::uint32_t events : {2u, 8u, 4u}) {
        PhysXContactEvent contact;
        contact.handleA = a.GetHandle();
        contact.nameA = "crate";
        contact.handleB = b.GetHandle();
        contact.nameB = "floor";
        contact.events = events;
        contact.normal = Vector3D(0.0f, 0.0f, 1.0f);
        contact.contactPoint = Vector3D(1.0f, 2.0f, 3.0f);
        scene->GetContactReport().Push(contact);
    }
    EXPECT_EQ(manager.GetPendingContactReportCount(), 3u);
    EXPECT_TRUE(manager.DispatchContactReport());
    ASSERT_EQ(gameA.calls.size(), 1u);
    ASSERT_EQ(gameB.calls.size(), 1u);
    // A hears of B with the names swapped and the normal turned round; B hears of A as reported.
    EXPECT_EQ(gameA.calls[0].other, &b);
    EXPECT_EQ(gameA.calls[0].otherName, "floor");
    EXPECT_EQ(gameA.calls[0].ownName, "crate");
    EXPECT_FLOAT_EQ(gameA.calls[0].normal.z, -1.0f);
    EXPECT_EQ(gameB.calls[0].other, &a);
    EXPECT_EQ(gameB.calls[0].ownName, "floor");
    EXPECT_FLOAT_EQ(gameB.calls[0].normal.z, 1.0f);
    EXPECT_FLOAT_EQ(gameB.calls[0].point.y, 2.0f);
    EXPECT_TRUE(manager.DispatchContactReport());
    EXPECT_FALSE(manager.DispatchContactReport());
    EXPECT_FALSE(manager.DispatchContactReport());
    std::vector<std::uint32_t> order;
    for (const ContactCall& call : gameB.calls) {
        order.push_back(call.events);
        EXPECT_EQ(call.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(order, (std::vector<std::uint32_t>{2u, 8u, 4u}));
}

TEST_F(PhysXManagerTest, WhatIsStillQueuedIsDispatchedBeforeTheNextStep)
{
    Object& a = MakeObject();
    RecordingGameComponent& game = GiveGameComponent(a);
    std::vector<TriggerCall> log;
    a.AddComponent(new RecordingTouchTrigger(1, log));
    PhysXContactEvent contact;
    contact.handleA = a.GetHandle();
    for (int i = 0; i < 50; ++i) {
        scene->GetContactReport().Push(contact);
        scene->GetTriggerReport().Push(PhysXTriggerEvent{a.GetHandle(), a.GetHandle(), 1});
    }
    manager.BeginSimulation(0.02f);
    EXPECT_EQ(manager.GetPendingContactReportCount(), 0u);
    EXPECT_EQ(manager.GetPendingTriggerReportCount(), 0u);
    EXPECT_EQ(game.calls.size(), 50u);
    EXPECT_EQ(log.size(), 50u);
    manager.EndSimulation(false);
}

TEST_F(PhysXManagerTest, ANewSceneReplacesTheOldOne)
{
    StaticBox(Vector3D(), Vector3D(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(scene->GetNxScene()->GetActorCount(), 1u);
    ASSERT_TRUE(manager.CreateScene(Vector3D(0.0f, 0.0f, -10.0f), AABB(), PhysXGroupCollisionList()));
    ASSERT_NE(manager.GetScene(), nullptr);
    EXPECT_EQ(manager.GetScene()->GetNxScene()->GetActorCount(), 0u);
    EXPECT_EQ(manager.GetSdk()->GetSceneCount(), 1u);
    EXPECT_FLOAT_EQ(manager.GetScene()->GetGravity().z, -10.0f);
    manager.DestroyScene();
    EXPECT_EQ(manager.GetScene(), nullptr);
    EXPECT_EQ(manager.GetSdk()->GetSceneCount(), 0u);
    EXPECT_EQ(manager.GetPendingContactReportCount(), 0u);
}

} // namespace
} // namespace Kestrum::Test
