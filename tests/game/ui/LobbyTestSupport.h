#pragma once

#include "core/events/GameEventManager.h"
#include "engine/PCProfiles.h"
#include "engine/SessionInterface.h"
#include "game/services/CorvaneMatchmaker.h"
#include "game/services/LobbyService.h"
#include "game/ui/GUIScreen_Lobby.h"
#include "online/GameInfo.h"
#include "tests/game/ui/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {

// Every call the lobby makes of the game, in order, as one line each.
using LobbyCalls = std::vector<std::string>;

class LobbyTestNetwork final : public SessionNetwork {
public:
    // The fixture's host record carries this same guid, which is what ties that player to this
    // machine.
    static constexpr Net::NetworkGuid LocalGuid{0x1111};
    Net::NetworkGuid GetLocalGUID() const override { return LocalGuid; }
};

// The session: its state and the four player places, with its lobby calls written down.
class LobbyTestSession final : public SessionInterface {
public:
    explicit LobbyTestSession(LobbyCalls& calls)
        : m_calls(calls)
    {
        // Hands the base a pointer to a member, which is already built when the constructor body
        // runs.
        SetNetwork(&network);
    }
    // Members are destroyed before the base class, so the pointer is cleared while the network
    // object still exists.
    ~LobbyTestSession() override { SetNetwork(nullptr); }

    void SetState(SessionState state) { SetSessionState(state); }
    // Completes at once: the state is Started on return, and the callback is ignored.
    SessionState StartSession(const SessionCallback&) override
    {
        m_calls.push_back("start session");
        SetSessionState(SessionState::Started);
        return SessionState::Started;
    }
    // Logs the three numbers in parameter order, so slots 2 and 1 with privacy 0 read "privacy 2 1
    // 0". The session state stays as it was.
    SessionState SetSessionPrivacy(std::int32_t publicSlots, std::int32_t privateSlots, std::int32_t privacy,
                                   const SessionCallback&) override
    {
        m_calls.push_back("privacy " + std::to_string(publicSlots) + " " + std::to_string(privateSlots) + " " +
                          std::to_string(privacy));
        return GetState();
    }
    // The query is logged whether or not it is accepted; answersQueries only picks the return
    // value. The callback is not run, so no search result arrives through it.
    bool StartSessionSearch(std::uint32_t user, const SessionCallback&) override
    {
        m_calls.push_back("query " + std::to_string(user));
        return answersQueries;
    }
    bool UsesFriendPlayerCards(std::int32_t) const override { return friendCards; }

    bool answersQueries = true;
    bool friendCards = false;
    LobbyTestNetwork network;

private:
    LobbyCalls& m_calls;
};

// The profiles: a friends list and privileges the test sets.
class LobbyTestProfiles final : public PCProfiles {
public:
    LobbyTestProfiles(SessionInterface& session, LobbyCalls& calls)
        : PCProfiles(&session)
        , m_calls(calls)
    {
    }

    // The user index is ignored, so a change to onlinePrivilege applies to all users at once. The
    // two privileges below are fixed.
    std::int32_t GetMultiplayerPrivilege(std::uint32_t) override { return onlinePrivilege; }
    std::int32_t GetSocialPrivilege(std::uint32_t) override { return 2; }
    std::int32_t GetFriendsPrivilege(std::uint32_t) override { return 2; }
    // Ids are logged in decimal: user 0 opening the card of id 900 gives "card 0 900".
    bool ShowPlayerProfile(std::uint32_t user, std::uint64_t id) override
    {
        m_calls.push_back("card " + std::to_string(user) + " " + std::to_string(id));
        return true;
    }
    bool InvitePlayer(std::uint32_t user, std::uint64_t id) override
    {
        m_calls.push_back("invite " + std::to_string(user) + " " + std::to_string(id));
        return true;
    }
    bool ShowInviteOverlay(std::uint32_t user) override
    {
        m_calls.push_back("overlay " + std::to_string(user));
        return true;
    }
    // Counted instead of logged, so the number of refreshes does not disturb a comparison of the
    // call list.
    void RequestFriendsRefresh(const Vector<std::uint32_t>&) override { ++refreshes; }
    void GetFriends(const Vector<std::uint32_t>&, bool, Vector<FriendRecord>& out) override
    {
        // Cleared first so that a reused vector holds just the current friends, without duplicates
        // from an earlier call. The users and the flag are ignored.
        out.Clear();
        for (const FriendRecord& record : friends)
            out.PushBack(record);
    }

    std::int32_t onlinePrivilege = 2;
    std::vector<FriendRecord> friends;
    std::uint32_t refreshes = 0;

private:
    LobbyCalls& m_calls;
};

// Changes state immediately and does no matching. After StartSearch the state stays Search until
// the lobby ends it or the test calls Fail.
class LobbyTestMatchmaker final : public CorvaneMatchmaker {
public:
    explicit LobbyTestMatchmaker(LobbyCalls& calls)
        : m_calls(calls)
    {
    }
    void StartSearch(std::int32_t device) override
    {
        m_calls.push_back("matchmaker search " + std::to_string(device));
        SetState(Search);
    }
    void StopSearch() override
    {
        m_calls.push_back("matchmaker stop");
        SetState(Idle);
    }
    // Ends in Idle like StopSearch and Cancel, but leaves no line in the call list.
    void Reset() override { SetState(Idle); }
    void Cancel() override
    {
        m_calls.push_back("matchmaker cancel");
        SetState(Idle);
    }
    void Fail() { SetState(Failed); }

private:
    LobbyCalls& m_calls;
};

// Records requests without carrying them out. AddLocalPlayer reports success yet puts nobody in
// the session, so a test that needs the player there has to call the fixture's AddPlayer itself.
class LobbyTestApplication final : public LobbyService {
public:
    explicit LobbyTestApplication(LobbyCalls& calls)
        : m_calls(calls)
    {
    }
    bool AddLocalPlayer(std::uint32_t device) override
    {
        m_calls.push_back("add player " + std::to_string(device));
        return true;
    }
    void ResetQuickMatch(bool quickmatch) override
    {
        m_calls.push_back(quickmatch ? "quickmatch on" : "quickmatch off");
    }
    void SendQuickmatchCountdown() override { m_calls.push_back("send countdown"); }
    void SendLocalUserSessionData(std::uint32_t device) override
    {
        m_calls.push_back("session data " + std::to_string(device));
    }

private:
    LobbyCalls& m_calls;
};

// The game as the lobby reaches it: a clock the test moves, the session, profiles, matchmaker and application above.
class LobbyTestPlatform final : public LobbyPlatform {
public:
    explicit LobbyTestPlatform(LobbyCalls& calls)
        : session(calls)
        , profiles(session, calls)
        , matchmaker(calls)
        , application(calls)
        , m_calls(calls)
    {
    }

    double GetTime() const override { return now; }
    float GetRandomUnit() const override { return randomUnit; }
    SessionInterface* GetSession() const override { return &session; }
    ProfilesInterface* GetProfiles() const override { return &profiles; }
    // Clearing hasMatchmaker lets a test run the lobby with a null matchmaker.
    CorvaneMatchmaker* GetMatchmaker() const override { return hasMatchmaker ? &matchmaker : nullptr; }
    bool IsServer() const override { return server; }
    std::uint32_t GetConnectionCount() const override { return connections; }
    void KickMachine(Net::NetworkGuid machine) const override
    {
        // The guid is written in decimal, so a g of 0x1111 reads "kick 4369".
        m_calls.push_back("kick " + std::to_string(machine.g));
    }
    std::int32_t GetPlayerLevel(const SessionPlayerHandle&) const override { return -1; }
    LobbyService* GetApplication() const override { return &application; }
    String GetPlayerColor(std::int32_t row) const override
    {
        static const char* const colours[] = {"blue", "red", "green", "yellow"};
        // Rows 0 to 2 give blue, red and green. Row 3 and anything out of range, such as -1 or 7,
        // fall to index 3, yellow, so the array is not read past its ends.
        return String(colours[row >= 0 && row < 3 ? row : 3]);
    }
    void PauseGameSounds(bool paused) const override { m_calls.push_back(paused ? "pause sounds" : "resume sounds"); }

    double now = 100.0;
    float randomUnit = 0.5f;
    bool hasMatchmaker = true;
    bool server = true;
    std::uint32_t connections = 0;
    // Mutable because the const getters above hand out non-const pointers. The session must stay
    // declared before the profiles, whose constructor takes it, as members are built in
    // declaration order.
    mutable LobbyTestSession session;
    mutable LobbyTestProfiles profiles;
    mutable LobbyTestMatchmaker matchmaker;
    mutable LobbyTestApplication application;

private:
    LobbyCalls& m_calls;
};

// Reaches the screen's record of the device that sent its last input.
struct LobbyLastInputAccess : GUIScreen_Lobby {
    // C++ lets a derived class form a pointer to a protected base member only through its own
    // name, hence the struct. The pointer's type still belongs to GUIScreen, so it can be applied
    // to any lobby screen.
    static constexpr std::int32_t GUIScreen::*Last = &LobbyLastInputAccess::m_lastInputDevice;
};

// The lobby over the built "Lobby3" movie, with the test's platform in place of the game; the texts of the formats the
// lobby shows are given so that their numbers can be read.
class LobbyFixture : public DialogFixture {
public:
    using DialogFixture::Find;
    using DialogFixture::Frame;
    // One key=text pair per line. With 5 seconds left the first format reads "Starts in 5", so a
    // test can compare whole strings.
    static constexpr const char* Texts = "lobby_description_starting_match=Starts in %d\n"
                                         "lobby_description_waiting_and_starting_match=Waiting, starts in %d\n"
                                         "lobby_party_label=Others %d of %d\n"
                                         "lobby_kick_confirm_format=Kick %s?\n"
                                         "lobby_looking_for_player=Looking\n";

    void SetUp() override
    {
        Start(Texts);
        GameEventManager::GetInstance()->RegisterEvent(String(GameInfo::JoinedGameEventName));
        // Has to be in place before a lobby opens, because the screen reaches the game through
        // this pointer.
        LobbyPlatform::Set(&platform);
        // Every user is signed in online; the session is created.
        for (std::uint32_t user = 0; user < 4; ++user)
            platform.session.SetUserOnlineState(user, SessionInterface::SignedInOnline);
        platform.session.Tick();
        platform.session.SetState(SessionState::Created);
        platform.session.SetLocalPlayerUser(0, true);
        // Every test starts with this host at index 0 and place 0, so further players need other
        // indexes.
        AddPlayer(0, 0, LobbyTestNetwork::LocalGuid, 0, 900, "Host");
    }

    void TearDown() override
    {
        // The base is torn down first, while the platform is still installed for whatever that
        // reaches. The pointer is then cleared before the platform member is destroyed.
        DialogFixture::TearDown();
        LobbyPlatform::Set(nullptr);
    }

    // A session player on the place; a local user below 4 of this machine is local.
    void AddPlayer(std::int32_t index, std::int32_t place, Net::NetworkGuid machine, std::int32_t localUser,
                   std::uint64_t platformId, const char* name)
    {
        GlobalUserData record;
        record.machineGuid = machine;
        record.localUser = localUser;
        record.playerSlot = place;
        record.platformUserId.value = platformId;
        // Both names are the same, so a check on the shown name holds whichever of them the lobby
        // uses.
        GlobalUserData::CopyName(record.localName, name);
        GlobalUserData::CopyName(record.onlineName, name);
        // A failed ASSERT leaves only this helper; the calling test is marked failed but runs on.
        ASSERT_TRUE(platform.session.ApplyRecord(index, record));
    }
    // Overwrites the record with a default one. The argument is the record index given to
    // AddPlayer, not the place.
    void RemovePlayer(std::int32_t index) { ASSERT_TRUE(platform.session.ApplyRecord(index, GlobalUserData())); }

    // Opens the lobby and runs its first frame (the set-up).
    GUIScreen_Lobby& Open(bool quickmatch = false)
    {
        ShowLobby(false, quickmatch);
        Frame();
        GUIScreen_Lobby* const lobby = FindOpenLobbyScreen();
        EXPECT_NE(lobby, nullptr);
        return *lobby;
    }

    // A frame of the GUI with the game's refresh, the clock moved on by the frame.
    void Step(GUIScreen_Lobby& lobby, float seconds)
    {
        // The clock moves before the GUI, so both the advance and the refresh see the new time:
        // from 100.0, a step of 0.5 runs at 100.5. It is one frame however long the step is.
        platform.now += seconds;
        m_gui->Advance(seconds);
        // The advance may close the lobby, so Refresh is called only if this same screen is still
        // the open one.
        if (FindOpenLobbyScreen() == &lobby)
            lobby.Refresh();
    }

    // The movie's event object of a click or focus on the item ("player1", "friend3.user").
    FlashValue EventOn(const GUIScreen_Lobby& lobby, const char* item) const
    {
        FlashValue event;
        lobby.GetMovie()->CreateObject(&event);
        // Item paths are relative to the movie's root: "friend3.user" becomes
        // "_root.friend3.user".
        event.SetMember("target", lobby.GetFlash().GetVariable(String("_root.") + String(item)));
        return event;
    }
    void Select(GUIScreen_Lobby& lobby, const char* item, std::int32_t device = 0)
    {
        // The controlling device and the last input device are set together, so the selection
        // comes from one device whichever of them the lobby consults. Focus below leaves both
        // untouched.
        lobby.SetControllingDevice(device);
        ForceLastInputDevice(lobby, device);
        const FlashValue event = EventOn(lobby, item);
        lobby.OnSelect(&event, 1);
    }
    void Focus(GUIScreen_Lobby& lobby, const char* item) const
    {
        const FlashValue event = EventOn(lobby, item);
        lobby.OnFocusIn(&event, 1);
    }
    // The device whose input the lobby saw last, as a key of that device would leave it.
    static void ForceLastInputDevice(GUIScreen_Lobby& lobby, std::int32_t device)
    {
        lobby.*LobbyLastInputAccess::Last = device;
    }

    // Strings come back as they are and other values in their text form. Use Member when the
    // value's type matters.
    std::string At(const GUIScreen_Lobby& lobby, const char* path) const
    {
        const FlashValue value = lobby.GetFlash().GetVariable(String("_root.") + String(path));
        std::string text;
        if (value.IsString())
            return value.GetString();
        value.GetText(&text);
        return text;
    }
    FlashValue Member(const GUIScreen_Lobby& lobby, const char* path) const
    {
        return lobby.GetFlash().GetVariable(String("_root.") + String(path));
    }
    // The calls since the last Take.
    LobbyCalls Take()
    {
        LobbyCalls taken;
        // Swapping empties the list but keeps the same vector object, to which the fakes hold
        // references.
        taken.swap(calls);
        return taken;
    }

    // Must stay declared before the platform, whose fakes keep references to it: it is then built
    // first and destroyed last.
    LobbyCalls calls;
    LobbyTestPlatform platform{calls};
};

} // namespace Kestrum::Test
