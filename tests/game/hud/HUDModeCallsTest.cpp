#include "core/events/GameEventManager.h"
#include "game/hud/HUD.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

std::vector<std::string> RecordedLines(const HUD& hud)
{
    std::vector<std::string> lines;
    for (const String& line : hud.GetRecordedCalls())
        lines.emplace_back(line.CStr());
    return lines;
}

TEST(HUDModeCallsTest, EachCallRecordsItsLine)
{
    struct Case {
        std::function<void(HUD&)> call;
        const char* line;
    };
    const Case cases[] = {
        {[](HUD& hud) { hud.ShowEarnedStars(3); }, "ShowEarnedStars star_1 star_2 star_3"},
        {[](HUD& hud) { hud.ShowEarnedStars(0); }, "ShowEarnedStars"},
        {[](HUD& hud) { hud.ShowEarnedStars(9); }, "ShowEarnedStars star_1 star_2 star_3 star_4 star_5"},
        {[](HUD& hud) { hud.RequestScoreToBeatRefresh(); }, "RequestScoreToBeatRefresh"},
    };
    for (const Case& c : cases) {
        HUD hud;
        c.call(hud);
        EXPECT_EQ(RecordedLines(hud), std::vector<std::string>{c.line}) << c.line;
    }
}

TEST(HUDModeCallsTest, ScoreToBeatIsAskedOnRefreshAndWhenBeaten)
{
    struct Board {
        // Rows from the worst rank to the best, as the game mode keeps them.
        std::vector<std::pair<std::uint64_t, const char*>> rows = {{90, "Third"}, {150, "Second"}, {300, "First"}};
        std::vector<std::uint32_t> asked;
        bool Next(std::uint32_t score, ScoreEntry& entry)
        {
            asked.push_back(score);
            for (const auto& [nuts, name] : rows) {
                if (nuts > score) {
                    entry.Nuts = nuts;
                    entry.Name = String(name);
                    entry.Found = true;
                    return true;
                }
            }
            return false;
        }
    } board;
    const HUD::NextScoreToBeat next = HUD::NextScoreToBeat::FromMember(&board, &Board::Next);

    HUD hud;
    hud.UpdateScoreToBeat(100, next);
    ASSERT_TRUE(hud.HasScoreToBeat());
    EXPECT_EQ(hud.GetScoreToBeat().Nuts, 150u);
    // Not beaten yet: no new question.
    hud.UpdateScoreToBeat(120, next);
    // Beaten: asked again with the shown score.
    hud.UpdateScoreToBeat(150, next);
    EXPECT_EQ(hud.GetScoreToBeat().Nuts, 300u);
    // New rows: the refresh asks again at the same score.
    board.rows = {{200, "NewSecond"}, {300, "First"}};
    hud.RequestScoreToBeatRefresh();
    EXPECT_TRUE(hud.IsScoreToBeatRefreshRequested());
    hud.UpdateScoreToBeat(150, next);
    EXPECT_FALSE(hud.IsScoreToBeatRefreshRequested());
    EXPECT_STREQ(hud.GetScoreToBeat().Name.CStr(), "NewSecond");
    hud.UpdateScoreToBeat(400, next);
    EXPECT_FALSE(hud.HasScoreToBeat());
    EXPECT_EQ(board.asked, (std::vector<std::uint32_t>{100, 150, 150, 400}));
    EXPECT_EQ(hud.GetRecordedCalls().Back(), String("ScoreToBeat none"));
}

} // namespace
} // namespace Kestrum
