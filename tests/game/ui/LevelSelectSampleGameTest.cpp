/*
 * Plays the sample game's van and checks what stands behind its level-select terminal. The
 * interaction on the terminal is switched by SetLevelSelectInteraction and by the quick match, and
 * it must keep the quick match's setting when the van is loaded again. The last test opens the
 * screen itself and compares its visible buttons with the application's adventure list. The
 * lookups walk the live objects anew, because loading a level replaces the terminal.
 */
#include "game/app/online/QuickMatch.h"
#include "game/level/PlayerInteractionComponent.h"
#include "game/progress/AdventureList.h"
#include "game/services/GameServices.h"
#include "game/services/MissionSelectService.h"
#include "game/ui/GUILevelSelect.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

// The van of the sample game with its level-select terminal.
class LevelSelectSampleGameTest : public SampleGameTest {
protected:
    LevelSelectSampleGameTest() : SampleGameTest("LevelSelectSampleGame") {}

    static Object* FindTerminal()
    {
        for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
            if (object->GetShortName() == LevelSelectTerminalName)
                return object;
        }
        return nullptr;
    }
    // Null stands for both a missing terminal and a terminal without the component.
    static PlayerInteractionComponent* FindTerminalInteraction()
    {
        Object* const terminal = FindTerminal();
        return terminal ? PlayerInteractionComponent::FindOn(*terminal) : nullptr;
    }
};

// The application's answers, but outside the van.
class OutsideTheVan final : public MissionSelectService {
public:
    void RequestMission(const MissionKey&) override {}
    bool IsInVan() const override { return false; }
    bool IsSaveSlotReady(std::uint32_t) const override { return false; }
    void SaveProfile(std::uint32_t) override {}
    bool GetLeaderboardIdForMission(const MissionKey&, std::uint32_t, std::uint32_t, std::int32_t&) const override
    {
        return false;
    }
};

TEST_F(LevelSelectSampleGameTest, TheVansTerminalIsSwitchedByTheLevelSelectAndTheQuickMatchOnlyInTheVan)
{
    PlayerInteractionComponent* const interaction = FindTerminalInteraction();
    ASSERT_NE(interaction, nullptr);
    EXPECT_TRUE(interaction->IsEnabled());
    SetLevelSelectInteraction(false);
    EXPECT_FALSE(interaction->IsEnabled());
    SetLevelSelectInteraction(true);
    EXPECT_TRUE(interaction->IsEnabled());

    // Outside the van the level select leaves the terminal alone.
    MissionSelectService* const application = GameServices::Get()->missionSelect;
    OutsideTheVan outside;
    // The service pointer is global and outside lives only in this test, so the application's
    // service goes back right after the one call and before an expectation looks at the result.
    GameServices::Get()->missionSelect = &outside;
    SetLevelSelectInteraction(false);
    GameServices::Get()->missionSelect = application;
    EXPECT_TRUE(interaction->IsEnabled());

    // The quick match reaches the same component while the application reports the van again.
    QuickMatch* const quickMatch = m_application->GetQuickMatch();
    ASSERT_NE(quickMatch, nullptr);
    quickMatch->SetLevelSelectEnabled(false);
    EXPECT_FALSE(interaction->IsEnabled());
    quickMatch->SetLevelSelectEnabled(true);
    EXPECT_TRUE(interaction->IsEnabled());
}

TEST_F(LevelSelectSampleGameTest, AVanLoadedAgainTakesTheKeptQuickMatchWish)
{
    // A handle is kept instead of a pointer, since the first terminal does not outlive the reload.
    const ObjectHandle first = FindTerminal()->GetHandle();
    m_application->GetQuickMatch()->SetLevelSelectEnabled(false);
    const std::uint32_t loads = m_application->GetLevelLoadCount();
    m_application->StartMission(GetVanMissionKey());
    // The load count, the van and a new handle are all asked for: the old terminal is already
    // disabled, so stopping at it would let the last expectation pass without a reload.
    ASSERT_TRUE(RunFramesUntil(600, [&] {
        const Object* const terminal = FindTerminal();
        return m_application->GetLevelLoadCount() > loads && m_application->IsInVan() && terminal &&
               !(terminal->GetHandle() == first) && PlayerInteractionComponent::FindOn(*terminal);
    }));
    RunFrames(2);
    EXPECT_FALSE(FindTerminalInteraction()->IsEnabled());
}

TEST_F(LevelSelectSampleGameTest, TheLevelSelectListsTheSampleAdventures)
{
    ASSERT_TRUE(ShowLevelSelect(0));
    ASSERT_TRUE(RunFramesUntil(60, [] { return IsScreenOpen(LevelSelectScreenName); }));
    const GUIScreen* const screen = GUIManager::GetInstance()->FindGUIScreen(String(LevelSelectScreenName));
    ASSERT_NE(screen, nullptr);
    const AdventureList::Adventures& adventures = m_application->GetAdventureList()->GetAdventures();
    // Guards against an empty list, with which the comparison below would pass without checking a
    // name.
    ASSERT_GE(adventures.GetSize(), 6u);
    std::vector<std::string> listed;
    for (int number = 1; number <= LevelSelectButtonCount; ++number) {
        char path[64];
        std::snprintf(path, sizeof(path), "_root.adventure_%02d", number);
        const FlashValue button = screen->GetFlash().GetVariable(String(path));
        if (GetBool(GetFlashMember(button, String("visible"))))
            listed.emplace_back(GetString(GetFlashMember(button, String("level"))).CStr());
    }
    // The sizes must agree before the loop indexes listed; a surplus visible button or an
    // adventure without a button fails here.
    ASSERT_EQ(listed.size(), adventures.GetSize());
    for (std::uint32_t index = 0; index < adventures.GetSize(); ++index)
        EXPECT_EQ(listed[index], adventures[index].name.CStr());
    for (const char* const name : {"Adventure1", "Adventure5", "Adventure7"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
}

} // namespace
} // namespace Kestrum::Test
