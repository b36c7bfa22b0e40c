// Campfire environment tracks: a frame of an effect driving colour correction, fog, global lighting, precipitation
// and particulate accumulation (twenty global parameters and the precipitation settings) through the renderer,
// against the same values written straight into a std::unordered_map keyed by name.
#include "bench/RatioReporter.h"
#include "core/files/CoreStartup.h"
#include "core/files/Path.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "core/threads/Thread.h"
#include "fx/engine/FxFactory.h"
#include "fx/runtime/FxInstance.h"
#include "fx/runtime/Manager.h"
#include "game/level/campfire/CampfireEnvironmentTracks.h"
#include "render/device/D3D9Device.h"
#include "render/draw/Renderer.h"
#include "tools/fxbank/BankWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>
#include <unistd.h>

namespace {

using namespace Kestrum;

// Times one frame of five environment components stepped by an effects manager, and compares it
// with twenty plain map assignments. A bank written as text is turned into an image in memory and
// loaded by a manager that lives in one static setting, together with core, the device, the
// renderer and the component factories. TrackFrame creates an effect from that bank and times its
// updates, while MapFrame times writes into a local table. The main function registers both, runs
// them and prints the ratio of their times.
constexpr float FrameSeconds = 1.0f / 60.0f;

// TrackFrame looks the effect up by the bank and effect names written here, so they must stay in
// step with its CreateFx call. Each component runs from 0 to 1000000, the effect's whole duration,
// so at 1/60 a step they stay open for about 60 million updates.
const char* const EnvironmentBenchBank = R"(
    bank EnvironmentBench
    type ColorCorrection { property "LUT" String default ""
        property "Tint Color" IntegerKeyFrame default { 0 0x80FF0000 1 0x8000FF00 } }
    type Fog { property "Color" IntegerKeyFrame default { 0 0xFF336699 1 0xFF996633 }
        property "Distance Offset" Float default 10
        property "Density Range" FloatRange default 0.2 0.9
        property "Global Density" Float default 0.5
        property "Height Falloff" Float default 0.1
        property "Height Offset" Float default -40 }
    type GlobalLighting {
        property "Ambient Occlusion.Darkness" Float default 1
        property "Ambient Occlusion.Far Range" Float default 2
        property "Ambient Occlusion.Near Range" Float default 3
        property "Ambient Occlusion.Radius" Float default 4
        property "Bloom.Filter Width" Float default 5
        property "Bloom.Threshold" Float default 6
        property "Indirect Lighting.Direct Lighting Scale" Float default 7
        property "Cartoon Rendering.Edge Density" Float default 8
        property "Indirect Lighting.Indirect Lighting Scale" Float default 9
        property "Indirect Lighting.Indirect Volume Cell Size" Float default 10
        property "Indirect Lighting.Injection Bias" Float default 11
        property "Shadows.Key Light Shadow Distance" Float default 12 }
    type Precipitation { property "Alpha" Float default 1
        property "Density" Float default 10
        property "Sub Image Count" Integer default 4 }
    type ParticulateAccumulation { property "Texture" String default ""
        property "Tiling Factor" Float default 4 }
    fx Weather id 1 duration 1000000 {
        component ColorCorrection start 0 end 1000000
        component Fog start 0 end 1000000
        component GlobalLighting start 0 end 1000000
        component Precipitation start 0 end 1000000
        component ParticulateAccumulation start 0 end 1000000 }
)";

using BenchValue = std::variant<bool, float, Vector2D, Vector3D, Vector4D, TextureHandle>;

// Core on a temporary folder, a device and its renderer, and an effects runtime with the environment factories.
class EnvironmentSetting {
public:
    // The factory members are constructed before this body runs, so they already exist when the
    // bank is loaded. A step that fails aborts the process, because times taken over a half-built
    // setting would mean nothing.
    EnvironmentSetting()
    {
        // The process id keeps two runs at the same time from sharing one folder, which the first
        // to finish would delete.
        m_folder = std::filesystem::temp_directory_path() / ("kestrum_bench_environment_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder / "Data" / "Content");
        FxBank::BankDescription bank;
        std::string error;
        // The image is written only if the text parsed, so a single error string serves both
        // steps.
        if (!FxBank::ParseBankDescription(EnvironmentBenchBank, bank, error) ||
            !FxBank::WriteBankImage(bank, m_image, error)) {
            std::fprintf(stderr, "bench_campfire_environment: %s\n", error.c_str());
            std::abort();
        }
        SetMainThreadId(Thread::GetThisThreadId());
        if (!CoreInitialize(Path::Normalize(String(m_folder.c_str())) + "\\"))
            std::abort();
        m_device.SetUserDirectory(Path::Normalize(String((m_folder / "userdata").c_str())));
        if (!m_device.Initialize(String("environment bench"), 0, nullptr, error_))
            std::abort();
        m_renderer = std::make_unique<Renderer>(m_device);
        m_manager = Lumora::CreateManager();
        if (!m_manager || !m_manager->LoadBank(m_image.data(), static_cast<std::uint32_t>(m_image.size())))
            std::abort();
    }

    // The manager goes first, while the factories and the image bytes are still alive, since
    // members are destroyed only after this body. The renderer was built on the device, so it is
    // released here, ahead of the device member.
    ~EnvironmentSetting()
    {
        Lumora::DestroyManager(m_manager);
        m_renderer.reset();
        CoreShutdown();
        // With an error_code, remove_all reports a failure instead of throwing; an exception
        // leaving a destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    Lumora::Manager& GetManager() { return *m_manager; }

private:
    std::filesystem::path m_folder;
    // Kept as a member because LoadBank receives a raw pointer to these bytes; they stay in place
    // until the manager has been destroyed.
    std::vector<std::uint8_t> m_image;
    String error_;
    D3D9Device m_device;
    std::unique_ptr<Renderer> m_renderer;
    Lumora::Manager* m_manager = nullptr;
    FxFactory<Campfire_FxColorCorrection> m_colorCorrection;
    FxFactory<Campfire_FxFog> m_fog;
    FxFactory<Campfire_FxGlobalLighting> m_lighting;
    FxFactory<Campfire_FxPrecipitation> m_precipitation;
    FxFactory<Campfire_FxParticulateAccumulation> m_particulate;
};

EnvironmentSetting& GetEnvironmentSetting()
{
    // Built on the first call and kept until the process exits, so the start-up cost is paid once
    // however often the benchmark functions are entered.
    static EnvironmentSetting setting;
    return setting;
}

void TrackFrame(benchmark::State& state)
{
    Lumora::Manager& manager = GetEnvironmentSetting().GetManager();
    Lumora::FxInstance handle = manager.CreateFx("EnvironmentBench", "Weather", nullptr);
    if (!handle.IsValid())
        std::abort();
    handle.SetAutoUpdate(false);
    // The first update is made before timing starts, so work done as the components open at time 0
    // is not counted as a frame.
    handle.Update(FrameSeconds);
    for (auto _ : state)
        handle.Update(FrameSeconds);
    handle.Destroy();
}

void MapFrame(benchmark::State& state)
{
    // Called only for its effect of building the setting, outside the timed loop, even when this
    // benchmark runs alone.
    GetEnvironmentSetting();
    static const char* const floatNames[] = {
        "FogDistanceOffset",      "FogGlobalDensity",        "FogHeightFalloff",        "FogHeightOffset",
        "AmbientOcclusionDarkness", "AmbientOcclusionFarRange", "AmbientOcclusionNearRange", "AmbientOcclusionRadius",
        "BloomFilterWidth",       "BloomThreshold",          "DirectLightingScale",     "EdgeDensity",
        "IndirectLightingScale",  "InjectionBias",           "KeyLightShadowDistance"};
    // The keys are made once as strings, so the loop pays for hashing and comparing but not for
    // building a string per write. These fifteen and the five below make twenty entries.
    std::vector<std::string> names(std::begin(floatNames), std::end(floatNames));
    const std::string tint("ColorCorrectionTintColor");
    const std::string fogColor("FogColor");
    const std::string density("FogDensityMinMax");
    const std::string texture("ParticulateAccumulationTexture");
    const std::string tiling("ParticulateTilingFactors");
    std::unordered_map<std::string, BenchValue> table;
    float value = 0.0f;
    for (auto _ : state) {
        value += FrameSeconds;
        // On the first iteration operator[] inserts a variant holding false, its first
        // alternative, and the assignment then switches it to the vector. Later iterations find
        // the entry and overwrite it without adding a node.
        table[tint] = Vector4D(1.0f, value, 0.0f, 0.5f);
        table[fogColor] = Vector3D(0.2f, 0.4f, value);
        table[density] = Vector2D(0.8f, 0.1f);
        for (const std::string& name : names)
            table[name] = value;
        table[texture] = TextureHandle();
        table[tiling] = Vector3D(4.0f, 8.0f, 0.25f);
        benchmark::DoNotOptimize(table);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("Frame/environment_tracks", &TrackFrame);
    benchmark::RegisterBenchmark("Frame/unordered_map_writes", &MapFrame);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarksQuietly(argc, argv, reporter))
        return 1;
    std::printf("\nEnvironment tracks' frame time / map baseline time, same run:\n");
    // Both names must match the registered ones, or the reporter has no pair of times to divide.
    reporter.PrintRatio("a frame of five environment tracks / the same values into an unordered_map",
                        "Frame/environment_tracks", "Frame/unordered_map_writes");
    benchmark::Shutdown();
    return 0;
}
