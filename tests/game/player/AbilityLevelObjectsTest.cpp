/*
 * Plays the packed movement level and checks how the player, seats, robots, combo meter and music
 * act on each other. Timed key presses come from a script handed to the test fixture, and the seat
 * tests that use them step frames to a script time between presses before looking at the state.
 * The reach, combo and music tests call the objects directly instead and step no frames of their
 * own, so no time passes between a call and its expectation.
 */
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/app/spine/InputScript.h"
#include "game/level/MusicCueEventComponent.h"
#include "game/player/GameMusicCue.h"
#include "game/level/SeatComponent.h"
#include "game/player/ComboInfo.h"
#include "game/characters/DamageInfo.h"
#include "game/player/Player.h"
#include "game/settings/RPGItemManager.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotDamageBehavior.h"
#include "tests/game/GameTestSupport.h"
#include "world/physics/PhysXActorComponent.h"

#include <gtest/gtest.h>

#include <string>

// The robot stand-ins, the seat and the music cue that the movement test level's own data places, through the
// game's frame on the packed sample content.

namespace Kestrum::Test {
namespace {

// Walks the object list for the first name ending in a dot and the given text, or returns null.
// The dot keeps Seat from matching TestSeat. For the 5 characters of .Seat, a 10-character
// Level.Seat is compared from position 5; the length test in front keeps that subtraction from
// wrapping around on shorter names.
Object* FindLevelObject(const char* const name)
{
    const std::string suffix = std::string(".") + name;
    for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
        const std::string full = object->GetName().CStr();
        if (full.size() >= suffix.size() && full.compare(full.size() - suffix.size(), suffix.size(), suffix) == 0)
            return object;
    }
    return nullptr;
}

// Returns the first attachment of the asked type or a type derived from it, or null when there is
// none; a null attachment fails the cast and is passed over.
template <typename ComponentClass>
ComponentClass* FindComponent(Object& object)
{
    for (std::uint32_t index = 0; index < object.GetAttachmentCount(); ++index) {
        if (auto* const component = dynamic_cast<ComponentClass*>(object.GetAttachment(index)))
            return component;
    }
    return nullptr;
}

// The movement test level, its interact key pressed at 1.0 s and again at 2.0 s.
class AbilityLevelObjectsTest : public SampleGameTest {
protected:
    // Each key line gives the seconds, the key, and 1 for down or 0 for up. The 0.05 s between
    // down and up is longer than a frame of 1/30 s.
    explicit AbilityLevelObjectsTest(const char* const script = "mission Adventure2 0\n"
                                                                "1.00 key E 1\n1.05 key E 0\n2.00 key E 1\n2.05 key E 0\n")
        : SampleGameTest("ability-level-objects", script)
    {
    }

    // Takes a point on the script's clock, not a duration, so a time already passed runs no frame.
    // The limit of 300 frames is 10 s of play; reaching it is not reported here and can show only
    // in the expectations that follow.
    void RunUntilScriptTime(const float seconds)
    {
        for (int frame = 0; frame < 300 && InputScript::GetActive()->GetTime() < seconds; ++frame)
            m_application->Update(1.0f / 30.0f);
    }

    // Dereferences the cast unchecked, so the object must be known to carry a robot; the combo
    // test asserts that before calling this.
    static Robot& RobotOf(Object& object) { return *dynamic_cast<Robot*>(object.GetGameComponent()); }
};

// The press at 1.0 s sits the player down and the one at 2.0 s gets him up, so the state is read
// at 1.5 s, between the two, and at 2.5 s, after both.
TEST_F(AbilityLevelObjectsTest, TheInteractKeySeatsThePlayerWhoGetsTheSeatsItemsAndGetsUpAgain)
{
    ASSERT_EQ(Player::GetPlayerCount(), 1u);
    Player& player = *Player::GetPlayer(0);
    Object* const seatObject = FindLevelObject("Seat");
    ASSERT_NE(seatObject, nullptr);
    SeatComponent* const seat = FindComponent<SeatComponent>(*seatObject);
    ASSERT_NE(seat, nullptr);
    EXPECT_EQ(seat->GetItemCount(), 3u);
    // The mask 0x7 keeps the three lowest ability bits, which are all set once the seat's three
    // items are equipped; other bits are not judged.
    EXPECT_EQ(player.GetAbilityFlags() & 0x7u, 0u) << "no ability before sitting down";

    // The press travels as the player's interact event to the seat.
    RunUntilScriptTime(1.5f);
    EXPECT_TRUE(player.IsAttachedToObject());
    EXPECT_EQ(seat->GetSeatedPlayer(), player.GetOwner()->GetHandle());
    for (const char* const item : {"slidepads", "hoverpack", "slamgauntlets"})
        EXPECT_TRUE(player.IsRPGItemEquipped(HString(item))) << item;
    EXPECT_EQ(player.GetAbilityFlags() & 0x7u, 0x7u) << "slide, hang time and body slam";

    RunUntilScriptTime(2.5f);
    EXPECT_FALSE(seat->IsOccupied());
    EXPECT_EQ(player.GetMovementState(), MovementStateType::Normal);
    EXPECT_EQ(player.GetAbilityFlags() & 0x7u, 0x7u) << "the items stay on";
}

// Seated, then the stick held down for a second: the player stays in the seat (holding down on the ground is a
// drop-through, which a seat is not).
class SeatedDownTest : public AbilityLevelObjectsTest {
protected:
    SeatedDownTest() : AbilityLevelObjectsTest("mission Adventure2 0\n1.00 key E 1\n1.05 key E 0\n1.50 key S 1\n2.50 key S 0\n") {}
};

// S is down from 1.5 to 2.5 s. The position is taken at 1.4 s, before the key, and again at 2.4 s,
// 0.9 s into the hold and before the release.
TEST_F(SeatedDownTest, HoldingDownInTheSeatKeepsThePlayerThere)
{
    Player& player = *Player::GetPlayer(0);
    RunUntilScriptTime(1.4f);
    ASSERT_TRUE(player.IsAttachedToObject());
    const Vector3D seated = player.GetPosition();
    RunUntilScriptTime(2.4f);
    EXPECT_TRUE(player.IsAttachedToObject());
    EXPECT_NEAR(player.GetPosition().z, seated.z, 1.0f);
    EXPECT_NEAR(player.GetPosition().x, seated.x, 1.0f);
}

TEST_F(AbilityLevelObjectsTest, ASeatTakesOnlyAPlayerWithinItsReach)
{
    Player& player = *Player::GetPlayer(0);
    IniSection settings{String("Test")};
    settings.SetValue(String("Reach"), String("100"));
    struct Case {
        float apart;
        bool seated;
    };
    // With a reach of 100, an offset of 99 to either side seats the player, while 101 and 150 do
    // not. Interact is called on the new seat itself, so seats made by earlier cases play no part.
    for (const Case& test : {Case{99.0f, true}, Case{-99.0f, true}, Case{101.0f, false}, Case{-150.0f, false}}) {
        Object* const object = GetScene().CreateObject(String("TestSeat"));
        // Measured from the player's present position each time, so the offset holds wherever the
        // last seat left him.
        object->SetPosition(player.GetPosition() + Vector3D(test.apart, 0.0f, 0.0f));
        auto* const seat = static_cast<SeatComponent*>(SeatComponent::CreateForLevelObject(*object));
        seat->LoadSettings(settings);
        EXPECT_EQ(seat->Interact(player), test.seated) << test.apart;
        EXPECT_EQ(player.IsAttachedToObject(), test.seated) << test.apart;
        if (test.seated) {
            EXPECT_TRUE(seat->Interact(player)) << "the seated player gets up";
        }
        EXPECT_FALSE(player.IsAttachedToObject());
    }
}

TEST_F(AbilityLevelObjectsTest, KillingTheRobotStandInsRaisesTheComboAndTheLevelsMusic)
{
    ComboInfo* const combo = m_application->GetComboSettings();
    ASSERT_NE(combo, nullptr);
    Player& player = *Player::GetPlayer(0);
    Object* const near = FindLevelObject("RobotStandInNear");
    Object* const far = FindLevelObject("RobotStandInFar");
    ASSERT_NE(near, nullptr);
    ASSERT_NE(far, nullptr);
    for (Object* const object : {near, far}) {
        EXPECT_EQ(object->GetObjectType(), ObjectType_Robot);
        auto* const robot = dynamic_cast<GroundRobot*>(object->GetGameComponent());
        ASSERT_NE(robot, nullptr);
        EXPECT_FLOAT_EQ(robot->GetHealth(), 50.0f);
        EXPECT_FLOAT_EQ(robot->GetMaxHealth(), 50.0f);
        EXPECT_EQ(robot->GetComboPoints(), 20);
        EXPECT_TRUE(robot->CanBeSlidInto());
        EXPECT_TRUE(robot->CanBeKnockedBackFromSlide());
        const auto* const body = static_cast<PhysXActorComponent*>(object->GetPhysXActorComponent());
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(body->IsKinematic());
        EXPECT_EQ(body->GetCollisionGroup(), 3u);
    }
    // The level's cue is the one the combo meter finds, at its own intensity.
    Object* const music = FindLevelObject("LevelMusic");
    ASSERT_NE(music, nullptr);
    ASSERT_NE(FindComponent<MusicCueEventComponent>(*music), nullptr);
    GameMusicCue* const cue = m_application->FindMusicCue(HString("LevelMusic"));
    ASSERT_NE(cue, nullptr) << "made at level start from the component's sound";
    EXPECT_TRUE(cue->GetEvent().HasEvent());
    EXPECT_FLOAT_EQ(cue->GetParameter(HString("intensity")), 0.5f);

    DamageInfo hit;
    hit.Source = &player;
    hit.SourceObject = player.GetOwner();
    hit.Type = DamageType_Melee;
    // The first 30 takes the health from 50 to 20 and the second kills. The robot's 20 points pass
    // level 1's requirement of 10, and the meter stands at 0.1 in level 2 instead of carrying the
    // surplus over.
    hit.Amount = 30.0f;
    RobotOf(*near).TakeDamage(hit);
    EXPECT_EQ(combo->GetComboLevel(), 1u) << "a hit that leaves the robot standing rewards nothing";
    EXPECT_FLOAT_EQ(combo->GetPoints(), 0.0f);
    RobotOf(*near).TakeDamage(hit);
    EXPECT_TRUE(RobotOf(*near).IsDead());
    EXPECT_EQ(combo->GetComboLevel(), 2u) << "20 points against the one-player row's 10";
    EXPECT_EQ(player.GetNumRobotsKilled(), 1);
    // The sample robot's row gibs it at any killing blow (its death-blow threshold is 0): the body explodes and
    // no longer collides.
    ASSERT_NE(RobotOf(*near).GetDamageBehavior(), nullptr);
    EXPECT_EQ(RobotOf(*near).GetDamageBehavior()->GetDamageState(), RobotDamageBehavior::Gibb);
    EXPECT_TRUE(RobotOf(*near).HasExploded());
    EXPECT_FALSE(static_cast<PhysXActorComponent*>(near->GetPhysXActorComponent())->IsCollisionEnabled());
    RobotOf(*near).TakeDamage(hit);
    EXPECT_FLOAT_EQ(combo->GetPoints(), 0.1f) << "a dead robot is rewarded once";
    EXPECT_EQ(player.GetNumRobotsKilled(), 1);

    // Damage equal to the health is enough to kill: 50 - 50 = 0. The second robot's points lift
    // the combo to level 3, and the cue is asked for 0.8 in place of its own 0.5 without a frame
    // being run.
    hit.Amount = 50.0f;
    RobotOf(*far).TakeDamage(hit);
    EXPECT_EQ(combo->GetComboLevel(), 3u);
    EXPECT_FLOAT_EQ(cue->GetComboRequest(), 0.8f);
    EXPECT_FLOAT_EQ(cue->GetParameter(HString("intensity")), 0.8f) << "the request outweighs the cue's own";
}

TEST_F(AbilityLevelObjectsTest, AMusicCueOfTheSameNameTakesTheNewSoundAndTheCuesLeaveWithTheLevel)
{
    GameMusicCue* const level = m_application->FindMusicCue(HString("LevelMusic"));
    ASSERT_NE(level, nullptr);
    const String sound("(SoundProject=Audio\\Corvane.fev, SoundName=Music/Level)");
    {
        IniSection same{String("Test")};
        same.SetValue(String("MusicCue"), String("LevelMusic"));
        same.SetValue(String("SoundEvent"), sound);
        same.SetValue(String("Action"), String("Play"));
        MusicCueEventComponent second;
        second.LoadSettings(same);
        second.OnPostLoad();
        second.ClientActivate();
        EXPECT_EQ(m_application->FindMusicCue(HString("LevelMusic")), level)
            << "the level's cue keeps its place and takes the sound";
        EXPECT_TRUE(level->GetEvent().IsActive()) << "playing";
        EXPECT_FLOAT_EQ(level->GetParameter(HString("intensity")), 0.5f) << "what it was set to before";

        IniSection other{String("Test")};
        other.SetValue(String("MusicCue"), String("BossMusic"));
        other.SetValue(String("SoundEvent"), sound);
        other.SetValue(String("ActivateAtLevelStart"), String("true"));
        other.SetValue(String("SetParamName"), String("intensity"));
        other.SetValue(String("SetParamValue"), String("0.25"));
        MusicCueEventComponent boss;
        boss.LoadSettings(other);
        // ClientActivate is not called for this one: with ActivateAtLevelStart set, the cue exists
        // at 0.25 once OnPostLoad has returned.
        boss.OnPostLoad();
        GameMusicCue* const bossCue = m_application->FindMusicCue(HString("BossMusic"));
        ASSERT_NE(bossCue, nullptr);
        EXPECT_FLOAT_EQ(bossCue->GetIntensity(), 0.25f);
    }
    // Both components ended with the block above, yet the cue can still be found until
    // DropLevelMusicCues, which also removes the level's own cue. After that call the test looks
    // cues up by name and leaves the earlier pointers alone.
    EXPECT_NE(m_application->FindMusicCue(HString("BossMusic")), nullptr) << "the game keeps a cue past its component";
    m_application->DropLevelMusicCues();
    EXPECT_EQ(m_application->FindMusicCue(HString("BossMusic")), nullptr);
    EXPECT_EQ(m_application->FindMusicCue(HString("LevelMusic")), nullptr);
}

} // namespace
} // namespace Kestrum::Test
