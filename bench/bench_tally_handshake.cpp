// The tally's leaderboard hand-shake between a host and a client on 127.0.0.1, in one process: the game on the packed
// sample content (the van, headless) hosts, a bare machine with the application's network object is its client.
// Frames from the last machine's flush to every machine's flushes-complete, when the client flushes last (its report
// goes to the host, whose answer comes back: a round trip) against when the host flushes last (its answer alone: the
// baseline). The "frames" counter is per hand-shake; the ratio printed at the end is the hand-shake's time divided by
// the baseline's.
#include "BenchSampleGame.h"
#include "RatioReporter.h"

#include "core/files/FileManager.h"
#include "game/app/platform/MountPackages.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "online/EnginePCSteam.h"
#include "online/LeaderboardManager.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "platform/net/NetworkIDObject.h"
#include "tests/online/HeldLeaderboards.h"
#include "world/components/RPCName.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace Kestrum;

constexpr int MaxFramesPerHandshake = 2000;

// The client: its network manager and the application's object, which the tally's calls are addressed to.
struct HandshakeClient {
    void Start()
    {
        started = network.Initialize();
        network.SetPort(0);
        object.SetNetworkIDManager(network.GetNetworkIDManager());
        started = started && object.SetNetworkID(CorvaneGameApp::NetworkId);
        object.SetParent(this);
        started = started && network.BindRPC<RPCNames::TallyScreen_ClientLeaderboardFlushesComplete>(
                                 &HandshakeClient::OnFlushesComplete);
    }
    void OnFlushesComplete() { ++flushesComplete; }
    void ReportFlushComplete()
    {
        network.CallRPC(GetRPCName(RPCNames::TallyScreen_ServerLeaderboardFlushComplete), &object,
                        Net::UnassignedNetworkGuid);
    }

    NetworkManager network;
    Net::NetworkIDObject object;
    int flushesComplete = 0;
    bool started = false;
};

#ifdef KESTRUM_CONTENT_DIR
// The client's manager is made before the game's, so that the game's is the process's own.
struct HandshakeGame {
    HandshakeGame()
    {
        Bench::UseHeadlessSampleUserData("tally");
        client = std::make_unique<HandshakeClient>();
        application = Bench::StartSampleGame({"game", "-van"});
        for (int frame = 0; frame < 200 && !(application->GetLevelLoadCount() >= 1 && application->IsPlaying()); ++frame)
            application->Update(1.0f / 60.0f);
        client->Start();
        NetworkManager* const host = NetworkManager::GetInstance();
        if (!client->started || !host || host == &client->network)
            return;
        host->SetPort(0);
        if (!host->StartServer())
            return;
        client->network.Connect(String(("127.0.0.1|" + std::to_string(host->GetListeningPort())).c_str()));
        for (int frame = 0; frame < MaxFramesPerHandshake && !IsConnected(); ++frame)
            Frame();
        ready = IsConnected();
    }

    bool IsConnected() const
    {
        const NetworkManager* const host = NetworkManager::GetInstance();
        return host && host->GetConnectionCount() == 1 && client->network.GetConnectionCount() == 1;
    }
    void Frame()
    {
        application->Update(1.0f / 60.0f);
        client->network.Update(1.0f / 60.0f);
    }
    // A level end's tally: the machines report their flushes again.
    void BeginRound()
    {
        application->ClearFlushedMachines();
        application->ShowTallyScreen();
    }
    // Frames until both tallies went on; -1 when they did not within the bound.
    int FramesUntilBothComplete(const int clientCompletions)
    {
        for (int frame = 0; frame < MaxFramesPerHandshake; ++frame) {
            if (application->AreLeaderboardFlushesComplete() && client->flushesComplete > clientCompletions)
                return frame;
            Frame();
        }
        return -1;
    }

    std::unique_ptr<HandshakeClient> client;
    std::unique_ptr<CorvaneGameApp> application;
    bool ready = false;
};

HandshakeGame& GetHandshakeGame()
{
    static HandshakeGame game;
    return game;
}

// The host's writes are done first; the client's report is the last flush.
void Handshake_ClientFlushesLast(benchmark::State& state)
{
    HandshakeGame& game = GetHandshakeGame();
    if (!game.ready) {
        state.SkipWithError("the sample game did not host its client in the van");
        return;
    }
    double frames = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        game.BeginRound();
        game.application->OnLeaderboardWritesDone();
        const int completions = game.client->flushesComplete;
        state.ResumeTiming();
        game.client->ReportFlushComplete();
        const int taken = game.FramesUntilBothComplete(completions);
        if (taken < 0) {
            state.SkipWithError("the hand-shake did not complete");
            return;
        }
        frames += taken;
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}

// The client reported first while the host's tally still waited for its own rows; the host's writes are the last
// flush.
void Handshake_HostFlushesLast(benchmark::State& state)
{
    HandshakeGame& game = GetHandshakeGame();
    if (!game.ready) {
        state.SkipWithError("the sample game did not host its client in the van");
        return;
    }
    double frames = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        Test::HeldLeaderboards leaderboards;
        game.BeginRound();
        const int completions = game.client->flushesComplete;
        game.client->ReportFlushComplete();
        for (int frame = 0; frame < MaxFramesPerHandshake && game.application->GetFlushedMachines().GetSize() == 0;
             ++frame)
            game.Frame();
        state.ResumeTiming();
        leaderboards.busy = false;
        game.application->OnLeaderboardWritesDone();
        const int taken = game.FramesUntilBothComplete(completions);
        if (taken < 0) {
            state.SkipWithError("the hand-shake did not complete");
            return;
        }
        frames += taken;
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}
#endif

} // namespace

#ifdef KESTRUM_CONTENT_DIR
BENCHMARK(Handshake_ClientFlushesLast)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(Handshake_HostFlushesLast)->Unit(benchmark::kMillisecond)->Iterations(50);
#endif

int main(int argc, char** argv)
{
    Bench::RatioReporter reporter;
    if (!Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n");
#ifdef KESTRUM_CONTENT_DIR
    reporter.PrintRatio("the tally's flush hand-shake: the client's flush last (a round trip) vs the host's last",
                        "Handshake_ClientFlushesLast", "Handshake_HostFlushesLast");
    if (GetHandshakeGame().application)
        GetHandshakeGame().application->Shutdown();
#endif
    benchmark::Shutdown();
    return 0;
}
