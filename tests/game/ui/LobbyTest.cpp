/*
 * Checks the lobby screen against a test platform whose calls are recorded as short texts. The
 * state cases run one pattern: open the lobby, bring it to a state, drop the calls made so far,
 * raise one event, step one frame and compare the new state and the exact calls. The other tests
 * look at the rows, the description, the kick, the privilege notice, the tuning, the friends list
 * and the packed movie. Time comes from platform.now, which Step moves on, so the end of a
 * countdown can be worked out exactly.
 */
#include "tests/game/ui/LobbyTestSupport.h"

#include "core/events/GameEventManager.h"
#include "core/settings/IniFile.h"
#include "engine/gui/GUIManager.h"
#include "game/hud/HUDMovie.h"
#include "online/GameInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

constexpr Net::NetworkGuid ClientA{0x2222};
constexpr Net::NetworkGuid ClientB{0x3333};

// ---- the states ----

struct StateCase {
    // Also the suffix of the generated test, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    // Brings the open lobby to where the event finds it; the calls it makes are not part of the case.
    std::function<void(LobbyFixture&, GUIScreen_Lobby&)> setup;
    // May step the lobby itself; the calls of those steps count for the case too.
    std::function<void(LobbyFixture&, GUIScreen_Lobby&)> event;
    // The frame after the event, the clock moved on by it.
    float seconds;
    LobbyState state;
    // Compared as a whole and in order, so an extra call fails as a missing one does.
    LobbyCalls calls;
    // Anything else the case shows.
    std::function<void(LobbyFixture&, GUIScreen_Lobby&)> check;
};

// The case's name stands for it in the test's listing.
void PrintTo(const StateCase& test, std::ostream* out)
{
    *out << test.name;
}

// Fills setup or event where a case needs none: both are called without a check, and an empty
// std::function would throw.
void Nothing(LobbyFixture&, GUIScreen_Lobby&)
{
}

void QuickMatch(LobbyFixture&, GUIScreen_Lobby& lobby)
{
    lobby.SwitchToQuickmatch();
}

// Ends after one frame of 0.1 seconds, in which the first query went out: 4.9 of the 5 seconds of
// searching and 0.4 seconds to the next query are left. Cases that start here count from these
// values.
void Searching(LobbyFixture& test, GUIScreen_Lobby& lobby)
{
    lobby.SwitchToQuickmatch();
    test.Select(lobby, "$lobby_start_game");
    test.Step(lobby, 0.1f);
    ASSERT_EQ(lobby.GetLobbyState(), LobbyState::Searching);
}

// A connection found while searching sends the host into the countdown in the next frame, so the
// full 5 seconds still lie ahead when the event comes.
void CountingDown(LobbyFixture& test, GUIScreen_Lobby& lobby)
{
    Searching(test, lobby);
    test.platform.connections = 1;
    test.Step(lobby, 0.1f);
    ASSERT_EQ(lobby.GetLobbyState(), LobbyState::CountdownNotFull);
}

// Takes the host's role away. It comes before a search in a setup, so that the search already runs
// as a client's.
void OnClient(LobbyFixture& test, GUIScreen_Lobby&)
{
    test.platform.server = false;
}

void ExpectCountdownFromNow(LobbyFixture& test, GUIScreen_Lobby& lobby, double seconds)
{
    // The countdown was set during the frame, the clock already moved on by it.
    EXPECT_DOUBLE_EQ(lobby.GetCountdownEnd(), test.platform.now + seconds);
}

class LobbyStateTest : public LobbyFixture, public testing::WithParamInterface<StateCase> {};

TEST_P(LobbyStateTest, TheEventMovesTheLobbyToItsNextStateWithItsCalls)
{
    const StateCase& test = GetParam();
    GUIScreen_Lobby& lobby = Open();
    test.setup(*this, lobby);
    // Empties the record of what opening and setup called, so that the comparison below sees the
    // event and its frame alone.
    Take();
    test.event(*this, lobby);
    Step(lobby, test.seconds);
    EXPECT_EQ(lobby.GetLobbyState(), test.state);
    EXPECT_EQ(Take(), test.calls);
    if (test.check)
        test.check(*this, lobby);
}

// The seconds of a case follow from the default tuning: 5 for the search, 1 between queries and 5
// for either countdown. A case that only needs a frame to pass uses 0.1, and 0 lets the lobby
// update without moving the clock. An empty list of calls is a check too: nothing may be recorded.
const StateCase StateCases[] = {
    {"QuickMatchStartSearchesAndQueriesAtOnce",
     QuickMatch,
     [](LobbyFixture& t, GUIScreen_Lobby& l) { t.Select(l, "$lobby_start_game"); },
     0.1f,
     LobbyState::Searching,
     {"matchmaker search 0", "query 0"},
     [](LobbyFixture&, GUIScreen_Lobby& l) {
         // The timer starts at minus 0.5, the frame takes 0.1 and the query at minus 0.6 adds the
         // interval of 1, which leaves 0.4.
         EXPECT_FLOAT_EQ(l.GetNextQueryTimer(), -0.5f - 0.1f + 1.0f);
         EXPECT_FLOAT_EQ(l.GetSearchTimeLeft(), 4.9f);
     }},
    {"RefusedQueryIsTriedNextFrame",
     Searching,
     [](LobbyFixture& t, GUIScreen_Lobby& l) {
         // From 0.4 the step of 1 second brings the timer to minus 0.6 and a query goes out. Being
         // refused, it does not add the interval, so the frame of 0.1 asks again; an answered one
         // would have set the timer to 0.4 and kept that frame silent.
         t.platform.session.answersQueries = false;
         t.Step(l, 1.0f);
     },
     0.1f,
     LobbyState::Searching,
     {"query 0", "query 0"},
     {}},
    {"ConnectionEndsTheHostsSearchIntoTheCountdown",
     Searching,
     [](LobbyFixture& t, GUIScreen_Lobby&) { t.platform.connections = 1; },
     0.1f,
     LobbyState::CountdownNotFull,
     {"matchmaker stop", "send countdown"},
     [](LobbyFixture& t, GUIScreen_Lobby& l) {
         ExpectCountdownFromNow(t, l, 5.0);
         EXPECT_TRUE(l.IsHostCountingDown());
     }},
    {"SearchTimeRunsOutOnAClient",
     [](LobbyFixture& t, GUIScreen_Lobby& l) {
         // Of the search 4.9 seconds are left, so the frame of 5 ends it. A client then waits for
         // the host: it sends no countdown and its own end stays at minus 1, the value for none.
         OnClient(t, l);
         Searching(t, l);
     },
     Nothing,
     5.0f,
     LobbyState::WaitingForHost,
     {},
     [](LobbyFixture&, GUIScreen_Lobby& l) { EXPECT_EQ(l.GetCountdownEnd(), -1.0); }},
    {"FailedMatchmakerEndsTheSearchAtOnce",
     QuickMatch,
     [](LobbyFixture& t, GUIScreen_Lobby& l) {
         // The matchmaker fails before the start button, so no search is recorded and one frame
         // leads straight into the countdown.
         t.platform.matchmaker.Fail();
         t.Select(l, "$lobby_start_game");
     },
     0.1f,
     LobbyState::CountdownNotFull,
     {"matchmaker stop", "send countdown"},
     {}},
    {"NoMatchmakerEndsTheSearchAtOnce",
     QuickMatch,
     [](LobbyFixture& t, GUIScreen_Lobby& l) {
         t.platform.hasMatchmaker = false;
         t.Select(l, "$lobby_start_game");
     },
     0.1f,
     LobbyState::CountdownNotFull,
     {"send countdown"},
     {}},
    {"BackDuringTheHostsSearchCancelsIt",
     Searching,
     [](LobbyFixture&, GUIScreen_Lobby& l) { l.OnBack(0); },
     0.1f,
     LobbyState::Idle,
     {"matchmaker cancel", "privacy 4 0 0"},
     [](LobbyFixture& t, GUIScreen_Lobby& l) {
         EXPECT_EQ(l.GetLobbyMode(), LobbyMode::Quickmatch);
         EXPECT_EQ(t.Find("Confirmation"), nullptr);
     }},
    {"BackOnAConnectedClientAsksToQuit",
     [](LobbyFixture& t, GUIScreen_Lobby& l) {
         OnClient(t, l);
         t.platform.connections = 1;
         l.EnterClientQuickmatch();
     },
     [](LobbyFixture&, GUIScreen_Lobby& l) { l.OnBack(0); },
     0.1f,
     LobbyState::WaitingForHost,
     {},
     [](LobbyFixture& t, GUIScreen_Lobby& l) {
         EXPECT_NE(t.Find("Confirmation"), nullptr);
         EXPECT_FALSE(l.IsTakingInput()) << "the question has the input";
     }},
    {"HostsCountdownTwiceOnlyMovesTheEnd",
     OnClient,
     [](LobbyFixture& t, GUIScreen_Lobby& l) {
         // The first end is 3 seconds from the start. One second later the second call sets 4 from
         // there, so the end moves to 5 after the start. Entering quick match twice sets the
         // privacy once.
         l.EnterClientQuickmatch();
         l.SetCountdownRemaining(3.0f);
         t.platform.now += 1.0;
         l.EnterClientQuickmatch();
         l.SetCountdownRemaining(4.0f);
     },
     0.0f,
     LobbyState::WaitingForHost,
     {"privacy 4 0 0"},
     [](LobbyFixture& t, GUIScreen_Lobby& l) {
         EXPECT_EQ(l.GetLobbyMode(), LobbyMode::Quickmatch);
         ExpectCountdownFromNow(t, l, 4.0);
         EXPECT_FALSE(l.IsHostCountingDown());
     }},
    {"HostsCountdownThatIsNotANumberIsRefused",
     OnClient,
     [](LobbyFixture&, GUIScreen_Lobby& l) {
         // Neither value can give a usable end, so the countdown stays unset at minus 1.
         l.EnterClientQuickmatch();
         l.SetCountdownRemaining(std::numeric_limits<float>::quiet_NaN());
         l.SetCountdownRemaining(-std::numeric_limits<float>::infinity());
     },
     0.0f,
     LobbyState::WaitingForHost,
     {"privacy 4 0 0"},
     [](LobbyFixture&, GUIScreen_Lobby& l) { EXPECT_EQ(l.GetCountdownEnd(), -1.0); }},
    {"JoinedGameWhileWaitingCountsDown",
     [](LobbyFixture& t, GUIScreen_Lobby& l) {
         OnClient(t, l);
         l.EnterClientQuickmatch();
     },
     [](LobbyFixture&, GUIScreen_Lobby&) {
         GameEventManager& events = *GameEventManager::GetInstance();
         events.TriggerEvent(events.FindEvent(String(GameInfo::JoinedGameEventName)));
     },
     0.1f,
     LobbyState::CountdownNotFull,
     {},
     {}},
    {"FourthPlayerRestartsTheCountdownAsFull",
     CountingDown,
     [](LobbyFixture& t, GUIScreen_Lobby&) {
         // With the host these three make four players and the lobby is full.
         t.AddPlayer(1, 1, ClientA, 0, 901, "Ann");
         t.AddPlayer(2, 2, ClientA, 1, 902, "Bob");
         t.AddPlayer(3, 3, ClientB, 0, 903, "Cid");
     },
     1.0f,
     LobbyState::CountdownFull,
     {"send countdown"},
     [](LobbyFixture& t, GUIScreen_Lobby& l) {
         // The old countdown had 4 seconds left after this frame, so an end 5 seconds away proves
         // that a new one began.
         ExpectCountdownFromNow(t, l, 5.0);
         EXPECT_FALSE(GetBool(t.Member(l, "b_button._visible")));
     }},
    {"CountdownEndStartsTheGameOnTheHost",
     CountingDown,
     Nothing,
     5.0f,
     LobbyState::CountdownNotFull,
     {"quickmatch on", "start session"},
     [](LobbyFixture& t, GUIScreen_Lobby&) {
         // The case's frame lasts exactly as long as the countdown, so reaching the end is enough.
         // The screen is gone one frame later.
         t.Frame();
         EXPECT_EQ(FindOpenLobbyScreen(), nullptr);
     }},
    {"NoCountdownNeverStarts", Nothing, Nothing, 100.0f, LobbyState::Idle, {}, {}},
    {"StartButtonInOpenModeStartsTheSession",
     Nothing,
     [](LobbyFixture& t, GUIScreen_Lobby& l) { t.Select(l, "$lobby_start_game"); },
     0.1f,
     LobbyState::Idle,
     {"matchmaker cancel", "quickmatch off", "start session"},
     {}},
    {"BackWithOneLocalPlayerAsksToQuit",
     Nothing,
     [](LobbyFixture&, GUIScreen_Lobby& l) { l.OnBack(0); },
     0.1f,
     LobbyState::Idle,
     {},
     [](LobbyFixture& t, GUIScreen_Lobby&) { EXPECT_NE(t.Find("Confirmation"), nullptr); }},
    {"BackWithTwoLocalPlayersSendsTheUsersData",
     [](LobbyFixture& t, GUIScreen_Lobby&) { t.platform.session.SetLocalPlayerUser(1, true); },
     [](LobbyFixture&, GUIScreen_Lobby& l) { l.OnBack(1); },
     0.1f,
     LobbyState::Idle,
     {"session data 1"},
     [](LobbyFixture& t, GUIScreen_Lobby&) { EXPECT_EQ(t.Find("Confirmation"), nullptr); }},
    {"SelectOnAnEmptyRowDoesNothing",
     Nothing,
     [](LobbyFixture& t, GUIScreen_Lobby& l) { t.Select(l, "player3"); },
     0.1f,
     LobbyState::Idle,
     {},
     {}},
    {"SelectOnAFilledRowShowsItsPlayersCard",
     Nothing,
     [](LobbyFixture& t, GUIScreen_Lobby& l) { t.Select(l, "player0"); },
     0.1f,
     LobbyState::Idle,
     {"card 0 900"},
     {}},
    {"SelectOfAUserNotInTheLobbyJoinsIt",
     Nothing,
     [](LobbyFixture& t, GUIScreen_Lobby& l) { t.Select(l, "$lobby_start_game", 1); },
     0.1f,
     LobbyState::Idle,
     {"add player 1"},
     {}},
    {"ThirdLocalUserIsRefused",
     [](LobbyFixture& t, GUIScreen_Lobby&) { t.platform.session.SetLocalPlayerUser(1, true); },
     [](LobbyFixture& t, GUIScreen_Lobby& l) { t.Select(l, "$lobby_start_game", 2); },
     0.1f,
     LobbyState::Idle,
     {},
     {}},
    {"JoinWhileTheMatchmakerSearchesIsRefused",
     Nothing,
     [](LobbyFixture& t, GUIScreen_Lobby& l) {
         // The matchmaker is started directly, without the lobby, and its search is the one call;
         // the refused user adds no "add player 1".
         t.platform.matchmaker.StartSearch(0);
         t.Select(l, "$lobby_start_game", 1);
     },
     0.0f,
     LobbyState::Idle,
     {"matchmaker search 0"},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Lobby, LobbyStateTest, testing::ValuesIn(StateCases),
                         [](const testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// ---- rows, description and kick ----

using LobbyScreenTest = LobbyFixture;

TEST_F(LobbyScreenTest, FilledPlacesFillRowsFromTheTopAndEmptyOnesFromTheBottom)
{
    // Player 4 leaves the indices 1 to 3 unused; the rows close that gap, and row 1 shows index 4.
    AddPlayer(4, 2, ClientA, 0, 901, "Ann");
    GUIScreen_Lobby& lobby = Open();
    Step(lobby, 0.1f);
    EXPECT_EQ(lobby.GetRowPlayer(0).GetIndex(), 0);
    EXPECT_EQ(lobby.GetRowPlayer(1).GetIndex(), 4);
    EXPECT_FALSE(lobby.GetRowPlayer(2).IsValid());
    EXPECT_FALSE(lobby.GetRowPlayer(3).IsValid());
    EXPECT_EQ(At(lobby, "player0.label"), "Host");
    EXPECT_EQ(At(lobby, "player1.label"), "Ann");
    EXPECT_EQ(At(lobby, "player2.label"), " ");
    EXPECT_FALSE(GetBool(Member(lobby, "player1.disabled")));
    EXPECT_TRUE(GetBool(Member(lobby, "player2.disabled")));
    // Each colour holds over the frames, while the rows play their colour's label every frame.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(HUDMovie::GetNumber(Member(lobby, "player0.icon"), "_currentframe"), 1.0) << "the first row's, blue";
        EXPECT_EQ(HUDMovie::GetNumber(Member(lobby, "player1.icon"), "_currentframe"), 3.0) << "the second row's, red";
        EXPECT_EQ(HUDMovie::GetNumber(Member(lobby, "player3.icon"), "_currentframe"), 9.0) << "empty";
        Step(lobby, 1.0f / 30.0f);
    }
    EXPECT_EQ(At(lobby, "lobby_party_label"), "Others 1 of 3");

    // A searching lobby's empty rows count their dots up, one a second.
    lobby.SwitchToQuickmatch();
    Select(lobby, "$lobby_start_game");
    platform.now = 200.5;
    Step(lobby, 0.0f);
    EXPECT_EQ(At(lobby, "player3.label"), "Looking..");
}

TEST_F(LobbyScreenTest, DescriptionCountsWholeSecondsUpAndStopsAtZero)
{
    platform.server = false;
    GUIScreen_Lobby& lobby = Open();
    lobby.EnterClientQuickmatch();
    EXPECT_EQ(At(lobby, "description"), "lobby_description_searching") << "no countdown from the host yet";
    struct Case {
        float remaining;
        const char* text;
    };
    // Seconds are rounded up: 4.2 reads 5 and 0.01 still reads 1, so 0 appears only when the time
    // is over.
    for (const Case& test : {Case{4.2f, "Waiting, starts in 5"}, Case{5.0f, "Waiting, starts in 5"},
                             Case{0.01f, "Waiting, starts in 1"}, Case{0.0f, "Waiting, starts in 0"}}) {
        lobby.SetCountdownRemaining(test.remaining);
        Step(lobby, 0.0f);
        EXPECT_EQ(At(lobby, "description"), test.text) << test.remaining;
    }
    // Ten seconds past the end the text holds at 0 and does not count below it.
    platform.now += 10.0;
    Step(lobby, 0.0f);
    EXPECT_EQ(At(lobby, "description"), "Waiting, starts in 0") << "over, until the game starts";
}

// Two remote players who chose the same name: the focused row's own player is the one kicked, and one who left before
// the answer is not replaced by whoever took the record.
TEST_F(LobbyScreenTest, KickRemovesTheFocusedRowsPlayerNotAnotherOfTheSameName)
{
    AddPlayer(1, 1, ClientA, 0, 901, "Twin");
    AddPlayer(2, 2, ClientB, 0, 902, "Twin");
    GUIScreen_Lobby& lobby = Open();
    Step(lobby, 0.1f);
    Take();

    Focus(lobby, "player0");
    EXPECT_FALSE(lobby.IsKickAvailable()) << "the host's own row";
    // The second twin has the focus, so a lookup by name would find the first, on ClientA, and
    // kick the wrong machine.
    Focus(lobby, "player2");
    ASSERT_TRUE(lobby.IsKickAvailable());
    EXPECT_EQ(GetNumber(Member(lobby, "player2.kick_button._alpha")), 100.0f);
    lobby.OnInviteOrKick(0);
    Frame();
    ASSERT_NE(Find("Confirmation"), nullptr);
    EXPECT_EQ(Text(*Find("Confirmation"), "_root.message"), "Kick Twin?");
    static_cast<GUIScreen_Confirmation*>(Find("Confirmation"))->OnConfirm(0, nullptr);
    DispatchConfirmationResults();
    // ClientB's 0x3333 is 13107 in decimal, so the call reads "kick 13107".
    EXPECT_EQ(Take(), LobbyCalls{"kick " + std::to_string(ClientB.g)});

    // The target leaves and another machine's player takes its record before the host answers.
    Frame();
    lobby.OnInviteOrKick(0);
    Frame();
    ASSERT_NE(Find("Confirmation"), nullptr);
    RemovePlayer(2);
    // Index and name stay the same, and only the machine and the player's id differ; the kick must
    // notice that and do nothing.
    AddPlayer(2, 2, Net::NetworkGuid{0x4444}, 0, 904, "Twin");
    static_cast<GUIScreen_Confirmation*>(Find("Confirmation"))->OnConfirm(0, nullptr);
    DispatchConfirmationResults();
    EXPECT_TRUE(Take().empty());

    // A client never offers the kick.
    platform.server = false;
    // A row that the host could kick, so the refusal comes from the client's role.
    Focus(lobby, "player1");
    EXPECT_FALSE(lobby.IsKickAvailable());
}

// While online play is denied the message stays up and the session hears once per change, not every frame.
TEST_F(LobbyScreenTest, DeniedPrivilegeShowsItsMessageAndSetsThePrivacyOncePerChange)
{
    platform.profiles.onlinePrivilege = 0;
    GUIScreen_Lobby& lobby = Open();
    for (int frame = 0; frame < 30; ++frame)
        Step(lobby, 1.0f / 30.0f);
    const LobbyCalls seen = Take();
    // Thirty frames give two calls and not thirty. Only this call is counted, since opening the
    // lobby may make others.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "privacy 0 2 4"), 2) << "the start button's and the notice's";
    EXPECT_NE(Find("DialogBox"), nullptr);
    EXPECT_EQ(Text(*Find("DialogBox"), "_root.message"), "feature_not_allowed_due_to_account_limitation");
    // Find would be satisfied by one dialog, so the screens are counted to show that the notices
    // do not pile up.
    std::uint32_t dialogs = 0;
    for (std::uint32_t index = 0; index < m_gui->GetScreenCount(); ++index)
        dialogs += m_gui->GetScreen(index)->GetName() == String("DialogBox") ? 1u : 0u;
    EXPECT_EQ(dialogs, 1u);
    EXPECT_EQ(At(lobby, "description"), "");
    EXPECT_TRUE(lobby.IsTakingInput()) << "the players can still leave under the notice";

    // Allowed again, then denied again: one more notice.
    platform.profiles.onlinePrivilege = 2;
    // Each change of the privilege comes with a change of the local users. The allowed phase adds
    // no call, the denial adds one and the second step under it none.
    platform.session.SetLocalPlayerUser(1, true);
    Step(lobby, 0.1f);
    platform.profiles.onlinePrivilege = 3;
    platform.session.SetLocalPlayerUser(1, false);
    Step(lobby, 0.1f);
    Step(lobby, 0.1f);
    EXPECT_EQ(Take(), LobbyCalls{"privacy 0 2 4"});
}

// The four tuning values come from the lobby's section; one that is not a usable number keeps its default.
class TunedLobby final : public GUIScreen_Lobby {
public:
    explicit TunedLobby(const IniSection* section)
        : m_section(section)
    {
    }
    const IniSection* GetSettings() const override { return m_section; }

private:
    // Not owned: the IniFile behind it must outlive the lobby.
    const IniSection* m_section;
};

TEST_F(LobbyScreenTest, TuningComesFromTheLobbysSectionAndUnusableValuesKeepTheirDefaults)
{
    IniFile ini;
    // 7.5 and 3 are taken as they are; minus 2 and 0 are refused and leave the defaults of 5 and
    // 1.
    ASSERT_TRUE(ini.ParseText(String("[Lobby3]\nQuickmatchDelayWhenFull=7.5\nQuickmatchDelayNotFull=3\n"
                                     "QuickmatchSearchTimeout=-2\nQuickmatchSearchQueryInterval=0\n"),
                              String("gui.ini"), false));
    TunedLobby lobby(ini.GetSection(String("Lobby3")));
    // This lobby does not come from the GUI manager, so the name, the owner and Initialize are
    // given by hand, and Shutdown at the end matches Initialize.
    lobby.SetName(String("Lobby3"));
    lobby.SetOwner(m_gui);
    lobby.Initialize();
    EXPECT_EQ(lobby.GetDelayWhenFull(), 7.5f);
    EXPECT_EQ(lobby.GetDelayNotFull(), 3.0f);
    EXPECT_EQ(lobby.GetSearchTimeout(), 5.0f) << "a negative time";
    EXPECT_EQ(lobby.GetSearchQueryInterval(), 1.0f) << "queries must be apart";
    // Entering the state directly shows that the tuned 3 seconds are used and not just stored.
    lobby.SetLobbyState(LobbyState::CountdownNotFull);
    EXPECT_DOUBLE_EQ(lobby.GetCountdownEnd(), platform.now + 3.0);
    lobby.Shutdown();
}

// ---- the friends list ----

struct FriendsCase {
    const char* name;
    std::vector<FriendRecord> fetched;
    // Those already in the lobby; an id of 0 stands for a player without one, who is matched by
    // name.
    std::vector<LobbyPlayerKey> players;
    std::vector<std::string> shown;
};

FriendRecord Friend(std::uint64_t id, const char* name)
{
    FriendRecord record;
    record.playerId = id;
    record.name = String(name);
    record.isOnline = true;
    return record;
}

// Ids rise while names fall: of 14 friends, id 1000 is "f013" and id 1013 is "f000". Fetched order
// and sorted order are thus opposite, and an id tells which record a row really shows.
std::vector<FriendRecord> ManyFriends(std::uint32_t count)
{
    std::vector<FriendRecord> friends;
    for (std::uint32_t i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "f%03u", count - 1 - i);
        friends.push_back(Friend(1000 + i, name));
    }
    return friends;
}

TEST(LobbyFriendsList, IsCappedFilteredSortedAndShowsExactDuplicatesOnce)
{
    // The first hundred of 120 fetched friends are named f119 down to f020. Sorting before the cut
    // would have kept f000 to f099 instead, so the expected names prove that the cut comes first.
    std::vector<std::string> firstHundred;
    for (std::uint32_t i = 20; i < 120; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "f%03u", i);
        firstHundred.push_back(name);
    }
    // Names sort without regard to case, and names equal but for case come with capitals first:
    // ALICE, Alice, alice. Only exact duplicates merge, even when another name lies between them
    // in the fetch. A player with an id is left out by id alone, so id 7 named Ann removes no
    // friend, while a player with id 0 is left out by name.
    const FriendsCase cases[] = {
        {"FoldedOrder", {Friend(1, "Bob"), Friend(2, "alice"), Friend(3, "Carl")}, {}, {"alice", "Bob", "Carl"}},
        {"CaseVariantsStayTwo", {Friend(1, "alice"), Friend(2, "Alice")}, {}, {"Alice", "alice"}},
        {"ExactDuplicatesApartInTheFetchShowOnce",
         {Friend(1, "Alice"), Friend(2, "alice"), Friend(3, "Alice"), Friend(4, "ALICE")},
         {},
         {"ALICE", "Alice", "alice"}},
        {"PlayerLeftOutById",
         {Friend(1, "Ann"), Friend(2, "Ann"), Friend(3, "Bo")},
         {{2, String("Other")}},
         {"Ann", "Bo"}},
        {"PlayerWithoutIdLeftOutByNameOnce", {Friend(1, "Ann"), Friend(2, "Bo")}, {{0, String("Ann")}}, {"Bo"}},
        {"PlayerWhoIsNoFriendLeavesAll", {Friend(1, "Ann")}, {{7, String("Ann")}}, {"Ann"}},
        {"OnlyTheFirstHundredAreTaken", ManyFriends(120), {}, firstHundred},
        {"Empty", {}, {}, {}},
    };
    for (const FriendsCase& test : cases) {
        SCOPED_TRACE(test.name);
        Vector<FriendRecord> fetched;
        for (const FriendRecord& record : test.fetched)
            fetched.PushBack(record);
        Vector<LobbyFriend> list;
        BuildLobbyFriendsList(fetched, test.players.data(), static_cast<std::uint32_t>(test.players.size()), list);
        std::vector<std::string> shown;
        for (const LobbyFriend& entry : list)
            shown.emplace_back(entry.name.CStr());
        EXPECT_EQ(shown, test.shown);
    }
}

TEST_F(LobbyScreenTest, FriendRowsScrollWithinTheListAndInviteTheirFriend)
{
    // Thirteen rows show fourteen friends, so the offset can only be 0 or 1 and the second scroll
    // changes nothing. Row 12 first shows "f012", whose id is 1001.
    platform.profiles.friends = ManyFriends(14);
    GUIScreen_Lobby& lobby = Open();
    Step(lobby, 0.1f);
    EXPECT_EQ(At(lobby, "friend0.user.label"), "f000");
    EXPECT_EQ(At(lobby, "friend12.user.friend_platform_dependent_id"), "1001");
    lobby.ScrollFriendsList(false);
    lobby.ScrollFriendsList(false);
    EXPECT_EQ(lobby.GetFriendsScrollOffset(), 1);
    EXPECT_EQ(At(lobby, "friend0.user.label"), "f001");

    Take();
    Select(lobby, "friend2.user");
    Step(lobby, 0.1f);
    EXPECT_EQ(Take(), LobbyCalls{"invite 0 1010"}) << "f003, the third row past the offset";
    platform.session.friendCards = true;
    Select(lobby, "friend2.$lobby_join");
    Step(lobby, 0.1f);
    EXPECT_EQ(Take(), LobbyCalls{"card 0 1010"});
    platform.session.friendCards = false;

    // A click on the last row's button in the movie raises the lobby's select event with that row.
    static std::vector<std::string> s_clicked;
    // Static because the callback cannot capture, so what an earlier run left is cleared.
    s_clicked.clear();
    GameEventManager& events = *GameEventManager::GetInstance();
    const std::int32_t select = events.FindEvent(String("GUI.Lobby3.Select"));
    ASSERT_GE(select, 0);
    // The plus turns the lambda into a plain function pointer, and the same pointer later removes
    // the callback.
    const auto onSelect = +[](std::uint32_t count, const FlashValue* args) {
        FlashValue target;
        FlashValue parent;
        if (count > 0 && args[0].GetMember("target", &target) && target.GetMember("_parent", &parent)) {
            FlashValue name;
            parent.GetMember("_name", &name);
            s_clicked.push_back(name.IsString() ? name.GetString() : std::string());
        }
    };
    ASSERT_TRUE(events.AddFunctionCallback(select, onSelect));
    // Rows follow each other every 34 from 150 on: row 12 starts at 558 and the click at 574 lands
    // inside it.
    Click(lobby, 1160.0f, 150.0f + 34.0f * 12.0f + 16.0f);
    events.RemoveFunctionCallback(select, onSelect);
    EXPECT_EQ(s_clicked, std::vector<std::string>{"friend12"});

    // Friends leave: the offset comes back so that the rows stay filled; the rows past the list are hidden.
    platform.profiles.friends.resize(5);
    // The first five fetched stay, f013 down to f009, so sorted they end with f013 in row 4.
    Step(lobby, 0.1f);
    EXPECT_EQ(lobby.GetFriendsScrollOffset(), 0);
    EXPECT_EQ(lobby.GetFriends().GetSize(), 5u);
    EXPECT_FALSE(GetBool(Member(lobby, "friend5._visible")));
    EXPECT_TRUE(GetBool(Member(lobby, "friend5.user.disabled")));
    EXPECT_EQ(At(lobby, "friend4.user.label"), "f013");
}

// ---- the movie ----

TEST_F(LobbyScreenTest, PackedMovieHasEveryMemberTheLobbyUsesAndItsTuning)
{
    GUIScreen_Lobby& lobby = Open();
    for (const char* const path : {"player0.label",
                                   "player3.icon",
                                   "player2.player_level.value",
                                   "player1.kick_button.Select",
                                   "player1.kick_button.rt_button",
                                   "player0.speaker",
                                   "friend0.user.friend_platform_dependent_id",
                                   "friend12.$lobby_join",
                                   "$lobby_mode_open.lobbyMode_dot",
                                   "$lobby_mode_invite.lobbyMode_dot",
                                   "$lobby_quick_match.lobbyMode_dot",
                                   "$lobby_start_game",
                                   "searching.searching_status",
                                   "searching.$helpbar_back",
                                   "description",
                                   "lobby_party_label",
                                   "friends_disabled",
                                   "waiting_chief_message",
                                   "b_button",
                                   "up",
                                   "down",
                                   "$lobby_back_main_menu",
                                   "$lobby_helpbar_invite",
                                   "setImageSubstitutions"}) {
        // A missing member reads as undefined, so a path broken in the movie is named here.
        EXPECT_FALSE(Member(lobby, path).IsUndefined()) << path;
    }
    EXPECT_TRUE(GetBool(Member(lobby, "$lobby_mode_open.lobbyMode_dot._visible")));
    EXPECT_FALSE(GetBool(Member(lobby, "$lobby_quick_match.lobbyMode_dot._visible")));
    EXPECT_FALSE(GetBool(Member(lobby, "searching._visible")));
    EXPECT_EQ(lobby.GetDelayWhenFull(), 5.0f);
    EXPECT_EQ(lobby.GetSearchQueryInterval(), 1.0f);
    for (const std::uint32_t width : {1280u, 1024u}) {
        Movie::PixelBufferRenderer target(width, width == 1280u ? 720u : 768u);
        Draw(lobby, target);
        // More than 20 white pixels where the first row's label lies mean that text was drawn; the
        // same area is given for both layouts.
        EXPECT_GT(CountWhite(target, 134.0f, 168.0f, 300.0f, 200.0f), 20) << "the host's name, " << width;
    }
    EXPECT_NE(m_gui->PushScreen(String("LobbyOptions")), nullptr);
}

} // namespace
} // namespace Kestrum::Test
