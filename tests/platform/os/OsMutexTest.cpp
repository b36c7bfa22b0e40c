/*
 * Checks that a RecursiveMutex's owner can lock it twice and unlock twice.
 */
#include "platform/os/OsMutex.h"

#include <gtest/gtest.h>

namespace Kestrum::OS {

TEST(OsMutex, OwnerMayLockAgain)
{
    RecursiveMutex mutex;
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
    mutex.Unlock();
}

} // namespace Kestrum::OS
