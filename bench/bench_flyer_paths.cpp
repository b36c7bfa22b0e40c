// Path sampling of 100 patrolling flyers, one frame's look-ups each: the position at the flyer's path fraction, and
// the fraction of the path point nearest its X (as a flyer joining its path finds it), through the curve (NurbsCurve:
// the sampled position at a normalised parameter, and the parameter at X through the curve's X-index); against
// plain linear interpolation over the curve's own sample array and a scan of that array for the nearest X. The
// curves are cubic, of 24 control points, built as the level builds them (with the X-index), one of four looping.

#include "core/math/Matrix4D.h"
#include "core/math/NurbsCurve.h"
#include "game/ai/RobotBehaviorAerialPatrol.h"

#include "bench/RatioReporter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace Kestrum {
namespace {

constexpr int FlyerCount = 100;
constexpr int CurveCount = 4;
constexpr std::int32_t ControlPoints = 24;
constexpr std::int32_t Order = 4;

struct Flyer {
    const NurbsCurve* curve;
    float fraction;
    float x;
};

struct Scene {
    std::vector<std::unique_ptr<NurbsCurve>> curves;
    std::vector<Flyer> flyers;
};

// A wavy cubic path along X, clamped knots.
void MakeCurve(NurbsCurve& curve, const int seed, const bool looping)
{
    curve.SetOrder(Order);
    curve.SetLooping(looping);
    curve.SetControlPointCount(ControlPoints);
    for (std::int32_t i = 0; i < ControlPoints; ++i) {
        const float x = 200.0f * static_cast<float>(i) + 50.0f * static_cast<float>(seed);
        const float z = 300.0f + 80.0f * std::sin(0.7f * static_cast<float>(i + seed));
        curve.SetControlPoint(i, Vector4D(x, 0.0f, z, 1.0f));
    }
    std::int32_t knot = 0;
    for (std::int32_t i = 0; i < Order; ++i)
        curve.SetKnot(knot++, 0.0f);
    for (std::int32_t i = 1; i <= ControlPoints - Order; ++i)
        curve.SetKnot(knot++, static_cast<float>(i));
    for (std::int32_t i = 0; i < Order; ++i)
        curve.SetKnot(knot++, static_cast<float>(ControlPoints - Order + 1));
    curve.Build(Matrix4D::Identity, true);
}

Scene MakeScene()
{
    Scene scene;
    for (int c = 0; c < CurveCount; ++c) {
        scene.curves.push_back(std::make_unique<NurbsCurve>());
        MakeCurve(*scene.curves.back(), c, c == CurveCount - 1);
    }
    for (int f = 0; f < FlyerCount; ++f) {
        const NurbsCurve* const curve = scene.curves[static_cast<std::size_t>(f % CurveCount)].get();
        const float fraction = static_cast<float>((f * 37) % 101) / 100.0f;
        scene.flyers.push_back({curve, fraction, curve->GetBounds().min.x + fraction * 4600.0f});
    }
    return scene;
}

// The sample array's own linear interpolation at a fraction.
Vector3D LerpSamples(const NurbsCurve& curve, const float fraction)
{
    const std::uint32_t count = curve.GetSampleCount();
    const float f = static_cast<float>(count - 1) * fraction;
    const std::uint32_t below = static_cast<std::uint32_t>(f);
    const std::uint32_t above = below + 1 < count ? below + 1 : below;
    return Vector3D::Lerp(curve.GetSample(below), curve.GetSample(above), f - static_cast<float>(below));
}

// The fraction of the sample whose X is nearest x, by scanning.
float ScanNearestX(const NurbsCurve& curve, const float x)
{
    const std::uint32_t count = curve.GetSampleCount();
    std::uint32_t best = 0;
    float bestDistance = 3.4e38f;
    for (std::uint32_t s = 0; s < count; ++s) {
        const float distance = std::fabs(curve.GetSample(s).x - x);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = s;
        }
    }
    return count < 2 ? 0.0f : static_cast<float>(best) / static_cast<float>(count - 1);
}

void CurvePositions(benchmark::State& state)
{
    const Scene scene = MakeScene();
    for (auto _ : state) {
        for (const Flyer& flyer : scene.flyers)
            benchmark::DoNotOptimize(RobotBehaviorAerialPatrol::GetPositionAtFraction(*flyer.curve, flyer.fraction));
    }
    state.SetItemsProcessed(state.iterations() * FlyerCount);
}

void SampleArrayPositions(benchmark::State& state)
{
    const Scene scene = MakeScene();
    for (auto _ : state) {
        for (const Flyer& flyer : scene.flyers)
            benchmark::DoNotOptimize(LerpSamples(*flyer.curve, flyer.fraction));
    }
    state.SetItemsProcessed(state.iterations() * FlyerCount);
}

void CurveNearestX(benchmark::State& state)
{
    const Scene scene = MakeScene();
    for (auto _ : state) {
        for (const Flyer& flyer : scene.flyers)
            benchmark::DoNotOptimize(RobotBehaviorAerialPatrol::GetFractionNearestX(*flyer.curve, flyer.x));
    }
    state.SetItemsProcessed(state.iterations() * FlyerCount);
}

void SampleArrayNearestX(benchmark::State& state)
{
    const Scene scene = MakeScene();
    for (auto _ : state) {
        for (const Flyer& flyer : scene.flyers)
            benchmark::DoNotOptimize(ScanNearestX(*flyer.curve, flyer.x));
    }
    state.SetItemsProcessed(state.iterations() * FlyerCount);
}

} // namespace
} // namespace Kestrum

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("FlyerPaths/Position100/curve", &Kestrum::CurvePositions);
    benchmark::RegisterBenchmark("FlyerPaths/Position100/samples", &Kestrum::SampleArrayPositions);
    benchmark::RegisterBenchmark("FlyerPaths/NearestX100/curve", &Kestrum::CurveNearestX);
    benchmark::RegisterBenchmark("FlyerPaths/NearestX100/samples", &Kestrum::SampleArrayNearestX);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nPath look-ups of 100 flyers on cubic curves of 24 control points, same run:\n");
    reporter.PrintRatio("Position at a fraction: curve / sample-array lerp", "FlyerPaths/Position100/curve",
                        "FlyerPaths/Position100/samples");
    reporter.PrintRatio("Fraction nearest an X: curve's X-index / sample-array scan", "FlyerPaths/NearestX100/curve",
                        "FlyerPaths/NearestX100/samples");
    benchmark::Shutdown();
    return 0;
}
