/*
 * Checks the base session's table of four local users, its sign-in event and its list of invited
 * users. A state set for a user waits until Tick, which moves it into the table and fires the
 * event for users whose state changed. The fixture provides an event manager; the tests without it
 * show that the session also works alone.
 */
#include "core/events/GameEventManager.h"
#include "engine/SessionInterface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

namespace Kestrum::Test {
namespace {

using SignInChange = std::tuple<std::uint32_t, std::int32_t, std::int32_t>;

// Filled by a plain function callback, so it has to be global; SetUp empties it.
std::vector<SignInChange> g_changes;

void RecordSignInChange(std::uint32_t user, std::int32_t oldState, std::int32_t newState)
{
    g_changes.emplace_back(user, oldState, newState);
}

class SessionInterfaceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GameEventManager::Create());
        g_changes.clear();
    }
    void TearDown() override { GameEventManager::Destroy(); }
};

TEST_F(SessionInterfaceTest, TickReportsEachChangedOnlineStateOnce)
{
    SessionInterface session;
    GameEventManager& events = *GameEventManager::GetInstance();
    ASSERT_TRUE(events.IsEventRegistered(session.GetSigninChangedEvent()));
    ASSERT_TRUE(events.AddFunctionCallback(session.GetSigninChangedEvent(), &RecordSignInChange));

    for (std::uint32_t user = 0; user < SessionInterface::LocalUserCount; ++user)
        EXPECT_EQ(session.GetUserSignInState(user), SessionInterface::NotSignedIn);

    session.SetUserOnlineState(1, SessionInterface::SignedInOnline);
    session.SetUserOnlineState(3, SessionInterface::SignedInLocally);
    session.SetUserOnlineState(2, SessionInterface::NotSignedIn);
    // The sign-in table only changes at the tick.
    EXPECT_EQ(session.GetUserSignInState(1), SessionInterface::NotSignedIn);
    session.Tick();
    // Entries hold user, old state and new state: user 1 goes from 1 (not signed in) to 3
    // (online), user 3 from 1 to 2 (locally). User 2 was set to the state it already had and is
    // not reported.
    EXPECT_EQ(g_changes, (std::vector<SignInChange>{{1, 1, 3}, {3, 1, 2}}));
    EXPECT_EQ(session.GetUserSignInState(1), SessionInterface::SignedInOnline);
    EXPECT_EQ(session.GetUserSignInState(3), SessionInterface::SignedInLocally);

    session.Tick();
    EXPECT_EQ(g_changes.size(), 2u);
}

TEST_F(SessionInterfaceTest, UsersOutsideTheFourLocalSlotsAreIgnored)
{
    SessionInterface session;
    session.SetUserOnlineState(4, SessionInterface::SignedInOnline);
    session.SetUserFlag(4, true);
    session.Tick();
    // An unknown user gives 0, which differs from NotSignedIn, whose value is 1.
    EXPECT_EQ(session.GetUserSignInState(4), 0);
    EXPECT_FALSE(session.GetUserFlag(4));
    EXPECT_EQ(session.GetUserSignInState(0xFFFFFFFFu), 0);
    session.SetUserFlag(2, true);
    EXPECT_TRUE(session.GetUserFlag(2));
    EXPECT_FALSE(session.GetUserFlag(1));
}

TEST_F(SessionInterfaceTest, DestroyingTheSessionUnregistersItsEvent)
{
    // Kept outside the block because the id is checked after the session is gone.
    std::int32_t event = -1;
    {
        SessionInterface session;
        event = session.GetSigninChangedEvent();
        EXPECT_TRUE(GameEventManager::GetInstance()->IsEventRegistered(event));
    }
    EXPECT_FALSE(GameEventManager::GetInstance()->IsEventRegistered(event));
}

TEST(SessionInterfaceWithoutEventsTest, WorksWithoutTheNamedEventManager)
{
    ASSERT_EQ(GameEventManager::GetInstance(), nullptr);
    SessionInterface session;
    // No event could be registered, so the id is -1, yet the tick below still updates the table.
    EXPECT_EQ(session.GetSigninChangedEvent(), -1);
    session.SetUserOnlineState(0, SessionInterface::SignedInOnline);
    session.Tick();
    EXPECT_EQ(session.GetUserSignInState(0), SessionInterface::SignedInOnline);
}

// The users invited from this machine are remembered once each, no id 0, the oldest giving way past 64.
TEST(SessionInterfaceInvitationsTest, InvitedUsersAreRememberedUpToALimit)
{
    SessionInterface session;
    EXPECT_FALSE(session.HasInvitedUser(0));
    session.NoteInvitedUser(0);
    EXPECT_FALSE(session.HasInvitedUser(0));
    for (std::uint64_t id = 1; id <= 64; ++id)
        session.NoteInvitedUser(id);
    // The list is full here, so storing 5 a second time would already have pushed out user 1.
    session.NoteInvitedUser(5);
    EXPECT_TRUE(session.HasInvitedUser(1));
    // One new user past the limit drops exactly one old one: 1 goes and 2 stays.
    session.NoteInvitedUser(65);
    EXPECT_FALSE(session.HasInvitedUser(1)) << "the oldest gave way";
    EXPECT_TRUE(session.HasInvitedUser(2));
    EXPECT_TRUE(session.HasInvitedUser(65));
    EXPECT_EQ(session.GetAcceptedInviter(), 0u);
}

} // namespace
} // namespace Kestrum::Test
