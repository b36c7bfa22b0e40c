// A HUD-sized movie (200 clips, each a shape, moved by a per-frame script) advanced one frame and displayed
// through the graphics device, against the same 200 rectangles moved in C++ and drawn straight through the
// device in one call. Each frame ends with a one-pixel read-back so the device's work is counted. Runs on
// SDL's off-screen driver when no display is set.
#include "RatioReporter.h"

#include "platform/flash/GfxRenderer.h"
#include "platform/flash/MovieDefinition.h"
#include "platform/flash/MovieLoader.h"
#include "platform/flash/MovieView.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxEffect.h"
#include "platform/window/Window.h"
#include "tests/platform/flash/MovieTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Kestrum;

constexpr int ClipCount = 200;
constexpr int Width = 1280;
constexpr int Height = 720;
constexpr float ClipWidth = 40.0f;
constexpr float ClipHeight = 20.0f;

// Twenty columns 60 apart: clip 45 is in column 5 and starts at 300, and the last column starts at
// 1140, short of the 1240 where clips wrap.
float StartX(int clip)
{
    return static_cast<float>((clip % 20) * 60);
}
// The integer division picks the row, so clips 0 to 19 share y = 40 and clip 199, in row 9, sits
// at 580. Both the movie text and the direct drawing take their layout from these two functions,
// which keeps the two sides comparable.
float StartY(int clip)
{
    return static_cast<float>((clip / 20) * 60 + 40);
}

std::string MakeMovie()
{
    std::string text = "kmovie 1\nstage 1280 720\nrate 30\n";
    for (int clip = 0; clip < ClipCount; ++clip) {
        text += "clip c" + std::to_string(clip) + " x=" + std::to_string(static_cast<int>(StartX(clip))) +
                " y=" + std::to_string(static_cast<int>(StartY(clip))) + "\n";
        // The direct drawing repeats these two colours as floats: 2080ff is about 0.125, 0.5, 1.0
        // and ff8000 is about 1.0, 0.5, 0.0. Change them in both places.
        text += "  shape s width=40 height=20 color=#" + std::string(clip % 2 ? "ff8000" : "2080ff") + " alpha=80\n";
        text += "end\n";
    }
    // The clips are looked up by name once, when the script first runs, so the frame handler only
    // walks an array. Each frame moves a clip by 1 and wraps it at 1240, the stage width less the
    // clip width: 1239 goes to 0, and no shape leaves the stage.
    text += "script\n"
            "var clips = [];\n"
            "for (var i = 0; i < " + std::to_string(ClipCount) + "; i++) clips.push(_root['c' + i]);\n"
            "_root.onEnterFrame = function () {\n"
            "  for (var i = 0; i < clips.length; i++) { var c = clips[i]; c._x = (c._x + 1) % 1240; }\n"
            "};\n"
            "endscript\n";
    return text;
}

// Positions arrive already in clip space, so the vertex stage passes them through and no matrix
// has to be set. With culling and depth off, neither the winding nor the order in depth can drop a
// rectangle.
const char* const DirectEffect = R"(
technique T
{
    pass P
    {
        ZEnable = False; CullMode = None; AlphaBlendEnable = True; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        vertex {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            layout(location = KESTRUM_COLOR0) in vec4 inColor;
            out vec4 color;
            void main() { color = inColor; gl_Position = vec4(inPosition, 1.0); }
        }}
        fragment {{ in vec4 color; out vec4 result; void main() { result = color; } }}
    }
}
)";

// Hands each state the effect sets straight to the device without filtering repeats, so the
// baseline adds no bookkeeping of its own.
class DirectStates final : public Gfx::EffectStateManager {
public:
    explicit DirectStates(Gfx::Device& device) : m_device(device) {}
    // The counts are constants and Release frees nothing: the effect's references do not govern
    // how long this object lives.
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }
    std::uint32_t SetRenderState(std::uint32_t state, std::uint32_t value) override { return m_device.SetRenderState(state, value); }
    std::uint32_t SetSamplerState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override
    {
        return m_device.SetSamplerState(stage, type, value);
    }
    std::uint32_t SetTexture(std::uint32_t stage, Gfx::Texture* texture) override { return m_device.SetTexture(stage, texture); }
    std::uint32_t SetProgram(Gfx::Program* program) override { return m_device.SetProgram(program); }

private:
    Gfx::Device& m_device;
};

// The window and device are declared before the loader, view and renderer because members are
// destroyed in reverse order: the renderer goes while the device it was built on still exists.
struct Scene {
    Windowing::Window window;
    Gfx::Device device;
    Movie::MovieLoader loader;
    std::unique_ptr<Movie::MovieView> view;
    std::unique_ptr<Movie::GfxRenderer> renderer;
    DirectStates* states = nullptr;
    Gfx::Effect* effect = nullptr;
    Gfx::VertexDeclaration* declaration = nullptr;

    // Builds the movie side first, then the effect and vertex layout of the direct side, and stops
    // with false at the first step that fails.
    bool Open()
    {
        std::string error;
        if (!window.Create("bench", 0, 0, Width, Height, nullptr, true) ||
            !device.Create(window.GetNativeHandle(), Width, Height, false, error))
            return false;
        auto opener = std::make_shared<Movie::Test::MemoryOpener>();
        opener->Add("hud.gfx", MakeMovie());
        loader.SetFileOpener(opener);
        // Set before CreateMovie so that messages about loading the movie text reach stderr too.
        loader.SetLog([](const std::string& message) { std::fprintf(stderr, "bench_gui: %s\n", message.c_str()); });
        const std::shared_ptr<Movie::MovieDef> def = loader.CreateMovie("hud.gfx");
        if (!def)
            return false;
        view = def->CreateInstance();
        if (!view)
            return false;
        view->SetViewport(Width, Height, 0, 0, Width, Height);
        renderer = std::make_unique<Movie::GfxRenderer>(device);

        std::vector<std::uint8_t> compiled;
        if (!Gfx::CompileEffectSource(DirectEffect, static_cast<std::uint32_t>(std::strlen(DirectEffect)), {}, nullptr,
                                      compiled, error))
            return false;
        effect = Gfx::Effect::Create(device, compiled.data(), static_cast<std::uint32_t>(compiled.size()), error);
        if (!effect)
            return false;
        states = new DirectStates(device);
        effect->SetStateManager(states);
        effect->SetTechnique(effect->GetTechnique(0));
        // Describes the Vertex struct of BM_DirectShapes: three position floats fill bytes 0 to
        // 11, so the colour starts at 12 and a vertex takes 28 bytes. A change to either must be
        // made in both.
        const Gfx::VertexElement elements[2] = {{0, 0, Gfx::DeclType::Float3, 0, Gfx::DeclUsage::Position, 0},
                                                {0, 12, Gfx::DeclType::Float4, 0, Gfx::DeclUsage::Color, 0}};
        declaration = device.CreateVertexDeclaration(elements, 2);
        return declaration != nullptr;
    }

    // Both benchmarks end each iteration with this, so its cost is in both times and draws their
    // ratio somewhat towards 1.
    void Finish()
    {
        std::vector<std::uint8_t> pixel;
        device.ReadPixels(nullptr, 0, 0, 1, 1, pixel);
        benchmark::DoNotOptimize(pixel.data());
    }
};

Scene& GetScene()
{
    return Bench::GetOpenedScene<Scene>("bench_gui: no OpenGL device or movie");
}

void BM_MovieAdvanceAndDisplay(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state) {
        scene.device.Clear(Gfx::ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        // A thirtieth of a second is one frame at the movie's rate of 30, so the script's handler
        // has its turn in each iteration.
        scene.view->Advance(1.0f / 30.0f);
        scene.view->Display(*scene.renderer);
        scene.Finish();
    }
    // Checked after the loop so that the test is not timed; a renderer error marks the result as
    // failed instead of reporting a time for a broken frame.
    if (!scene.renderer->GetError().empty())
        state.SkipWithError(scene.renderer->GetError().c_str());
}
BENCHMARK(BM_MovieAdvanceAndDisplay)->Unit(benchmark::kMillisecond);

void BM_DirectShapes(benchmark::State& state)
{
    Scene& scene = GetScene();
    struct Vertex {
        float position[3];
        float color[4];
    };
    // The positions live outside the loop and carry over from frame to frame, as the clips' _x
    // does in the movie.
    std::vector<float> xs(ClipCount);
    for (int clip = 0; clip < ClipCount; ++clip)
        xs[static_cast<std::size_t>(clip)] = StartX(clip);
    std::vector<Vertex> vertices(ClipCount * 6);
    for (auto _ : state) {
        scene.device.Clear(Gfx::ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        for (int clip = 0; clip < ClipCount; ++clip) {
            float& x = xs[static_cast<std::size_t>(clip)];
            // Gives the same result as the script's modulo for these whole numbers: 1239 + 1
            // reaches 1240 and becomes 0.
            x = x + 1.0f >= 1240.0f ? 0.0f : x + 1.0f;
            // Pixels become clip space, -1 at the left edge and 1 at the right: x = 320 gives 320
            // / 1280 * 2 - 1 = -0.5. The float x keeps the division from truncating.
            const float left = x / Width * 2.0f - 1.0f;
            const float right = (x + ClipWidth) / Width * 2.0f - 1.0f;
            // Clip space has y pointing up, hence the subtraction: the first row's top at 40
            // becomes about 0.889 and its bottom at 60 about 0.833.
            const float top = 1.0f - StartY(clip) / Height * 2.0f;
            const float bottom = 1.0f - (StartY(clip) + ClipHeight) / Height * 2.0f;
            // Two triangles that share the diagonal from top left to bottom right, written out in
            // full because the draw uses no index buffer.
            const float corners[6][2] = {{left, top}, {right, top}, {right, bottom}, {left, top}, {right, bottom}, {left, bottom}};
            for (int corner = 0; corner < 6; ++corner) {
                Vertex& vertex = vertices[static_cast<std::size_t>(clip * 6 + corner)];
                vertex = Vertex{{corners[corner][0], corners[corner][1], 0.0f},
                                {clip % 2 ? 1.0f : 0.125f, clip % 2 ? 0.5f : 0.5f, clip % 2 ? 0.0f : 1.0f, 0.8f}};
            }
        }
        scene.device.SetVertexDeclaration(scene.declaration);
        std::uint32_t passes = 0;
        scene.effect->Begin(passes);
        scene.effect->BeginPass(0);
        // The count is in triangles, not vertices: 400 triangles read the 1200 vertices filled
        // above. The draw has to stand between BeginPass and EndPass to use the effect's program
        // and states.
        scene.device.DrawPrimitiveUP(Gfx::Primitive::TriangleList, ClipCount * 2, vertices.data(), sizeof(Vertex));
        scene.effect->EndPass();
        scene.effect->End();
        scene.Finish();
    }
}
BENCHMARK(BM_DirectShapes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Comes before the benchmarks run because the window is opened from inside them, through
    // GetScene.
    Kestrum::Bench::UseQuietDrawing();
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("Ratios (movie runtime / direct drawing; the goal is under 2 ms a frame for the movie):\n");
    reporter.PrintRatio("200 clips with a per-frame script, advanced and displayed vs drawn directly",
                        "BM_MovieAdvanceAndDisplay", "BM_DirectShapes");
    // The time is in nanoseconds, so 1,500,000 prints as 1.500 ms. Nothing is printed when the
    // reporter holds no time for the movie benchmark.
    if (const auto time = reporter.TimeOf("BM_MovieAdvanceAndDisplay"))
        std::printf("  movie frame: %.3f ms\n", *time / 1e6);
    benchmark::Shutdown();
    return 0;
}
