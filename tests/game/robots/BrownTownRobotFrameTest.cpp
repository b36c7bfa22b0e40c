#include "core/objects/Object.h"
#include "game/characters/DamageInfo.h"
#include "game/player/Player.h"
#include "game/robots/BrownTownRobot.h"
#include "world/components/LightComponent.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

using Fan = BrownTownRobot;

// The game on the packed sample content, on the flyer range: the fan robot's spawner behind the players' start
// makes it at once, waiting for its intro.
class BrownTownRobotFrameTest : public SampleGameTest {
protected:
    BrownTownRobotFrameTest() : SampleGameTest("fan-robot-frame", "mission Adventure3 4\n") {}

    static Fan* FindFan()
    {
        for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
            if (auto* const fan = dynamic_cast<Fan*>(object->GetGameComponent()); fan && !fan->IsDead())
                return fan;
        }
        return nullptr;
    }
};

bool SameColor(const Vector4D& a, const Vector4D& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Through the game's frame: the fan waits behind the player until he is more than 800 units to its right, flies in,
// settles above him and dashes past him again and again; hits land only in the window after a dash, which its light
// shows, and every state change is logged.
TEST_F(BrownTownRobotFrameTest, TheFanFliesInAndDashesPastThePlayerOpenOnlyAfterEachDash)
{
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    Fan* fan = nullptr;
    ASSERT_TRUE(RunFramesUntil(300, [&] { return (fan = FindFan()) != nullptr; }));
    EXPECT_EQ(fan->GetState(), Fan::State_IntroWait) << "the spawner's \"InitialState=FanIntro\"";
    EXPECT_NEAR(fan->GetPosition().x, -200.0f, 1.0f);
    EXPECT_FALSE(fan->TakesDamageFromRobots());
    ASSERT_NE(fan->GetOwner()->GetParticleComponent(), nullptr) << "its \"JetEffect\"";

    // The player at the start is not far enough to the right.
    RunFrames(30);
    EXPECT_EQ(fan->GetState(), Fan::State_IntroWait);
    ASSERT_NE(fan->GetLight(), nullptr) << "the attached light is its first dependency";
    EXPECT_TRUE(fan->IsMeleeImmune());

    testing::internal::CaptureStderr();
    player->TeleportToPosition(Vector3D(900.0f, 0.0f, 10.0f), true, false);
    int windows = 0;
    int previous = fan->GetState();
    bool windowColored = true;
    bool hitsOutsideIgnored = true;
    bool hitsInsideTaken = true;
    const auto hit = [&] {
        DamageInfo damage;
        damage.Amount = 1.0f;
        damage.Type = DamageType_Projectile;
        const float before = fan->GetHealth();
        fan->TakeDamage(damage);
        return fan->GetHealth() < before;
    };
    const bool dashedTwice = RunFramesUntil(1800, [&] {
        const std::int32_t state = fan->GetState();
        if (state != previous && state == Fan::State_Vulnerable) {
            ++windows;
            windowColored = windowColored && SameColor(fan->GetLight()->GetColor(), Fan::VulnerableColor);
            hitsInsideTaken = hitsInsideTaken && hit();
        } else if (state != previous && previous == Fan::State_Vulnerable) {
            windowColored = windowColored && SameColor(fan->GetLight()->GetColor(), Fan::GuardedColor);
        } else if (state == Fan::State_Dash || state == Fan::State_Approach) {
            hitsOutsideIgnored = hitsOutsideIgnored && !hit();
        }
        previous = state;
        return windows >= 2 && state == Fan::State_Approach;
    });
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(dashedTwice) << log;
    EXPECT_TRUE(windowColored);
    EXPECT_TRUE(hitsOutsideIgnored);
    EXPECT_TRUE(hitsInsideTaken);
    EXPECT_FALSE(fan->IsDead());

    const std::vector<std::string> lines = SplitLines(log);
    const char* const sequence[] = {"IntroWait\" -> \"FlyIn",  "FlyIn\" -> \"MatchHeight",
                                    "MatchHeight\" -> \"Approach", "Approach\" -> \"Dash",
                                    "Dash\" -> \"Vulnerable",      "Vulnerable\" -> \"Approach",
                                    "Approach\" -> \"Dash",        "Dash\" -> \"Vulnerable"};
    int from = 0;
    for (const char* const step : sequence) {
        const int found = FindLine(lines, std::string("Robots: \".*\" fan state \"") + step + "\".*",
                                   static_cast<std::size_t>(from));
        ASSERT_GE(found, 0) << step << "\n" << log;
        from = found + 1;
    }
}

} // namespace
} // namespace Kestrum::Test
