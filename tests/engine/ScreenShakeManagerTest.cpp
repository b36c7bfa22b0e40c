/*
 * Checks the manager's two flags, that the base class adds no shake, and how the process-wide
 * instance is set and cleared. GetShake works on the caller's position and angles in place, so a
 * manager without a shake must leave them as they were.
 */
#include "engine/sound/ScreenShakeManager.h"

#include <gtest/gtest.h>

namespace Kestrum {
namespace {

TEST(ScreenShakeManagerTest, ANewManagerIsDisabledAllowedAndShakesNothing)
{
    ScreenShakeManager manager;
    EXPECT_FALSE(manager.IsEnabled());
    EXPECT_TRUE(manager.IsAllowed());
    // The values are not zero, so clearing the vectors would be noticed as well.
    Vector3D position(1.0f, -2.0f, 3.5f);
    Vector3D angles(0.25f, 0.5f, -0.75f);
    manager.GetShake(position, angles);
    EXPECT_EQ(position.x, 1.0f);
    EXPECT_EQ(position.y, -2.0f);
    EXPECT_EQ(position.z, 3.5f);
    EXPECT_EQ(angles.x, 0.25f);
    EXPECT_EQ(angles.y, 0.5f);
    EXPECT_EQ(angles.z, -0.75f);
}

TEST(ScreenShakeManagerTest, EnabledAndAllowedFlagsAreIndependent)
{
    ScreenShakeManager manager;
    manager.Enable();
    manager.ClearAllowed();
    EXPECT_FALSE(manager.IsAllowed());
    EXPECT_TRUE(manager.IsEnabled());
    manager.SetAllowed();
    EXPECT_TRUE(manager.IsAllowed());
    EXPECT_TRUE(manager.IsEnabled());
    manager.Disable();
    EXPECT_FALSE(manager.IsEnabled());
    EXPECT_TRUE(manager.IsAllowed());
}

// A derived manager adds its shake only while allowed.
class ConstantShake : public ScreenShakeManager {
public:
    void GetShake(Vector3D& position, Vector3D& angles) override
    {
        if (!IsAllowed())
            return;
        position.y += 0.5f;
        angles.z += 0.125f;
    }
};

TEST(ScreenShakeManagerTest, TheFirstManagerIsTheProcessWideOneUntilDestroyed)
{
    ASSERT_EQ(ScreenShakeManager::GetInstance(), nullptr);
    {
        ConstantShake first;
        // Built while the first still exists, so it does not take over as the instance.
        ScreenShakeManager second;
        ASSERT_EQ(ScreenShakeManager::GetInstance(), &first);
        Vector3D position;
        Vector3D angles;
        ScreenShakeManager::GetInstance()->GetShake(position, angles);
        EXPECT_EQ(position.y, 0.5f);
        EXPECT_EQ(angles.z, 0.125f);
        first.ClearAllowed();
        ScreenShakeManager::GetInstance()->GetShake(position, angles);
        // The vectors still hold the earlier shake; a second one would have made this 1.0.
        EXPECT_EQ(position.y, 0.5f);
    }
    EXPECT_EQ(ScreenShakeManager::GetInstance(), nullptr);
}

} // namespace
} // namespace Kestrum
