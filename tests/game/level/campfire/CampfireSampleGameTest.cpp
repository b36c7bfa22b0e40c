#include "core/objects/Object.h"
#include "game/characters/ICampfireActor.h"
#include "game/level/campfire/CampfireMoment.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/level/LevelObjectSupport.h"
#include "world/components/AttachmentComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The gameplay test level's campfire gate ("CampfireGate", Campfire.GateOpens): a lookout trigger above the floor
// past the first checkpoint, the robot, the door and the lamp behind the walk line, and the gate wall its end opens.
CampfireMoment* FindGateMoment()
{
    for (std::uint32_t index = 0; index < CampfireMoment::GetMomentCount(); ++index) {
        CampfireMoment* const moment = CampfireMoment::GetMoment(index);
        if (moment && moment->GetOwner() && GetObjectLocalName(*moment->GetOwner()) == String("CampfireGate"))
            return moment;
    }
    return nullptr;
}

#ifdef KESTRUM_SCRIPTS_DIR
class CampfireSampleGameTest : public SampleScriptTest {
protected:
    CampfireSampleGameTest() : SampleScriptTest("campfire-gate", "GameplayTestCampfire.input") {}
};
#endif

class CampfireSampleLevelTest : public SampleGameTest {
protected:
    CampfireSampleLevelTest() : SampleGameTest("campfire-gate-level", "mission Adventure4 0\n") {}
};

} // namespace

// At load the gate's moment holds the three level objects its "Actor" keys name (the robot, and the door and the
// lamp as plain campfire actors), finds its anchor and effect, and stands dormant: no player is taken, nothing
// has started, and the walks across the level pass under its trigger.
TEST_F(CampfireSampleLevelTest, TheGateHoldsItsLevelActorsAndWaitsDormant)
{
    CampfireMoment* const moment = FindGateMoment();
    ASSERT_NE(moment, nullptr);
    EXPECT_NE(moment->GetEffectHandle(), nullptr) << "the effect of the sample bank, created dormant";
    EXPECT_EQ(moment->GetState() & (CampfireMoment::Started | CampfireMoment::Ended), 0u);
    EXPECT_FALSE(moment->IsRunning());
    EXPECT_TRUE(moment->GetOwner()->IsHidden()) << "the moment's own object is a marker";

    const struct {
        std::int32_t slot;
        const char* object;
    } held[] = {{0, "CampfireRobot"}, {1, "CampfireDoor"}, {2, "CampfireLamp"}};
    for (const auto& each : held) {
        SCOPED_TRACE(each.object);
        ICampfireActor* const actor = moment->GetActor(each.slot);
        ASSERT_NE(actor, nullptr);
        ASSERT_NE(actor->GetObject(), nullptr);
        EXPECT_EQ(GetObjectLocalName(*actor->GetObject()), String(each.object));
        EXPECT_EQ(actor->GetCampfireMoment(), moment);
        EXPECT_EQ(moment->GetSlotFlags(each.slot) & 1u, 1u) << "taken by the moment itself";
    }
    for (std::int32_t slot = 3; slot < CampfireMoment::FirstPlayerSlot; ++slot)
        EXPECT_EQ(moment->GetActor(slot), nullptr) << slot;
    Object* const door = FindLevelObjectNamed("CampfireDoor");
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(moment->GetAnchorObject(1), door);
    EXPECT_EQ(moment->GetAnchorObject(0), moment->GetOwner());

    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetCampfireMoment(), nullptr);
    EXPECT_EQ(player->GetCampfireFlags(), 0u);
}

#ifdef KESTRUM_SCRIPTS_DIR
// The script jumps into the lookout trigger: the moment starts, takes the player (held and idling) for its five
// seconds, alerts and turns the robot, raises the door 240 units with the lamp riding on it and lets the lamp go up
// there, sends the robot away and ends with its end event, which switches off the gate wall's collision. The player
// is handed back and walks on; the door and the lamp stay where the effect left them.
TEST_F(CampfireSampleGameTest, TheJumpIntoTheLookoutPlaysTheGateAndOpensTheWayOn)
{
    CampfireMoment* const moment = FindGateMoment();
    ASSERT_NE(moment, nullptr);
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    Object* const door = FindLevelObjectNamed("CampfireDoor");
    Object* const lamp = FindLevelObjectNamed("CampfireLamp");
    Object* const robot = FindLevelObjectNamed("CampfireRobot");
    ASSERT_TRUE(door && lamp && robot);
    const Vector3D doorStart = door->GetPosition();
    const Vector3D lampStart = lamp->GetPosition();

    int frame = 0;
    int startedAt = -1;
    int endedAt = -1;
    int fullyTakenFrames = 0;
    float playerXWhenTaken = 0.0f;
    float playerXDrift = 0.0f;
    bool lampRodeTheDoor = false;
    int scriptedFrames = 0;
    int runningFrames = 0;
    const std::string log = PlayScript(30 * 30, 30, [&] {
        ++frame;
        if (moment->IsRunning()) {
            ++runningFrames;
            if (GameServices::State() && GameServices::State()->IsScriptedSequenceActive())
                ++scriptedFrames;
        }
        if (startedAt < 0 && (moment->GetState() & CampfireMoment::Started) != 0) {
            startedAt = frame;
            playerXWhenTaken = player->GetObject()->GetPosition().x;
        }
        if (endedAt < 0 && (moment->GetState() & CampfireMoment::Ended) != 0)
            endedAt = frame;
        if (player->IsFullyTakenByCampfire()) {
            ++fullyTakenFrames;
            // Taken in the air, he comes down where his jump carries him; once down, he stays.
            if (frame == startedAt + 45)
                playerXWhenTaken = player->GetObject()->GetPosition().x;
            if (frame > startedAt + 45)
                playerXDrift =
                    std::max(playerXDrift, std::abs(player->GetObject()->GetPosition().x - playerXWhenTaken));
        }
        const float doorRise = door->GetPosition().z - doorStart.z;
        if (doorRise > 60.0f && std::abs(lamp->GetPosition().z - lampStart.z - doorRise) < 5.0f)
            lampRodeTheDoor = true;
    });
    const std::vector<std::string> lines = SplitLines(log);

    ASSERT_GE(startedAt, 0) << log;
    ASSERT_GE(endedAt, 0) << log;
    EXPECT_NEAR(endedAt - startedAt, 5 * 30, 3) << "the effect's five seconds";
    EXPECT_GT(fullyTakenFrames, 4 * 30) << "held and idling for the player's tracks";
    EXPECT_GT(runningFrames, 0);
    EXPECT_EQ(scriptedFrames, runningFrames) << "the game is in a scripted sequence while the moment plays";
    EXPECT_FALSE(GameServices::State()->IsScriptedSequenceActive());
    EXPECT_LT(playerXDrift, 40.0f) << "the held player does not walk on while taken";

    const int starts = FindLine(lines, "Campfire: \".*CampfireGate\" starts");
    ASSERT_GE(starts, 0) << log;
    EXPECT_GE(FindLine(lines, "Campfire: \".*CampfireGate\" takes Player0 \".*\"", starts), 0) << log;
    EXPECT_GE(FindLine(lines, "Campfire: Player0 animation \"Locomotion\" state \"Locomotion\\|Idle\" request \"\"",
                       starts),
              0)
        << log;
    EXPECT_GE(FindLine(lines,
                       "Campfire: Actor0 animation \".*NormalBehavior\" state \".*NormalBehavior\\|Alerted\" "
                       "request \"PlayAlerted\"",
                       starts),
              0)
        << "the robot's network takes the state and the request\n" << log;
    EXPECT_GE(FindLine(lines, "Campfire: Actor0 state float 0 = 180.*", starts), 0) << log;
    const int doorOff = FindLine(lines, "Campfire: Actor1 state bool 1 = (0|false)", starts);
    EXPECT_GE(doorOff, 0) << log;
    EXPECT_GE(FindLine(lines, "Campfire: Actor2 attached to \".*CampfireDoor\"", starts), 0) << log;
    const int doorMoved = FindLine(lines, "Campfire: Actor1 moved to \\(420, 200, 340\\)", starts);
    EXPECT_GE(doorMoved, 0) << log;
    const int detached = FindLine(lines, "Campfire: Actor2 detached", starts);
    EXPECT_GE(detached, 0) << log;
    EXPECT_GE(FindLine(lines, "Campfire: Actor1 state bool 1 restored to (1|true)", std::max(doorOff, 0)), 0) << log;
    const int leaves = FindLine(lines, "Campfire: actor event 1 for Actor0", starts);
    EXPECT_GE(leaves, 0) << log;
    const int ends = FindLine(lines, "Campfire: \".*CampfireGate\" ends with event \".*CampfireGateOpened\"", starts);
    ASSERT_GE(ends, 0) << log;
    EXPECT_GT(ends, leaves);
    EXPECT_GT(ends, detached);
    EXPECT_GE(FindLine(lines, "Level: collision of \".*CampfireGateWall\" switched off.*", ends), 0)
        << "the end event opens the way on\n" << log;
    EXPECT_EQ(FindLine(lines, "Campfire: .* could not start: .*"), -1) << log;

    EXPECT_NEAR(door->GetPosition().z, doorStart.z + 240.0f, 1.0f);
    EXPECT_NEAR(door->GetPosition().x, doorStart.x, 1.0f);
    EXPECT_TRUE(lampRodeTheDoor) << "the lamp rides on the rising door";
    EXPECT_NEAR(lamp->GetPosition().z, lampStart.z + 240.0f, 5.0f) << "let go up there";
    const auto* const attachment = dynamic_cast<const AttachmentComponent*>(lamp->GetAttachmentComponent());
    ASSERT_NE(attachment, nullptr);
    EXPECT_FALSE(attachment->GetParentHandle().IsValid() && attachment->IsAttached());

    EXPECT_FALSE(moment->IsRunning());
    EXPECT_EQ(moment->GetEffectHandle(), nullptr) << "a moment plays once per load";
    EXPECT_EQ(player->GetCampfireMoment(), nullptr) << "players are always handed back";
    EXPECT_EQ(player->GetCampfireFlags(), 0u);
    auto* const robotActor = dynamic_cast<ICampfireActor*>(robot->GetGameComponent());
    ASSERT_NE(robotActor, nullptr);
    EXPECT_EQ(robotActor->GetCampfireMoment(), nullptr) << "the robot left on its event";
    EXPECT_EQ(moment->GetActor(0), nullptr);
    EXPECT_EQ(moment->GetActor(1) ? moment->GetActor(1)->GetObject() : nullptr, door)
        << "a level object found by name stays held";
    EXPECT_GT(player->GetObject()->GetPosition().x, playerXWhenTaken + 200.0f) << "handed back, he walks on";
}
#endif

} // namespace Kestrum::Test
