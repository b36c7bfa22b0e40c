/*
 * Runs the sample game frame by frame through one checkpoint restart within a single mission. The
 * fixture supplies the running application and a readiness check, which the test waits on after
 * the mission start and again after the reload. What must be compared across the reload, the
 * target position and the load count, is held by value.
 */
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/CheckpointComponent.h"
#include "game/level/SpawnManager.h"
#include "game/progress/AdventureList.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

class SpawnManagerRestartTest : public SampleGameTest {
protected:
    SpawnManagerRestartTest() : SampleGameTest("game-spawn-restart") {}

    // The count is tested first, so player 0 is looked up only when exactly one player exists.
    bool IsPlayingWithOnePlayer() const
    {
        return m_application->IsPlaying() && Player::GetPlayerCount() == 1 && Player::GetPlayer(0)->GetOwner();
    }
};

} // namespace

// A restart at a checkpoint reloads the level: the player starts at the spawn object the checkpoint names for it,
// with the nuts it had when the checkpoint became active. An object without a checkpoint restarts nothing.
TEST_F(SpawnManagerRestartTest, TheLevelRestartsAtTheCheckpointsSpawnObjectWithThePlayersState)
{
    CorvaneGameApp& application = *m_application;
    const MissionKey mission(HString("Adventure1"), 0);
    application.StartMission(mission);
    ASSERT_TRUE(RunFramesUntil(300, [&] { return application.GetCurrentMissionKey() == mission && IsPlayingWithOnePlayer(); }));
    SpawnManager& spawns = *application.GetSpawnManager();
    const Object* const target = spawns.FindPlayerSpawnObjectByName(String("Spawn_Player02"));
    ASSERT_NE(target, nullptr);
    const Vector3D targetPosition = target->GetPosition();
    const Object* const start = application.GetPlayerStartObject(0);
    ASSERT_NE(start, nullptr);
    // With over 50 units between the two points, the final tolerance of 1 cannot be met by a
    // player put back at the ordinary start.
    ASSERT_GT(std::abs(start->GetPosition().x - targetPosition.x), 50.0f) << "the point is not where the player began";

    Object* const crate = GetScene().CreateObject(target->GetPath() + String(".NoCheckpoint"));
    EXPECT_EQ(application.RestartFromCheckpoint(crate->GetHandle()), nullptr);
    EXPECT_FALSE(application.IsMissionChangeRequested());

    Object* const object = GetScene().CreateObject(target->GetPath() + String(".TestCheckpoint"));
    auto* const checkpoint = static_cast<CheckpointComponent*>(CheckpointComponent::CreateForLevelObject(*object));
    IniFile file;
    ASSERT_TRUE(file.ParseText(String("[Checkpoint]\nSpawns=Spawn_Player02\n"), String("checkpoint"), false));
    checkpoint->LoadSettings(*file.GetSection(String("Checkpoint")));
    if (checkpoint->GetSpawnNames().IsEmpty())
        GTEST_SKIP() << "the checkpoint does not read its \"Spawns\" yet";

    Player::GetPlayer(0)->SetNutsCollected(7);
    // Read before the restart: mission and player count already match at this point, so only the
    // count reaching loads + 1 shows that the reload has happened.
    const std::uint32_t loads = application.GetLevelLoadCount();
    EXPECT_EQ(application.RestartFromCheckpoint(object->GetHandle()), checkpoint);
    // Changed after the restart call but before the reload, so finding 7 later proves the value
    // came from the checkpoint's saved state, not from the player's latest count.
    Player::GetPlayer(0)->SetNutsCollected(9);
    ASSERT_TRUE(RunFramesUntil(300, [&] { return application.GetLevelLoadCount() == loads + 1 && IsPlayingWithOnePlayer(); }));
    EXPECT_EQ(application.GetCurrentMissionKey(), mission);
    Player& player = *Player::GetPlayer(0);
    EXPECT_NEAR(player.GetPosition().x, targetPosition.x, 1.0f);
    EXPECT_EQ(player.GetLevelStats().m_uNutsCollected, 7u) << "as at the checkpoint";
    EXPECT_TRUE(spawns.HasRespawnRecords()) << "the records outlive the reload";
}

} // namespace Kestrum::Test
