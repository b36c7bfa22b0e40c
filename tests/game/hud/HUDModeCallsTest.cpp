/*
 * Runs each table row's HUD method and expects the recorded calls to be exactly one line, the text
 * given beside it.
 */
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
        {[](HUD& hud) { hud.RequestBestScoreUpdate(); }, "RequestBestScoreUpdate"},
    };
    for (const Case& c : cases) {
        // A new HUD per row starts without the previous row's records, so the whole list can be
        // compared.
        HUD hud;
        c.call(hud);
        EXPECT_EQ(RecordedLines(hud), std::vector<std::string>{c.line}) << c.line;
    }
}

} // namespace
} // namespace Kestrum
