/*
 * Runs a real tally screen inside the running sample game and checks what it does to the game's
 * sound. The host adapter forwards the tally's questions to the application and its game mode, and
 * answers the rest with fixed values. The test plants statistics on player 0, opens the screen,
 * drives it frame by frame to its end, and compares the category volumes and pause states with
 * those read beforehand. Tally and host refer to each other, so the host is built first and is
 * given the tally's address afterwards.
 */
#include "tests/game/GameTestSupport.h"

#include "engine/sound/SoundManager.h"
#include "game/hud/TallyScreen.h"
#include "game/modes/GameMode.h"

#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The running game as the tally's application: its game mode's players and its tally music; the rest answered as
// offline in the van without a leaderboard.
class SampleTallyHost final : public TallyScreenHost {
public:
    explicit SampleTallyHost(CorvaneGameApp& application)
        : m_application(application)
    {
    }

    void GetRankedPlayers(PlayerList& out) override
    {
        // The callback answers "Sample" for whichever player it is asked about, so rows can be
        // told apart by their statistics but not by that text.
        CollectTallyPlayers(
            m_application.GetGameMode(), [](const Player&) { return String("Sample"); }, out);
    }
    std::int32_t GetTeamTotal() override
    {
        // Without a game mode the total is 0, and the headline below is likewise an empty HString.
        return m_application.GetGameMode() ? m_application.GetGameMode()->GetTeamTotal() : 0;
    }
    HString GetTallyHeadline() override
    {
        return m_application.GetGameMode() ? m_application.GetGameMode()->GetTallyHeadline() : HString();
    }
    std::uint32_t GetStarPlayerCount() override { return 1; }
    std::int32_t GetLeaderboardIdForCurrentGame() override { return -1; }
    std::uint32_t GetLocalSessionPlayer() override { return 0; }
    std::uint64_t GetPlatformUserId(std::uint32_t) override { return 0; }
    bool IsInVan() override { return true; }
    bool IsPlayingLevel() override { return m_application.IsPlaying(); }
    std::int32_t GetNetworkMode() override { return 0; }
    void PauseWithoutMenu() override { }
    void StartTallyMusic() override { m_application.StartTallyMusic(); }
    void StopTallyMusic() override { m_application.StopTallyMusic(); }
    void SetPlayerJoinState(std::uint32_t) override { }
    void SetEndGameRequest(std::int32_t, std::int32_t) override { }
    void FinishTally() override
    {
        // Finishing comes back to the tally through its host; until the pointer is set the call
        // does nothing.
        if (tally)
            tally->Finish();
    }
    void ShowMoreToCome(std::uint32_t) override { }
    void SendServerLeaderboardFlushComplete() override { }
    void CheckLeaderboardFlushes() override { }

    // Not owned. It can only be set once the tally exists, because the tally's constructor takes
    // this host.
    TallyScreen* tally = nullptr;

private:
    CorvaneGameApp& m_application;
};

class TallyGameTest : public SampleGameTest {
protected:
    TallyGameTest()
        : SampleGameTest("tally-game")
    {
        UseSmallWindow();
    }
};

float TallyCategoryVolume(const char* name)
{
    const SoundManager* const sound = SoundManager::GetInstance();
    // With no sound manager the result is -1, which fails the test's "greater than 0" checks
    // instead of passing for a silenced category.
    return sound ? sound->GetCategoryVolume(HString(name)) : -1.0f;
}

bool IsTallyCategoryPaused(const char* name)
{
    const SoundManager* const sound = SoundManager::GetInstance();
    // A missing manager also reads as "not paused", so a false result means something only after
    // the volume checks have shown that a manager exists.
    return sound && sound->IsCategoryPaused(HString(name));
}

// In the sample's van: the tally takes the van player's statistics from the game mode, silences the van's sound
// categories, pauses them once the count starts (the tally music), and gives both back when it ends.
TEST_F(TallyGameTest, CountsTheVanPlayerAndGivesTheSoundBack)
{
    ASSERT_GT(Player::GetPlayerCount(), 0u);
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    // Set before Initialize, whose rows are expected to hold these numbers already.
    player->GetLevelStats().m_uNutsCollected = 42;
    player->GetLevelStats().m_uRobotsKilled = 2;
    // Read before Initialize silences the categories; a starting volume of 0 would make the later
    // checks for 0 prove nothing.
    const float soundVolume = TallyCategoryVolume("sound/rvsound");
    const float musicVolume = TallyCategoryVolume("music/rvmusic");
    ASSERT_GT(soundVolume, 0.0f);
    ASSERT_GT(musicVolume, 0.0f);

    SampleTallyHost host(*m_application);
    TallyScreen tally(host);
    host.tally = &tally;
    tally.Initialize();
    // Fatal on a mismatch, since the next lines index row 0.
    ASSERT_EQ(tally.GetRows().GetSize(), Player::GetPlayerCount());
    EXPECT_EQ(tally.GetRows()[0].nutsCollected, 42u);
    EXPECT_EQ(tally.GetRows()[0].robotsKilled, 2u);
    EXPECT_EQ(TallyCategoryVolume("sound/rvsound"), 0.0f);
    EXPECT_EQ(TallyCategoryVolume("music/rvmusic"), 0.0f);
    tally.Begin();
    ASSERT_TRUE(RunFramesUntil(
        60, [] { return IsScreenOpen(TallyScreen::ScreenName); }, [&tally] { tally.Update(1.0f / 30.0f); }));
    // A single advance leaves the banner, phase 0, for the count, phase 1.
    tally.Advance();
    EXPECT_EQ(tally.GetPhase(), 1u);
    EXPECT_TRUE(IsTallyCategoryPaused("sound/rvsound"));
    EXPECT_TRUE(IsTallyCategoryPaused("music/rvmusic"));
    // The players' continue, as often as the tally takes it, until it ends.
    ASSERT_TRUE(RunFramesUntil(
        3000, [&tally] { return tally.IsDone(); },
        [&tally] {
            // Each step feeds the tally 1/30 s, so 3000 steps cover 100 s of tally time.
            tally.Update(1.0f / 30.0f);
            tally.Advance();
        }));
    // The screen may need further frames to close after the tally reports that it is done.
    ASSERT_TRUE(RunFramesUntil(60, [] { return !IsScreenOpen(TallyScreen::ScreenName); }));
    EXPECT_FALSE(IsTallyCategoryPaused("sound/rvsound"));
    EXPECT_FALSE(IsTallyCategoryPaused("music/rvmusic"));
    EXPECT_EQ(TallyCategoryVolume("sound/rvsound"), soundVolume);
    EXPECT_EQ(TallyCategoryVolume("music/rvmusic"), musicVolume);
}

} // namespace
} // namespace Kestrum::Test
