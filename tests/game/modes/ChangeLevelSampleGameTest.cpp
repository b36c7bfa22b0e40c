#include "core/events/GameEventManager.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "game/level/NutPickup.h"
#include "game/modes/ChangeLevelEventComponent.h"
#include "game/player/Player.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The gameplay test mission, its player standing at the start, with the sample's safety delay of 5 s.
class ChangeLevelSampleGameTest : public SampleGameTest {
protected:
    ChangeLevelSampleGameTest() : SampleGameTest("game-change-level", "mission Adventure4 0\n") {}

    // A nut pickup lying by the player that nothing draws until its activation delay is lowered.
    NutPickup& DropDormantNut(const Vector3D& position)
    {
        Object* const object = GetScene().CreateObject(String("ChangeLevelTestNut"));
        auto* const nut = new (MemoryBudgets::Game) NutPickup();
        nut->SetActivationDelay(1000.0f);
        nut->SetValue(5);
        object->SetGameComponent(nut);
        object->SetPosition(position);
        return *nut;
    }
};

} // namespace

// The level's exit fires while a nut pickup lies in the level: the change is held (logged once) while it lies, and
// the level ends the exit's 2 s after the player has collected it, well before the safety delay would have run out.
TEST_F(ChangeLevelSampleGameTest, TheExitWaitsForTheNutLyingInTheLevel)
{
    ASSERT_TRUE(RunFramesUntil(600, [&] {
        const Player* const player = Player::GetPlayer(0);
        return player && player->GetOwner() && !player->IsDead() && player->GetOwner()->GetMovementComponent();
    }));
    ChangeLevelEventComponent* const exit = ChangeLevelEventComponent::FindFirstInLevel();
    ASSERT_NE(exit, nullptr);
    ASSERT_FLOAT_EQ(ChangeLevelEventComponent::GetSafetyDelay(), 5.0f) << "the sample's globals.ini";
    ASSERT_EQ(NutPickup::GetLiveCount(), 0) << "nothing has dropped nuts yet";
    Player& player = *Player::GetPlayer(0);
    NutPickup& nut = DropDormantNut(player.GetPosition() + Vector3D(0.0f, 0.0f, 40.0f));

    testing::internal::CaptureStderr();
    GameEventManager& events = *GameEventManager::GetInstance();
    events.TriggerEvent(events.FindEvent(exit->GetEventName()));
    // Three seconds held: the countdown has not moved, the safety delay has.
    RunFrames(90);
    const float heldCountdown = exit->GetCountdown();
    const float heldSafety = exit->GetSafetyCountdown();
    const bool endedWhileHeld = !m_application->IsLevelActive();

    nut.SetActivationDelay(0.0f);
    int frames = 0;
    const bool collected = RunFramesUntil(300, [&] { return NutPickup::GetLiveCount() == 0; }, [&] { ++frames; });
    const int collectedAfter = frames;
    const bool ended = RunFramesUntil(600, [&] { return !m_application->IsLevelActive(); }, [&] { ++frames; });
    const std::string log = testing::internal::GetCapturedStderr();
    const std::vector<std::string> lines = SplitLines(log);

    EXPECT_FALSE(endedWhileHeld) << log;
    EXPECT_FLOAT_EQ(heldCountdown, 2.0f);
    EXPECT_NEAR(heldSafety, 2.0f, 0.1f);
    ASSERT_TRUE(collected) << log;
    ASSERT_TRUE(ended) << log;
    const int hold = FindLine(lines, "GameMode: \".*GameplayTestExit\" holds the level change for loot");
    const int pickedUp = FindLine(lines, "Loot: player 0 collected 5 nuts");
    const int end = FindLine(lines, "GameMode: \".*GameplayTestExit\" ends the level");
    ASSERT_GE(hold, 0) << log;
    EXPECT_GT(pickedUp, hold) << log;
    EXPECT_GT(end, pickedUp) << log;
    EXPECT_EQ(FindLine(lines, ".* holds the level change for loot", static_cast<std::size_t>(hold) + 1), -1)
        << "one hold, logged once\n"
        << log;
    // The exit's 2 s counted from the collection, at 30 frames a second.
    EXPECT_NEAR(frames - collectedAfter, 60, 3) << log;
}

} // namespace Kestrum::Test
