#include "engine/gui/GUIManager.h"
#include "engine/input/InputDevice.h"
#include "game/ui/GUIScreenLookups.h"
#include "game/ui/GUIScreen_TutorialCoOpPlayerJoin.h"
#include "tests/engine/input/TestPadDevice.h"
#include "tests/game/ui/LobbyTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

struct PanelLastInputAccess : GUIScreen_TutorialCoOpPlayerJoin {
    static constexpr std::int32_t GUIScreen::*Last = &PanelLastInputAccess::m_lastInputDevice;
};

// The panel over the built "TutorialCoOpPlayerJoin" movie, with the lobby's test platform in place of the game: one
// local player ("Host", user 0) is in the created session.
class TutorialCoOpPlayerJoinTest : public LobbyFixture {
protected:
    GUIScreen_TutorialCoOpPlayerJoin& Open()
    {
        GUIScreen_TutorialCoOpPlayerJoin* const panel = PushTutorialCoOpPlayerJoinScreen(*m_gui);
        EXPECT_NE(panel, nullptr);
        Frame();
        EXPECT_TRUE(panel->IsSetUp());
        return *panel;
    }
    bool IsOpen() const { return FindTutorialCoOpPlayerJoinScreen(*m_gui) != nullptr; }

    static FlashValue Value(const GUIScreen& panel, const std::string& path)
    {
        return panel.GetFlash().GetVariable(String(("_root." + path).c_str()));
    }
    static double Number(const GUIScreen& panel, const std::string& path, const char* member)
    {
        FlashValue value;
        Value(panel, path).GetMember(member, &value);
        return value.IsNumber() ? value.GetNumber() : -1.0;
    }
    static bool Flag(const GUIScreen& panel, const std::string& path, const char* member)
    {
        FlashValue value;
        Value(panel, path).GetMember(member, &value);
        return value.IsBool() && value.GetBool();
    }
    static std::string Label(const GUIScreen& panel, int row)
    {
        const FlashValue value = Value(panel, "player" + std::to_string(row) + ".label");
        return value.IsString() ? value.GetString() : std::string();
    }
    static std::string FieldText(const GUIScreen& panel, const std::string& path)
    {
        std::string text;
        Value(panel, path).GetText(&text);
        return text;
    }

    // A click on the item as the movie reports it, from the device, handled at the panel's next frame.
    void Click(GUIScreen_TutorialCoOpPlayerJoin& panel, const char* item, std::int32_t device)
    {
        panel.*PanelLastInputAccess::Last = device;
        FlashValue event;
        panel.GetMovie()->CreateObject(&event);
        event.SetMember("target", Value(panel, item));
        panel.OnSelect(1, &event);
        Frame();
    }
    void Focus(GUIScreen_TutorialCoOpPlayerJoin& panel, const char* item)
    {
        FlashValue event;
        panel.GetMovie()->CreateObject(&event);
        event.SetMember("target", Value(panel, item));
        panel.OnFocusIn(1, &event);
    }
    void JoinSecondPlayer()
    {
        platform.session.SetLocalPlayerUser(1, true);
        AddPlayer(1, 1, LobbyTestNetwork::LocalGuid, 1, 901, "Guest");
    }
};

// One player: row 0 shows it in the first colour with its pad, row 1 invites the next player, the rows below stay
// as the movie has them (it has two). A second player fills row 1 in the second colour and brings the back hint.
TEST_F(TutorialCoOpPlayerJoinTest, RowsShowTheLocalPlayersAndInviteTheNext)
{
    GUIScreen_TutorialCoOpPlayerJoin& panel = Open();
    EXPECT_EQ(Label(panel, 0), "Host");
    EXPECT_FALSE(Flag(panel, "player0", "disabled"));
    EXPECT_EQ(Number(panel, "player0.icon", "_currentframe"), 1.0) << "blue";
    EXPECT_EQ(Number(panel, "player0.padnum", "_alpha"), 100.0);
    EXPECT_EQ(Number(panel, "player0.padnum.padnumXBox", "_currentframe"), 1.0) << "pad 1";
    EXPECT_EQ(Label(panel, 1), "lobby_press_to_join");
    EXPECT_TRUE(Flag(panel, "player1", "disabled"));
    EXPECT_EQ(Number(panel, "player1.icon", "_currentframe"), 9.0) << "empty";
    EXPECT_EQ(Number(panel, "player1.player_level", "_alpha"), 0.0);
    EXPECT_EQ(Number(panel, "player1.padnum", "_alpha"), 0.0);
    EXPECT_FALSE(Flag(panel, "b_button", "_visible"));
    EXPECT_TRUE(Flag(panel, "friends_disabled", "_visible"));
    EXPECT_TRUE(Flag(panel, "$lobby_start_game", "focused"));
    EXPECT_FALSE(Flag(panel, "$lobby_start_game", "disabled"));
    const FlashValue substitutions = Value(panel, "imageSubstitutions");
    EXPECT_TRUE(substitutions.IsNumber() && substitutions.GetNumber() >= 1.0) << "setImageSubstitutions was called";
    EXPECT_FALSE(Value(panel, "player2").IsObject());

    JoinSecondPlayer();
    panel.RefreshPlayers();
    EXPECT_EQ(Label(panel, 1), "Guest");
    EXPECT_FALSE(Flag(panel, "player1", "disabled"));
    EXPECT_EQ(Number(panel, "player1.icon", "_currentframe"), 3.0) << "red";
    EXPECT_EQ(Number(panel, "player1.padnum.padnumXBox", "_currentframe"), 2.0) << "pad 2";
    EXPECT_TRUE(Flag(panel, "b_button", "_visible"));
}

// A row's kick button shows only while the row has the focus and a player; the description and help bar follow the
// focused item.
TEST_F(TutorialCoOpPlayerJoinTest, TheKickButtonAndDescriptionFollowTheFocus)
{
    GUIScreen_TutorialCoOpPlayerJoin& panel = Open();
    for (int row = 0; row < 2; ++row)
        Value(panel, "player" + std::to_string(row) + ".kick_button").SetMember("_alpha", FlashValue::MakeNumber(100));
    Value(panel, "player0").SetMember("focused", FlashValue::MakeBool(true));
    panel.RefreshPlayers();
    EXPECT_EQ(Number(panel, "player0.kick_button", "_alpha"), 100.0) << "focused, with a player: the movie's";
    EXPECT_EQ(Number(panel, "player1.kick_button", "_alpha"), 0.0) << "empty";

    struct Case {
        const char* item;
        const char* description;
    };
    for (const Case& c : {Case{"$lobby_start_game", "tutorial_join_description_header"},
                          Case{"player1", "tutorial_join_description_player"}, Case{"b_button", ""}}) {
        SCOPED_TRACE(c.item);
        Focus(panel, c.item);
        EXPECT_EQ(std::string(panel.GetFocusedItem().CStr()), c.item);
        EXPECT_EQ(FieldText(panel, "description"), c.description);
        EXPECT_EQ(FieldText(panel, "a_button.Select"), "helpbar_select");
        EXPECT_EQ(FieldText(panel, "b_button.Select"), "helpbar_back");
    }
}

// A click from a device that has not joined joins it and does nothing else; a joined device's start starts the
// session and closes the panel once the session is starting or started, and only then.
TEST_F(TutorialCoOpPlayerJoinTest, AClickJoinsANewDeviceAndStartClosesOnlyWithTheSessionStarting)
{
    struct Case {
        SessionState state;
        LobbyCalls calls;
        bool closes;
    };
    const Case cases[] = {
        {SessionState::Created, {"quickmatch off", "start session"}, true},
        {SessionState::Started, {"quickmatch off"}, true},
        {SessionState::Starting, {"quickmatch off"}, true},
        {SessionState::None, {"quickmatch off"}, false},
        {SessionState::Creating, {"quickmatch off"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        GUIScreen_TutorialCoOpPlayerJoin& panel = Open();
        Take();
        Click(panel, "$lobby_start_game", 2);
        EXPECT_EQ(Take(), LobbyCalls{"add player 2"});
        EXPECT_TRUE(IsOpen());

        platform.session.SetState(c.state);
        Click(panel, "$lobby_start_game", 0);
        EXPECT_EQ(Take(), c.calls);
        Frame();
        EXPECT_EQ(IsOpen(), !c.closes);
        if (IsOpen()) {
            m_gui->QueueScreenRequest(&panel);
            Frame();
        }
    }
}

// A player row shows that player's card; an empty row nothing.
TEST_F(TutorialCoOpPlayerJoinTest, APlayerRowShowsItsPlayersCard)
{
    GUIScreen_TutorialCoOpPlayerJoin& panel = Open();
    Take();
    Click(panel, "player1", 0);
    EXPECT_TRUE(Take().empty());
    Click(panel, "player0", 0);
    EXPECT_EQ(Take(), LobbyCalls{"card 0 900"});
}

// Back leaves the panel for the title screen; with two local players the session hears the pressing user's record.
TEST_F(TutorialCoOpPlayerJoinTest, BackClosesThePanelAndTellsTheSessionWithTwoPlayers)
{
    TestPadDevice second(1);
    struct Case {
        bool twoPlayers;
        LobbyCalls calls;
    };
    for (const Case& c : {Case{false, {}}, Case{true, {"session data 1"}}}) {
        SCOPED_TRACE(c.twoPlayers);
        if (c.twoPlayers)
            JoinSecondPlayer();
        GUIScreen_TutorialCoOpPlayerJoin& panel = Open();
        Take();
        panel.OnBack(&second);
        EXPECT_EQ(Take(), c.calls);
        Frame();
        EXPECT_FALSE(IsOpen());
    }
}

} // namespace
} // namespace Kestrum::Test
