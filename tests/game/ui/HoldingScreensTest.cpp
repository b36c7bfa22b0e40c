#include "engine/PCProfiles.h"
#include "engine/SessionInterface.h"
#include "engine/input/InputDevice.h"
#include "engine/sound/ControllerVibrationManager.h"
#include "game/hud/HUDMovie.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIHoldingScreens.h"
#include "tests/engine/IdleGameApp.h"
#include "tests/engine/TestEngines.h"
#include "tests/engine/input/TestPadDevice.h"
#include "tests/game/ui/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

double g_holdTestNow = 0.0;
double ReadHoldTestClock()
{
    return g_holdTestNow;
}

// What the animation showed and hid, in order.
class RecordingHoldDisplay final : public BlockingLoadAnimation::Display {
public:
    bool HasScreen() const override { return screen; }
    void ShowScreen() override
    {
        screen = true;
        calls += "screen+ ";
    }
    void RemoveScreen() override
    {
        screen = false;
        calls += "screen- ";
    }
    void ShowHUDIcon() override { calls += "icon+ "; }
    void HideHUDIcon() override { calls += "icon- "; }

    bool screen = false;
    std::string calls;
};

// One step of a case: "H" pushes for the HUD icon, "F" full screen, "P" pops, "U" is a frame's update, "t<ms>"
// sets the clock; then the hold count and what shows after it.
struct HoldStep {
    std::string action;
    std::int32_t holds;
    bool shown;
    bool fullScreen;
};

struct HoldCase {
    const char* name;
    std::vector<HoldStep> steps;
    const char* display;
};

// The hold count against the 3 s minimum: the time counts from the first showing, a pop hides nothing until a frame
// finds no hold left and the time over, a pop without a push is refused, the screen replaces the icon and stays.
TEST(BlockingLoadAnimationTest, HoldsAgainstTheMinimumShowingTime)
{
    const HoldCase cases[] = {
        {"a push and a pop in one frame still show for 3 s",
         {{"t1000", 0, false, false},
          {"H", 1, true, false},
          {"P", 0, true, false},
          {"U", 0, true, false},
          {"t3999", 0, true, false},
          {"U", 0, true, false},
          {"t4000", 0, true, false},
          {"U", 0, false, false}},
         "icon+ icon- "},
        {"two full-screen pushes need two pops",
         {{"F", 1, true, true},
          {"F", 2, true, true},
          {"P", 1, true, true},
          {"t5000", 1, true, true},
          {"U", 1, true, true},
          {"P", 0, true, true},
          {"U", 0, false, false}},
         "screen+ screen- "},
        {"the time counts from the first showing, not the last push",
         {{"H", 1, true, false},
          {"t2000", 1, true, false},
          {"P", 0, true, false},
          {"H", 1, true, false},
          {"P", 0, true, false},
          {"t3000", 0, true, false},
          {"U", 0, false, false}},
         "icon+ icon- "},
        {"a full-screen push replaces the icon; an icon push keeps the screen",
         {{"H", 1, true, false},
          {"F", 2, true, true},
          {"H", 3, true, true},
          {"P", 2, true, true},
          {"P", 1, true, true},
          {"P", 0, true, true},
          {"t3000", 0, true, true},
          {"U", 0, false, false}},
         "icon+ screen+ icon- screen- "},
        {"a pop without a push is refused and the count stays at 0",
         {{"P", 0, false, false},
          {"P", 0, false, false},
          {"H", 1, true, false},
          {"P", 0, true, false},
          {"t3000", 0, true, false},
          {"U", 0, false, false},
          {"U", 0, false, false}},
         "icon+ icon- "},
        {"the animation waits for the last hold however long it took",
         {{"F", 1, true, true}, {"t9000", 1, true, true}, {"U", 1, true, true}, {"P", 0, true, true},
          {"U", 0, false, false}},
         "screen+ screen- "},
    };
    for (const HoldCase& test : cases) {
        SCOPED_TRACE(test.name);
        g_holdTestNow = 0.0;
        RecordingHoldDisplay display;
        BlockingLoadAnimation animation(display, &ReadHoldTestClock);
        for (const HoldStep& step : test.steps) {
            if (step.action == "H" || step.action == "F")
                animation.Push(step.action == "F");
            else if (step.action == "P")
                EXPECT_EQ(animation.Pop(), step.holds) << "the pop answers the holds left";
            else if (step.action == "U")
                animation.Update();
            else
                g_holdTestNow = std::stod(step.action.substr(1));
            EXPECT_EQ(animation.GetHoldCount(), step.holds) << "after " << step.action;
            EXPECT_EQ(animation.IsShown(), step.shown) << "after " << step.action;
            EXPECT_EQ(animation.IsFullScreen(), step.fullScreen) << "after " << step.action;
        }
        EXPECT_EQ(display.calls, test.display);
    }
}

// A close waiting for its save goes on once the animation hides, and only then.
TEST(BlockingLoadAnimationTest, TheHiddenListenerHearsTheHideAfterTheMinimum)
{
    static int heard = 0;
    heard = 0;
    g_holdTestNow = 0.0;
    RecordingHoldDisplay display;
    BlockingLoadAnimation animation(display, &ReadHoldTestClock);
    animation.SetHiddenListener([] { ++heard; });
    animation.Push(false);
    animation.Pop();
    animation.Update();
    EXPECT_EQ(heard, 0);
    g_holdTestNow = 3000.0;
    animation.Update();
    animation.Update();
    EXPECT_EQ(heard, 1);
}

class HoldingScreensTest : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        m_gameClock = GetBlockingLoadAnimation().GetClock();
    }

    void TearDown() override
    {
        GetBlockingLoadAnimation().Reset();
        GetBlockingLoadAnimation().SetClock(m_gameClock);
        DialogFixture::TearDown();
    }

    static double Number(const GUIScreen& screen, const char* path, const char* member)
    {
        return HUDMovie::GetNumber(screen.GetFlash().GetVariable(String(path)), member);
    }

    BlockingLoadAnimation::Clock m_gameClock = nullptr;
};

// The game's animation over the packed "BlockingLoadAnimation" movie: the screen joins with its icon turning,
// updates while another screen is on top, and goes once the hold is released and 3 s have passed.
TEST_F(HoldingScreensTest, TheFullScreenAnimationShowsThePackedMovieForTheMinimum)
{
    g_holdTestNow = 500.0;
    GetBlockingLoadAnimation().SetClock(&ReadHoldTestClock);
    PushBlockingLoadAnimation(true);
    Frame();
    GUIScreen* const screen = Find(BlockingLoadAnimationScreenName);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->UpdatesWhenNotOnTop());
    EXPECT_TRUE(GetBool(screen->GetFlash().GetVariable(String("_root.icon._visible"))));
    const double first = Number(*screen, "_root.icon", "_currentframe");
    Frame();
    EXPECT_NE(Number(*screen, "_root.icon", "_currentframe"), first) << "the icon turns";

    EXPECT_EQ(PopBlockingLoadAnimation(), 0);
    g_holdTestNow = 3499.0;
    UpdateBlockingLoadAnimation();
    Frame();
    EXPECT_NE(Find(BlockingLoadAnimationScreenName), nullptr);
    g_holdTestNow = 3500.0;
    UpdateBlockingLoadAnimation();
    Frame();
    EXPECT_EQ(Find(BlockingLoadAnimationScreenName), nullptr);
    EXPECT_FALSE(GetBlockingLoadAnimation().IsShown());
}

// The animation goes and a new full-screen hold comes in the same frame: the screen on its way out is not taken
// over, a new one shows for the new hold.
TEST_F(HoldingScreensTest, AHoldThatComesAsTheScreenGoesShowsANewScreen)
{
    g_holdTestNow = 0.0;
    GetBlockingLoadAnimation().SetClock(&ReadHoldTestClock);
    PushBlockingLoadAnimation(true);
    Frame();
    ASSERT_NE(Find(BlockingLoadAnimationScreenName), nullptr);
    PopBlockingLoadAnimation();
    g_holdTestNow = 3000.0;
    UpdateBlockingLoadAnimation();
    EXPECT_FALSE(GetBlockingLoadAnimation().IsShown());
    PushBlockingLoadAnimation(true);
    Frame();
    EXPECT_TRUE(GetBlockingLoadAnimation().IsShown());
    EXPECT_NE(Find(BlockingLoadAnimationScreenName), nullptr) << "the hold has its screen";
    PopBlockingLoadAnimation();
}

// The waiting screen read back from the package: the back key's "XBox" frame, the four rows the filler writes
// (name, health bar of 101 frames, marks), the first row focused; back asks whether to quit to the main menu.
TEST_F(HoldingScreensTest, TheWaitingScreenHasTheMembersItsFillerWrites)
{
    ControllerVibrationManager vibration;
    vibration.SetPlayerEnabled(2, false);
    ShowWaitInProgress();
    EXPECT_FALSE(vibration.IsAllowed()) << "the pads stop while the screen shows";
    Frame();
    GUIScreen* const screen = Find(WaitInProgressScreenName);
    ASSERT_NE(screen, nullptr);
    Flash flash = screen->GetFlash();
    EXPECT_EQ(Number(*screen, "_root.back_button", "_currentframe"), 2.0);
    for (const char* const member : {"txtLevelName", "txtPercentage"})
        EXPECT_TRUE(flash.GetVariable(String("_root.") + member).IsObject()) << member;
    for (int row = 1; row <= 4; ++row) {
        const std::string clip = "_root.player" + std::to_string(row);
        for (const char* const member : {".name", ".health.bars.barlight", ".dead", ".speaker"})
            EXPECT_TRUE(flash.GetVariable(String((clip + member).c_str())).IsObject()) << clip << member;
        EXPECT_EQ(Number(*screen, (clip + ".health.bars.barlight").c_str(), "_totalframes"), 101.0);
        EXPECT_TRUE(flash.GetVariable(String((clip + ".addEventListener").c_str())).IsObject()) << "rows click";
    }
    EXPECT_TRUE(GetBool(flash.GetVariable(String("_root.player1.focused"))));
    ASSERT_TRUE(flash.GetVariable(String("_root.player3.health.bars.barlight")).GotoAndStop(51u));
    EXPECT_EQ(Number(*screen, "_root.player3.health.bars.barlight", "_currentframe"), 51.0);

    ShowWaitInProgress();
    Frame();
    EXPECT_EQ(m_gui->GetScreenCount(), 1u) << "a second call makes no second screen";

    OnWaitInProgressBack(nullptr);
    Frame();
    GUIScreen* const prompt = Find("Confirmation");
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(Text(*prompt, "_root.message"), "quit_prompt_lobby_to_main_menu_offline");

    CloseWaitInProgress();
    Frame();
    EXPECT_EQ(Find(WaitInProgressScreenName), nullptr);
    EXPECT_TRUE(vibration.IsAllowed());
    EXPECT_FALSE(vibration.IsPlayerEnabled(2)) << "the user's own switch is left alone";
    EXPECT_TRUE(vibration.IsPlayerEnabled(0));
}

// The platform as a click on a waiting player's row reaches it: the pages shown and the sign-ins asked, in order. A
// page shows only for a user signed in online.
class WaitSelectProfiles final : public PCProfiles {
public:
    explicit WaitSelectProfiles(SessionInterface& session)
        : PCProfiles(&session)
        , m_session(session)
    {
    }
    void BeginSignIn(std::uint32_t user) override { calls.push_back("sign in " + std::to_string(user)); }
    bool ShowPlayerProfile(std::uint32_t user, std::uint64_t id) override
    {
        if (m_session.GetUserSignInState(user) != SessionInterface::SignedInOnline)
            return false;
        calls.push_back("page " + std::to_string(user) + " " + std::to_string(id));
        return true;
    }

    std::vector<std::string> calls;

private:
    SessionInterface& m_session;
};

class WaitSelectSession final : public SessionInterface {};

class WaitSelectEngine final : public ScriptedClockEngine {
public:
    WaitSelectEngine(SessionInterface& session, ProfilesInterface& profiles)
        : m_session(session)
        , m_profiles(profiles)
    {
    }
    ProfilesInterface* GetProfiles() override { return &m_profiles; }
    SessionInterface* GetSession() override { return &m_session; }

private:
    SessionInterface& m_session;
    ProfilesInterface& m_profiles;
};

// The waiting screen of a machine that joined late, with an application whose session holds three players of the
// host's machine ("Ada" 701, "Bo" 702, "Cy" without a platform id) and whose users are: 0 and 3 signed in online,
// 1 signed in locally, 2 not signed in.
class HoldingScreensWaitingRowTest : public HoldingScreensTest {
protected:
    void SetUp() override
    {
        HoldingScreensTest::SetUp();
        m_session = std::make_unique<WaitSelectSession>();
        m_profiles = std::make_unique<WaitSelectProfiles>(*m_session);
        m_app = std::make_unique<IdleGameApp>(*new WaitSelectEngine(*m_session, *m_profiles));
        const std::int32_t states[] = {SessionInterface::SignedInOnline, SessionInterface::SignedInLocally,
                                       SessionInterface::NotSignedIn, SessionInterface::SignedInOnline};
        for (std::uint32_t user = 0; user < 4; ++user)
            m_session->SetUserOnlineState(user, states[user]);
        m_session->Tick();
        AddHostPlayer(0, 701, "Ada");
        AddHostPlayer(1, 702, "Bo");
        AddHostPlayer(2, 0, "Cy");
    }

    void TearDown() override
    {
        m_app.reset();
        m_profiles.reset();
        m_session.reset();
        HoldingScreensTest::TearDown();
    }

    void AddHostPlayer(std::int32_t index, std::uint64_t platformId, const char* name)
    {
        GlobalUserData record;
        record.machineGuid = Net::NetworkGuid{0x2222};
        record.localUser = index;
        record.playerSlot = index;
        record.platformUserId.value = platformId;
        GlobalUserData::CopyName(record.localName, name);
        GlobalUserData::CopyName(record.onlineName, name);
        ASSERT_TRUE(m_session->ApplyRecord(index, record));
    }

    // Enter on the row from the device, as the screen hears it: the row's "click" raises the select event.
    void ClickRow(GUIScreen& screen, const std::string& row, std::uint32_t deviceId)
    {
        Flash flash = screen.GetFlash();
        ASSERT_TRUE(flash.GetVariable(String(("_root." + row).c_str())).SetMember("focused", MakeBool(true)));
        ASSERT_TRUE(GetBool(flash.GetVariable(String(("_root." + row + ".focused").c_str())))) << row;
        TestPadDevice device(deviceId);
        m_gui->OnButtonEvent(&device, KeyEnter, ButtonPressed);
        m_gui->OnButtonEvent(&device, KeyEnter, ButtonReleased);
    }

    std::unique_ptr<WaitSelectSession> m_session;
    std::unique_ptr<WaitSelectProfiles> m_profiles;
    std::unique_ptr<IdleGameApp> m_app;
};

// A click on a row of the packed movie opens the page of the player the row names for the device whose key clicked;
// an empty or unknown name, a player without a platform id and a device signed in only locally open nothing, a
// signed-out device is asked to sign in; a click without the screen, or whose row is not one of the four, does nothing.
TEST_F(HoldingScreensWaitingRowTest, AClickOnARowOpensThePageOfThePlayerItNames)
{
    struct Case {
        const char* name;
        const char* row;
        const char* shownName;
        std::uint32_t device;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"a known player's row", "player2", "Bo", 0, {"page 0 702"}},
        {"the page opens for the device that clicked", "player1", "Ada", 3, {"page 3 701"}},
        {"the rows of other slots name the player too", "player4", "Bo", 0, {"page 0 702"}},
        {"an empty row", "player4", "", 0, {}},
        {"an unknown name", "player2", "Nobody", 0, {}},
        {"a player without a platform id", "player3", "Cy", 0, {}},
        {"a signed-out device is asked to sign in", "player2", "Bo", 2, {"sign in 2"}},
        {"a device signed in locally has no page and is not asked", "player2", "Bo", 1, {}},
    };
    ShowWaitInProgress();
    Frame();
    GUIScreen* const screen = Find(WaitInProgressScreenName);
    ASSERT_NE(screen, nullptr);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        for (int row = 1; row <= 4; ++row) {
            const std::string clip = "_root.player" + std::to_string(row) + ".name";
            ASSERT_TRUE(screen->GetFlash().GetVariable(String(clip.c_str())).SetText(""));
        }
        const std::string field = std::string("_root.") + test.row + ".name";
        ASSERT_TRUE(screen->GetFlash().GetVariable(String(field.c_str())).SetText(test.shownName));
        ClickRow(*screen, test.row, test.device);
        EXPECT_EQ(m_profiles->calls, test.calls);
        m_profiles->calls.clear();
    }

    // The event as a script could raise it: a target that is no row, or no target, opens nothing.
    ASSERT_TRUE(screen->GetFlash().GetVariable(String("_root.player2.name")).SetText("Bo"));
    Movie::MovieView& movie = *screen->GetMovie();
    for (const char* target : {"_root.txtLevelName", "_root.back_button", "_root"}) {
        FlashValue event;
        movie.CreateObject(&event);
        event.SetMember("target", screen->GetFlash().GetVariable(String(target)));
        OnWaitInProgressSelect(1, &event);
    }
    FlashValue empty;
    movie.CreateObject(&empty);
    OnWaitInProgressSelect(1, &empty);
    OnWaitInProgressSelect(0, nullptr);
    EXPECT_TRUE(m_profiles->calls.empty());

    // Closed, the screen hears no click: an event naming a row finds no screen.
    CloseWaitInProgress();
    OnWaitInProgressBack(nullptr);
    Frame();
    ASSERT_EQ(Find(WaitInProgressScreenName), nullptr);
    GUIScreen* const prompt = Find("Confirmation");
    ASSERT_NE(prompt, nullptr);
    FlashValue row;
    prompt->GetMovie()->CreateObject(&row);
    row.SetMember("_name", MakeString("player2"));
    FlashValue event;
    prompt->GetMovie()->CreateObject(&event);
    event.SetMember("target", row);
    OnWaitInProgressSelect(1, &event);
    EXPECT_TRUE(m_profiles->calls.empty());
}

// The teaser's cut for each difficulty, read back from the packed movie: the cut plays to its end, whose
// "MoreToComeScreenIsDone" takes the teaser away and opens the credits; another difficulty plays no cut and the
// teaser stays until it is skipped.
TEST_F(HoldingScreensTest, TheTeaserPlaysTheCutOfTheDifficultyAndEndsInTheCredits)
{
    struct Case {
        std::int32_t difficulty;
        const char* cut;
    };
    const Case cases[] = {{0, "normal"}, {1, "hard"}, {2, "insane"}, {3, nullptr}, {-1, nullptr}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.difficulty);
        ShowMoreToCome(test.difficulty);
        Frame();
        GUIScreen* const teaser = Find(MoreToComeScreenName);
        ASSERT_NE(teaser, nullptr);
        for (int frame = 0; frame < 200 && Find(MoreToComeScreenName); ++frame)
            Frame();
        if (test.cut) {
            EXPECT_EQ(Find(MoreToComeScreenName), nullptr) << "the cut's end closes the teaser";
            EXPECT_NE(Find("Credits"), nullptr);
        } else {
            ASSERT_EQ(Find(MoreToComeScreenName), teaser) << "no cut, no end";
            EXPECT_EQ(Number(*teaser, "_root.movie_sized", "_currentframe"), 1.0);
            EXPECT_EQ(Find("Credits"), nullptr);
            OnMoreToComeAnimSkipped(nullptr);
            Frame();
            EXPECT_EQ(Find(MoreToComeScreenName), nullptr);
            EXPECT_NE(Find("Credits"), nullptr);
        }
        OnMoreToComeDone();
        Frame();
        if (GUIScreen* const credits = Find("Credits"))
            m_gui->QueueScreenRequest(credits);
        Frame();
        ASSERT_EQ(m_gui->GetScreenCount(), 0u) << "a second end finds no teaser and opens nothing";
    }
}

} // namespace
} // namespace Kestrum::Test
