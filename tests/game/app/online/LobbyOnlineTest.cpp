/*
 * Checks the rules behind the online lobby without a second machine or an open lobby: the
 * countdown's clamping and its refusals, the step chosen for a client's lobby, and the status the
 * matchmaker reports. The first and third tests run tables of inputs through a single function, so
 * a new rule is mostly a new row. The matchmaker test instead walks one object through idle,
 * searching, failed and cancelled, so the order of its calls matters.
 */
#include "game/app/online/LobbyCountdown.h"
#include "game/services/CorvaneMatchmaker.h"
#include "game/ui/GUILobbyEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Kestrum {
namespace {

// Another machine's countdown: not finite is refused, the rest is kept within [0, limit].
TEST(LobbyOnlineTest, AReceivedCountdownIsClampedAndNonNumbersAreRefused)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        float seconds;
        float limit;
        bool accepted;
        float clamped;
    };
    // 7.25 with a limit of 5 comes out as 5, and -2 as 0. 3.0e38 is huge but still a finite float,
    // so it is clamped to 8, while either infinity is refused instead of being pulled to the
    // nearest bound.
    const Case cases[] = {
        {3.5f, 5.0f, true, 3.5f},
        {0.0f, 5.0f, true, 0.0f},
        {-2.0f, 5.0f, true, 0.0f},
        {-infinity, 5.0f, false, 0.0f},
        {5.0f, 5.0f, true, 5.0f},
        {7.25f, 5.0f, true, 5.0f},
        {3.0e38f, 8.0f, true, 8.0f},
        {infinity, 5.0f, false, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 5.0f, false, 0.0f},
        // A limit that is no usable number allows nothing above 0.
        {2.0f, std::numeric_limits<float>::quiet_NaN(), true, 0.0f},
        {2.0f, -1.0f, true, 0.0f},
    };
    for (const Case& test : cases) {
        // Set afresh for each row to a value outside every expected range, so that a write by a
        // refusing call shows.
        float clamped = -99.0f;
        EXPECT_EQ(ClampReceivedCountdown(test.seconds, test.limit, clamped), test.accepted) << test.seconds;
        // A refused row's last column is only filler; the comparison is with the -99 set above.
        if (test.accepted)
            EXPECT_EQ(clamped, test.clamped) << test.seconds << " within " << test.limit;
        else
            EXPECT_EQ(clamped, -99.0f) << "a refused value leaves the output alone";
    }
}

// Without a lobby open nothing is read or restarted.
TEST(LobbyOnlineTest, TheCountdownNeedsAnOpenLobby)
{
    // Lies above the 5 s limit checked below, so a value left untouched cannot be taken for a real
    // countdown.
    float seconds = 42.0f;
    EXPECT_FALSE(GetLobbyCountdown(seconds));
    EXPECT_EQ(seconds, 42.0f);
    EXPECT_FALSE(RestartLobbyCountdown(3.0f));
    EXPECT_EQ(GetLobbyCountdownLimit(), 5.0f) << "without the GUI's settings both delays keep their defaults";
}

// The client is held in the lobby only when connected, in the van, without players and with nothing else up; an open
// lobby closes once players exist and is refreshed otherwise.
TEST(LobbyOnlineTest, TheClientsLobbyHoldFollowsItsConditions)
{
    // The baseline that yields Show; each row below departs from it by the facts its function
    // changes.
    ClientLobbyFacts held;
    held.inVan = true;
    held.connected = true;
    struct Case {
        const char* name;
        // A plain function pointer is enough because the rows' lambdas capture nothing.
        void (*change)(ClientLobbyFacts&);
        ClientLobbyStep step;
    };
    const Case cases[] = {
        {"connected client in the van", [](ClientLobbyFacts&) {}, ClientLobbyStep::Show},
        {"host", [](ClientLobbyFacts& f) { f.host = true; }, ClientLobbyStep::None},
        {"in a mission", [](ClientLobbyFacts& f) { f.inVan = false; }, ClientLobbyStep::None},
        {"players exist", [](ClientLobbyFacts& f) { f.playersExist = true; }, ClientLobbyStep::None},
        {"tally open", [](ClientLobbyFacts& f) { f.tallyOpen = true; }, ClientLobbyStep::None},
        {"title open", [](ClientLobbyFacts& f) { f.titleOpen = true; }, ClientLobbyStep::None},
        {"not connected", [](ClientLobbyFacts& f) { f.connected = false; }, ClientLobbyStep::None},
        {"splash up", [](ClientLobbyFacts& f) { f.splashOpen = true; }, ClientLobbyStep::None},
        {"mission pending", [](ClientLobbyFacts& f) { f.missionPending = true; }, ClientLobbyStep::None},
        {"open, no players", [](ClientLobbyFacts& f) { f.lobbyOpen = true; }, ClientLobbyStep::Refresh},
        {"open on the host in a mission",
         [](ClientLobbyFacts& f) {
             // Being the host or outside the van gives None when the lobby is closed; with it
             // open, the answer is still Refresh.
             f.lobbyOpen = true;
             f.host = true;
             f.inVan = false;
         },
         ClientLobbyStep::Refresh},
        {"open, players came",
         [](ClientLobbyFacts& f) {
             // The same players give None in the row without an open lobby, since there is nothing
             // to close.
             f.lobbyOpen = true;
             f.playersExist = true;
         },
         ClientLobbyStep::Close},
    };
    for (const Case& test : cases) {
        // A fresh copy keeps one row's changes out of the next.
        ClientLobbyFacts facts = held;
        test.change(facts);
        EXPECT_EQ(DecideClientLobbyStep(facts), test.step) << test.name;
    }
}

// The matchmaker tells what it does by its status key; a failed search stays failed (and busy) until a cancel.
TEST(LobbyOnlineTest, TheMatchmakerReportsItsSearchAndItsFailure)
{
    CorvaneMatchmakerSteam matchmaker;
    EXPECT_TRUE(matchmaker.GetStatusKey().IsEmpty());
    // Reported before any search has begun, so the state must not move to failed.
    matchmaker.OnSearchFailed();
    EXPECT_FALSE(matchmaker.HasFailed()) << "nothing to fail while idle";

    matchmaker.StartSearch(0);
    EXPECT_EQ(matchmaker.GetStatusKey(), HString("lobby_quickmatch_searching"));
    EXPECT_TRUE(matchmaker.IsSearchingOrHosting());
    matchmaker.OnSearchFailed();
    EXPECT_TRUE(matchmaker.HasFailed());
    EXPECT_EQ(matchmaker.GetStatusKey(), HString("lobby_quickmatch_failed"));
    EXPECT_FALSE(matchmaker.IsSearchingOrHosting());
    EXPECT_TRUE(matchmaker.IsActive()) << "a failed search keeps the lobby in quick match until it is cancelled";

    // Cancelling is what leaves the failed state: the key, the state and the activity all return
    // to idle.
    matchmaker.Cancel();
    EXPECT_EQ(matchmaker.GetState(), CorvaneMatchmaker::Idle);
    EXPECT_TRUE(matchmaker.GetStatusKey().IsEmpty());
    EXPECT_FALSE(matchmaker.IsActive());

    // The static lookup covers joining, joined and hosting, which the object above is not driven
    // into.
    const std::pair<std::int32_t, const char*> keys[] = {
        {CorvaneMatchmaker::Idle, ""},
        {CorvaneMatchmaker::AttemptingToJoin, "lobby_quickmatch_joining"},
        {CorvaneMatchmaker::Joined, ""},
        {CorvaneMatchmaker::Hosting, "lobby_quickmatch_hosting"}};
    // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    for (const auto& [state, key] : keys)
        EXPECT_STREQ(CorvaneMatchmaker::GetStatusKeyForState(state).CStr(), key) << state;
}

} // namespace
} // namespace Kestrum
