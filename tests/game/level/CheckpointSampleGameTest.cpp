#include "core/objects/Object.h"
#include "engine/SessionInterface.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/app/levelflow/LevelSpawnPoints.h"
#include "game/level/CheckpointComponent.h"
#include "game/level/SpawnManager.h"
#include "game/level/TouchTriggerComponent.h"
#include "game/player/Player.h"
#include "game/progress/MissionKey.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/level/LevelObjectSupport.h"
#include "tests/game/level/TwoLocalPlayersSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Kestrum::Test {
namespace {

// The sample game with a second local user, who joins in the van as the game joins its first user; both then
// play the gameplay test level ("Adventure4"), whose second checkpoint stands at x 3200 with its trigger ahead.
class CheckpointSampleGameTest : public TwoLocalPlayersOnGameplayTest {
protected:
    CheckpointSampleGameTest() : TwoLocalPlayersOnGameplayTest("checkpoint-second-user") {}
};

TEST_F(CheckpointSampleGameTest, ASecondPlayerDownedBeforeACheckpointIsRevivedBesideTheFirst)
{
    StartBothOnTheLevel();
    if (HasFatalFailure())
        return;
    Player& first = *Player::FindBySlot(0);
    Player& second = *Player::FindBySlot(1);

    Object* const checkpointObject = FindLevelObjectNamed("Checkpoint2");
    Object* const triggerObject = FindLevelObjectNamed("Checkpoint2Trigger");
    Object* const flag = FindLevelObjectNamed("Checkpoint2Flag");
    ASSERT_TRUE(checkpointObject && triggerObject && flag);
    auto* const checkpoint = dynamic_cast<CheckpointComponent*>(checkpointObject->GetGameComponent());
    const auto* const trigger = FindAttachedComponent<TouchTriggerComponent>(*triggerObject);
    ASSERT_TRUE(checkpoint && trigger);
    ASSERT_EQ(checkpoint->GetEffectObject(), flag->GetHandle());

    // The second player goes down behind the first, at the level's start.
    second.TeleportToPosition(Vector3D(-100.0f, 0.0f, second.GetPosition().z), true, false);
    RunFrames(2);
    second.SetHealth(0.0f);
    ASSERT_TRUE(RunFramesUntil(100, [&] { return second.GetDeaths() == 1u; })) << "the game downs the player";
    ASSERT_TRUE(second.IsDead());
    const Vector3D downedAt = second.GetPosition();

    // The sample effects and sounds: the idle beacon and hum play on the flag while nobody has come.
    const auto* const particles = dynamic_cast<const FxParticleComponent*>(flag->GetParticleComponent());
    ASSERT_NE(particles, nullptr);
    ASSERT_NE(particles->FindEndlessFx(), nullptr);
    EXPECT_STREQ(particles->FindEndlessFx(), "Checkpoint.Idle");
    EXPECT_TRUE(checkpoint->GetIdleSound().IsActive());
    EXPECT_TRUE(checkpoint->GetActivatedSound().HasEvent());
    EXPECT_FALSE(checkpoint->IsActivated()) << "nobody has reached it";
    EXPECT_TRUE(second.IsDead());

    // The first player comes to the checkpoint's trigger: it fires the checkpoint's event and the checkpoint
    // revives the second player beside the first.
    first.TeleportToPosition(Vector3D(triggerObject->GetPosition().x, 0.0f, first.GetPosition().z), true, true);
    ASSERT_TRUE(RunFramesUntil(200, [&] { return checkpoint->IsActivated(); }));
    EXPECT_EQ(trigger->GetTriggerCount(), 1);
    EXPECT_EQ(SpawnManager::GetInstance()->GetActiveCheckpoint(), checkpointObject);
    EXPECT_FALSE(second.IsDead());
    EXPECT_FALSE(first.IsDead());
    const Vector3D revivedAt = second.GetPosition();
    EXPECT_LT(std::fabs(revivedAt.x - first.GetPosition().x), 1.0f)
        << "revived at x " << revivedAt.x << " beside the first player at " << first.GetPosition().x << ", downed at "
        << downedAt.x;
    EXPECT_GT(std::fabs(revivedAt.x - downedAt.x), 3000.0f);
    // The flag's burst replaces its beacon; the hum fades.
    EXPECT_FALSE(checkpoint->GetIdleSound().IsActive());
    EXPECT_EQ(particles->FindEndlessFx(), nullptr);
    EXPECT_GT(particles->GetEffectCount(), 0u);

    // It stays revived and in play.
    RunFrames(30);
    EXPECT_FALSE(second.IsDead());
    EXPECT_EQ(second.GetDeaths(), 1u);
}

} // namespace
} // namespace Kestrum::Test
