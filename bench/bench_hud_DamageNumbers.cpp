// The floating damage numbers' frame: a new digit arrives (overwriting the oldest in the full ring) and every live
// digit moves, falls and ages, at 100 and at 10,000 live digits. The baseline keeps the same 32-byte digits in a
// std::deque: pop the oldest, push the new one, move them all. The draw counter is the number of draw calls the
// batch's pass records for the frame (1 whatever the count).
#include "bench/RatioReporter.h"
#include "core/settings/IniFile.h"
#include "game/hud/DamageNumbers.h"
#include "render/device/D3D9Device.h"
#include "render/draw/BatchRenderer.h"
#include "render/draw/InstanceBatch.h"
#include "render/draw/RenderCommandStream.h"
#include "render/draw/RenderPass.h"
#include "render/draw/Renderer.h"
#include "render/draw/SubmitDraw.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

namespace {

using namespace Kestrum;

// Times one HUD frame in which a digit is added and the whole set moves on by 1/60 s. DigitFixture
// fills a ring of the requested size before the clock starts, so each timed Spawn replaces a digit
// and the live count holds steady; the deque loop gets the same effect with a pop and a push. The
// batch side is stepped through BatchRenderer::Tick, not through DamageNumbers itself. After the
// loop the fixture records one pass to count its draws, and main prints the ratios by benchmark
// name.
constexpr float DigitFrameSeconds = 1.0f / 60.0f;

// The fixture also works without a render device, with looseBatches in place of the renderer's
// batch. Member order matters: numbers is destroyed first, while the batch renderer it was given
// still exists, and renderer goes before the device it was built on.
struct DigitFixture {
    D3D9Device device;
    std::unique_ptr<Renderer> renderer;
    BatchRenderer looseBatches;
    std::unique_ptr<DamageNumbers> numbers;
    bool hasDevice = false;

    explicit DigitFixture(const std::int64_t count)
    {
        String error;
        hasDevice = device.Initialize(String("bench"), 0, nullptr, error);
        if (hasDevice)
            renderer = std::make_unique<Renderer>(device);
        // MaxInstances equals the number of digits spawned below, so the ring is exactly full when
        // the constructor ends and the next Spawn has to overwrite.
        IniFile file;
        // A life far beyond the run: every digit stays live, so each frame does the same work.
        const std::string text = "[DamageNumbers]\nLifespan=1000000\nMaxInstances=" + std::to_string(count) + "\n";
        file.ParseText(String(text.c_str()), String("globals.ini"), false);
        numbers = std::make_unique<DamageNumbers>(
            file.GetSection(String("DamageNumbers")),
            renderer ? renderer->GetPreParticlesBatchRenderer() : &looseBatches);
        // The amount 7 has a single digit, so count calls give count digits, spread along x.
        for (std::int64_t i = 0; i < count; ++i)
            numbers->Spawn(7, Vector3D(static_cast<float>(i), 0.0f, 0.0f), 0xFFFF0000u, 1.0f, false);
    }

    BatchRenderer& Batches() { return renderer ? *renderer->GetPreParticlesBatchRenderer() : looseBatches; }

    // The draw calls the batch pass records for one frame; -1 without a render device.
    int CountDraws()
    {
        if (!renderer)
            return -1;
        IniFile ini;
        ini.ParseText(String("[P]\nPassRootType=PreParticlesBatchRenderer\nPassEffectTechnique=BatchRenderer\n"
                             "PoseableGroups=BatchRenderer\n"),
                      String("bench"), false);
        // The pass is built from the section parsed just above, so GetSection can be dereferenced
        // here. Render then records into the pass's own command stream, which is read back below.
        RenderPass pass(HString("P"), *ini.GetSection(String("P")));
        Batches().Render(pass, pass.GetTagMask(), nullptr);
        RenderCommandStream& stream = pass.GetCommandStream();
        int draws = 0;
        // Node 0 is left out of the count. A draw is recognised by its SetInstancing command, so a
        // draw recorded without one would not be counted.
        for (std::uint16_t index = 1; index < stream.GetCount(); ++index) {
            if (stream.GetNode(index)->callback == &RenderCommands::SetInstancing)
                ++draws;
        }
        return draws;
    }
};

void DamageDigits_BatchFrame(benchmark::State& state)
{
    DigitFixture fixture(state.range(0));
    BatchRenderer& batches = fixture.Batches();
    std::uint32_t amount = 1;
    for (auto _ : state) {
        // The amount runs 2, 3, up to 10, then 1, and is never zero.
        fixture.numbers->Spawn(amount % 10 + 1, Vector3D(), 0xFFFF0000u, 1.0f, false);
        ++amount;
        batches.Tick(DigitFrameSeconds);
        benchmark::DoNotOptimize(fixture.numbers->GetBatch()->GetFirstBlocks(0));
    }
    // Both counters are taken after the loop, so the pass that CountDraws records costs no
    // measured time.
    state.counters["live"] = static_cast<double>(fixture.numbers->GetLiveDigitCount());
    state.counters["draws"] = fixture.CountDraws();
    // Items are digits, not frames: at 100 live digits one iteration counts as 100 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// With a Vector3D of three floats the fields add up to 4 + 4 + 2 + 2 + 4 + 12 + 4 = 32 bytes,
// which keeps the memory walked per digit equal on both sides.
struct DequeDigit {
    float x;
    float z;
    std::uint16_t scale;
    std::uint16_t digit;
    std::uint32_t colour;
    Vector3D velocity;
    float life;
};

void DamageDigits_Deque(benchmark::State& state)
{
    const Vector3D gravity(0.0f, 0.0f, -980.0f);
    std::deque<DequeDigit> digits;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        digits.push_back({static_cast<float>(i), 0.0f, 255, 7, 0xFFFF0000u, Vector3D(100.0f, 0.0f, 480.0f), 1.0e6f});
    std::uint16_t amount = 1;
    for (auto _ : state) {
        // One pop for each push keeps the deque at its starting size. The pop needs a digit to be
        // there, which the registered sizes of 100 and 10,000 guarantee.
        digits.pop_front();
        digits.push_back({0.0f, 0.0f, 255, static_cast<std::uint16_t>(amount % 10), 0xFFFF0000u,
                          Vector3D(100.0f, 0.0f, 480.0f), 1.0e6f});
        ++amount;
        // The expiry test is paid for every frame although it removes nothing here. It looks only
        // at the front, which is enough while older digits run out first.
        while (!digits.empty() && !(digits.front().life > 0.0f))
            digits.pop_front();
        for (DequeDigit& digit : digits) {
            // Position moves with the velocity from before this frame's gravity: a new digit rises
            // 480 / 60 = 8 units, then its upward speed drops to about 463.7.
            digit.x += digit.velocity.x * DigitFrameSeconds;
            digit.z += digit.velocity.z * DigitFrameSeconds;
            digit.velocity += gravity * DigitFrameSeconds;
            digit.life -= DigitFrameSeconds;
        }
        benchmark::DoNotOptimize(digits.front());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(DamageDigits_BatchFrame)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(DamageDigits_Deque)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    Bench::RatioReporter reporter;
    if (!Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n");
    reporter.PrintRatio("A damage-digit frame at 100 live digits: the instance batch vs a std::deque",
                        "DamageDigits_BatchFrame/100", "DamageDigits_Deque/100");
    reporter.PrintRatio("A damage-digit frame at 10,000 live digits: the instance batch vs a std::deque",
                        "DamageDigits_BatchFrame/10000", "DamageDigits_Deque/10000");
    for (const char* name : {"DamageDigits_BatchFrame/100", "DamageDigits_BatchFrame/10000"}) {
        // A benchmark that left no "draws" counter is passed over; a printed -1 means there was no
        // render device.
        if (const std::optional<double> draws = reporter.CounterOf(name, "draws"))
            std::printf("  %s: %.0f draw call(s) for the frame's digits\n", name, *draws);
    }
    benchmark::Shutdown();
    return 0;
}
