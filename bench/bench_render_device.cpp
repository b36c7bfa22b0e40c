// 10,000 quads through an effect with ten parameters set by semantic per draw, against the same draws with
// the parameter handles looked up once. Runs on SDL's off-screen driver when no display is set.
#include "RatioReporter.h"

#include "core/text/HString.h"
#include "render/device/D3D9Device.h"
#include "render/device/Effect.h"
#include "render/device/VertexFormat.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace Kestrum;

constexpr int DrawCount = 10000;
constexpr int ParameterCount = 10;

struct Scene {
    D3D9Device device;
    Effect* effect = nullptr;
    HString semantics[ParameterCount];

    bool Open()
    {
        String error;
        if (!device.Initialize(String("bench"), 0, nullptr, error))
            return false;
        std::string source;
        std::string sum;
        // Each round declares one parameter and adds it to the sum, giving "parameter float4 P2 :
        // Bench2;" and "P0 + P1 + P2" and so on. The semantic names are made here once, so the
        // timed loops look up ready HStrings and do not build them.
        for (int index = 0; index < ParameterCount; ++index) {
            source += "parameter float4 P" + std::to_string(index) + " : Bench" + std::to_string(index) + ";\n";
            sum += (index ? " + P" : "P") + std::to_string(index);
            semantics[index] = HString(("Bench" + std::to_string(index)).c_str());
        }
        // With culling and depth off, each quad is drawn whatever its winding and whatever was
        // drawn before it. The fragment shader adds up all ten parameters, so none of them can be
        // dropped as unused.
        source += "technique T { pass P { CullMode = None; ZEnable = False;\n"
                  "vertex {{ layout(location = KESTRUM_POSITION) in vec3 p; void main() { gl_Position = vec4(p, 1.0); } }}\n"
                  "fragment {{ out vec4 c; void main() { c = " + sum + "; } }} } }\n";
        std::vector<std::uint8_t> compiled;
        std::string errors;
        if (!Gfx::CompileEffectSource(source.data(), static_cast<std::uint32_t>(source.size()), {}, nullptr, compiled, errors))
            return false;
        Vector<std::uint8_t, MemoryBudgets::Rendering> data;
        // The compiler fills a std::vector but CreateEffect takes the engine's own Vector, so the
        // bytes are copied over. It is sized first, since memcpy does not grow it.
        data.Resize(static_cast<std::uint32_t>(compiled.size()), 0);
        std::memcpy(data.GetData(), compiled.data(), compiled.size());
        effect = device.CreateEffect(EffectKey(), data);
        // One element for the position, then the end marker that closes the list.
        const VertexElement elements[] = {{0, 0, 2, 0, 0, 0}, EndVertexElement};
        device.SetVertexFormat(device.CreateVertexFormat(elements, 0));
        // A small viewport keeps the software rasteriser's fill time out of the comparison.
        device.SetViewport(Viewport{device.GetBackBufferViewport().targetWidth,
                                    device.GetBackBufferViewport().targetHeight, 0, 0, 4, 4});
        return effect != nullptr;
    }
};

Scene& GetScene()
{
    return Bench::GetOpenedScene<Scene>("bench_render_device: no OpenGL device");
}

// The corners reach from -1 to 1, and the vertex shader passes them through unchanged, so each
// quad fills the whole 4 by 4 viewport.
const float Quad[4][3] = {{-1, 1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, -1, 0}};

template <bool BySemantic>
void DrawQuads(benchmark::State& state)
{
    Scene& scene = GetScene();
    // Looked up in both variants and before the timed loop, so the setup is equal and the handle
    // variant pays nothing for lookups while it is timed.
    EffectParameter handles[ParameterCount];
    for (int index = 0; index < ParameterCount; ++index)
        handles[index] = scene.effect->GetParameterHandle(scene.semantics[index]);
    for (auto _ : state) {
        // This lookup is in the timed loop of both variants, but it happens once for 10,000 draws
        // and hardly moves the ratio.
        scene.effect->SetTechnique(scene.effect->GetTechniqueHandle(HString("T")));
        // The effect's source has a single pass, so the body runs once for each iteration.
        for (EffectPass pass = scene.effect->Begin(); pass; pass = pass.Next()) {
            pass.BeginPass();
            for (int draw = 0; draw < DrawCount; ++draw) {
                // The value changes from draw to draw. The shader adds ten equal values, so draw 7
                // with 0.07 and 0.1 gives red 0.7 and alpha 1.
                const Vector4D value(0.01f * static_cast<float>(draw % 10), 0.0f, 0.0f, 0.1f);
                for (int index = 0; index < ParameterCount; ++index) {
                    // BySemantic is a template constant, so an optimised build keeps just one
                    // branch and no test is timed in the inner loop.
                    if (BySemantic)
                        scene.effect->SetVector4D(scene.semantics[index], value);
                    else
                        handles[index].SetVector4D(value);
                }
                // Stands between setting the parameters and drawing: values changed inside an open
                // pass are handed over here for the next draw.
                pass.Commit();
                // Two primitives from the four corners, with 12 bytes from one vertex to the next,
                // the size of three floats.
                scene.device.DrawPrimitiveUP(6, 2, Quad, 12);
            }
            pass.EndPass();
        }
        scene.effect->End();
        // Presenting is timed too, once for each iteration in both variants.
        scene.device.GetGfxDevice().Present();
    }
}

// The same parameter traffic without the draws: what the lookups cost on their own.
template <bool BySemantic>
void SetParameters(benchmark::State& state)
{
    Scene& scene = GetScene();
    EffectParameter handles[ParameterCount];
    for (int index = 0; index < ParameterCount; ++index)
        handles[index] = scene.effect->GetParameterHandle(scene.semantics[index]);
    for (auto _ : state) {
        // Uses the same values and counts as DrawQuads, 100,000 parameter sets in each iteration,
        // so the two results can be set side by side.
        for (int draw = 0; draw < DrawCount; ++draw) {
            const Vector4D value(0.01f * static_cast<float>(draw % 10), 0.0f, 0.0f, 0.1f);
            for (int index = 0; index < ParameterCount; ++index) {
                if (BySemantic)
                    scene.effect->SetVector4D(scene.semantics[index], value);
                else
                    handles[index].SetVector4D(value);
            }
        }
        // Tells the compiler that memory may be read here, so the stored values cannot be thrown
        // away although no draw uses them.
        benchmark::ClobberMemory();
    }
}

// A plain function around the template gives the benchmark a simple name, which the reporter's
// lookups in main rely on.
void BM_ParametersBySemantic(benchmark::State& state)
{
    SetParameters<true>(state);
}
void BM_ParametersByHandle(benchmark::State& state)
{
    SetParameters<false>(state);
}
BENCHMARK(BM_ParametersBySemantic);
BENCHMARK(BM_ParametersByHandle);

void BM_QuadsBySemantic(benchmark::State& state)
{
    DrawQuads<true>(state);
}
void BM_QuadsByHandle(benchmark::State& state)
{
    DrawQuads<false>(state);
}
BENCHMARK(BM_QuadsBySemantic);
BENCHMARK(BM_QuadsByHandle);

} // namespace

int main(int argc, char** argv)
{
    // Comes before the benchmarks run, because the first one to call GetScene opens the device.
    Kestrum::Bench::UseQuietDrawing();
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("Ratios (by semantic / by handle; 1 means the lookups cost nothing):\n");
    // The drawing dilutes the lookups in this ratio; the next one, without draws, shows their cost
    // more sharply.
    reporter.PrintRatio("10,000 draws, 10 parameters by semantic vs by handle", "BM_QuadsBySemantic", "BM_QuadsByHandle");
    reporter.PrintRatio("the parameters alone, by semantic vs by handle", "BM_ParametersBySemantic",
                        "BM_ParametersByHandle");
    benchmark::Shutdown();
    return 0;
}
