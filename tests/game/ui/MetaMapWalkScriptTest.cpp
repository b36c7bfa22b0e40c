#include "game/level/PlayerInteractionComponent.h"
#include "game/progress/MissionKey.h"
#include "game/ui/GUILevelSelect.h"
#include "game/ui/GUIMovies.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The keyboard walk of data/scripts/MetaMapWalk.input from the van's terminal over the world map to a mission.
class MetaMapWalkScriptTest : public SampleScriptTest {
protected:
    MetaMapWalkScriptTest() : SampleScriptTest("metamap-walk", "MetaMapWalk.input") {}

    bool IsPlayingAMission() const
    {
        const MissionKey& mission = m_application->GetCurrentMissionKey();
        return mission.IsValid() && !m_application->IsInVan() && m_application->IsPlaying() && !IsLoading();
    }
};

} // namespace

// The player walks to the terminal and opens the world map twice (the first time only to close it), moves over it,
// changes the difficulty round to normal, enters the first adventure and confirms its first mission, which loads.
TEST_F(MetaMapWalkScriptTest, TheTerminalOpensTheMapWhoseConfirmedMissionLoads)
{
    if (!IsGUIMovieInPackage(String("MetaMap")))
        GTEST_SKIP() << "the UI package has no world map movie";
    ASSERT_TRUE(m_application->IsInVan());
    testing::internal::CaptureStderr();
    int mapOpenings = 0;
    bool mapOpen = false;
    bool terminalOffWhileOpen = true;
    bool loaded = false;
    for (int frame = 0; frame < 30 * 120 && !loaded; ++frame) {
        m_application->Update(1.0f / 30.0f);
        const bool open = IsScreenOpen("MetaMap");
        if (open && !mapOpen)
            ++mapOpenings;
        mapOpen = open;
        if (open && m_application->IsInVan()) {
            for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
                const PlayerInteractionComponent* const interaction =
                    object->GetShortName() == LevelSelectTerminalName ? PlayerInteractionComponent::FindOn(*object)
                                                                      : nullptr;
                if (interaction && interaction->IsEnabled())
                    terminalOffWhileOpen = false;
            }
        }
        loaded = IsPlayingAMission();
    }
    const std::vector<std::string> lines = SplitLines(testing::internal::GetCapturedStderr());
    EXPECT_GE(FindLine(lines, "Terminal: \".*LevelSelectUI01\" asks for the level select screen for player .*"), 0);
    EXPECT_GE(FindLine(lines, "Corvane: \"MetaMap\" screen opened for local user 0"), 0);
    EXPECT_EQ(mapOpenings, 2);
    EXPECT_TRUE(terminalOffWhileOpen);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(m_application->GetCurrentMissionKey(), MissionKey(HString("Adventure1"), 0));
    EXPECT_FALSE(IsScreenOpen("MetaMap"));
}

} // namespace Kestrum::Test
