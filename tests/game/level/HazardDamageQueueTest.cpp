/*
 * Checks the queue without any hazards: entries carry bare handle numbers, and the recorder set as
 * the applier lists them in the order they are applied.
 */
#include "game/level/HazardDamageQueue.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace Kestrum::Test {
namespace {

HazardDamageEntry Damage(std::int32_t hazard)
{
    HazardDamageEntry entry;
    entry.hazardHandle = hazard;
    entry.damage.Amount = 10.0f;
    return entry;
}

TEST(HazardDamageQueueTest, AppliesTheOldestEntryFirst)
{
    HazardDamageQueue queue;
    DamageRecorder recorder;
    queue.SetApplier(HazardDamageQueue::Applier::FromMember(&recorder, &DamageRecorder::Apply));
    // With nothing queued the applier must not be called.
    queue.ProcessOne();
    EXPECT_TRUE(recorder.hazards.empty());

    queue.Queue(Damage(1));
    queue.Queue(Damage(2));
    EXPECT_EQ(queue.GetPendingCount(), 2u);
    queue.ProcessOne();
    // Added while entry 2 is still waiting, so 3 has to come out after it.
    queue.Queue(Damage(3));
    while (queue.GetPendingCount() > 0)
        queue.ProcessOne();
    queue.ProcessOne();
    EXPECT_EQ(recorder.hazards, (std::vector<std::int32_t>{1, 2, 3}));

    // The queue is reused once drained.
    queue.Queue(Damage(4));
    queue.ProcessOne();
    EXPECT_EQ(recorder.hazards.back(), 4);
}

TEST(HazardDamageQueueTest, ClearDropsEverythingQueued)
{
    HazardDamageQueue queue;
    DamageRecorder recorder;
    queue.SetApplier(HazardDamageQueue::Applier::FromMember(&recorder, &DamageRecorder::Apply));
    queue.Queue(Damage(1));
    queue.Queue(Damage(2));
    // Applies entry 1 and leaves 2 for Clear to drop, so the recorder must still hold only 1 at
    // the end.
    queue.ProcessOne();
    queue.Clear();
    EXPECT_EQ(queue.GetPendingCount(), 0u);
    queue.ProcessOne();
    EXPECT_EQ(recorder.hazards, (std::vector<std::int32_t>{1}));
}

} // namespace
} // namespace Kestrum::Test
