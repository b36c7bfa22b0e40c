/*
 * Checks what the PC profiles answer about local users: storage requests, privileges, names,
 * connected pads and sign-in progress. The fixture builds a session on top of a live event
 * manager, and profiles that read that session through a pointer. Tests change the session's user
 * tables or the injected pads, run a tick where one is needed, and read what the profiles then
 * report. Derived profiles with scripted answers are used to check how several users' answers are
 * combined and how the engine's profiles are found.
 */
#include "engine/PCProfiles.h"

#include "engine/PCSession.h"
#include "engine/input/InputDeviceEnumerators.h"
#include "engine/input/InputManager.h"
#include "platform/input/InputInjection.h"

#include "tests/engine/IdleGameApp.h"
#include "tests/engine/TestEngines.h"

#include <gtest/gtest.h>

#include <vector>

namespace Kestrum {
namespace {

// The callback is a plain function with no object to write to, so events go to this global, which
// SetUp empties for each test.
std::vector<std::pair<LocalUserIndex, bool>> g_deviceEvents;
void RecordDeviceEvent(LocalUserIndex user, bool changed)
{
    g_deviceEvents.emplace_back(user, changed);
}

class PCProfilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The event manager has to exist before the objects that register events with it, and it
        // is destroyed after them.
        ASSERT_TRUE(GameEventManager::Create());
        g_deviceEvents.clear();
        session.emplace();
        profiles.emplace(&*session, String());
    }
    void TearDown() override
    {
        // The profiles go first because they hold a pointer to the session.
        profiles.reset();
        session.reset();
        GameEventManager::Destroy();
    }

    std::optional<PCSession> session;
    std::optional<PCProfiles> profiles;
};

TEST_F(PCProfilesTest, AStorageRequestFiresOneDeviceEventAtTheNextTick)
{
    GameEventManager& events = *GameEventManager::GetInstance();
    ASSERT_TRUE(events.AddFunctionCallback(profiles->GetDeviceStateChangedEvent(), &RecordDeviceEvent));
    EXPECT_TRUE(profiles->RequestStorageDevice(2, 131072));
    // The request is complete at once and never counts as pending, yet its event waits for the
    // next Tick.
    EXPECT_FALSE(profiles->IsStorageRequestPending());
    EXPECT_TRUE(g_deviceEvents.empty());
    profiles->Tick();
    // The second tick shows that the event is used up by the first and not fired again.
    profiles->Tick();
    ASSERT_EQ(g_deviceEvents.size(), 1u);
    EXPECT_EQ(g_deviceEvents[0].first, static_cast<LocalUserIndex>(2));
    EXPECT_TRUE(g_deviceEvents[0].second);
    EXPECT_GE(events.FindEvent(String(ProfilesInterface::NetworkLoginFinishedEventName)), 0);
}

TEST_F(PCProfilesTest, PrivilegesFollowTheSessionsSignInTable)
{
    for (std::uint32_t user = 0; user < SessionInterface::LocalUserCount; ++user)
        session->SetLocalPlayerUser(user, true);
    // All four users are local players by now, but none is signed in until the session ticks, so
    // the answer is still 0.
    EXPECT_EQ(profiles->GetMultiplayerPrivilege(0), 0);
    EXPECT_EQ(profiles->GetSessionMultiplayerPrivilege(), 0);
    session->Tick();

    using Query = std::int32_t (ProfilesInterface::*)();
    const Query combined[] = {&ProfilesInterface::GetSessionMultiplayerPrivilege,
                              &ProfilesInterface::GetSessionDownloadContentPrivilege,
                              &ProfilesInterface::GetSessionSocialPrivilege,
                              &ProfilesInterface::GetSessionFriendsPrivilege};
    for (const Query query : combined)
        EXPECT_EQ(((*profiles).*query)(), 2);
    // User 4 is past the last slot and gets 0, where a valid user would now get more.
    EXPECT_EQ(profiles->GetFriendsPrivilege(4), 0);
    // The profiles' own sign-in answers stay apart from the session's table: user 0 is not signed
    // in online here, even after the tick.
    EXPECT_EQ(profiles->GetSignInState(3), 1);
    EXPECT_FALSE(profiles->IsSignedInOnline(0));
    EXPECT_EQ(profiles->GetOnlineState(0), 2);
}

// A platform whose per-user answers are set by the test, to check how the combined queries pick.
class ScriptedProfiles : public PCProfiles {
public:
    using PCProfiles::PCProfiles;
    std::int32_t GetMultiplayerPrivilege(std::uint32_t user) override { return answers[user]; }
    std::int32_t GetSocialPrivilege(std::uint32_t user) override { return answers[user]; }
    // Indexed by user without a range check, so queries on this class must stay within users 0 to
    // 3.
    std::int32_t answers[4] = {2, 2, 2, 2};
};

// An answer of 3 wins over the others, even over 0; otherwise the smallest answer counts, and with
// no users to ask the result is 2. Multiplayer asks local players and known users, while social
// asks local players only.
TEST_F(PCProfilesTest, CombinedQueriesTakeTheSmallestAnswerUnlessOneUserIsBlocked)
{
    ScriptedProfiles scripted(&*session);
    struct Case {
        std::int32_t answers[4];
        bool localPlayers[4];
        bool known[4];
        std::int32_t multiplayer;
        std::int32_t social;
    };
    // In the fifth row known user 0 answers 0 and local user 1 answers 2, so multiplayer gives 0
    // and social 2. In the last row only known user 3 is asked, so multiplayer gives 3, social
    // falls back to 2, and user 1's answer of 1 is ignored.
    const Case cases[] = {
        {{0, 0, 0, 0}, {false, false, false, false}, {false, false, false, false}, 2, 2},
        {{1, 2, 2, 2}, {true, true, false, false}, {false, false, false, false}, 1, 1},
        {{0, 3, 2, 2}, {true, true, false, false}, {false, false, false, false}, 3, 3},
        {{1, 0, 2, 2}, {false, true, false, false}, {true, false, false, false}, 0, 0},
        {{0, 2, 2, 2}, {false, true, false, false}, {true, false, false, false}, 0, 2},
        {{2, 1, 2, 3}, {false, false, false, false}, {false, false, false, true}, 3, 2},
    };
    for (const Case& test : cases) {
        session->ResetPlayers();
        for (std::uint32_t user = 0; user < 4; ++user) {
            scripted.answers[user] = test.answers[user];
            session->SetLocalPlayerUser(user, test.localPlayers[user]);
            session->SetKnownUser(user, test.known[user]);
        }
        EXPECT_EQ(scripted.GetSessionMultiplayerPrivilege(), test.multiplayer);
        EXPECT_EQ(scripted.GetSessionSocialPrivilege(), test.social);
    }
}

TEST_F(PCProfilesTest, UserNamesCarryTheSlotAndTheWindowName)
{
    String plain;
    ASSERT_TRUE(profiles->GetUserName(plain, 1));
    // The name ends in the slot plus one, so user 1 is shown as 2. A window name, when given,
    // follows after an underscore.
    EXPECT_TRUE(plain.EndsWith(String("2")));
    EXPECT_FALSE(profiles->GetUserName(plain, 4));

    PCProfiles named(&*session, String("Dev"));
    String withWindow;
    ASSERT_TRUE(named.GetDisplayName(withWindow, 1));
    EXPECT_TRUE(withWindow.EndsWith(String("2_Dev")));

    // Starts at 99 to show that the call overwrites it: it succeeds and still gives id 0.
    std::uint64_t id = 99;
    EXPECT_TRUE(profiles->GetUserId(id, 0));
    EXPECT_EQ(id, 0u);
    std::uint32_t mapped = 0;
    EXPECT_EQ(profiles->GetMappedUser(mapped, 0), ProfilesInterface::NoUser);
    Vector<FriendRecord> friends;
    // The list starts with one entry, so an empty list afterwards proves that GetFriends clears
    // what it is given.
    friends.PushBack(FriendRecord());
    profiles->GetFriends(Vector<std::uint32_t>(), true, friends);
    EXPECT_TRUE(friends.IsEmpty());
}

TEST_F(PCProfilesTest, ConnectedPadsAreCountedByTheInputManager)
{
    EXPECT_EQ(profiles->GetConnectedPadCount(), 0); // no input manager

    PlatformInput::ScopedInputInjection injection;
    ASSERT_TRUE(InputManager::Create());
    InputManager& input = *InputManager::GetInstance();
    DirectInputDeviceEnumerator keyboardAndMouse;
    XInputDeviceEnumerator pads;
    input.EnumerateDevices(keyboardAndMouse);
    input.EnumerateDevices(pads);
    input.Tick(1.0f / 60.0f, false);
    EXPECT_EQ(profiles->GetConnectedPadCount(), 0); // the keyboard and the mouse are no pads

    PlatformInput::InjectPadState(0, PlatformInput::PadState());
    PlatformInput::InjectPadState(3, PlatformInput::PadState());
    // The two new pads are picked up through a requested enumeration, while the lost pad further
    // down is noticed by the tick alone.
    input.RequestDeviceEnumeration();
    input.Tick(1.0f / 60.0f, false);
    EXPECT_EQ(profiles->GetConnectedPadCount(), 2);

    PlatformInput::InjectPadConnected(0, false);
    input.Tick(1.0f / 60.0f, false);
    EXPECT_EQ(profiles->GetConnectedPadCount(), 1);
    // TearDown does not destroy the input manager, and a leftover one would break the check for no
    // manager at the top of this test.
    InputManager::Destroy();
}

// Profiles whose sign-in is under way for one user.
class SigningInProfiles : public PCProfiles {
public:
    using PCProfiles::PCProfiles;
    bool IsSignInInProgress(std::uint32_t user) override { return user == signingInUser; }
    std::uint32_t signingInUser = 1;
};

class ProfilesEngine : public Test::ScriptedClockEngine {
public:
    // The pointer is only borrowed and may be null, which stands for an engine without profiles.
    explicit ProfilesEngine(ProfilesInterface* profiles) : m_profiles(profiles) {}
    ProfilesInterface* GetProfiles() override { return m_profiles; }

private:
    ProfilesInterface* m_profiles;
};

using IdleApp = Test::IdleGameApp;

TEST_F(PCProfilesTest, SignInProgressIsAskedOfTheEnginesProfiles)
{
    EXPECT_FALSE(IsUserSignInInProgress(1)); // no application
    SigningInProfiles signingIn(&*session);
    {
        // The profiles are declared outside this block so that they outlive the application whose
        // engine points at them.
        IdleApp application(*new ProfilesEngine(&signingIn));
        EXPECT_FALSE(IsUserSignInInProgress(0));
        EXPECT_TRUE(IsUserSignInInProgress(1));
        signingIn.signingInUser = ProfilesInterface::NoUser;
        EXPECT_FALSE(IsUserSignInInProgress(1));
    }
    {
        IdleApp withoutProfiles(*new ProfilesEngine(nullptr));
        EXPECT_FALSE(IsUserSignInInProgress(1));
    }
    EXPECT_FALSE(profiles->IsSignInInProgress(0)); // the PC's own answer
}

} // namespace
} // namespace Kestrum
