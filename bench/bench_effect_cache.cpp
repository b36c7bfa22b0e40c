// Twelve variants of the particle effect made from the effect cache (the file of an earlier run, loaded,
// and each variant made from its entry's program binaries) against compiling them all. Runs on SDL's
// off-screen driver when no display is set; the sample effects are copied into a temporary game folder.
#include "RatioReporter.h"

#include "core/files/FileManager.h"
#include "core/files/FilePath.h"
#include "core/files/GamePaths.h"
#include "core/text/HString.h"
#include "render/device/D3D9Device.h"
#include "render/device/Effect.h"
#include "render/device/EffectCache.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace Kestrum;

// Handed to FileManager::Create in Open. The disk is the one file system mounted here, so the
// effects are read as the loose files that Open copies.
void MountDisk(FileManager& files)
{
    files.MountDiskFileSystem();
}

// Both benchmarks share this device and these keys. They differ only in which of the two settings
// they give their EffectCache.
struct Scene {
    std::filesystem::path folder;
    D3D9Device device;
    std::vector<EffectKey> keys;
    EffectBuildSettings cached;
    EffectBuildSettings compiled;

    // The steps depend on each other: the effects and XDG_DATA_HOME must be in place before the
    // paths and file manager exist, and the device must be up before its driver is asked for. The
    // first step that fails ends it with false.
    bool Open()
    {
        folder = std::filesystem::temp_directory_path() / ("kestrum_bench_effect_cache_" + std::to_string(getpid()));
        std::error_code error;
        // This error is not checked by itself: the copy reuses the variable, and it fails too if
        // its parent folder could not be made.
        std::filesystem::create_directories(folder / "game/Data/Content", error);
        std::filesystem::copy(KESTRUM_SAMPLE_EFFECTS_DIR, folder / "game/Data/Content/Effects",
                              std::filesystem::copy_options::recursive, error);
        if (error)
            return false;
        // The 1 replaces a value already set, so a user folder derived from it lies inside the
        // temporary folder and goes when that is deleted.
        setenv("XDG_DATA_HOME", (folder / "userdata").c_str(), 1);
        if (!GamePaths::Create(String((folder / "game/game").c_str())) || !FileManager::Create(&MountDisk))
            return false;
        String message;
        if (!device.Initialize(String("bench"), 0, nullptr, message))
            return false;
        // The emitter's variants: no flipbook, flipbook, looping flipbook; soft or not; fixed view or not.
        const FilePath path = FilePath::CreateContentFilePath(String("Effects\\Particles\\UnlitParticle.fx"));
        // 3 x 2 x 2 passes give the twelve keys. The looping flipbook needs both flipbook macros,
        // so flipbook 2, soft 1, fixedView 0 yields three: flipbook, loop and soft.
        for (int flipbook = 0; flipbook < 3; ++flipbook) {
            for (int soft = 0; soft < 2; ++soft) {
                for (int fixedView = 0; fixedView < 2; ++fixedView) {
                    EffectKey key(path);
                    if (flipbook > 0)
                        key.AddMacro(HString("KESTRUM_FLIPBOOK"), HString("1"));
                    if (flipbook > 1)
                        key.AddMacro(HString("KESTRUM_FLIPBOOK_LOOP"), HString("1"));
                    if (soft)
                        key.AddMacro(HString("KESTRUM_SOFT_PARTICLES"), HString("1"));
                    if (fixedView)
                        key.AddMacro(HString("KESTRUM_FIXED_VIEW_PARTICLES"), HString("1"));
                    keys.push_back(key);
                }
            }
        }
        cached.cacheFolder = String(GamePaths::GetInstance()->GetUserDir());
        compiled.loadCache = false;
        String driver;
        // The string is not used afterwards; the call matters for its result, since a device
        // without program binaries has nothing to time.
        if (!device.GetProgramBinaryDriver(driver))
            return false;
        // An earlier run fills the cache file.
        EffectCache cache(device, cached);
        // This cache is a local and is gone before a timed loop makes its own, so those loops
        // depend on what it left in the user folder.
        return MakeAll(cache);
    }

    // The caller of CreateEffect owns the effect, so each is deleted at once. A failure does not
    // stop the loop: the remaining keys are still made, and the result stays false.
    bool MakeAll(EffectCache& cache)
    {
        bool made = true;
        for (const EffectKey& key : keys) {
            Effect* const effect = cache.CreateEffect(key);
            made = made && effect != nullptr;
            delete effect;
        }
        return made;
    }

    // The managers go in the reverse order of their creation. The error code overload keeps a
    // failed removal from throwing out of the destructor.
    ~Scene()
    {
        FileManager::Destroy();
        GamePaths::Destroy();
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

Scene& GetScene()
{
    return Bench::GetOpenedScene<Scene>(
        "bench_effect_cache: no OpenGL device with program binaries, or no sample effects");
}

// A new cache is built in every pass, so its set-up is timed along with the twelve effects. The
// count guards the measurement: with 11 loaded and one compiled, MakeAll still succeeds, but 11 !=
// 12 reports an error.
void BM_VariantsFromCache(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state) {
        EffectCache cache(scene.device, scene.cached);
        if (!scene.MakeAll(cache) || cache.GetLoadedEffectCount() != scene.keys.size())
            state.SkipWithError("an effect did not come from the cache");
    }
}
BENCHMARK(BM_VariantsFromCache)->Unit(benchmark::kMillisecond);

void BM_VariantsCompiled(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state) {
        EffectCache cache(scene.device, scene.compiled);
        // The mirror of the check above: an effect that was not compiled would make this side look
        // too cheap.
        if (!scene.MakeAll(cache) || cache.GetCompiledEffectCount() != scene.keys.size())
            state.SkipWithError("an effect did not compile");
    }
}
BENCHMARK(BM_VariantsCompiled)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The last argument 0 keeps an SDL_VIDEODRIVER the caller has set. This has to come before the
    // first GetScene, which initialises the device.
    setenv("SDL_VIDEODRIVER", std::getenv("DISPLAY") ? "x11" : "offscreen", 0);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("Ratio (from the cache / compiled; below 1 the cache is faster):\n");
    reporter.PrintRatio("12 variants of UnlitParticle.fx, cache vs compile", "BM_VariantsFromCache",
                        "BM_VariantsCompiled");
    benchmark::Shutdown();
    return 0;
}
