// The lobby over its packed movie: a frame's refresh of rows and friends with 50, 250 and 1,000 friends while the
// platform's list changes every frame (built again) and while it stays (built only when it changed), against std::sort
// with strcasecmp over the same list; and a frame while online play is denied, the lobby's notice against showing the
// message and setting the privacy every frame and against a frame with online play allowed (screens made and
// allocations per frame).
#include "BenchGUIRuntime.h"
#include "RatioReporter.h"

#include "core/content/ContentLoadManager.h"
#include "core/events/GameEventManager.h"
#include "core/files/FileManager.h"
#include "core/files/GamePaths.h"
#include "core/jobs/JobManager.h"
#include "core/memory/AllocationCounts.h"
#include "core/threads/Thread.h"
#include "engine/PCProfiles.h"
#include "engine/SessionInterface.h"
#include "engine/gui/GUIManagerD3D9.h"
#include "engine/gui/GUIScreenModal.h"
#include "game/services/LobbyService.h"
#include "game/ui/GUIDialogs.h"
#include "game/ui/GUIScreen_Lobby.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

using namespace Kestrum;

// Returned by BenchNetwork and put into the record that Open applies, so that record describes
// this machine. The two must stay equal.
constexpr Net::NetworkGuid LocalGuid{0x1111};

// Raised by both screen factories and not reset, so a benchmark reads it before and after its loop
// and takes the difference.
std::uint64_t g_screensMade = 0;

// Every allocation of this thread through the memory manager, whatever its budget.
std::uint64_t CountAllocations()
{
    std::uint64_t count = 0;
    // The range ends at UI, that budget included. A budget numbered above it would be missing from
    // the sum.
    for (std::int32_t budget = 0; budget <= MemoryBudgets::UI; ++budget)
        count += MemoryManager::GetThreadAllocationCount(static_cast<MemoryBudgets::Type>(budget));
    return count;
}

class BenchNetwork final : public SessionNetwork {
public:
    Net::NetworkGuid GetLocalGUID() const override { return LocalGuid; }
};

class BenchSession final : public SessionInterface {
public:
    // The base class gets a plain pointer to the network member. The destructor clears it before
    // the members are destroyed, so the base class is never left with a pointer to a dead network.
    BenchSession() { SetNetwork(&network); }
    ~BenchSession() override { SetNetwork(nullptr); }
    void SetState(SessionState state) { SetSessionState(state); }
    // Changes nothing and does not call the callback. It counts the call and answers with the
    // current state, so a benchmark can tell how often the privacy was set.
    SessionState SetSessionPrivacy(std::int32_t, std::int32_t, std::int32_t, const SessionCallback&) override
    {
        ++privacyCalls;
        return GetState();
    }
    BenchNetwork network;
    std::uint64_t privacyCalls = 0;
};

class BenchProfiles final : public PCProfiles {
public:
    explicit BenchProfiles(SessionInterface& session)
        : PCProfiles(&session)
    {
    }
    std::int32_t GetMultiplayerPrivilege(std::uint32_t) override { return privilege; }
    std::int32_t GetSocialPrivilege(std::uint32_t) override { return 2; }
    std::int32_t GetFriendsPrivilege(std::uint32_t) override { return 2; }
    // Copies the whole list on each call, so this copying is part of the refresh time wherever the
    // lobby asks for friends. The friends pointer is not tested for null and must be set before
    // the first call.
    void GetFriends(const Vector<std::uint32_t>&, bool, Vector<FriendRecord>& out) override
    {
        out.Clear();
        for (const FriendRecord& record : *friends)
            out.PushBack(record);
    }
    std::int32_t privilege = 2;
    // Borrowed, not owned. A benchmark points it at a list of its own and must point it back at
    // the scene's empty list before that list goes out of scope.
    const std::vector<FriendRecord>* friends = nullptr;
};

class BenchApplication final : public LobbyService {
public:
    bool AddLocalPlayer(std::uint32_t) override { return false; }
    void ResetQuickMatch(bool) override {}
    void SendQuickmatchCountdown() override {}
    void SendLocalUserSessionData(std::uint32_t) override {}
};

class BenchPlatform final : public LobbyPlatform {
public:
    // The profiles take the session's address, so session is declared before profiles: members are
    // constructed in the order of declaration, whatever the initializer list says.
    BenchPlatform()
        : profiles(session)
    {
    }
    double GetTime() const override { return now; }
    SessionInterface* GetSession() const override { return &session; }
    ProfilesInterface* GetProfiles() const override { return &profiles; }
    CorvaneMatchmaker* GetMatchmaker() const override { return nullptr; }
    bool IsServer() const override { return true; }
    std::uint32_t GetConnectionCount() const override { return 0; }
    std::int32_t GetPlayerLevel(const SessionPlayerHandle&) const override { return 7; }
    LobbyService* GetApplication() const override { return &application; }
    String GetPlayerColor(std::int32_t) const override { return String("blue"); }
    void PauseGameSounds(bool) const override {}

    // Nothing here moves this clock, so whatever reads the time through GetTime sees 100 seconds
    // in each frame.
    double now = 100.0;
    // Mutable because the getters are const, yet hand out pointers through which the lobby may
    // change these objects.
    mutable BenchSession session;
    mutable BenchProfiles profiles;
    mutable BenchApplication application;
};

GUIScreenBase* MakeLobby()
{
    ++g_screensMade;
    return new GUIScreen_Lobby();
}

GUIScreenBase* MakeDialogBox()
{
    ++g_screensMade;
    return new GUIScreenModal();
}

// Friends with names of mixed case and length, in the platform's order; the second variant differs in one name.
std::vector<FriendRecord> MakeFriends(std::uint32_t count, bool variant)
{
    // The stems step by two, as 7919 % 7 is 2: alice, carol_the_great, eve, trent99, Bob, DAVE,
    // Mallory, then again. The number comes from a product that wraps at 32 bits. For i = 1 it is
    // 2654435761 % 10007 = 8962, which makes "carol_the_great8962". The result depends on i alone,
    // so each call with the same count builds the same names.
    static const char* const stems[] = {"alice", "Bob", "carol_the_great", "DAVE", "eve", "Mallory", "trent99"};
    std::vector<FriendRecord> friends;
    for (std::uint32_t i = 0; i < count; ++i) {
        FriendRecord record;
        record.playerId = 76561198000000000ull + i;
        char name[48];
        std::snprintf(name, sizeof(name), "%s%u", stems[(i * 7919u) % 7], (i * 2654435761u) % 10007u);
        record.name = String(name);
        record.isOnline = true;
        friends.push_back(record);
    }
    // Entry 0 is "alice0" otherwise. In an order that ignores case the new name moves it from the
    // front to the end, while the ids and the number of friends stay the same. The test for an
    // empty list guards friends[0] when count is 0.
    if (variant && !friends.empty())
        friends[0].name = String("zz_changed");
    return friends;
}

struct LobbyScene {
    // Sets up the screen factories, the platform and the signed-in local player before the lobby
    // is shown, since the lobby draws on them once it opens. A false result means the runtime, the
    // player's record or the lobby itself did not come up.
    bool Open()
    {
        if (!Bench::OpenGUIRuntime(jobs, content, gui))
            return false;
        gui->RegisterScreen(String("Lobby3"), &MakeLobby);
        gui->RegisterScreen(String("DialogBox"), &MakeDialogBox);
        LobbyPlatform::Set(&platform);
        for (std::uint32_t user = 0; user < 4; ++user)
            platform.session.SetUserOnlineState(user, SessionInterface::SignedInOnline);
        platform.session.Tick();
        platform.session.SetState(SessionState::Created);
        platform.session.SetLocalPlayerUser(0, true);
        GlobalUserData record;
        record.machineGuid = LocalGuid;
        record.localUser = 0;
        record.playerSlot = 0;
        GlobalUserData::CopyName(record.localName, "Host");
        GlobalUserData::CopyName(record.onlineName, "Host");
        if (!platform.session.ApplyRecord(0, record))
            return false;
        // GetFriends follows the friends pointer without a test, so it needs a list, even an empty
        // one, before the lobby is shown.
        empty = MakeFriends(0, false);
        platform.profiles.friends = &empty;
        ShowLobby(false, false);
        // The lobby is looked up after one frame has run, and counts as open only when its setup
        // is done too.
        gui->Advance(1.0f / 30.0f);
        lobby = FindOpenLobbyScreen();
        return lobby && lobby->IsSetUpDone();
    }

    // Destroyed in the reverse order: the GUI manager first, then the content manager, then the
    // jobs.
    std::unique_ptr<JobManager> jobs;
    std::unique_ptr<ContentLoadManager> content;
    std::unique_ptr<GUIManagerD3D9> gui;
    BenchPlatform platform;
    std::vector<FriendRecord> empty;
    GUIScreen_Lobby* lobby = nullptr;
};

LobbyScene& Scene()
{
    return Bench::GetOpenedScene<LobbyScene>("bench_lobby: the lobby movie did not load (build the content first)");
}

// Both lists are built before timing, and the loop only switches the pointer: the first pass uses
// lists[1], the next lists[0], and so on. Each refresh therefore meets a list that differs from
// the last one in one name. Refresh is called directly, so no movie is advanced or drawn in the
// measured time.
void BM_LobbyRefreshListChanging(benchmark::State& state)
{
    LobbyScene& scene = Scene();
    const auto count = static_cast<std::uint32_t>(state.range(0));
    const std::vector<FriendRecord> lists[2] = {MakeFriends(count, false), MakeFriends(count, true)};
    std::uint32_t frame = 0;
    for (auto _ : state) {
        scene.platform.profiles.friends = &lists[++frame & 1u];
        scene.lobby->Refresh();
    }
    benchmark::DoNotOptimize(scene.lobby->GetFriends().GetSize());
    // The lists die with this function, so the shared scene must stop pointing at them first.
    scene.platform.profiles.friends = &scene.empty;
}

void BM_LobbyRefreshListSteady(benchmark::State& state)
{
    LobbyScene& scene = Scene();
    const std::vector<FriendRecord> list = MakeFriends(static_cast<std::uint32_t>(state.range(0)), false);
    scene.platform.profiles.friends = &list;
    // This untimed refresh takes in the new list, so the timed ones all find it unchanged.
    scene.lobby->Refresh();
    for (auto _ : state)
        scene.lobby->Refresh();
    benchmark::DoNotOptimize(scene.lobby->GetFriends().GetSize());
    scene.platform.profiles.friends = &scene.empty;
}

// The sort alone, over the whole list as the platform gives it.
void BM_StdSortStrcasecmp(benchmark::State& state)
{
    const std::vector<FriendRecord> list = MakeFriends(static_cast<std::uint32_t>(state.range(0)), false);
    // Holds pointers, so the sort moves no records and list keeps its order: each pass sorts the
    // same unsorted input. clear() keeps the capacity, so after the first pass the vector no
    // longer grows.
    std::vector<const FriendRecord*> sorted;
    for (auto _ : state) {
        sorted.clear();
        for (const FriendRecord& record : list)
            sorted.push_back(&record);
        std::sort(sorted.begin(), sorted.end(), [](const FriendRecord* a, const FriendRecord* b) {
            return strcasecmp(a->name.CStr(), b->name.CStr()) < 0;
        });
        benchmark::DoNotOptimize(sorted.data());
    }
}

// A GUI frame while online play is denied, counting the screens made and the allocations per frame.
void DeniedFrames(benchmark::State& state, bool everyFrame, std::int32_t privilege = 0)
{
    LobbyScene& scene = Scene();
    scene.platform.profiles.privilege = privilege;
    scene.platform.session.SetLocalPlayerUser(1, true);
    // Two untimed frames let the lobby react to the new privilege and the second local user. The
    // counts start after them, so they show the lasting cost of a frame and not the cost of the
    // change.
    scene.gui->Advance(1.0f / 30.0f);
    scene.gui->Advance(1.0f / 30.0f);
    const std::uint64_t screensBefore = g_screensMade;
    const std::uint64_t allocationsBefore = CountAllocations();
    const std::uint64_t privacyBefore = scene.platform.session.privacyCalls;
    for (auto _ : state) {
        // Shows the message and sets the privacy by hand in each frame. The call passes through
        // BenchSession's counter, so privacy_calls_per_frame is at least 1 in this case.
        if (everyFrame) {
            scene.gui->QueueScreenRequestByName(String("DialogBox"));
            ShowTimedDialogBox(HString("feature_not_allowed_due_to_account_limitation"), 5.0f);
            scene.platform.session.SetSessionPrivacy(0, 2, 4, SessionCallback());
        }
        scene.gui->Advance(1.0f / 30.0f);
    }
    // The counters are divided by hand into averages: 600 screens over 300 frames would read 2.
    const double frames = static_cast<double>(state.iterations());
    state.counters["screens_per_frame"] = static_cast<double>(g_screensMade - screensBefore) / frames;
    state.counters["allocations_per_frame"] = static_cast<double>(CountAllocations() - allocationsBefore) / frames;
    state.counters["privacy_calls_per_frame"] =
        static_cast<double>(scene.platform.session.privacyCalls - privacyBefore) / frames;
    // Puts back the privilege and the second user, asks for the message box by name, and runs a
    // frame so that this is handled before the next benchmark starts.
    scene.platform.profiles.privilege = 2;
    scene.platform.session.SetLocalPlayerUser(1, false);
    scene.gui->QueueScreenRequestByName(String("DialogBox"));
    scene.gui->Advance(1.0f / 30.0f);
}

void BM_PrivilegeDeniedShownEveryFrame(benchmark::State& state)
{
    DeniedFrames(state, true);
}

void BM_PrivilegeDeniedShownOncePerChange(benchmark::State& state)
{
    DeniedFrames(state, false);
}

// The same frame with online play allowed: what the movies and the manager allocate anyway.
void BM_PrivilegeAllowedFrame(benchmark::State& state)
{
    DeniedFrames(state, false, 2);
}

// The argument becomes part of the name, as in "BM_LobbyRefreshListChanging/50". main builds the
// same strings to find the times, so a renamed benchmark or a changed count must be changed there
// too.
BENCHMARK(BM_LobbyRefreshListChanging)->Arg(50)->Arg(250)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LobbyRefreshListSteady)->Arg(50)->Arg(250)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdSortStrcasecmp)->Arg(50)->Arg(250)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrivilegeDeniedShownEveryFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrivilegeDeniedShownOncePerChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrivilegeAllowedFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("Ratios (lobby / baseline):\n");
    for (const char* const count : {"50", "250", "1000"}) {
        const std::string changing = std::string("BM_LobbyRefreshListChanging/") + count;
        const std::string steady = std::string("BM_LobbyRefreshListSteady/") + count;
        const std::string sort = std::string("BM_StdSortStrcasecmp/") + count;
        reporter.PrintRatio(std::string("refresh, list changing every frame, vs std::sort, ") + count + " friends",
                            changing, sort);
        reporter.PrintRatio(std::string("refresh, list changing, vs sorting only on a change, ") + count + " friends",
                            changing, steady);
    }
    // A benchmark left out by a filter has no time and prints no line. The division turns
    // nanoseconds into milliseconds: 250,000 becomes 0.25.
    for (const char* const name : {"BM_LobbyRefreshListChanging/250", "BM_LobbyRefreshListSteady/250"})
        if (const auto time = reporter.TimeOf(name))
            std::printf("  %s: %.4f ms (goal: under 0.3 ms)\n", name, *time / 1e6);
    reporter.PrintRatio("a denied frame, notice once per change, vs shown every frame",
                        "BM_PrivilegeDeniedShownOncePerChange", "BM_PrivilegeDeniedShownEveryFrame");
    // A ratio near 1 means that, once the notice has been shown, a denied frame costs no more than
    // an allowed one.
    reporter.PrintRatio("a denied frame, notice once per change, vs an allowed frame",
                        "BM_PrivilegeDeniedShownOncePerChange", "BM_PrivilegeAllowedFrame");
    benchmark::Shutdown();
    return 0;
}
