/*
 * Checks how FxInstance handles share one instance: copies turn invalid together, letting go of
 * copies leaves the instance unheld, and listeners are told when it is destroyed. The tests take
 * either a copy of the handle CreateFx returns, which holds the instance, or a reference to that
 * master handle, which does not. That difference decides what an update pass may release.
 */
#include "fx/runtime/FxInstance.h"
#include "fx/runtime/Listener.h"
#include "tests/fx/runtime/FxTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

using FxTest::CallbackListener;

class FxHandleTest : public FxTest::ManagerFixture {
protected:
    void SetUp() override
    {
        ManagerFixture::SetUp();
        // Boom has two phases so that the name "B" and the index 1 mean the same one in the calls
        // below.
        ASSERT_TRUE(Load("bank H\nfx Boom id 5 duration 2 { phase A 1\nphase B 1 }\nfx Other id 6 duration 1 { }"));
    }
};

TEST_F(FxHandleTest, CopiesGoInvalidWithTheirInstance)
{
    FxTest::RecordingErrorHandler errors;
    Lumora::FxInstance copy = m_manager->CreateFx("Boom", nullptr);
    ASSERT_TRUE(copy.IsValid());
    Lumora::FxInstance second(copy);
    Lumora::FxInstance third;
    third = second;
    // Assigning a handle to itself must not let go of the instance it refers to.
    third = third;
    EXPECT_TRUE(third.IsValid());
    EXPECT_STREQ(third.GetName(), "Boom");
    EXPECT_EQ(third.GetId(), 5);
    EXPECT_EQ(third.GetManager(), m_manager);

    second.Destroy();
    // An invalid handle answers with neutral values and does not fail. It counts as finished, so a
    // caller that waits for the end stops waiting.
    for (Lumora::FxInstance* handle : {&copy, &second, &third}) {
        EXPECT_FALSE(handle->IsValid());
        EXPECT_EQ(handle->GetInstanceData(), nullptr);
        EXPECT_STREQ(handle->GetName(), "");
        EXPECT_EQ(handle->GetId(), -1);
        EXPECT_TRUE(handle->IsFinished());
        EXPECT_TRUE(handle->IsInFinalPass());
        EXPECT_EQ(handle->GetPhaseCount(), 0u);
        EXPECT_EQ(handle->GetComponentsBegin(), nullptr);
        EXPECT_FALSE(handle->SetInput("x", 1));
    }
    // Emptied here so that the exact list below holds just the reports of the five calls that
    // follow.
    errors.Clear();
    copy.Play();
    copy.Pause();
    CallbackListener listener;
    copy.AddListener(&listener);
    copy.SetPhase("B");
    copy.SetPhase(1u);
    EXPECT_EQ(errors.messages,
              (std::vector<std::string>{"Called Play on an invalid FxInstance.", "Called Pause on an invalid FxInstance.",
                                        "Attempting to listen to an invalid FxInstance.",
                                        "Attempting to set an invalid FxInstance to phase \"B\".",
                                        "Attempting to set an invalid FxInstance to phase index 1."}));
    copy.Stop(true);
    copy.Destroy();
    EXPECT_EQ(m_manager->GetBankCount(), 1u);
}

TEST_F(FxHandleTest, ReleasingCopiesInAnyOrderLeavesTheInstanceUnheld)
{
    // Four of the six possible orders, chosen so that each copy is the first to go at least once.
    const int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {1, 2, 0}};
    for (const auto& order : orders) {
        // Taken by reference, since a copy would itself hold the instance. It must not be used
        // after the update below, as the master handle goes with its instance.
        Lumora::FxInstance& master = m_manager->CreateFx("Boom", nullptr);
        std::vector<Lumora::FxInstance> copies;
        // Keeps the vector from reallocating, which would make further handles while the copies
        // are being counted on.
        copies.reserve(3);
        for (int i = 0; i < 3; ++i)
            copies.push_back(master);
        EXPECT_TRUE(master.HasSuccessor());
        for (const int index : order) {
            copies[index].Reset();
            EXPECT_TRUE(master.IsValid());
        }
        EXPECT_FALSE(master.HasSuccessor());
        // Unheld and paused: released by the next update pass.
        master.Pause();
        // No time passes, so the release cannot come from Boom reaching its 2 second duration.
        m_manager->Update(0.0f);
        EXPECT_EQ(m_manager->GetBankCount(), 1u);
    }
    struct Count : Lumora::InstanceVisitor {
        void Visit(Lumora::FxInstance&) override { ++count; }
        int count = 0;
    } counter;
    m_manager->VisitInstances(counter);
    EXPECT_EQ(counter.count, 0);
}

TEST_F(FxHandleTest, ListenersHearTheDestructionOnce)
{
    Lumora::FxInstance first = m_manager->CreateFx("Boom", nullptr);
    Lumora::FxInstance second = m_manager->CreateFx("Other", nullptr);
    CallbackListener moved;
    first.AddListener(&moved);
    // A listener is attached to one instance at a time: adding it here takes it away from the
    // first, whose destruction then makes no call.
    second.AddListener(&moved);
    EXPECT_TRUE(moved.IsAttached());
    first.Destroy();
    EXPECT_EQ(moved.calls, 0);

    // A listener that destroys its own instance from the callback changes nothing.
    Lumora::FxInstance keep = second;
    // keep is captured by reference, so the callback destroys the very instance whose destruction
    // is being announced.
    CallbackListener destroying([&] { keep.Destroy(); });
    second.AddListener(&destroying);
    FxTest::RecordingErrorHandler errors;
    // A null listener on a valid instance gives the same message as an invalid handle.
    second.AddListener(nullptr);
    EXPECT_EQ(errors.Last(), "Attempting to listen to an invalid FxInstance.");
    m_manager->DestroyFx(second);
    EXPECT_EQ(moved.calls, 1);
    EXPECT_EQ(destroying.calls, 1);
    EXPECT_FALSE(moved.IsAttached());
    EXPECT_FALSE(keep.IsValid());

    // A listener deleted before its instance simply leaves the list.
    Lumora::FxInstance third = m_manager->CreateFx("Other", nullptr);
    {
        // The scope ends before the instance is destroyed, so the destructor has to detach the
        // listener or the instance would call a dead object.
        CallbackListener shortLived;
        third.AddListener(&shortLived);
    }
    third.Destroy();
}

} // namespace
} // namespace Kestrum
