/*
 * Checks the PC session against a fake network that only records what it is asked to do.
 * Operations answer twice, by the state they return and through a callback, and a Report keeps the
 * latest callback. Found games arrive as events: Announce triggers the search event, and the
 * session collects the results until a join, a quick match or a new search. The event manager and
 * the search event must therefore be in place before Initialize.
 */
#include "engine/PCSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum {
namespace {

class FakeNetwork : public PCSessionNetwork {
public:
    bool StartServer() override
    {
        ++serverStarts;
        // With canHost cleared the attempt is still counted, and the session's hosting calls end
        // in ErrorCreationFailed.
        return canHost;
    }
    void Connect(const String& address) override { connects.push_back(address.CStr()); }
    void SearchForGames() override { ++searches; }
    std::int32_t GetGameSearchResultEvent() const override { return searchEvent; }
    std::uint32_t GetConnectionCount() const override { return connections; }

    bool canHost = true;
    int serverStarts = 0;
    int searches = 0;
    std::vector<std::string> connects;
    // Stays -1 until the fixture registers the event; the session learns the id through
    // GetGameSearchResultEvent.
    std::int32_t searchEvent = -1;
    // Any count above zero stands for a connected machine, which keeps a quick match from joining.
    std::uint32_t connections = 0;
};

// Holds the operation and success of the last call only. Assigning a fresh Report resets it
// without moving the object that callbacks point at.
struct Report {
    int calls = 0;
    SessionOperation operation = SessionOperation::Join;
    bool success = false;
    void Record(SessionOperation op, bool ok)
    {
        ++calls;
        operation = op;
        success = ok;
    }
    SessionCallback Callback() { return SessionCallback::FromMember<&Report::Record>(this); }
};

class PCSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GameEventManager::Create());
        network.searchEvent =
            GameEventManager::GetInstance()->RegisterTypedEvent<NetworkSearchResult>(String("GameSearchResult"));
        session.Initialize();
    }
    void TearDown() override
    {
        // The session shuts down while the event manager it listens through still exists.
        session.Shutdown();
        GameEventManager::Destroy();
    }

    // Sends one search result to every session listening on the search event. The default of one
    // occupied place leaves room for a quick match, while four counts as full.
    void Announce(const char* host, std::uint16_t port, std::uint32_t occupiedPlaces = 1)
    {
        NetworkSearchResult result;
        result.host = host;
        result.port = port;
        result.values[0] = occupiedPlaces;
        GameEventManager::GetInstance()->TriggerEvent(network.searchEvent, result);
    }

    FakeNetwork network;
    // Takes the address of the network, which is declared first so that it is built before the
    // session and destroyed after it.
    PCSession session{&network};
    Report report;
};

TEST_F(PCSessionTest, OperationsMoveThroughTheSessionStates)
{
    struct Step {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        SessionState (*run)(PCSession&, const SessionCallback&);
        SessionOperation operation;
        bool success;
        SessionState state;
    };
    const SessionSettings settings;
    // Static because a lambda without captures can still use a static local.
    static SessionSettings s_settings;
    // The rows share one session and depend on their order, each starting in the state the
    // previous one left. Ending a session that is not started still succeeds and stays at Created,
    // and the offline row starts from None after the delete. Hosting for a user is reported as a
    // Join, not as a Create.
    const Step steps[] = {
        {"create", [](PCSession& s, const SessionCallback& c) { return s.CreateSession(s_settings, c); },
         SessionOperation::Create, true, SessionState::Created},
        {"start", [](PCSession& s, const SessionCallback& c) { return s.StartSession(c); }, SessionOperation::Start,
         true, SessionState::Started},
        {"end", [](PCSession& s, const SessionCallback& c) { return s.EndSession(c); }, SessionOperation::End, true,
         SessionState::Created},
        {"end again", [](PCSession& s, const SessionCallback& c) { return s.EndSession(c); }, SessionOperation::End,
         true, SessionState::Created},
        {"delete", [](PCSession& s, const SessionCallback& c) { return s.DeleteSession(c); }, SessionOperation::Delete,
         true, SessionState::None},
        {"offline", [](PCSession& s, const SessionCallback& c) { return s.CreateOfflineSession(s_settings, c); },
         SessionOperation::Create, true, SessionState::Created},
        {"host", [](PCSession& s, const SessionCallback& c) { return s.CreateHostedSession(s_settings, c); },
         SessionOperation::Create, true, SessionState::Created},
        {"host for user", [](PCSession& s, const SessionCallback& c) { return s.HostSession(1, c); },
         SessionOperation::Join, true, SessionState::Created},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // A fresh report for each row lets the count of 1 prove that the operation called back
        // exactly once.
        report = Report();
        EXPECT_EQ(step.run(session, report.Callback()), step.state);
        EXPECT_EQ(session.GetState(), step.state);
        EXPECT_EQ(report.calls, 1);
        EXPECT_EQ(report.operation, step.operation);
        EXPECT_EQ(report.success, step.success);
    }
    EXPECT_EQ(session.SetSessionPrivacy(0, 0, 1, report.Callback()), SessionState::Created);
    // The count is still the 1 from the last row, so changing the privacy does not call back.
    EXPECT_EQ(report.calls, 1);
}

TEST_F(PCSessionTest, RefusalsWhileInASessionOrWithoutHosting)
{
    SessionSettings settings;
    session.SetInSession(true);
    EXPECT_EQ(session.CreateSession(settings, report.Callback()), SessionState::ErrorCreationFailed);
    EXPECT_FALSE(report.success);
    // A local-only session may be created even while in a session, unlike the one refused just
    // above.
    settings.isLocalOnly = true;
    EXPECT_EQ(session.CreateSession(settings, report.Callback()), SessionState::Created);
    EXPECT_TRUE(report.success);
    EXPECT_EQ(session.HostSession(0, report.Callback()), SessionState::ErrorCreationFailed);
    EXPECT_EQ(report.operation, SessionOperation::Join);
    EXPECT_FALSE(report.success);
    session.FindSessions(report.Callback());
    EXPECT_EQ(report.operation, SessionOperation::Search);
    EXPECT_FALSE(report.success);
    // The refused search never reached the network.
    EXPECT_EQ(network.searches, 0);

    // Leaves the session first, so that the server's refusal is the only cause of the failures
    // that follow.
    session.SetInSession(false);
    network.canHost = false;
    EXPECT_EQ(session.CreateHostedSession(settings, report.Callback()), SessionState::ErrorCreationFailed);
    EXPECT_FALSE(report.success);
    EXPECT_EQ(session.HostSession(0, report.Callback()), SessionState::ErrorCreationFailed);
    EXPECT_FALSE(report.success);

    // A session without a network cannot host, and says so with the same error state.
    PCSession unlinked;
    EXPECT_EQ(unlinked.CreateHostedSession(settings, report.Callback()), SessionState::ErrorCreationFailed);
}

TEST_F(PCSessionTest, FoundGamesAreDeduplicatedByAddressAndCapped)
{
    session.FindSessions(report.Callback());
    EXPECT_TRUE(report.success);
    EXPECT_EQ(network.searches, 1);
    Announce("192.168.1.5", 7777);
    Announce("192.168.1.5", 7777);
    Announce("192.168.1.5", 7778);
    Announce("HOST.local", 7777);
    Announce("host.LOCAL", 7777);
    // Five announcements give three games: a different port makes a different game, but a repeat
    // or a host name that differs only in case does not.
    EXPECT_EQ(session.GetFoundGameCount(), 3u);

    // Every port here is new, and there are twice as many as the list can hold, so the list fills
    // up and the rest are dropped.
    for (std::uint16_t port = 1; port <= 2 * PCSession::MaxFoundGames; ++port)
        Announce("10.0.0.1", port);
    EXPECT_EQ(session.GetFoundGameCount(), PCSession::MaxFoundGames);

    session.FindSessions(report.Callback());
    // A new search forgets the games of the previous one.
    EXPECT_EQ(session.GetFoundGameCount(), 0u);
}

TEST_F(PCSessionTest, JoiningConnectsToAFoundGameAndRefusesAnIndexPastThem)
{
    session.FindSessions(SessionCallback());
    Announce("192.168.1.5", 7777);
    Announce("192.168.1.6", 7000);

    // With two games found, index 2 is the first invalid one; the state stays None and no
    // connection is tried.
    EXPECT_EQ(session.JoinSession(2, report.Callback()), SessionState::None);
    EXPECT_EQ(report.operation, SessionOperation::Join);
    EXPECT_FALSE(report.success);
    EXPECT_TRUE(network.connects.empty());

    EXPECT_EQ(session.JoinSession(1, report.Callback()), SessionState::Created);
    EXPECT_TRUE(report.success);
    // The address handed to the network is the host and port joined by a bar.
    EXPECT_EQ(network.connects, std::vector<std::string>{"192.168.1.6|7000"});

    session.SetInSession(true);
    session.JoinSession(0, report.Callback());
    EXPECT_FALSE(report.success);
    // Still the one connection from before, so the refused join did not reach the network.
    EXPECT_EQ(network.connects.size(), 1u);
}

TEST_F(PCSessionTest, TickSignsEveryLocalUserInOnlineAndDeleteClearsThePlayers)
{
    session.SetLocalPlayerUser(0, true);
    session.SetKnownUser(2, true);
    EXPECT_EQ(session.CountLocalPlayerUsers(), 1u);
    EXPECT_EQ(session.CountKnownUsers(), 1u);
    session.Tick();
    // The tick signs in all four slots, not just the two users marked above.
    for (std::uint32_t user = 0; user < SessionInterface::LocalUserCount; ++user)
        EXPECT_EQ(session.GetUserSignInState(user), SessionInterface::SignedInOnline);
    EXPECT_EQ(session.GetUserSignInState(4), 0);
    EXPECT_TRUE(session.OnUserSignedIn(0, 0, report.Callback()));
    // The call returns true but leaves the callback unused.
    EXPECT_EQ(report.calls, 0);

    session.DeleteSession(SessionCallback());
    // Deleting the session empties both tables, the local players and the known users.
    EXPECT_EQ(session.CountLocalPlayerUsers(), 0u);
    EXPECT_EQ(session.CountKnownUsers(), 0u);
    EXPECT_GE(session.GetLoginConnectionLostEvent(), 0);
}

// A quick-match query joins the first game with a free place (a full one is passed over), at the next tick and only
// once; a machine that hosts or is connected joins nothing, and a plain search joins nothing either.
TEST_F(PCSessionTest, AQuickMatchQueryJoinsTheFirstGameWithRoomAtTheNextTick)
{
    struct Case {
        const char* name;
        // Puts the session or its network into the wanted condition after Initialize and before
        // the search.
        void (*before)(PCSession&, FakeNetwork&);
        std::uint32_t occupiedPlaces;
        std::vector<std::string> joined;
    };
    // In the first row both games have room and the earlier one wins. In the second the first game
    // has all four places taken, so the next is joined.
    const Case cases[] = {
        {"room", [](PCSession&, FakeNetwork&) {}, 1, {"10.0.0.7|7777"}},
        {"full", [](PCSession&, FakeNetwork&) {}, 4, {"10.0.0.8|7777"}},
        {"hosting", [](PCSession& s, FakeNetwork&) { s.OnHostStarted(); }, 1, {}},
        {"connected", [](PCSession&, FakeNetwork& n) { n.connections = 1; }, 1, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FakeNetwork net;
        // Each case has its own network and session but shares the fixture's event id, so that
        // Announce reaches them.
        net.searchEvent = network.searchEvent;
        PCSession quick(&net);
        quick.Initialize();
        test.before(quick, net);
        report = Report();
        EXPECT_TRUE(quick.StartSessionSearch(0, report.Callback()));
        EXPECT_EQ(report.calls, 1);
        EXPECT_EQ(report.operation, SessionOperation::Search);
        EXPECT_TRUE(report.success);
        EXPECT_EQ(net.searches, 1);
        Announce("10.0.0.7", 7777, test.occupiedPlaces);
        Announce("10.0.0.8", 7777, 1);
        EXPECT_TRUE(net.connects.empty()) << "joined inside the network's update";
        quick.Tick();
        // The second tick would add another connection if the match were not dropped after the
        // first.
        quick.Tick();
        EXPECT_EQ(net.connects, test.joined);
        // Stops listening before the session goes out of scope, as the next case announces on the
        // same event.
        quick.Shutdown();
    }

    session.FindSessions(SessionCallback());
    Announce("10.0.0.9", 7777);
    session.Tick();
    EXPECT_TRUE(network.connects.empty());

    PCSession unlinked;
    // Without a network the search fails at once, both in the returned value and in the report.
    EXPECT_FALSE(unlinked.StartSessionSearch(0, report.Callback()));
    EXPECT_FALSE(report.success);
}

} // namespace
} // namespace Kestrum
