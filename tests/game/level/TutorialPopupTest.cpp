#include "core/events/GameEventManager.h"
#include "core/math/AABB.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/hud/HUD.h"
#include "game/level/TutorialPopupComponent.h"
#include "game/level/TutorialPopupEventComponent.h"
#include "game/player/Player.h"
#include "game/progress/MissionKey.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"
#include "tests/game/level/ScenePlayerSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace Kestrum::Test {
namespace {

double s_tutorialTestNow = 0.0;
double TutorialTestClock() { return s_tutorialTestNow; }

class TutorialTestView final : public ViewService {
public:
    PlayerHUD* GetGameHUD() const override { return hud; }
    Camera* GetCamera() const override { return nullptr; }
    GameCamera* GetGameCamera() const override { return nullptr; }
    Vector3D GetAveragePlayerPosition(bool) const override { return Vector3D(); }
    PlayerHUD* hud = nullptr;
};

class TutorialTestLevel final : public LevelService {
public:
    const LevelSettings& GetLevelSettings() const override { return settings; }
    LevelSettings& GetLevelSettings() override { return settings; }
    SpawnManager* GetSpawnManager() const override { return nullptr; }
    MissingTargets* GetMissingTargetList() const override { return nullptr; }
    AdventureList* GetAdventureList() const override { return nullptr; }
    const MissionKey& GetCurrentMissionKey() const override { return mission; }
    std::uint32_t GetDifficultyRating() const override { return 0; }
    float GetPlayerPlaneY() const override { return 0.0f; }

    LevelSettings settings;
    MissionKey mission;
};

using Settings = std::vector<std::pair<const char*, const char*>>;

// Players on a plain scene, the game's HUD and a level whose mission the test chooses; the pop-ups' clock is the
// test's.
class TutorialPopupTest : public testing::Test, protected ScenePlayers {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenScene());
        m_view.hud = &m_hud;
        m_services.view = &m_view;
        m_services.level = &m_level;
        GameServices::Set(&m_services);
        s_tutorialTestNow = 0.0;
        TutorialPopupComponent::SetClock(&TutorialTestClock);
    }
    void TearDown() override
    {
        m_hud.CloseTutorialPopup();
        CloseScene();
        TutorialPopupComponent::SetClock(nullptr);
        GameServices::Set(nullptr);
    }

    Player& AddPlayer(const Vector3D& position, const bool local = true)
    {
        return AddScenePlayer(scene, playerSettings, position, local);
    }
    static void SetWantsTutorials(Player& player, const bool wanted)
    {
        player.GetProfile().SetShowTutorialInInventory(wanted);
        player.GetProfile().SetShowTutorialInMetaMap(false);
    }
    static void Load(Component& component, const Settings& settings)
    {
        IniSection section{String("Tutorial")};
        for (const auto& [key, value] : settings)
            section.SetValue(String(key), String(value));
        component.LoadSettings(section);
        component.OnPostLoad();
    }
    // A range pop-up over x 100 to 300, made now (it decides whether it works when it is made).
    TutorialPopupComponent& MakeRangePopup(const Settings& settings)
    {
        Object* const object = scene.CreateObject(String("RangePopup"));
        object->SetBounds(AABB(Vector3D(100.0f, -1.0f, -200.0f), Vector3D(300.0f, 1.0f, 200.0f)));
        auto* const popup = new (MemoryBudgets::Game) TutorialPopupComponent();
        object->AddComponent(popup);
        Load(*popup, settings);
        return *popup;
    }
    TutorialPopupEventComponent& MakeEventPopup(const char* const name, const Settings& settings)
    {
        Object* const object = scene.CreateObject(String(name));
        auto* const popup = new (MemoryBudgets::Game) TutorialPopupEventComponent();
        object->AddComponent(popup);
        Load(*popup, settings);
        return *popup;
    }
    // The component's object goes, and the component with it.
    void DestroyOwner(Component& component)
    {
        Object* owner = component.GetOwner();
        scene.DestroyObject(owner);
        scene.Flush(false);
    }
    static void Fire(const char* const name)
    {
        GameEventManager& events = *GameEventManager::GetInstance();
        events.TriggerEvent(events.FindEvent(String(name)));
    }
    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> lines;
        for (const String& line : m_hud.GetRecordedCalls())
            lines.emplace_back(line.CStr());
        m_hud.ClearRecordedCalls();
        return lines;
    }

    HUD m_hud;
    TutorialTestView m_view;
    TutorialTestLevel m_level;
    GameServices m_services;
};

const Settings RangeTexts = {{"TriggeredEvents", "MovePopupShown"},
                             {"PopupHeaderLocToken", "move_header"},
                             {"PopupMessageLocToken", "move_message"}};

// Who gets the range text: one local user who wants tutorials; not with a second local user, not once the profile
// has seen its tutorials, not without triggered events, not for a dead player, and not for a player outside.
TEST_F(TutorialPopupTest, TheRangeTextShowsOnlyToOneLocalUserWhoWantsTutorials)
{
    struct Case {
        const char* what;
        std::uint32_t localUsers;
        bool wanted;
        bool withEvents;
        bool dead;
        float x;
        bool shown;
    };
    const Case cases[] = {
        {"one user inside", 1, true, true, false, 200.0f, true},
        {"two local users", 2, true, true, false, 200.0f, false},
        {"tutorials seen", 1, false, true, false, 200.0f, false},
        {"no triggered events", 1, true, false, false, 200.0f, false},
        {"dead player", 1, true, true, true, 200.0f, false},
        {"outside", 1, true, true, false, 600.0f, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Player& first = AddPlayer(Vector3D(test.x, 0.0f, 40.0f));
        SetWantsTutorials(first, test.wanted);
        if (test.localUsers == 2)
            SetWantsTutorials(AddPlayer(Vector3D(-2000.0f, 0.0f, 40.0f)), test.wanted);
        if (test.dead)
            first.SetHealth(0.0f);
        Settings settings = RangeTexts;
        if (!test.withEvents)
            settings.erase(settings.begin());
        TutorialPopupComponent& popup = MakeRangePopup(settings);
        EXPECT_EQ(popup.IsEnabled(), test.localUsers == 1 && test.wanted);
        popup.Tick(1.0f / 30.0f);
        EXPECT_EQ(popup.IsShowing(), test.shown);
        EXPECT_EQ(m_hud.IsTutorialTextShown(), test.shown);
        if (test.shown) {
            EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ShowTutorialText move_header | move_message"});
        }
        m_hud.HideTutorialText();
        m_hud.ClearRecordedCalls();
        Player::DestroyAll();
        scene.DestroyAllObjects();
        scene.Flush(true);
    }
}

// The text stays while the player stands inside and goes the life time after the last tick that found the player
// there: 2 s by default, the data's seconds otherwise, a negative time as 0.
TEST_F(TutorialPopupTest, TheRangeTextGoesItsLifeTimeAfterThePlayerLeaves)
{
    struct Case {
        const char* lifeTime;
        double expectedMilliseconds;
    };
    const Case cases[] = {{nullptr, 2000.0}, {"0.5", 500.0}, {"-3", 0.0}, {"nan", 2000.0}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.lifeTime ? test.lifeTime : "default");
        Player& player = AddPlayer(Vector3D(200.0f, 0.0f, 40.0f));
        Settings settings = RangeTexts;
        if (test.lifeTime)
            settings.emplace_back("LifeTimeInSeconds", test.lifeTime);
        TutorialPopupComponent& popup = MakeRangePopup(settings);
        EXPECT_DOUBLE_EQ(popup.GetLifeTimeMilliseconds(), test.expectedMilliseconds);
        s_tutorialTestNow = 1000.0;
        popup.Tick(0.1f);
        s_tutorialTestNow = 1000.0 + 10.0 * test.expectedMilliseconds + 50.0;
        popup.Tick(0.1f);
        if (test.expectedMilliseconds > 0.0) {
            EXPECT_TRUE(m_hud.IsTutorialTextShown()) << "standing inside keeps the text up";
        }
        const double lastSighting = s_tutorialTestNow;
        player.GetOwner()->SetPosition(Vector3D(800.0f, 0.0f, 40.0f));
        if (test.expectedMilliseconds > 0.0) {
            s_tutorialTestNow = lastSighting + test.expectedMilliseconds - 1.0;
            popup.Tick(0.1f);
            EXPECT_TRUE(m_hud.IsTutorialTextShown()) << "still within the life time";
        }
        s_tutorialTestNow = lastSighting + test.expectedMilliseconds;
        popup.Tick(0.1f);
        EXPECT_FALSE(popup.IsShowing());
        EXPECT_FALSE(m_hud.IsTutorialTextShown());
        EXPECT_EQ(TakeCalls().back(), "HideTutorialText");
        Player::DestroyAll();
        scene.DestroyAllObjects();
        scene.Flush(true);
    }
}

// Counts written negative read as 0, never as a number wrapped round to the top of the unsigned range.
TEST_F(TutorialPopupTest, NegativeCountsReadAsZero)
{
    AddPlayer(Vector3D(-2000.0f, 0.0f, 40.0f));
    Settings settings = RangeTexts;
    settings.emplace_back("PopupType", "-1");
    settings.emplace_back("ArrowStyle", "-7");
    const TutorialPopupComponent& negative = MakeRangePopup(settings);
    EXPECT_EQ(negative.GetPopupType(), 0u);
    EXPECT_EQ(negative.GetArrowStyle(), 0u);
    settings.emplace_back("PopupType", "3");
    settings.emplace_back("ArrowStyle", "2");
    const TutorialPopupComponent& positive = MakeRangePopup(settings);
    EXPECT_EQ(positive.GetPopupType(), 3u);
    EXPECT_EQ(positive.GetArrowStyle(), 2u);
}

// Where the event's text shows: always in the tutorial mission (by its level name or as the "Tutorial" adventure's
// mission) and in the first mission of "Adventure01"; in any other mission only while a local player's profile
// still wants tutorials. An empty message hides the text instead.
TEST_F(TutorialPopupTest, TheEventTextShowsWhereTutorialsAreAllowed)
{
    struct Case {
        const char* what;
        MissionKey mission;
        bool wanted;
        const char* message;
        bool shown;
    };
    const Case cases[] = {
        {"tutorial level, seen", MissionKey(HString("Tutorial")), false, "jump_message", true},
        {"tutorial adventure, seen", MissionKey(HString("Tutorial"), 0), false, "jump_message", true},
        {"first adventure mission, seen", MissionKey(HString("Adventure01"), 0), false, "jump_message", true},
        {"other mission, wanted", MissionKey(HString("Adventure4"), 0), true, "jump_message", true},
        {"other mission, seen", MissionKey(HString("Adventure4"), 0), false, "jump_message", false},
        {"second mission of Adventure01, seen", MissionKey(HString("Adventure01"), 1), false, "jump_message", false},
        {"empty message in the tutorial", MissionKey(HString("Tutorial")), true, "", false},
    };
    Player& player = AddPlayer(Vector3D(-2000.0f, 0.0f, 40.0f));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        m_level.mission = test.mission;
        SetWantsTutorials(player, test.wanted);
        m_hud.ShowTutorialText(String("previous_header"), String("previous_message"));
        m_hud.ClearRecordedCalls();
        TutorialPopupEventComponent& popup =
            MakeEventPopup("ShowJump", {{"EventName", "ShowJump"}, {"PopupHeaderLocToken", "jump_header"},
                                        {"PopupMessageLocToken", test.message}});
        Fire("ShowJump");
        EXPECT_EQ(m_hud.IsTutorialTextShown(), test.shown);
        EXPECT_EQ(TakeCalls(), std::vector<std::string>{test.shown ? "ShowTutorialText jump_header | jump_message"
                                                                   : "HideTutorialText"});
        DestroyOwner(popup);
    }
}

// "HandleEvent": once shown, the HUD answers the listened-for event with the reply, which the script's next
// pop-up event (showing nothing) takes to hide the text; the pop-up going clears the HUD's answer.
TEST_F(TutorialPopupTest, TheHUDAnswersTheListenedForEventWithTheReply)
{
    m_level.mission = MissionKey(HString("Tutorial"));
    AddPlayer(Vector3D(-2000.0f, 0.0f, 40.0f));
    GameEventManager& events = *GameEventManager::GetInstance();
    events.RegisterEvent(String("TutorialJump"));
    TutorialPopupEventComponent& show = MakeEventPopup(
        "ShowJump", {{"EventName", "ShowJump"}, {"PopupHeaderLocToken", "jump_header"},
                     {"PopupMessageLocToken", "jump_message"}, {"HandleEvent", "true"},
                     {"EventToListenFor", "TutorialJump"}, {"EventToReplyWith", "JumpDone"}});
    TutorialPopupEventComponent& hide = MakeEventPopup("HideJump", {{"EventName", "JumpDone"}, {"ShowPopup", "false"}});
    EXPECT_FALSE(hide.HandlesEvent());

    Fire("TutorialJump");
    EXPECT_FALSE(m_hud.IsTutorialPopupOpen()) << "nothing answers before the text is shown";
    Fire("ShowJump");
    EXPECT_TRUE(m_hud.IsTutorialTextShown());
    EXPECT_TRUE(m_hud.IsTutorialPopupOpen());
    // Both pop-ups hear the shared event with the firing one's texts; only the handling one sets the reply.
    // The second showing of the same keys changes nothing.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"ShowTutorialText jump_header | jump_message",
                                                     "OpenTutorialPopup TutorialJump JumpDone"}));

    Fire("TutorialJump");
    EXPECT_FALSE(m_hud.IsTutorialTextShown()) << "the reply reached the hiding pop-up";
    // The shared event reaches both pop-ups: the handling one hides and lets go of its reply, then the hiding one.
    EXPECT_EQ(TakeCalls(),
              (std::vector<std::string>{"HideTutorialText", "CloseTutorialPopup"}));
    EXPECT_FALSE(m_hud.IsTutorialPopupOpen());

    Fire("ShowJump");
    EXPECT_TRUE(m_hud.IsTutorialPopupOpen());
    DestroyOwner(show);
    EXPECT_FALSE(m_hud.IsTutorialPopupOpen()) << "the handling pop-up's reply goes with it";
    m_hud.ClearRecordedCalls();
    Fire("TutorialJump");
    EXPECT_TRUE(TakeCalls().empty());
}

// Every pop-up event listens to the one shared event, which carries the firing pop-up's texts to all of them.
TEST_F(TutorialPopupTest, EveryPopupEventHearsTheSharedEvent)
{
    m_level.mission = MissionKey(HString("Tutorial"));
    AddPlayer(Vector3D(-2000.0f, 0.0f, 40.0f));
    MakeEventPopup("First", {{"EventName", "First"}, {"PopupMessageLocToken", "first_message"}});
    MakeEventPopup("Second", {{"EventName", "Second"}, {"PopupMessageLocToken", "second_message"}});
    GameEventManager& events = *GameEventManager::GetInstance();
    const std::int32_t shared = events.FindEvent(String("TutorialPopupEvent"));
    ASSERT_GE(shared, 0);
    ASSERT_EQ(events.GetArgumentCount(shared), 4);
    Fire("Second");
    // Both pop-ups ask for the firing one's text; the second asking finds it on screen already.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"ShowTutorialText  | second_message"}));
}

} // namespace
} // namespace Kestrum::Test
