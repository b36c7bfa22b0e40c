/*
 * Checks the flags that decide whether controllers may vibrate and the rule for the process-wide
 * manager. The tests build their managers as locals, because the first one alive becomes the
 * shared instance and gives that place up when destroyed.
 */
#include "engine/sound/ControllerVibrationManager.h"

#include <gtest/gtest.h>

namespace Kestrum {
namespace {

TEST(VibrationManagerTest, ANewManagerLetsEveryPlayerVibrateAndRunsNoMotor)
{
    ControllerVibrationManager manager;
    EXPECT_FALSE(manager.IsEnabled());
    EXPECT_TRUE(manager.IsAllowed());
    for (std::uint32_t player = 0; player < ControllerVibrationManager::PlayerCount; ++player) {
        EXPECT_TRUE(manager.IsPlayerEnabled(player));
        // Starts away from zero, so the check proves that GetVibration wrote both outputs.
        float left = 0.7f;
        float right = 0.7f;
        manager.GetVibration(player, left, right);
        EXPECT_EQ(left, 0.0f);
        EXPECT_EQ(right, 0.0f);
    }
}

TEST(VibrationManagerTest, PlayerFlagsAreKeptApartAndOutOfRangePlayersAreIgnored)
{
    ControllerVibrationManager manager;
    manager.SetPlayerEnabled(2, false);
    EXPECT_TRUE(manager.IsPlayerEnabled(0));
    EXPECT_TRUE(manager.IsPlayerEnabled(1));
    EXPECT_FALSE(manager.IsPlayerEnabled(2));
    EXPECT_TRUE(manager.IsPlayerEnabled(3));
    manager.SetPlayerEnabled(2, true);
    EXPECT_TRUE(manager.IsPlayerEnabled(2));

    // Player 4 is one past the last: the call changes nobody's flag, and asking about that player
    // answers false.
    manager.SetPlayerEnabled(4, false);
    EXPECT_FALSE(manager.IsPlayerEnabled(4));
    for (std::uint32_t player = 0; player < ControllerVibrationManager::PlayerCount; ++player)
        EXPECT_TRUE(manager.IsPlayerEnabled(player));
}

// Allowed and enabled are separate flags, so changing one in either direction must leave the other
// as it was.
TEST(VibrationManagerTest, AllowingLeavesTheEnabledFlagAlone)
{
    ControllerVibrationManager manager;
    manager.ClearAllowed();
    EXPECT_FALSE(manager.IsAllowed());
    EXPECT_FALSE(manager.IsEnabled());
    manager.Enable();
    manager.SetAllowed();
    EXPECT_TRUE(manager.IsAllowed());
    EXPECT_TRUE(manager.IsEnabled());
    manager.ClearAllowed();
    EXPECT_TRUE(manager.IsEnabled());
    manager.Disable();
    EXPECT_FALSE(manager.IsEnabled());
    EXPECT_FALSE(manager.IsAllowed());
}

TEST(VibrationManagerTest, TheFirstManagerIsTheProcessWideOneUntilDestroyed)
{
    ASSERT_EQ(ControllerVibrationManager::GetInstance(), nullptr);
    {
        ControllerVibrationManager first;
        // A later manager does not replace the first. It is also destroyed first, and the shared
        // pointer is null once both are gone.
        ControllerVibrationManager second;
        EXPECT_EQ(ControllerVibrationManager::GetInstance(), &first);
    }
    EXPECT_EQ(ControllerVibrationManager::GetInstance(), nullptr);
}

} // namespace
} // namespace Kestrum
