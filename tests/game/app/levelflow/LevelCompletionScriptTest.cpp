#include "game/app/spine/CorvaneGameApp.h"
#include "game/app/spine/InputScript.h"
#include "game/player/Player.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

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
    MissionCompleteWalkTest() : SampleScriptTest("game-mission-complete-walk", "MissionCompleteWalk.input") {}
};

class EndGameWalkTest : public SampleScriptTest {
protected:
    EndGameWalkTest() : SampleScriptTest("game-end-game-walk", "EndGameWalk.input") {}
};

// The developer flow completes the sample mission; the tally waits for this machine's leaderboard writes, the van
// loads behind it once its players' rows show, Enter takes it to its end and the van's players come in, with no
// teaser after an ordinary mission.
TEST_F(MissionCompleteWalkTest, TheSampleMissionsTallyFinishesAndTheGameGoesBackToTheVan)
{
    bool teaserSeen = false;
    bool tallyShown = false;
    const std::string log = PlayScript(30 * 60, 30 * 10, [&] {
        teaserSeen = teaserSeen || IsScreenOpen("MoreToCome");
        tallyShown = tallyShown || m_application->IsTallyScreenShown();
    });
    ExpectCompletionSteps(log, {"GUI: flow \"CompleteLevel\"", "Corvane: level \"Adventure4\" completed for 1 players",
                                "Corvane: this machine's leaderboard writes are done at frame [0-9]+",
                                "Corvane: every machine's leaderboard writes are done at frame [0-9]+",
                                "Corvane: level \"Van\" loaded .*", "Corvane: the tally is finished",
                                "Corvane: the van's players come in after the tally"});
    EXPECT_TRUE(tallyShown);
    EXPECT_FALSE(teaserSeen);
    EXPECT_EQ(m_application->GetFinishedTallyCount(), 1u);
    EXPECT_FALSE(m_application->IsTallyScreenShown());
    EXPECT_FALSE(m_application->IsEndGameRequested());
    EXPECT_TRUE(m_application->IsInVan());
    EXPECT_TRUE(m_application->IsPlaying());
    EXPECT_GT(Player::GetPlayerCount(), 0u);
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
