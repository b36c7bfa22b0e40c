#include "world/animation/AnimationRuntime.h"

#include <gtest/gtest.h>

#include <vector>

namespace Kestrum::Test {
namespace {

std::vector<int> g_ran;

void RunFirst() { g_ran.push_back(1); }
void RunSecond() { g_ran.push_back(2); }
void QueueAnother()
{
    g_ran.push_back(3);
    AnimationRuntime::GetInstance()->QueueMainThreadWork(AnimationRuntime::MainThreadWork::FromFunction(&RunFirst));
}

class AnimationRuntimeTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_ran.clear();
        ASSERT_TRUE(AnimationRuntime::Create());
    }
    void TearDown() override { AnimationRuntime::Destroy(); }
};

TEST_F(AnimationRuntimeTest, OneRuntimeAtATime)
{
    EXPECT_NE(AnimationRuntime::GetInstance(), nullptr);
    EXPECT_FALSE(AnimationRuntime::Create());
    AnimationRuntime::Destroy();
    EXPECT_EQ(AnimationRuntime::GetInstance(), nullptr);
    AnimationRuntime::Tick();
    AnimationRuntime::Destroy();
    EXPECT_TRUE(AnimationRuntime::Create());
}

TEST_F(AnimationRuntimeTest, TickRunsQueuedWorkInOrderAndWorkQueuedMeanwhileWaits)
{
    AnimationRuntime& runtime = *AnimationRuntime::GetInstance();
    runtime.QueueMainThreadWork(AnimationRuntime::MainThreadWork::FromFunction(&RunSecond));
    runtime.QueueMainThreadWork(AnimationRuntime::MainThreadWork::FromFunction(&QueueAnother));
    AnimationRuntime::Tick();
    EXPECT_EQ(g_ran, (std::vector<int>{2, 3}));
    EXPECT_EQ(runtime.GetPendingWorkCount(), 1u);
    AnimationRuntime::Tick();
    EXPECT_EQ(g_ran, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(runtime.GetTickCount(), 2u);
}

TEST_F(AnimationRuntimeTest, DestroyRunsTheWorkStillQueued)
{
    AnimationRuntime::GetInstance()->QueueMainThreadWork(AnimationRuntime::MainThreadWork::FromFunction(&RunFirst));
    AnimationRuntime::Destroy();
    EXPECT_EQ(g_ran, (std::vector<int>{1}));
}

} // namespace
} // namespace Kestrum::Test
