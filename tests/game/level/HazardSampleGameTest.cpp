#include "core/objects/Object.h"
#include "game/level/HazardComponent.h"
#include "game/player/Player.h"
#include "game/settings/HazardSettings.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/level/LevelObjectSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The damage levels a barrel logged, in the order logged.
std::vector<int> LoggedBarrelLevels(const std::vector<std::string>& lines, const std::string& barrel)
{
    const std::regex expression("Hazards: \".*" + barrel + "\" damage level ([0-9]+)");
    std::vector<int> levels;
    std::smatch match;
    for (const std::string& line : lines)
        if (std::regex_match(line, match, expression))
            levels.push_back(std::stoi(match[1].str()));
    return levels;
}

// Objects of the level made from the sample robot's debris file (the barrels' debris).
int CountDebrisPieces()
{
    int count = 0;
    for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject())
        count += GetObjectLocalName(*object) == String("TestBotDebris") ? 1 : 0;
    return count;
}

HazardComponent* FindBarrel(const char* const name)
{
    Object* const object = FindLevelObjectNamed(name);
    return object ? FindObjectComponent<HazardComponent>(*object) : nullptr;
}

// The gameplay test level's player put short of the steam vent, within the near barrel's reach, firing right at it.
class HazardBarrelNearbyPlayerTest : public SampleGameTest {
protected:
    HazardBarrelNearbyPlayerTest()
        : SampleGameTest("hazard-barrel-nearby", "mission Adventure4 0\n"
                                                 "0.50 teleport 2140 0 20\n"
                                                 "0.60 axis RightX 1\n"
                                                 "0.70 axis RightTrigger 1\n")
    {
    }
};

#ifdef KESTRUM_SCRIPTS_DIR
class HazardBarrelsScriptTest : public SampleScriptTest {
protected:
    HazardBarrelsScriptTest() : SampleScriptTest("hazard-barrels-script", "GameplayTestBarrels.input") {}
};
#endif

} // namespace

// The barrels stand on the level as hazards of the sample record, intact, with the burning level's light made
// hidden and a physics body of the hazards' group.
TEST_F(HazardBarrelNearbyPlayerTest, TheSampleBarrelsAreIntactHazardsOfTheirRecord)
{
    for (const char* const name : {"Barrel1", "Barrel2"}) {
        SCOPED_TRACE(name);
        HazardComponent* const barrel = FindBarrel(name);
        ASSERT_NE(barrel, nullptr);
        ASSERT_NE(barrel->GetHazardSettings(), nullptr);
        EXPECT_NE(std::string(barrel->GetTypeName().CStr()).find("explodingbarrel"), std::string::npos)
            << "the record's name, " << barrel->GetTypeName().CStr();
        EXPECT_EQ(barrel->GetOwner()->GetObjectType(), ObjectType_DamageableGeometry) << "type 7, the hazards' type";
        ASSERT_EQ(barrel->GetLevelCount(), 4);
        EXPECT_EQ(barrel->GetCurrentLevel(), 0);
        EXPECT_GT(barrel->GetHealth(), 0.0f);
        EXPECT_NE(barrel->GetOwner()->GetPhysXActorComponent(), nullptr) << "the level's physics gives it a body";
        EXPECT_FALSE(barrel->GetLevelLight(0).IsValid());
        Object* const light = barrel->GetLevelLight(2).GetPtr();
        ASSERT_NE(light, nullptr) << "the burning level's light";
        EXPECT_TRUE(light->IsHidden());
    }
}

// Shot, the near barrel takes the rifle's rounds up through its levels to its explosion, which
// throws debris and hurts the player standing within its reach; the wreck lingers for its death delay, then goes.
TEST_F(HazardBarrelNearbyPlayerTest, AShotBarrelExplodesHurtsTheNearbyPlayerAndGoesAfterItsDeathDelay)
{
    HazardComponent* const barrel = FindBarrel("Barrel1");
    ASSERT_NE(barrel, nullptr);
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    const ObjectHandle handle = barrel->GetOwner()->GetHandle();

    testing::internal::CaptureStderr();
    std::vector<std::int32_t> levels{barrel->GetCurrentLevel()};
    float healthBefore = player->GetHealth();
    float healthAtExplosion = healthBefore;
    float immunityBefore = 0.0f;
    int debrisBefore = 0;
    const bool exploded = RunFramesUntil(
        900, [&] { return barrel->HasDied(); },
        [&] {
            if (barrel->GetCurrentLevel() != levels.back())
                levels.push_back(barrel->GetCurrentLevel());
            if (barrel->HasDied()) {
                healthAtExplosion = player->GetHealth();
            } else {
                healthBefore = player->GetHealth();
                immunityBefore = player->GetDamageCooldownTimer();
                debrisBefore = CountDebrisPieces();
            }
        });
    const int debrisAfter = CountDebrisPieces();
    const bool lingered = handle.GetPtr() != nullptr;
    RunFrames(5);
    const bool stillThere = handle.GetPtr() != nullptr;
    const bool gone = RunFramesUntil(300, [&] { return handle.GetPtr() == nullptr; });
    const std::vector<std::string> lines = SplitLines(testing::internal::GetCapturedStderr());
    ASSERT_TRUE(exploded) << "the player's rounds reach the barrel";

    for (std::size_t index = 1; index < levels.size(); ++index)
        EXPECT_GT(levels[index], levels[index - 1]) << "a hazard only moves up through its levels";
    EXPECT_EQ(levels.back(), 3);
    const std::vector<int> logged = LoggedBarrelLevels(lines, "Barrel1");
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.front(), 1) << "the first round leaves it dented at most";
    EXPECT_EQ(logged.back(), 3);
    EXPECT_GE(FindLine(lines, "Hazards: \".*Barrel1\" exploded at \\(23[0-9][0-9]\\.[0-9], .*"), 0);

    // The robots about may have hit the player just before, leaving him immune for a moment.
    if (immunityBefore <= 0.0f) {
        EXPECT_LT(healthAtExplosion, healthBefore) << "the explosion reaches the player 220 units away";
        EXPECT_GE(FindLine(lines, "Player: player 0 took [0-9.]+ damage of type 4"), 0);
    }
    EXPECT_GT(debrisAfter, debrisBefore) << "the last level throws debris";

    EXPECT_TRUE(lingered && stillThere) << "the wreck lingers for its death delay of 0.5 s";
    EXPECT_TRUE(gone) << "and is removed after it";
    EXPECT_LT(FindLine(lines, "Hazards: refused .*"), 0);
}

#ifdef KESTRUM_SCRIPTS_DIR
// The barrel script: the player shoots both barrels from short of the steam vent; each passes its levels and
// explodes, and the player, out of their reach, is not hurt by them.
TEST_F(HazardBarrelsScriptTest, ThePlayerShootsBothBarrelsAndTheyExplode)
{
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    // The game's frames with the engine's pump between them, which drains the hazards' damage queue.
    testing::internal::CaptureStderr();
    const bool finished = RunFramesUntil(1200, [] { return InputScript::GetActive()->IsFinished(); });
    RunFrames(30);
    const std::vector<std::string> lines = SplitLines(testing::internal::GetCapturedStderr());
    ASSERT_TRUE(finished);
    for (const char* const name : {"Barrel1", "Barrel2"}) {
        SCOPED_TRACE(name);
        const std::vector<int> levels = LoggedBarrelLevels(lines, name);
        ASSERT_FALSE(levels.empty());
        for (std::size_t index = 1; index < levels.size(); ++index)
            EXPECT_GT(levels[index], levels[index - 1]);
        EXPECT_EQ(levels.back(), 3);
        EXPECT_GE(FindLine(lines, std::string("Hazards: \".*") + name + "\" exploded at .*"), 0);
        EXPECT_EQ(FindLevelObjectNamed(name), nullptr) << "removed after the explosion";
    }
    EXPECT_LT(FindLine(lines, "Player: player 0 took [0-9.]+ damage of type 4"), 0);
    EXPECT_FALSE(player->IsDead());
}
#endif

} // namespace Kestrum::Test
