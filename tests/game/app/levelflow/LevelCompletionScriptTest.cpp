#include "game/app/platform/CorvanePC.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/app/spine/InputScript.h"
#include "game/hud/TallyScreen.h"
#include "game/player/Player.h"
#include "game/progress/SaveGameSlot.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#ifdef KESTRUM_SCRIPTS_DIR

namespace Kestrum::Test {
namespace {

// The index of each pattern's first line after the previous one's; -1 from the first that is missing on.
std::vector<int> FindCompletionSteps(const std::vector<std::string>& lines, const std::vector<std::string>& patterns)
{
    std::vector<int> found;
    std::size_t from = 0;
    for (const std::string& pattern : patterns) {
        const int at = found.empty() || found.back() >= 0 ? FindLine(lines, pattern, from) : -1;
        found.push_back(at);
        if (at >= 0)
            from = static_cast<std::size_t>(at) + 1;
    }
    return found;
}

// Fails naming the first step of the sequence that did not come in its place.
void ExpectCompletionSteps(const std::string& log, const std::vector<std::string>& patterns)
{
    const std::vector<int> found = FindCompletionSteps(SplitLines(log), patterns);
    for (std::size_t index = 0; index < patterns.size(); ++index) {
        if (found[index] < 0) {
            ADD_FAILURE() << "missing, or out of order: " << patterns[index] << "\n" << log;
            return;
        }
    }
}

class MissionCompleteWalkTest : public SampleScriptTest {
protected:
    MissionCompleteWalkTest() : SampleScriptTest("game-mission-complete-walk", "MissionCompleteWalk.input")
    {
        m_platform.CreatePlatformObjects();
    }

    // The game's platform object, whose title manager names the mission's boards, as the game's start-up has it.
    CorvanePC m_platform;
};

class EndGameWalkTest : public SampleScriptTest {
protected:
    EndGameWalkTest() : SampleScriptTest("game-end-game-walk", "EndGameWalk.input") {}
};

// The developer flow completes the sample mission; the tally waits for this machine's leaderboard writes, the van
// loads behind it once its players' rows show, Enter takes it through its leaderboard panel to its end and the van's
// players come in, with no teaser after an ordinary mission. In the van the mission's bonus buys the plated vest at
// the store, which the player then wears, and the store saves the profile before it closes.
TEST_F(MissionCompleteWalkTest, TheSampleMissionsTallyLeadsBackToTheVanWhoseStoreSellsAndSaves)
{
    bool teaserSeen = false;
    bool tallyShown = false;
    std::uint32_t lastPhase = 0;
    const std::string log = PlayScript(30 * 90, 30 * 10, [&] {
        // The engine's tick, as in the game's own loop: it answers the platform's leaderboard calls and writes saves.
        m_application->GetEngine().Tick();
        teaserSeen = teaserSeen || IsScreenOpen("MoreToCome");
        tallyShown = tallyShown || m_application->IsTallyScreenShown();
        if (const TallyScreen* const tally = m_application->GetTallyScreen())
            lastPhase = std::max(lastPhase, tally->GetPhase());
    });
    ExpectCompletionSteps(log, {"GUI: flow \"CompleteLevel\"", "Corvane: level \"Adventure4\" completed for 1 players",
                                "Corvane: rank 1 Player_0: 150 bonus nuts, .*",
                                "Corvane: this machine's leaderboard writes are done at frame [0-9]+",
                                "Corvane: every machine's leaderboard writes are done at frame [0-9]+",
                                "Corvane: level \"Van\" loaded .*",
                                "Tally: leaderboard [0-9]+ \".*\" shows 1 rows: 1 .* 0",
                                "Corvane: the tally is finished",
                                "Corvane: the van's players come in after the tally",
                                "Inventory: opened for local user 0", "Inventory: bought \"platedvest\"",
                                "Inventory: equipping \"platedvest\"",
                                "Inventory: saving the profile of local user 0 before closing",
                                "Inventory: closed"});
    EXPECT_TRUE(tallyShown);
    EXPECT_EQ(lastPhase, TallyScreen::PhaseLeaderboard);
    EXPECT_FALSE(teaserSeen);
    EXPECT_EQ(m_application->GetFinishedTallyCount(), 1u);
    EXPECT_FALSE(m_application->IsTallyScreenShown());
    EXPECT_FALSE(m_application->IsEndGameRequested());
    EXPECT_TRUE(m_application->IsInVan());
    EXPECT_TRUE(m_application->IsPlaying());
    EXPECT_FALSE(IsScreenOpen("Inventory"));

    const Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->GetProfile().IsItemUnlocked(HString("platedvest")));
    EXPECT_TRUE(player->IsRPGItemEquipped(HString("platedvest")));
    EXPECT_EQ(player->GetProfile().GetNuts(), 0u);
    const SaveGameSlot* const slot = m_application->GetSaveGameSlot(0);
    ASSERT_NE(slot, nullptr);
    std::uint32_t savedNuts = 1;
    EXPECT_TRUE(slot->GetUInt32(String("NumNuts"), savedNuts));
    EXPECT_EQ(savedNuts, 0u) << "the purchase is saved";
    EXPECT_FALSE(slot->HasPendingChanges());
}

// The boss mission ends the hard adventure: its tally goes on by itself while the van loads behind it; then the
// end-game teaser of the hard cut asks for the request's clearing and leads to the credits, which the walk closes.
TEST_F(EndGameWalkTest, TheLastMissionOfTheStoryShowsTheTeaserAndThenTheCredits)
{
    int teaserFrame = -1;
    int creditsFrame = -1;
    int frame = 0;
    const std::string log = PlayScript(30 * 60, 30 * 3, [&] {
        ++frame;
        if (teaserFrame < 0 && IsScreenOpen("MoreToCome"))
            teaserFrame = frame;
        if (creditsFrame < 0 && IsScreenOpen("Credits"))
            creditsFrame = frame;
    });
    ExpectCompletionSteps(log, {"Corvane: level \"Adventure7\" completed for 1 players",
                                "Corvane: level \"Van\" loaded .*", "Corvane: the tally is finished",
                                "Corvane: the adventure's story is over: the end-game teaser of difficulty 1"});
    ASSERT_GE(teaserFrame, 0) << log;
    EXPECT_GT(creditsFrame, teaserFrame) << log;
    EXPECT_FALSE(IsScreenOpen("MoreToCome"));
    EXPECT_FALSE(IsScreenOpen("Credits")) << "the walk closed them";
    EXPECT_FALSE(m_application->IsEndGameRequested());
    EXPECT_EQ(m_application->GetFinishedTallyCount(), 1u);
    EXPECT_TRUE(m_application->IsInVan());
    EXPECT_TRUE(m_application->IsPlaying());
}

} // namespace
} // namespace Kestrum::Test

#endif
