/*
 * Checks the pose builder against a plain reference and against hand-picked root movements. The
 * fixture sets up a chain of three bones, builds the inverse bind matrices once from the rig, and
 * keeps the pose in arrays that a test may edit between updates. One test multiplies the same
 * chain with 4x4 matrices and compares the results element by element. The other runs two updates
 * in a row, since root motion is a difference between poses, and then makes a call that must be
 * refused.
 */
#include "world/animation/AnimationPose.h"

#include "core/math/Matrix4D.h"
#include "platform/anim/Network.h"
#include "platform/anim/Rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Kestrum::AnimationTest {
namespace {

// Root, Spine one unit up, Arm one unit along x from the spine; the root turned a quarter about z and
// moved, the arm turned a quarter about x.
class AnimationPoseTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string text = "bone Root -1 1 0 0 0 0 0 0\nbone Spine 0 1 0 0 0 0 0 1\nbone Arm 1 1 0 0 0 1 0 0\n";
        m_rig = Anim::Rig::Locate(text.data(), text.size());
        ASSERT_NE(m_rig, nullptr);
        // Quaternions are given with w first. 0.70710678 is both the sine and the cosine of 45
        // degrees, half of the quarter turn.
        m_rotations[0] = {0.70710678f, 0.0f, 0.0f, 0.70710678f};
        m_rotations[2] = {0.70710678f, 0.70710678f, 0.0f, 0.0f};
        m_positions[0] = {2.0f, 3.0f, 0.0f};
        m_positions[1] = {0.0f, 0.0f, 1.0f};
        m_positions[2] = {1.0f, 0.0f, 0.0f};
        // The buffer refers to the fixture's arrays, so a later write to m_positions or
        // m_rotations reaches the next update without rebuilding it.
        m_pose = {3, m_rotations, m_positions};
        AnimationPose::BuildInverseBindPose(*m_rig, m_inverseBind);
    }

    void TearDown() override { Anim::Rig::Dislocate(m_rig); }

    Anim::Rig* m_rig = nullptr;
    Anim::Quat m_rotations[3];
    Anim::Vec3 m_positions[3];
    Anim::TransformBuffer m_pose;
    Matrix3x4 m_inverseBind[3];
    std::uint16_t m_boneMap[3] = {0, 1, 2};
    AnimationRootMotion m_rootMotion;
    Matrix3x4 m_rigPose[3];
    Matrix3x4 m_skinning[3];
};

TEST_F(AnimationPoseTest, MatchesTheSameProductTakenWithFourByFourMatrices)
{
    ASSERT_TRUE(AnimationPose::UpdatePose(*m_rig, m_pose, m_inverseBind, m_boneMap, 3, AnimationPose::MirrorNone,
                                          m_rootMotion, m_rigPose, m_skinning));
    Matrix4D world[3];
    Matrix4D bind[3];
    for (int bone = 0; bone < 3; ++bone) {
        const Quaternion rotation(m_rotations[bone].w, m_rotations[bone].x, m_rotations[bone].y, m_rotations[bone].z);
        const Vector3D position(m_positions[bone].x, m_positions[bone].y, m_positions[bone].z);
        const Matrix4D local = Matrix4D::CreateFromRotationAndTranslation(rotation, position);
        // Each bone's parent is the one before it, so world[bone - 1] is the parent's transform.
        // With the spine unturned, the arm lands at (2, 3, 0) + (0, 0, 1) + (0, 1, 0) = (2, 4, 1),
        // its x offset having been turned onto y by the root.
        world[bone] = bone == 0 ? local : world[bone - 1] * local;
        // The bind pose has no rotations, so it is a sum of offsets: the arm's bind position is
        // (1, 0, 1).
        bind[bone] = bone == 0 ? Matrix4D() : bind[bone - 1] * (bone == 2 ? Matrix4D::CreateTranslation(1, 0, 0)
                                                                          : Matrix4D::CreateTranslation(0, 0, 1));
        const Matrix3x4 expectedPose(world[bone]);
        // Skinning first takes a vertex out of the bind pose and then into the posed one; for a
        // bone still in its bind pose the product is the identity.
        const Matrix3x4 expectedSkin(world[bone] * bind[bone].Inverse());
        for (int element = 0; element < 12; ++element) {
            EXPECT_NEAR(m_rigPose[bone].m[element], expectedPose.m[element], 1e-5f) << bone << "/" << element;
            EXPECT_NEAR(m_skinning[bone].m[element], expectedSkin.m[element], 1e-5f) << bone << "/" << element;
        }
    }
}

TEST_F(AnimationPoseTest, RootMotionArrivesInEngineTypesAndUnknownMirrorsAreRefused)
{
    m_rootMotion.enabled = true;
    ASSERT_TRUE(AnimationPose::UpdatePose(*m_rig, m_pose, m_inverseBind, m_boneMap, 3, AnimationPose::MirrorNone,
                                          m_rootMotion, m_rigPose, m_skinning));
    // The first update has no earlier pose to compare with, so it only primes the state; deltas
    // come from the second one.
    EXPECT_TRUE(m_rootMotion.primed);
    m_positions[0] = {2.5f, 3.0f, 1.0f};
    // Half a turn about z, against a quarter turn before, leaves a delta of a quarter turn.
    m_rotations[0] = {0.0f, 0.0f, 0.0f, 1.0f};
    ASSERT_TRUE(AnimationPose::UpdatePose(*m_rig, m_pose, m_inverseBind, m_boneMap, 3, AnimationPose::MirrorY,
                                          m_rootMotion, m_rigPose, m_skinning));
    // The root went from (2, 3, 0) to (2.5, 3, 1). The delta is the plain difference and is not
    // turned into the root's own frame.
    EXPECT_NEAR(m_rootMotion.positionDelta.x, 0.5f, 1e-5f);
    EXPECT_NEAR(m_rootMotion.positionDelta.z, 1.0f, 1e-5f);
    EXPECT_NEAR(m_rootMotion.rotationDelta.GetRotationAngleZ(), 1.5707963f, 1e-4f);
    // With root motion enabled the root's x of 2.5 is reported in the delta and taken out of the
    // pose.
    EXPECT_EQ(m_rigPose[0].m[3], 0.0f);

    const Matrix3x4 before = m_rigPose[2];
    // The mirror value 4 is refused, and the pose written by the previous update must stay as it
    // was.
    EXPECT_FALSE(AnimationPose::UpdatePose(*m_rig, m_pose, m_inverseBind, m_boneMap, 3, 4, m_rootMotion, m_rigPose,
                                           m_skinning));
    for (int element = 0; element < 12; ++element)
        EXPECT_EQ(m_rigPose[2].m[element], before.m[element]);
}

} // namespace
} // namespace Kestrum::AnimationTest
