/*
 * Checks the matrices that BuildPose derives from a local pose: one matrix per rig bone and one
 * skinning matrix per mapped bone. The fixture locates a rig of three bones and points the pose at
 * its own arrays, so a test edits rotations and positions and calls Build. Cases cover the
 * hierarchy, root motion, mirroring and a mismatched bone count, all with right-angle turns so the
 * results can be worked out by hand. The mapping from bone names to rig indices is tested last.
 */
#include "AnimLayerTestSupport.h"

#include "platform/anim/Network.h"
#include "platform/anim/Pose.h"
#include "platform/anim/Rig.h"

#include <cmath>

namespace Kestrum::Anim::LayerTest {
namespace {

constexpr float Half = 0.70710678f;
// Rotations are stored as w x y z with half the angle: 90 degrees gives cos 45° and sin 45°, and
// 180 degrees gives 0 and 1.
const Quat QuarterZ{Half, 0.0f, 0.0f, Half};
const Quat HalfZ{0.0f, 0.0f, 0.0f, 1.0f};

// Rows are listed one after another, four numbers each, so the translation is in elements 3, 7 and
// 11.
void ExpectMatrix(const Mat34& actual, const float (&rows)[12])
{
    for (int index = 0; index < 12; ++index)
        EXPECT_NEAR(actual.m[index], rows[index], 1e-5f) << "element " << index;
}

// Root at the origin, Spine one unit above it, Arm one unit along x from the spine.
class PoseTest : public AnimLayerTest {
protected:
    void SetUp() override
    {
        AnimLayerTest::SetUp();
        const std::string text = "bone Root -1 1 0 0 0 0 0 0\nbone Spine 0 1 0 0 0 0 0 1\nbone Arm 1 1 0 0 0 1 0 0\n";
        m_rig = Rig::Locate(text.data(), text.size());
        ASSERT_NE(m_rig, nullptr);
        BuildInverseBindPose(*m_rig, m_inverseBind);
        m_pose.boneCount = 3;
        // The pose refers to the fixture's arrays, so later edits to them take effect at the next
        // Build without further setup.
        m_pose.rotations = m_rotations;
        m_pose.positions = m_positions;
        m_positions[1] = {0.0f, 0.0f, 1.0f};
        m_positions[2] = {1.0f, 0.0f, 0.0f};
    }

    void TearDown() override
    {
        Rig::Dislocate(m_rig);
        AnimLayerTest::TearDown();
    }

    bool Build(const MirrorMode mirror)
    {
        return BuildPose(*m_rig, m_pose, m_inverseBind, m_boneMap, 3, mirror, m_rootMotion, m_rigPose, m_skinning);
    }

    Rig* m_rig = nullptr;
    Mat34 m_inverseBind[3];
    Quat m_rotations[3];
    Vec3 m_positions[3];
    TransformBuffer m_pose;
    std::uint16_t m_boneMap[3] = {0, 1, 2};
    RootMotion m_rootMotion;
    Mat34 m_rigPose[3];
    Mat34 m_skinning[3];
};

TEST_F(PoseTest, BonesComposeDownTheHierarchyAndSkinAgainstTheBindPose)
{
    // The arm's bind position is (0, 0, 1) + (1, 0, 0) = (1, 0, 1), and its inverse moves by the
    // negative of that.
    ExpectMatrix(m_inverseBind[2], {1, 0, 0, -1, 0, 1, 0, 0, 0, 0, 1, -1});
    m_rotations[0] = QuarterZ;
    m_positions[0] = {2.0f, 0.0f, 0.0f};
    ASSERT_TRUE(Build(MirrorMode::None));
    ExpectMatrix(m_rigPose[1], {0, -1, 0, 2, 1, 0, 0, 0, 0, 0, 1, 1});
    // The root's quarter turn carries the arm's offset (1, 0, 0) to (0, 1, 0); added to the spine
    // at (2, 0, 1), this gives (2, 1, 1).
    ExpectMatrix(m_rigPose[2], {0, -1, 0, 2, 1, 0, 0, 1, 0, 0, 1, 1});
    // The skinning matrix applies the inverse bind first and then the bone. Its translation is (2,
    // 1, 1) plus the turned (-1, 0, -1), which is (0, -1, -1), so (2, 0, 0).
    ExpectMatrix(m_skinning[2], {0, -1, 0, 2, 1, 0, 0, 0, 0, 0, 1, 0});
    // A vertex at the arm's bind position follows the arm.
    const Vec3 moved = m_skinning[2].TransformPoint({1.0f, 0.0f, 1.0f});
    EXPECT_NEAR(moved.x, 2.0f, 1e-5f);
    EXPECT_NEAR(moved.y, 1.0f, 1e-5f);
    EXPECT_NEAR(moved.z, 1.0f, 1e-5f);
}

TEST_F(PoseTest, RootMotionTakesTheTrajectoryBonesDeltasAndLeavesItAtIdentity)
{
    m_rootMotion.enabled = true;
    m_rotations[0] = QuarterZ;
    m_positions[0] = {2.0f, 0.0f, 0.0f};
    ASSERT_TRUE(Build(MirrorMode::None));
    ExpectMatrix(m_rigPose[0], {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    // With the root's transform moved out into the root motion, the arm is back at its place from
    // the bind pose.
    ExpectMatrix(m_rigPose[2], {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 1});
    EXPECT_EQ(m_rootMotion.positionDelta.x, 0.0f); // the first pose primes
    EXPECT_EQ(m_rootMotion.rotationDelta.w, 1.0f);

    m_rotations[0] = HalfZ;
    m_positions[0] = {3.0f, 0.5f, 0.0f};
    ASSERT_TRUE(Build(MirrorMode::None));
    // The delta is the plain difference (3, 0.5) - (2, 0) in the axes of the parent. Turned into
    // the root's previous orientation it would be (0.5, -1) instead.
    EXPECT_NEAR(m_rootMotion.positionDelta.x, 1.0f, 1e-5f);
    EXPECT_NEAR(m_rootMotion.positionDelta.y, 0.5f, 1e-5f);
    EXPECT_NEAR(m_rootMotion.rotationDelta.w, Half, 1e-5f); // a further quarter turn about z
    EXPECT_NEAR(m_rootMotion.rotationDelta.z, Half, 1e-5f);
    ExpectMatrix(m_rigPose[0], {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});

    m_rootMotion.Reset();
    ASSERT_TRUE(Build(MirrorMode::None));
    EXPECT_EQ(m_rootMotion.positionDelta.x, 0.0f);
}

TEST_F(PoseTest, MirroringReflectsTheSkinButKeepsBoneMatricesProperRotations)
{
    m_rotations[2] = QuarterZ;
    ASSERT_TRUE(Build(MirrorMode::X));
    // Unmirrored the arm would sit at (1, 0, 1); mirrored along x at (-1, 0, 1).
    ExpectMatrix(m_skinning[2], {0, 1, 0, -1, 1, 0, 0, -1, 0, 0, 1, 0});
    EXPECT_LT(m_skinning[2].Determinant3x3(), 0.0f);
    const Vec3 moved = m_skinning[2].TransformPoint({1.0f, 0.0f, 1.0f});
    EXPECT_NEAR(moved.x, -1.0f, 1e-5f);
    EXPECT_NEAR(moved.z, 1.0f, 1e-5f);
    ExpectMatrix(m_rigPose[0], {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    ExpectMatrix(m_rigPose[2], {0, 1, 0, -1, -1, 0, 0, 0, 0, 0, 1, 1});
    for (const Mat34& bone : m_rigPose)
        EXPECT_GT(bone.Determinant3x3(), 0.0f);

    // Along z the arm's height flips and its place along x stays.
    ASSERT_TRUE(Build(MirrorMode::Z));
    const Vec3 flipped = m_skinning[2].TransformPoint({1.0f, 0.0f, 1.0f});
    EXPECT_NEAR(flipped.x, 1.0f, 1e-5f);
    EXPECT_NEAR(flipped.z, -1.0f, 1e-5f);
}

TEST_F(PoseTest, APoseOfAnotherBoneCountChangesNothing)
{
    // A marker that Build would overwrite, to show that the refusal comes before any output is
    // written to this bone.
    m_rigPose[1].At(0, 3) = 42.0f;
    m_pose.boneCount = 2;
    EXPECT_FALSE(Build(MirrorMode::None));
    EXPECT_EQ(m_rigPose[1].At(0, 3), 42.0f);
}

TEST_F(PoseTest, ABoneTheRigLacksMapsToTheRootWithOneWarning)
{
    const char* const names[] = {"Arm", "Tail", "Root", "Spine"};
    // The filler is no valid index, so the zeros expected below must have been written by
    // BuildBoneMap. Tail and Root both map to 0; the warning is what tells the missing bone from
    // the real root.
    std::uint16_t map[4] = {0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF};
    m_rig->BuildBoneMap(names, 4, map);
    EXPECT_EQ(map[0], 2);
    EXPECT_EQ(map[1], 0);
    EXPECT_EQ(map[2], 0);
    EXPECT_EQ(map[3], 1);
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_NE(Warnings()[0].find("Tail"), std::string::npos);
}

} // namespace
} // namespace Kestrum::Anim::LayerTest
