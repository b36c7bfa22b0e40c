/*
 * Loads short ini texts into RobotSettings and checks what the settings of the robot kinds end up
 * holding. With InheritsFrom, the parent's values are in place before the child's are applied on
 * top, and the tests fix which values are replaced, which lists grow and which bad entries are
 * skipped. Angles need care, because some keys are turned into radians and others are kept as
 * read.
 */
#include "core/settings/IniFile.h"
#include "game/settings/RobotSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

class ParsedFile {
public:
    // EXPECT is used because ASSERT returns from the function it stands in, which a constructor
    // does not allow.
    explicit ParsedFile(const std::string& text) { EXPECT_TRUE(m_file.ParseText(String(text.c_str()), String("robots"), false)); }
    const IniFile& Get() const { return m_file; }

private:
    IniFile m_file;
};

std::vector<float> ToStd(const SettingsNumberList& numbers) { return std::vector<float>(numbers.begin(), numbers.end()); }

// When the sizes differ, ASSERT leaves only this helper, before the loop can index past the end;
// the calling test goes on.
void ExpectNear(const std::vector<float>& got, const std::vector<float>& expected, const char* what)
{
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t index = 0; index < got.size(); ++index)
        EXPECT_NEAR(got[index], expected[index], 1e-5f) << what << " [" << index << "]";
}

TEST(RobotKindSettingsTest, ASectionWithoutAKindsKeysLeavesItsDefaults)
{
    RobotSettings robot;
    // The temporary ParsedFile lives until the end of the full statement, so the reference from
    // Get is valid during Load.
    ASSERT_TRUE(robot.Load(ParsedFile("[Plain]\nHealth=10\n").Get(), String("Plain")));
    // The defaults below are checked after this failed load too, so a missing section must not
    // disturb them.
    EXPECT_FALSE(robot.Load(ParsedFile("[Plain]\n").Get(), String("Missing")));
    EXPECT_EQ(robot.sixPack.perShotKickBackCap, -1.0f);
    EXPECT_TRUE(robot.sixPack.meleeEnabled);
    EXPECT_EQ(robot.sixPack.fireTime, 0.0f);
    EXPECT_TRUE(robot.sixPack.overheatEffects.IsEmpty());
    EXPECT_EQ(robot.sixPack.meleeSettings.playerStunDurationOverride, -1.0f);
    EXPECT_EQ(robot.blimp.perShotKickBackCap, -1.0f);
    EXPECT_TRUE(robot.blimp.aimAngleLimits.IsEmpty());
    EXPECT_TRUE(robot.suppressor.meleeEnabled);
    EXPECT_EQ(robot.driller.roundsOfFiringPerEmergence, 1u);
    EXPECT_TRUE(robot.driller.leftFiringPattern.points.IsEmpty());
    EXPECT_FALSE(robot.driller.leftFiringPattern.aimAtPlayer);
    EXPECT_TRUE(robot.turret.playOnFireAnimation);
    EXPECT_FALSE(robot.turret.invincible);
    EXPECT_TRUE(robot.overlord.showHealthBar);
    EXPECT_FALSE(robot.overlord.invincible);
    EXPECT_TRUE(robot.gorilla.playOnFireAnimation);
    EXPECT_FALSE(robot.gorilla.onlyKnockedBackBySlide);
    EXPECT_EQ(robot.gorilla.meleeThrowReleaseVelocity.z, 0.0f);
}

TEST(RobotKindSettingsTest, AimDeltasAndAimAngleLimitsAreStoredInRadians)
{
    RobotSettings robot;
    // The six-pack's limits are shifted by 90 degrees before they are converted: (0, 90) becomes
    // 90 and 180 degrees, stored as pi/2 and pi, and (-90) becomes 0. AllAngles is stored as an
    // empty inner list, which keeps its place among the others, and its case does not matter.
    robot.Load(ParsedFile("[R]\nSixPackMaxAimDelta=90, 45\nSixPackAimAngleLimits=(0, 90), AllAngles, (-90)\n"
                          "BlimpMaxAimDelta=180\nBlimpAimAngleLimits=allangles\nSuppressorMaxAimDelta=30\n"
                          "TurretMaxAimDelta=12\nDrillerMaxAimDelta=7\n")
                   .Get(),
               String("R"));
    ExpectNear(ToStd(robot.sixPack.maxAimDelta), {1.5707964f, 0.7853982f}, "six-pack aim delta");
    ASSERT_EQ(robot.sixPack.aimAngleLimits.GetSize(), 3u);
    ExpectNear(ToStd(robot.sixPack.aimAngleLimits[0]), {1.5707964f, 3.1415927f}, "limits 0");
    EXPECT_TRUE(robot.sixPack.aimAngleLimits[1].IsEmpty());
    ExpectNear(ToStd(robot.sixPack.aimAngleLimits[2]), {0.0f}, "limits 2");
    ExpectNear(ToStd(robot.blimp.maxAimDelta), {3.1415927f}, "blimp aim delta");
    ASSERT_EQ(robot.blimp.aimAngleLimits.GetSize(), 1u);
    EXPECT_TRUE(robot.blimp.aimAngleLimits[0].IsEmpty());
    // These three kinds keep the number as written in the file, unlike the six-pack and the blimp.
    EXPECT_EQ(robot.suppressor.maxAimDelta, 30.0f);
    EXPECT_EQ(robot.turret.maxAimDelta, 12.0f);
    EXPECT_EQ(robot.driller.maxAimDelta, 7.0f);

    // A missing key keeps the lists; a negative sum stays negative (fmod).
    robot.Load(ParsedFile("[R]\nSixPackAimAngleLimits=(-270)\n").Get(), String("R"));
    // The new list replaces the old one: entry 0 now comes from -270 + 90 = -180 degrees, which is
    // -pi.
    ExpectNear(ToStd(robot.sixPack.aimAngleLimits[0]), {-3.1415927f}, "fmod keeps the sign");
    EXPECT_EQ(robot.blimp.aimAngleLimits.GetSize(), 1u);
}

TEST(RobotKindSettingsTest, TheDrillersFiringPatternsAppendTheirPoints)
{
    const ParsedFile file(
        "[Parent]\nDrillerLeftFiringPattern=(AimAtPlayer=true, Pattern=((Angle=90, Time=0.5), (Angle=0)))\n"
        "DrillerRightFiringPattern=(ContinuousFire=true, Pattern=((Angle=-45, Time=0.25), junk, (Angle=10, Time=0)))\n"
        "[Child]\nInheritsFrom=Parent\nDrillerLeftFiringPattern=(Pattern=((Angle=180, Time=2)))\n"
        "DrillerRoundsOfFiringPerEmergence=3\n[Broken]\nInheritsFrom=Parent\nDrillerRightFiringPattern=(Pattern=\n");
    RobotSettings parent;
    parent.Load(file.Get(), String("Parent"));
    const RobotFiringSettings& left = parent.driller.leftFiringPattern;
    EXPECT_TRUE(left.aimAtPlayer);
    EXPECT_FALSE(left.continuousFire);
    ASSERT_EQ(left.points.GetSize(), 2u);
    EXPECT_NEAR(left.points[0].angle, 1.5707964f, 1e-6f);
    EXPECT_EQ(left.points[0].time, 0.5f);
    EXPECT_EQ(left.points[1].angle, 0.0f);
    // This point has no Time and the right pattern's last one has Time=0; both end up with 0.01
    // instead of 0.
    EXPECT_EQ(left.points[1].time, 0.01f);
    const RobotFiringSettings& right = parent.driller.rightFiringPattern;
    EXPECT_TRUE(right.continuousFire);
    // The entry junk is not a table and is skipped, so two of the three remain.
    ASSERT_EQ(right.points.GetSize(), 2u);
    EXPECT_EQ(right.points[1].time, 0.01f);

    RobotSettings child;
    child.Load(file.Get(), String("Child"));
    // The parent's two points are read first and the child's is added behind them, so its 180
    // degrees land at index 2 as pi. The child's text has no AimAtPlayer, so the parent's true
    // stays.
    ASSERT_EQ(child.driller.leftFiringPattern.points.GetSize(), 3u);
    EXPECT_NEAR(child.driller.leftFiringPattern.points[2].angle, 3.1415927f, 1e-6f);
    EXPECT_TRUE(child.driller.leftFiringPattern.aimAtPlayer);
    EXPECT_EQ(child.driller.roundsOfFiringPerEmergence, 3u);

    RobotFiringSettings pattern;
    // The text must be a table in parentheses to be accepted, but the table may leave out Pattern.
    EXPECT_FALSE(pattern.Load(String("Pattern=1")));
    EXPECT_TRUE(pattern.Load(String("(AimAtPlayer=TRUE)")));
    EXPECT_TRUE(pattern.aimAtPlayer);
}

TEST(RobotKindSettingsTest, EffectsListsAndInheritance)
{
    const ParsedFile file(
        "[Parent]\nSixPackOverheatEffects=(EffectBank=b, EffectName=p)\nBlimpOverheatEffects=(EffectBank=b, EffectName=p)\n"
        "SixPackMeleeEffect=(EffectBank=b, EffectName=m)\nGorillaMeleeSwipeEffect=(EffectBank=b, EffectName=g)\n"
        "SixPackMovementRangeFromSpawn=3 4\n"
        "[Child]\nInheritsFrom=Parent\n"
        "SixPackOverheatEffects=(EffectBank=b, EffectName=c1), (EffectBank=b), (EffectBank=b, EffectName=c2)\n"
        "BlimpOverheatEffects=(EffectBank=b, EffectName=q)\nSixPackMeleeEffect=not a table\n"
        "SixPackMovementRangeFromSpawn=5\nSuppressorMovementRangeFromSpawn=2 8\nGorillaMeleeThrowReleaseVelocity=3 4\n"
        "OverlordShowHealthBar=FALSE\nTurretPlayOnFireAnimation=no\n"
        "SixPackEngineSound=(SoundProject=s.fev, SoundName=engine)\nSixPackFireSound=(SoundName=x)\n"
        "SixPackMeleeSettings=(DamageMax=12)\n"
        "[Loop]\nInheritsFrom=Loop\nTurretFireTime=2\n");
    RobotSettings robot;
    robot.Load(file.Get(), String("Child"));
    ASSERT_EQ(robot.sixPack.overheatEffects.GetSize(), 3u) << "the parent's one and the child's two valid ones";
    EXPECT_EQ(robot.sixPack.overheatEffects[0].effect.name, HString("p"));
    EXPECT_EQ(robot.sixPack.overheatEffects[2].effect.name, HString("c2"));
    EXPECT_EQ(robot.blimp.overheatEffects.GetSize(), 2u);
    // A single effect is replaced even by text that is no effect, so the parent's valid one is
    // lost. The gorilla's key is absent from the child, so that effect is inherited.
    EXPECT_FALSE(robot.sixPack.meleeEffect.IsValid());
    EXPECT_TRUE(robot.gorilla.meleeSwipeEffect.IsValid());
    // The child gives one number, which overwrites x and leaves the parent's 4 in y. The throw
    // velocity below works the same way: two numbers leave z at its default of 0.
    EXPECT_EQ(robot.sixPack.movementRangeFromSpawn.x, 5.0f);
    EXPECT_EQ(robot.sixPack.movementRangeFromSpawn.y, 4.0f);
    EXPECT_EQ(robot.suppressor.movementRangeFromSpawn.y, 8.0f);
    EXPECT_EQ(robot.gorilla.meleeThrowReleaseVelocity.x, 3.0f);
    EXPECT_EQ(robot.gorilla.meleeThrowReleaseVelocity.y, 4.0f);
    EXPECT_EQ(robot.gorilla.meleeThrowReleaseVelocity.z, 0.0f);
    // FALSE turns this flag off, but the word no leaves the turret's flag true.
    EXPECT_FALSE(robot.overlord.showHealthBar);
    EXPECT_TRUE(robot.turret.playOnFireAnimation);
    // A sound needs both a project and a name to be valid; the fire sound has only a name.
    EXPECT_TRUE(robot.sixPack.engineSound.IsValid());
    EXPECT_FALSE(robot.sixPack.fireSound.IsValid());
    EXPECT_EQ(robot.sixPack.meleeSettings.damageMax, 12.0f);

    // A section that inherits from itself is read a bounded number of times and then ends.
    RobotSettings loop;
    EXPECT_TRUE(loop.Load(file.Get(), String("Loop")));
    // A number is overwritten, not added up, so the result is 2 however often the section is read.
    EXPECT_EQ(loop.turret.fireTime, 2.0f);
}

} // namespace
} // namespace Kestrum::Test
