#include "core/objects/Object.h"
#include "game/app/platform/CorvanePC.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/app/spine/CorvaneTitleManager.h"
#include "game/level/CheckpointComponent.h"
#include "game/level/SpawnManager.h"
#include "game/modes/ChangeLevelEventComponent.h"
#include "game/modes/GameMode.h"
#include "game/player/Player.h"
#include "game/progress/AdventureList.h"
#include "game/services/GameServices.h"
#include "online/LeaderboardManager.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The gameplay test mission, its player standing at the start.
class LevelEndMissionTest : public SampleGameTest {
protected:
    LevelEndMissionTest() : SampleGameTest("game-level-end", "mission Adventure4 0\n") {}

    CheckpointComponent* FindCheckpoint(const char* name) const
    {
        SpawnManager* const spawns = m_application->GetSpawnManager();
        for (std::uint32_t index = 0; spawns && index < spawns->GetCheckpointCount(); ++index) {
            CheckpointComponent* const checkpoint = spawns->GetCheckpoint(index);
            const Object* const owner = checkpoint ? checkpoint->GetOwner() : nullptr;
            if (owner && owner->GetName().EndsWith(String(name)))
                return checkpoint;
        }
        return nullptr;
    }
};

// Keeps the rows it is given; busy until told otherwise. Installed for its lifetime.
class RecordingLeaderboards final : public LeaderboardManager {
public:
    struct Write {
        std::int32_t id = 0;
        std::int64_t nuts = -1;
        std::int64_t robots = -1;
        std::int64_t players = -1;
        std::int64_t difficulty = -1;
    };

    RecordingLeaderboards() : m_previous(LeaderboardManager::GetInstance()) { LeaderboardManager::SetInstance(this); }
    ~RecordingLeaderboards() override { LeaderboardManager::SetInstance(m_previous); }

    std::int32_t RequestScores(std::uint32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override
    {
        return RequestFailed;
    }
    std::int32_t ReadScores(const RowCallback&, std::int32_t&, std::int32_t&, std::int32_t&) override
    {
        return ReadFailed;
    }
    bool UploadScores(const Vector<std::int32_t>& ids, const std::int32_t tag, const LeaderboardEntry& row) override
    {
        for (const std::int32_t id : ids)
            UploadScore(id, tag, row);
        return !ids.IsEmpty();
    }
    bool UploadScore(const std::int32_t id, std::int32_t, const LeaderboardEntry& row) override
    {
        Write write;
        write.id = id;
        LeaderboardValue value;
        if (row.GetValue(HString("Nuts"), value))
            write.nuts = value.GetInt64();
        if (row.GetValue(HString("Robots"), value))
            write.robots = value.GetInt64();
        if (row.GetValue(HString("PlayerCount"), value))
            write.players = value.GetInt64();
        if (row.GetValue(HString("Difficulty"), value))
            write.difficulty = value.GetInt64();
        writes.push_back(write);
        return true;
    }
    bool IsBusy() override { return busy; }

    std::vector<Write> writes;
    bool busy = true;

private:
    LeaderboardManager* m_previous;
};

class LevelEndVanTest : public SampleGameTest {
protected:
    LevelEndVanTest() : SampleGameTest("game-level-end-van") {}
};

// The application answers its modes while it lives; the hub question goes to the mode, and the mode's default is
// the van flag.
TEST_F(LevelEndVanTest, TheModeHostAndTheHubAnswerFollowTheVan)
{
    ASSERT_TRUE(m_application->IsInVan());
    GameModeHost* const host = GameMode::GetHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->GetGameMode(), m_application->GetGameMode());
    EXPECT_TRUE(host->IsHubLevel());
    EXPECT_TRUE(m_application->IsHubLevel());
    ASSERT_NE(GameServices::State(), nullptr);
    EXPECT_TRUE(GameServices::State()->IsHubLevel());
    EXPECT_TRUE(m_application->QueryGameModeFlag(true));
    EXPECT_FALSE(m_application->QueryGameModeFlag(false));
    m_application->Shutdown();
    EXPECT_EQ(GameMode::GetHost(), nullptr);
    m_application.reset();
}

// A reload the mode asks for (as after a party wipe) ends the level on the next update and loads the same mission
// again, the player back at the active checkpoint's spawn point; the level's own hub answer is no.
TEST_F(LevelEndMissionTest, AReloadBringsThePlayerBackAtTheActiveCheckpoint)
{
    EXPECT_FALSE(m_application->IsHubLevel());
    EXPECT_FALSE(m_application->QueryGameModeFlag(true));
    CheckpointComponent* const checkpoint = FindCheckpoint("Checkpoint2");
    ASSERT_NE(checkpoint, nullptr);
    SpawnManager* const spawns = m_application->GetSpawnManager();
    spawns->SetActiveCheckpoint(checkpoint);
    const String spawnName = checkpoint->GetSpawnName(0);
    const std::uint32_t loads = m_application->GetLevelLoadCount();
    const MissionKey mission = m_application->GetCurrentMissionKey();

    testing::internal::CaptureStderr();
    ASSERT_NE(GameMode::GetHost(), nullptr);
    GameMode::GetHost()->RequestLevelReload();
    EXPECT_TRUE(RunFramesUntil(300, [&] {
        return m_application->GetLevelLoadCount() > loads && m_application->IsPlaying() && Player::GetPlayerCount() > 0;
    }));
    RunFrames(2);
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(m_application->GetLevelReloadRequestCount(), 1u);
    EXPECT_EQ(m_application->GetCurrentMissionKey(), mission);
    EXPECT_NE(log.find("Corvane: the level reloads from checkpoint \""), std::string::npos) << log;
    // The checkpoint's object went with the level; its respawn records stay.
    EXPECT_TRUE(spawns->HasRespawnRecords());
    const Object* const start = m_application->GetPlayerStartObject(0);
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->GetName().EndsWith(spawnName)) << start->GetName().CStr() << " " << spawnName.CStr();
    const Player* const player = Player::FindPlayerByID(0);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->GetOwner(), nullptr);
    EXPECT_LT(std::fabs(player->GetOwner()->GetPosition().x - start->GetPosition().x), 50.0f);
}

// Every player down: the mode counts the wipe once and, after its delay, the host reloads the level; the counter
// lives on across the reload.
TEST_F(LevelEndMissionTest, APartyWipeIsCountedOnceAndReloadsTheLevel)
{
    ResetPartyWipeCount();
    Player* const player = Player::FindPlayerByID(0);
    ASSERT_NE(player, nullptr);
    const std::uint32_t loads = m_application->GetLevelLoadCount();
    testing::internal::CaptureStderr();
    player->TakeDamage(player->GetMaxHealth() * 10.0f);
    const bool reloaded = RunFramesUntil(1800, [&] {
        return m_application->GetLevelLoadCount() > loads && m_application->IsPlaying() && Player::GetPlayerCount() > 0;
    });
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reloaded) << log;
    const std::vector<std::string> lines = SplitLines(log);
    const int wipe = FindLine(lines, "GameMode: party wipe 1, the level restarts in .* s");
    EXPECT_GE(wipe, 0) << log;
    EXPECT_LT(FindLine(lines, "GameMode: party wipe 2.*"), 0) << log;
    EXPECT_GE(FindLine(lines, "Corvane: the level reloads from .*", static_cast<std::size_t>(std::max(wipe, 0))), 0)
        << log;
    EXPECT_EQ(m_application->GetLevelReloadRequestCount(), 1u);
    EXPECT_EQ(GetPartyWipeCount(), 1u);
    ASSERT_NE(Player::FindPlayerByID(0), nullptr);
    EXPECT_FALSE(Player::FindPlayerByID(0)->IsDead());
}

// The mode's advance completes the level on the host once: the party-wipe counter starts again, the player is ranked
// first with the mission's level-end nut bonus added, and the ranks and the score to beat are logged.
TEST_F(LevelEndMissionTest, CompletionRanksRewardsAndLogsThePlayersOnce)
{
    Player* const player = Player::FindPlayerByID(0);
    ASSERT_NE(player, nullptr);
    player->GetLevelStats().m_uNutsCollected = 120;
    player->GetLevelStats().m_uRobotsKilled = 3;
    const std::uint32_t bonusBefore = player->GetBonusNuts();
    const std::uint32_t bonus = m_application->GetAdventureList()->GetLevelEndNutBonus(player->GetProfile());
    AddPartyWipe();
    AddPartyWipe();

    testing::internal::CaptureStderr();
    ASSERT_NE(m_application->GetGameMode(), nullptr);
    m_application->GetGameMode()->AdvanceToNextLevel();
    m_application->GetGameMode()->AdvanceToNextLevel();
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(GetPartyWipeCount(), 0u);
    EXPECT_FALSE(m_application->IsLevelActive());
    EXPECT_EQ(m_application->GetSpawnManager()->GetActiveCheckpoint(), nullptr);
    ASSERT_EQ(m_application->GetLastLevelEndRanks().GetSize(), 1u);
    const CorvaneGameApp::LevelEndRank& rank = m_application->GetLastLevelEndRanks()[0];
    EXPECT_EQ(rank.playerId, 0);
    EXPECT_EQ(rank.rank, 1u);
    EXPECT_EQ(rank.kills, 3u);
    EXPECT_EQ(player->GetBonusNuts(), bonusBefore + bonus);
    const std::vector<std::string> lines = SplitLines(log);
    int completions = 0;
    for (const std::string& line : lines)
        completions += line.find("completed for") != std::string::npos ? 1 : 0;
    EXPECT_EQ(completions, 1) << log;
    const int ranked = FindLine(lines, "GameMode: rank 1 \\S+ kills 3 nuts [0-9]+ .*");
    EXPECT_GE(ranked, 0) << log;
    EXPECT_GE(FindLine(lines, "GameMode: score to beat .*", static_cast<std::size_t>(std::max(ranked, 0))), 0) << log;
    EXPECT_TRUE(m_application->IsTallyScreenShown());
}

// Each local player writes a row to every leaderboard of the mission for the player count: the level's nuts, its
// kills, the count and the difficulty. The tally's hand-shake hears this machine's writes are done only once the
// manager has sent them.
TEST_F(LevelEndMissionTest, CompletionWritesTheLeaderboardRowsAndFlushesThem)
{
    CorvanePC platform;
    platform.CreatePlatformObjects();
    struct PlatformObjects {
        CorvanePC& platform;
        ~PlatformObjects() { platform.DestroyPlatformObjects(); }
    } const objects{platform};
    CorvaneTitleManager* const titles = Corvane::GetCorvaneTitleManager();
    ASSERT_NE(titles, nullptr);
    Vector<std::int32_t> ids;
    ASSERT_TRUE(titles->GetLeaderboardIds(ids, 1));
    Player* const player = Player::FindPlayerByID(0);
    ASSERT_NE(player, nullptr);
    player->GetLevelStats().m_uNutsCollected = 75;
    player->GetLevelStats().m_uRobotsKilled = 4;
    RecordingLeaderboards leaderboards;

    m_application->RequestLevelCompleted();

    ASSERT_EQ(leaderboards.writes.size(), ids.GetSize());
    for (std::uint32_t index = 0; index < ids.GetSize(); ++index) {
        const RecordingLeaderboards::Write& write = leaderboards.writes[index];
        EXPECT_EQ(write.robots, 4);
        EXPECT_EQ(write.players, 1);
        EXPECT_EQ(write.difficulty, 0);
        if (write.id != 1) {
            EXPECT_EQ(write.nuts, 75) << "board " << write.id;
        }
    }
    EXPECT_EQ(m_application->GetLeaderboardWriteCount(), ids.GetSize());
    EXPECT_TRUE(m_application->IsLeaderboardFlushPending());
    RunFrames(3);
    EXPECT_FALSE(m_application->AreLeaderboardFlushesComplete()) << "the manager is still sending";
    leaderboards.busy = false;
    RunFrames(1);
    EXPECT_FALSE(m_application->IsLeaderboardFlushPending());
    EXPECT_TRUE(m_application->AreLeaderboardFlushesComplete());
}

} // namespace
} // namespace Kestrum::Test
