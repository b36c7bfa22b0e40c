#include "game/modes/CaravanGameMode.h"
#include "game/player/Player.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The caravan road played by one of its sample scripts, frame by frame through the game's own update.
class CaravanRoadScriptTest : public SampleScriptTest {
protected:
    CaravanRoadScriptTest(const char* const userData, const char* const script) : SampleScriptTest(userData, script) {}

    CaravanGameMode* GetMode() const { return dynamic_cast<CaravanGameMode*>(m_application->GetGameMode()); }

    // Plays the script frame by frame until the condition holds (at most maxFrames), noting the highest progress
    // the mode reached and whether the run ever closed; the lines the game logged meanwhile.
    std::vector<std::string> PlayUntil(const int maxFrames, const std::function<bool()>& done)
    {
        testing::internal::CaptureStderr();
        for (int frame = 0; frame < maxFrames && !done(); ++frame) {
            m_application->Update(1.0f / 30.0f);
            if (const CaravanGameMode* const mode = GetMode()) {
                highestProgress = std::max(highestProgress, mode->GetProgress());
                closed = closed || !mode->IsCaravanRunning();
            }
            for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player)
                partyFell = partyFell || (*player)->GetHealth() <= 0.0f;
        }
        const std::vector<std::string> lines = SplitLines(testing::internal::GetCapturedStderr());
        for (const std::string& line : lines)
            log += line + "\n";
        return lines;
    }

    float highestProgress = 0.0f;
    bool closed = false;
    bool partyFell = false;
    std::string log;
};

class CaravanRoadArriveTest : public CaravanRoadScriptTest {
protected:
    CaravanRoadArriveTest() : CaravanRoadScriptTest("caravan-road-arrive", "CaravanRoadArrive.input") {}
};

class CaravanRoadFailTest : public CaravanRoadScriptTest {
protected:
    CaravanRoadFailTest() : CaravanRoadScriptTest("caravan-road-fail", "CaravanRoadFail.input") {}
};

} // namespace

// The one rider holds on: the cart reports its progress in tenths, arrives within the limit and the level ends.
TEST_F(CaravanRoadArriveTest, TheRideReachesTheEndAndTheLevelCompletes)
{
    const CaravanGameMode* const mode = GetMode();
    ASSERT_NE(mode, nullptr) << "CaravanRoad runs the caravan mode";
    EXPECT_FLOAT_EQ(mode->GetTimeLimit(), 90.0f);

    const std::uint32_t loads = m_application->GetLevelLoadCount();
    // The level completes about 27 s in and the game leaves it for the next mission.
    const std::vector<std::string> lines = PlayUntil(3000, [&] {
        return (closed && m_application->GetLevelState() != LevelState::Playing) ||
               m_application->GetLevelLoadCount() > loads;
    });
    const int rides = FindLine(lines, "Caravan: player 0 rides \".*CaravanCart\"");
    ASSERT_GE(rides, 0) << log;
    int previous = rides;
    for (const int percent : {10, 50, 90}) {
        const int line = FindLine(lines, "Caravan: progress " + std::to_string(percent) + "%",
                                  static_cast<std::size_t>(previous));
        ASSERT_GT(line, previous) << percent << "%\n" << log;
        previous = line;
    }
    const int arrived = FindLine(lines, "Caravan: arrived after [0-9.]+ s", static_cast<std::size_t>(previous));
    ASSERT_GT(arrived, previous) << log;
    const std::string& arrival = lines[static_cast<std::size_t>(arrived)];
    const float seconds = std::stof(arrival.substr(std::string("Caravan: arrived after ").size()));
    // A one-second ramp and 24 s of riding; the script's one second before getting on is not the cart's.
    EXPECT_GT(seconds, 20.0f) << log;
    EXPECT_LT(seconds, 35.0f) << log;
    EXPECT_GT(FindLine(lines, "Corvane: level \"Adventure2\" completed .*", static_cast<std::size_t>(arrived)), arrived)
        << log;
    EXPECT_EQ(FindLine(lines, "Caravan: failed after .*"), -1) << log;
    EXPECT_FLOAT_EQ(highestProgress, 1.0f);
    EXPECT_TRUE(closed);
}

// A three-second ride leaves the cart short of the end: the 90 s run out, the run fails and the party falls.
TEST_F(CaravanRoadFailTest, TheTimeRunsOutShortOfTheEnd)
{
    ASSERT_NE(GetMode(), nullptr);
    const std::uint32_t loads = m_application->GetLevelLoadCount();
    // 90 s to the failure, then the party's reset delay and the reload.
    const std::vector<std::string> lines =
        PlayUntil(6000, [&] { return m_application->GetLevelLoadCount() > loads; });
    const int rides = FindLine(lines, "Caravan: player 0 rides \".*CaravanCart\"");
    ASSERT_GE(rides, 0) << log;
    const int failed = FindLine(lines, "Caravan: failed after ([0-9.]+) s", static_cast<std::size_t>(rides));
    ASSERT_GT(failed, rides) << log;
    EXPECT_EQ(lines[static_cast<std::size_t>(failed)], "Caravan: failed after 90.0 s") << log;
    EXPECT_EQ(FindLine(lines, "Caravan: arrived after .*"), -1) << log;
    EXPECT_GT(highestProgress, 0.0f);
    EXPECT_LT(highestProgress, 0.5f);
    EXPECT_TRUE(partyFell);
    EXPECT_GT(m_application->GetLevelLoadCount(), loads) << "the wipe reloads the level\n" << log;
}

} // namespace Kestrum::Test
