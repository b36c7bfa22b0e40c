// The player's per-frame presentation: the tint and trail with the 28 player sounds moved to the player (all
// idle, as they are most of the time) against the same frame without those calls.

#include "bench/RatioReporter.h"
#include "core/objects/Object.h"
#include "game/player/Player.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace Kestrum {
namespace {

struct PlayerFrame {
    PlayerFrame()
    {
        // The two colours differ, red for health and blue for the hit effect, so both parts of the
        // tint have something to mix.
        settings.healthIndicatorColor = Vector4D(1.0f, 0.0f, 0.0f, 1.0f);
        settings.hitEffectColor = Vector4D(0.0f, 0.0f, 1.0f, 1.0f);
        settings.hitEffectDuration = 0.5f;
        player = Player::Create(0, true);
        player->ApplySettings(settings, PlayerSetupContext());
        object.SetGameComponent(player);
        player->SetHealth(60.0f);
    }
    // The destructor body runs before the members are destroyed, so the players go while the
    // object and the settings they were given still exist.
    ~PlayerFrame() { Player::DestroyAll(); }

    PlayerSettings settings;
    Object object{true};
    Player* player = nullptr;
};

void Frame_WithSoundPositions(benchmark::State& state)
{
    PlayerFrame frame;
    float x = 0.0f;
    for (auto _ : state) {
        // The object moves one unit each frame, so the sounds are given a new position every time
        // and not the one they already have.
        frame.object.SetPosition(Vector3D(x += 1.0f, 0.0f, 0.0f));
        // Set again before each update, so every frame starts at the same point of the hit effect,
        // 0.25 of its 0.5 seconds. Otherwise the effect could run out after a few frames and the
        // rest would time a cheaper tint.
        frame.player->SetHitEffectTimer(0.25f);
        frame.player->UpdateTintAndSounds(1.0f / 30.0f);
        benchmark::DoNotOptimize(frame.player->GetTint());
    }
}

void Frame_WithoutSoundPositions(benchmark::State& state)
{
    PlayerFrame frame;
    float x = 0.0f;
    for (auto _ : state) {
        frame.object.SetPosition(Vector3D(x += 1.0f, 0.0f, 0.0f));
        frame.player->SetHitEffectTimer(0.25f);
        // These two calls stand for UpdateTintAndSounds without its sound part. Work added to that
        // method has to be added here too, or the ratio no longer shows the sounds alone.
        frame.player->UpdateTint(1.0f / 30.0f);
        frame.player->UpdateHangTimeTrail(1.0f / 30.0f);
        benchmark::DoNotOptimize(frame.player->GetTint());
    }
}

} // namespace
} // namespace Kestrum

// The registered name includes the namespace as written here, which is why the names passed to
// PrintRatio carry it as well.
BENCHMARK(Kestrum::Frame_WithSoundPositions);
BENCHMARK(Kestrum::Frame_WithoutSoundPositions);

int main(int argc, char** argv)
{
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n");
    reporter.PrintRatio("player frame: tint with the 28 idle sounds moved vs the same frame without them",
                        "Kestrum::Frame_WithSoundPositions", "Kestrum::Frame_WithoutSoundPositions");
    benchmark::Shutdown();
    return 0;
}
