/*
 * Drives the level select through a built movie with its own level, adventure list and mission
 * service, so that a choice ends as a recorded string instead of a level load. ListAdventures
 * fills the list before the screen opens, Frame carries out the queued screen operations, and key
 * presses or a raised back event play the user. The cases cover which buttons are listed and
 * drawn, who may choose or go back, the order of closing and requesting, and names or devices that
 * are refused.
 */
#include "engine/input/InputDevice.h"
#include "game/progress/AdventureList.h"
#include "game/services/GameServices.h"
#include "game/services/MissionSelectService.h"
#include "game/settings/LevelSettings.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUILevelSelect.h"
#include "game/ui/GUIScreen_Lobby.h"
#include "tests/engine/input/TestPadDevice.h"
#include "tests/game/progress/AdventureTestSupport.h"
#include "tests/game/ui/LobbyTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

class LevelSelectTestLevel final : public LevelService {
public:
    const LevelSettings& GetLevelSettings() const override { return settings; }
    LevelSettings& GetLevelSettings() override { return settings; }
    SpawnManager* GetSpawnManager() const override { return nullptr; }
    MissingTargets* GetMissingTargetList() const override { return nullptr; }
    AdventureList* GetAdventureList() const override { return &adventures; }
    const MissionKey& GetCurrentMissionKey() const override { return mission; }
    std::uint32_t GetDifficultyRating() const override { return 0; }
    float GetPlayerPlaneY() const override { return 0.0f; }

    LevelSettings settings;
    MissionKey mission;
    // Mutable because the const getter hands out a pointer through which the list can be changed.
    mutable AdventureList adventures;
};

// The application's side of the choice: each request with the number of screen operations the GUI had queued
// when it came ("Adventure2 0 after 2").
class LevelSelectTestMissions final : public MissionSelectService {
public:
    void RequestMission(const MissionKey& key) override
    {
        // The queue length is read at the moment of the call, which is what proves that the
        // closing was queued first.
        requests.push_back(std::string(key.GetName().CStr()) + " " + std::to_string(key.GetMissionIndex()) + " after " +
                           std::to_string(GUIManager::GetInstance()->GetQueuedOperationCount()));
    }
    bool IsInVan() const override { return inVan; }
    bool IsSaveSlotReady(std::uint32_t) const override { return false; }
    void SaveProfile(std::uint32_t) override {}
    bool GetLeaderboardIdForMission(const MissionKey&, std::uint32_t, std::uint32_t, std::int32_t&) const override
    {
        return false;
    }

    std::vector<std::string> requests;
    bool inVan = true;
};

// A global, since the query hook takes a plain function pointer that cannot carry a fixture.
bool g_driverMark = true;
bool ReadDriverMark(std::int32_t)
{
    return g_driverMark;
}

// Builds the table of one adventure: a header and one row per mission, so 2 gives the rows
// "Level1,1,normal" and "Level2,2,normal".
std::string AdventureText(int missions)
{
    std::string text = "Level,Level_Order,Difficulty_Level\n";
    for (int mission = 1; mission <= missions; ++mission)
        text += "Level" + std::to_string(mission) + "," + std::to_string(mission) + ",normal\n";
    return text;
}

// The level select over the built "LevelSelect" movie in front of the lobby, with the test's adventures, driver
// mark and application.
class LevelSelectTest : public LobbyFixture {
protected:
    void SetUp() override
    {
        LobbyFixture::SetUp();
        m_services.level = &m_level;
        m_services.missionSelect = &m_missions;
        // The mark outlives a test, so it is set back here for the next one.
        g_driverMark = true;
        SetLevelSelectDriverMarkQueryForTests(&ReadDriverMark);
    }
    void TearDown() override
    {
        // Takes the test's query out again, as the hook outlasts the fixture.
        SetLevelSelectDriverMarkQueryForTests(nullptr);
        LobbyFixture::TearDown();
    }

    void ListAdventures(int count)
    {
        // Adventure2 gets three missions and the others one; the rows then name only Level1 to
        // Level3, the levels that LevelNameFiles knows.
        std::vector<std::pair<std::string, std::string>> adventures;
        for (int number = 1; number <= count; ++number)
            adventures.emplace_back("Adventure" + std::to_string(number), AdventureText(number == 2 ? 3 : 1));
        ASSERT_TRUE(ReadAdventureTexts(m_level.adventures, LevelNameFiles{{"Level1", ""}, {"Level2", ""}, {"Level3", ""}},
                                       adventures));
    }

    // Opens the level select over the open lobby and lets it join the screens.
    GUIScreen& OpenOverLobby(std::int32_t device)
    {
        // The lobby opens first so that the level select joins above it.
        Open();
        EXPECT_TRUE(ShowLevelSelect(device));
        Frame();
        GUIScreen* const screen = Find("LevelSelect");
        EXPECT_NE(screen, nullptr);
        return *screen;
    }

    static FlashValue Member(const GUIScreen& screen, int number, const char* member)
    {
        char path[64];
        std::snprintf(path, sizeof(path), "_root.adventure_%02d.%s", number, member);
        return screen.GetFlash().GetVariable(String(path));
    }

    void RaiseBack(InputDevice* device)
    {
        GameEventManager* const events = GameEventManager::GetInstance();
        events->TriggerEvent(events->FindEvent(String("GUI.LevelSelect.Back")), device);
    }

    LevelSelectTestLevel m_level;
    LevelSelectTestMissions m_missions;
};

TEST_F(LevelSelectTest, ListsTheAdventuresInOrderOnTheFirstButtonsAndHidesTheOthers)
{
    struct Case {
        int adventures;
        int listed;
    };
    // Seventeen adventures are one too many, so only sixteen get a button; with none, no button
    // may stay visible.
    for (const Case test : {Case{3, 3}, Case{17, 16}, Case{0, 0}}) {
        SCOPED_TRACE(test.adventures);
        m_level.adventures.Clear();
        ListAdventures(test.adventures);
        ASSERT_TRUE(ShowLevelSelect(0));
        Frame();
        GUIScreen* const screen = Find("LevelSelect");
        ASSERT_NE(screen, nullptr);
        for (int number = 1; number <= LevelSelectButtonCount; ++number) {
            SCOPED_TRACE(number);
            const bool listed = number <= test.listed;
            EXPECT_EQ(Member(*screen, number, "visible").GetBool(), listed);
            if (!listed)
                continue;
            const std::string name = "Adventure" + std::to_string(number);
            EXPECT_EQ(std::string(GetString(Member(*screen, number, "level")).CStr()), name);
            EXPECT_EQ(std::string(GetString(Member(*screen, number, "label")).CStr()), name);
            EXPECT_FALSE(Member(*screen, number, "disabled").GetBool());
        }
        if (test.listed > 0) {
            EXPECT_TRUE(Member(*screen, 1, "focused").GetBool());
        }
        // Open once: a second opening, for any user, leaves the first as it is.
        EXPECT_FALSE(ShowLevelSelect(1));
        // The request takes the open screen away in the next frame, which frees the next case to
        // open its own.
        m_gui->QueueScreenRequest(screen);
        Frame();
        EXPECT_EQ(Find("LevelSelect"), nullptr);
    }
}

TEST_F(LevelSelectTest, TheMovieDrawsTheListedButtonsAndNotTheHiddenOnesInBothLayouts)
{
    ListAdventures(3);
    GUIScreen& screen = OpenOverLobby(0);
    for (const auto& size : {std::pair<std::uint32_t, std::uint32_t>{1280, 720}, {1024, 768}}) {
        SCOPED_TRACE(size.first);
        Movie::PixelBufferRenderer target(size.first, size.second);
        Draw(screen, target);
        // Button 2 (row 1, column 2) shows its face; button 5 (row 2, column 1) is hidden over the panel.
        const Movie::Rgba face = StagePixel(target, 425 + 100, 180 + 10);
        // Columns lie 225 apart and rows 95, so button 5 starts at 200, 275; the same stage point
        // serves both sizes.
        const Movie::Rgba hidden = StagePixel(target, 200 + 100, 275 + 10);
        // The gap between the limits, 128 and 96, keeps a faint difference from passing for a
        // drawn button.
        EXPECT_GT(face.b, 0x80);
        EXPECT_LT(hidden.b, 0x60);
    }
}

TEST_F(LevelSelectTest, OnlyTheMarkedDriversClickRequestsTheAdventureAfterClosingBothScreens)
{
    ListAdventures(3);
    struct Case {
        bool mark;
        std::int32_t device;
        bool requested;
    };
    const Case cases[] = {
        {true, 0, true},
        // Without the mark no button listens.
        {false, 0, false},
        // The keyboard belongs to user 0: it does not choose for user 1.
        {true, 1, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.mark) + " " + std::to_string(test.device));
        // The missions object serves all cases, so the requests of the last case must go first.
        m_missions.requests.clear();
        g_driverMark = test.mark;
        GUIScreen& screen = OpenOverLobby(test.device);
        // Two steps in reading order: the third button.
        PressKey(KeyRight);
        PressKey(KeyRight);
        PressKey(KeyEnter);
        if (test.requested) {
            // The two removals were queued before the request, and they are those of the two screens.
            EXPECT_EQ(m_missions.requests, std::vector<std::string>{"Adventure3 0 after 2"});
            // Only this frame carries the queued removals out.
            Frame();
            EXPECT_EQ(Find("LevelSelect"), nullptr);
            EXPECT_EQ(FindOpenLobbyScreen(), nullptr);
            continue;
        }
        EXPECT_TRUE(m_missions.requests.empty());
        Frame();
        EXPECT_EQ(Find("LevelSelect"), &screen);
        // Nothing was chosen, so both screens are still open and must be closed by hand before the
        // next case opens them again.
        m_gui->QueueScreenRequest(&screen);
        CloseLobbyScreen();
        Frame();
    }
}

TEST_F(LevelSelectTest, AClickOnANameThatIsNoListedAdventureChangesNothing)
{
    ListAdventures(2);
    GUIScreen& screen = OpenOverLobby(0);
    const FlashValue button = screen.GetFlash().GetVariable(String("_root.adventure_01"));
    // None equals a listed name: one is an adventure past the two listed, one is empty, one has
    // extra characters and one is a path.
    const char* const names[] = {"Adventure9", "", "Adventure01x", "..\\Levels\\Van"};
    for (const char* const name : names) {
        SCOPED_TRACE(name);
        // Button 1 has the focus, so each Enter clicks the button whose level member was just
        // replaced.
        button.SetMember("level", FlashValue::MakeString(name));
        PressKey(KeyEnter);
    }
    // A level that is a number and no string must be refused as well.
    button.SetMember("level", FlashValue::MakeNumber(1));
    PressKey(KeyEnter);
    EXPECT_TRUE(m_missions.requests.empty());
    Frame();
    EXPECT_EQ(Find("LevelSelect"), &screen);
    EXPECT_NE(FindOpenLobbyScreen(), nullptr);
}

TEST_F(LevelSelectTest, BackClosesTheLevelSelectOnlyForTheDriversDevice)
{
    ListAdventures(1);
    GUIScreen& screen = OpenOverLobby(1);
    // The screen was opened for device 1, so the same event from pad 0 leaves it open.
    TestPadDevice other(0);
    RaiseBack(&other);
    Frame();
    EXPECT_EQ(Find("LevelSelect"), &screen);
    TestPadDevice driver(1);
    RaiseBack(&driver);
    Frame();
    EXPECT_EQ(Find("LevelSelect"), nullptr);
    // The lobby beneath stays.
    EXPECT_NE(FindOpenLobbyScreen(), nullptr);
    EXPECT_TRUE(m_missions.requests.empty());
}

TEST_F(LevelSelectTest, NoScreenOpensForADeviceThatIsNoLocalUser)
{
    ListAdventures(1);
    for (const std::int32_t device : {-1, 4, 99})
        EXPECT_FALSE(ShowLevelSelect(device)) << device;
    // A screen wrongly queued would join in this frame and be found below.
    Frame();
    EXPECT_EQ(Find("LevelSelect"), nullptr);
}

} // namespace
} // namespace Kestrum::Test
