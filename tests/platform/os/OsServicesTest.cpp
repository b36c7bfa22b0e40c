/*
 * Checks per-thread values, the monotonic clock with its sleep, and the message box that prints to
 * stderr.
 */
#include "platform/os/OsClock.h"
#include "platform/os/OsMessageBox.h"
#include "platform/os/OsThreadLocal.h"

#include <gtest/gtest.h>

#include <thread>

namespace Kestrum::OS {
namespace {

TEST(OsThreadLocal, EachThreadSeesItsOwnValue)
{
    ThreadLocalSlot slot;
    EXPECT_EQ(slot.GetValue(), nullptr) << "not allocated yet";
    ASSERT_TRUE(slot.Allocate());
    EXPECT_FALSE(slot.Allocate());
    EXPECT_EQ(slot.GetValue(), nullptr);

    int mine = 1;
    int theirs = 2;
    slot.SetValue(&mine);
    // Starts non-null, so a null afterwards proves that the new thread really read an empty slot.
    void* seenByOther = &mine;
    void* otherAfterSet = nullptr;
    std::thread other([&] {
        seenByOther = slot.GetValue();
        slot.SetValue(&theirs);
        otherAfterSet = slot.GetValue();
    });
    // The join must come before the comparisons: it makes the other thread's writes visible here.
    other.join();
    EXPECT_EQ(seenByOther, nullptr);
    EXPECT_EQ(otherAfterSet, &theirs);
    EXPECT_EQ(slot.GetValue(), &mine);

    slot.Free();
    EXPECT_FALSE(slot.IsAllocated());
    EXPECT_EQ(slot.GetValue(), nullptr);
}

TEST(OsClock, NeverGoesBack)
{
    std::int64_t previous = GetMonotonicTicks();
    for (int sample = 0; sample < 1000; ++sample) {
        const std::int64_t now = GetMonotonicTicks();
        // Equal samples pass, as two reads can fall on the same tick.
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(OsClock, SleepsUntilTheClockHasReachedTheGivenTicks)
{
    // The sleep takes an absolute time, so 0 and the negative offset name moments already reached
    // and check that the call returns.
    for (const std::int64_t offset : {std::int64_t{3000000}, std::int64_t{0}, std::int64_t{-1000000000}}) {
        const std::int64_t until = GetMonotonicTicks() + offset;
        SleepUntilMonotonicTicks(until);
        EXPECT_GE(GetMonotonicTicks(), until) << offset;
    }
}

TEST(OsMessageBox, PrintsTitleAndMessageToStderr)
{
    testing::internal::CaptureStderr();
    ShowMessageBox("disk full", "Save");
    ShowMessageBox(nullptr, nullptr);
    // A null title or message prints as empty text, which leaves only the separator.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Save: disk full\n: \n");
}

} // namespace
} // namespace Kestrum::OS
