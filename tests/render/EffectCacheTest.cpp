/*
 * Runs an effect cache against a real device and a temporary folder to check when an effect comes
 * from the cache file and when it is compiled. The fixture tests call RunOnce several times; each
 * call makes and destroys a cache, so what carries over is the file on disk. Between calls a test
 * edits sources, damages the file or changes the key or settings, then reads the counters to see
 * which way the effect was made. These tests skip when the driver gives no program binaries, a
 * case that has its own test. The remaining tests cover configuration names and the text form of
 * keys.
 */
#include "RenderTestSupport.h"

#include "core/files/BinaryIO.h"
#include "core/files/FileManager.h"
#include "core/text/HString.h"
#include "render/device/D3D9Device.h"
#include "render/device/Effect.h"
#include "render/device/EffectBuildSettings.h"
#include "render/device/EffectCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace Kestrum {
namespace {

using FileTestSupport::ScopedGamePaths;
using FileTestSupport::TemporaryFolder;
using RenderTestSupport::MountDisk;

// The shader uses Shared without declaring it, so it compiles only through the chain Common.fxh,
// then Sub/Leaf.fxh. The tests edit each of these three files in turn.
constexpr const char* MainSource = R"(#include "Common.fxh"
parameter float4 Tint : kestrum_Tint = 1, 1, 1, 1;
technique Main { pass P0 {
    vertex {{ layout(location = KESTRUM_POSITION) in vec3 p; void main() { gl_Position = vec4(p, 1.0); } }}
    fragment {{ out vec4 c; void main() { c = Tint * Shared; } }}
} }
)";
constexpr const char* CommonSource = "#include \"Sub/Leaf.fxh\"\n";
constexpr const char* LeafSource = "parameter float4 Shared : kestrum_Shared = 1, 1, 1, 1;\n";
constexpr const char* CachePath = "userdata/Effects/Effects_ShipPC.cache";

// One run of the game is one cache: it loads the file when made and saves it when destroyed.
class EffectCacheTest : public RenderTestSupport::RenderFixture<> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MountFiles());
        WriteEffect("Test/Main.fx", MainSource);
        WriteEffect("Test/Common.fxh", CommonSource);
        WriteEffect("Test/Sub/Leaf.fxh", LeafSource);
        ASSERT_NO_FATAL_FAILURE(StartDevice("effect cache test"));
        m_settings.cacheFolder = m_folder.GetEnginePath("userdata");
        m_key = EffectKey(FilePath::CreateContentFilePath("Effects\\Test\\Main.fx"));
        m_key.AddMacro(HString("UNLIT"), HString("1"));
    }
    void TearDown() override { StopRenderer(); }

    struct Run {
        std::uint32_t loaded = 0;
        std::uint32_t compiled = 0;
        std::uint32_t fromBinaries = 0;
        bool valid = false;
        bool hasParameter = false;
    };

    // Makes the key's effect in a new cache, which is then destroyed (saving the file when it compiled).
    Run RunOnce(const char* semantic = "kestrum_Shared")
    {
        Run run;
        EffectCache cache(m_device, m_settings);
        // The cache is asked for one effect only, so the counters read next tell whether that
        // effect was loaded from the file or compiled.
        Effect* const effect = cache.CreateEffect(m_key);
        run.loaded = cache.GetLoadedEffectCount();
        run.compiled = cache.GetCompiledEffectCount();
        if (effect) {
            Gfx::Effect* const native = effect->GetNativeEffect();
            run.fromBinaries = native->GetProgramsFromBinaries();
            run.valid = native->ValidateTechnique(native->GetTechnique(0)) == Gfx::Result::Ok;
            run.hasParameter = effect->GetParameterHandle(HString(semantic)).GetHandle() != 0;
            // The caller owns the effect and deletes it while the cache still exists. The cache
            // itself goes at the return, so any save is done when RunOnce comes back.
            delete effect;
        }
        return run;
    }

    // Asks whether the driver can hand out linked programs as binaries. Without them the cache
    // keeps nothing, so no later run could load and the tests that expect it skip.
    bool DriverSavesPrograms()
    {
        String driver;
        return m_device.GetProgramBinaryDriver(driver);
    }

    EffectBuildSettings m_settings;
    EffectKey m_key;
};

TEST_F(EffectCacheTest, ASecondRunMakesTheEffectFromTheFileInThePerUserFolder)
{
    if (!DriverSavesPrograms())
        GTEST_SKIP() << "the driver offers no program binary format";
    const Run first = RunOnce();
    EXPECT_EQ(first.compiled, 1u);
    EXPECT_EQ(first.loaded, 0u);
    EXPECT_TRUE(first.valid);

    // The header as the format gives it: magic string, version 12, 0, configuration 2, one entry.
    const std::string file = m_folder.ReadFile(CachePath);
    ASSERT_GT(file.size(), 41u);
    // The length 41 is passed because the text holds zero bytes that would otherwise end it. It
    // adds up as 4 bytes for the length 21, 21 bytes for the magic with its closing zero, and four
    // 32-bit words: 4 + 21 + 16 = 41. The words therefore start at offsets 25, 29, 33 and 37.
    const std::string header("\x15\0\0\0KESTRUM_EFFECT_CACHE\0\x0C\0\0\0\0\0\0\0\x02\0\0\0\x01\0\0\0", 41);
    EXPECT_EQ(file.substr(0, 41), header);
    // Nothing is written into the content folder.
    EXPECT_FALSE(std::filesystem::exists(m_folder / "game/Data/Content/Effects/Effects_ShipPC.cache"));

    const Run second = RunOnce();
    EXPECT_EQ(second.loaded, 1u);
    EXPECT_EQ(second.compiled, 0u);
    EXPECT_EQ(second.fromBinaries, 1u);
    EXPECT_TRUE(second.valid);
    // kestrum_Shared is declared two includes deep, so finding it shows that a loaded effect
    // brings back its parameters and not just its program.
    EXPECT_TRUE(second.hasParameter);
    // A run that compiled nothing leaves the file as it was.
    EXPECT_EQ(m_folder.ReadFile(CachePath), file);

    // Other macros are another key.
    m_key.AddMacro(HString("SKINNED"), HString("1"));
    EXPECT_EQ(RunOnce().compiled, 1u);
    EXPECT_EQ(RunOnce().loaded, 1u);
}

TEST_F(EffectCacheTest, AnEditedSourceOrIncludeIsCompiledAgainNeverServedStale)
{
    if (!DriverSavesPrograms())
        GTEST_SKIP() << "the driver offers no program binary format";
    struct Edit {
        const char* name;
        const char* file;
        std::string text;
        const char* semantic; // a parameter only the edited text declares
    };
    // Each edit declares a semantic that the unedited files lack, so finding it proves the new
    // text was compiled. The third edit renames only the semantic and keeps the variable Shared,
    // which the main source still needs.
    const Edit edits[] = {
        {"main source", "Main.fx", std::string("parameter float Extra : kestrum_Extra = 0;\n") + MainSource,
         "kestrum_Extra"},
        {"included file", "Common.fxh", std::string(CommonSource) + "parameter float Added : kestrum_Added = 0;\n",
         "kestrum_Added"},
        {"nested include", "Sub/Leaf.fxh", "parameter float4 Shared : kestrum_Renamed = 1, 1, 1, 1;\n",
         "kestrum_Renamed"},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        m_folder.WriteFile("game/Data/Content/Effects/Test/Main.fx", MainSource);
        m_folder.WriteFile("game/Data/Content/Effects/Test/Common.fxh", CommonSource);
        m_folder.WriteFile("game/Data/Content/Effects/Test/Sub/Leaf.fxh", LeafSource);
        // With the first texts restored, an entry left by the previous edit is out of date. This
        // run renews it, and the next must load, or the check after the edit would prove nothing.
        RunOnce();
        ASSERT_EQ(RunOnce().loaded, 1u);

        m_folder.WriteFile(std::string("game/Data/Content/Effects/Test/") + edit.file, edit.text);
        const Run edited = RunOnce(edit.semantic);
        // m_key is the same as before the edit, so the key alone would still find the old entry.
        // Only a check of the source text, included files too, can turn that entry down.
        EXPECT_EQ(edited.loaded, 0u);
        EXPECT_EQ(edited.compiled, 1u);
        EXPECT_TRUE(edited.hasParameter);
        // The renewed entry serves the next run.
        const Run next = RunOnce(edit.semantic);
        EXPECT_EQ(next.loaded, 1u);
        EXPECT_TRUE(next.hasParameter);
    }
}

TEST_F(EffectCacheTest, ADamagedOrForeignCacheFileIsDroppedAndRewritten)
{
    if (!DriverSavesPrograms())
        GTEST_SKIP() << "the driver offers no program binary format";
    RunOnce();
    const std::string good = m_folder.ReadFile(CachePath);
    // Overwrites one little-endian word in place, so the file keeps its size. The offsets used
    // below are those of the header: 25 version, 29 reserved word, 33 configuration, 37 entry
    // count.
    const auto setUInt32 = [](std::string& bytes, std::size_t offset, std::uint32_t value) {
        StoreUInt32LE(reinterpret_cast<std::uint8_t*>(bytes.data()) + offset, value);
    };
    struct Damage {
        const char* name;
        std::function<void(std::string&)> apply;
        bool accepted;
    };
    // Each case changes one thing in a copy of the good file. In the compiled text case, offset 12
    // in "Tint * Shared" is its last letter, so the stored text reads Sharex. The magic starts at
    // offset 4, after its length; putting its 20 characters in lower case leaves the closing zero
    // alone, and is the only change accepted.
    const Damage damages[] = {
        {"empty", [](std::string& bytes) { bytes.clear(); }, false},
        {"cut inside the header", [](std::string& bytes) { bytes.resize(30); }, false},
        {"header only", [](std::string& bytes) { bytes.resize(41); }, false},
        {"cut inside the entry", [](std::string& bytes) { bytes.resize(bytes.size() / 2); }, false},
        {"last byte missing", [](std::string& bytes) { bytes.pop_back(); }, false},
        {"version 11", [&](std::string& bytes) { setUInt32(bytes, 25, 11); }, false},
        {"reserved word set", [&](std::string& bytes) { setUInt32(bytes, 29, 1); }, false},
        {"written by the debug configuration", [&](std::string& bytes) { setUInt32(bytes, 33, 0); }, false},
        {"entry count beyond what the file holds", [&](std::string& bytes) { setUInt32(bytes, 37, 0x1FFFFFF); }, false},
        {"entry count two", [&](std::string& bytes) { setUInt32(bytes, 37, 2); }, false},
        {"entry count above the limit", [&](std::string& bytes) { setUInt32(bytes, 37, 0xFFFFFFFF); }, false},
        {"entry bytes damaged", [](std::string& bytes) { bytes[bytes.size() * 3 / 4] ^= 0x5A; }, false},
        {"compiled text damaged", [](std::string& bytes) { bytes[bytes.find("Tint * Shared") + 12] = 'x'; }, false},
        {"magic in other letter case", [](std::string& bytes) { std::memcpy(&bytes[4], "kestrum_effect_cache", 20); },
         true},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        std::string bytes = good;
        damage.apply(bytes);
        m_folder.WriteFile(CachePath, bytes);
        const Run run = RunOnce();
        EXPECT_EQ(run.loaded, damage.accepted ? 1u : 0u);
        EXPECT_EQ(run.compiled, damage.accepted ? 0u : 1u);
        EXPECT_TRUE(run.valid);
        // What compiled replaced the damaged file.
        if (!damage.accepted) {
            // The comparison is byte for byte, so it also relies on the same source compiling to
            // the same bytes each time.
            EXPECT_EQ(m_folder.ReadFile(CachePath), good);
        }
    }
}

TEST_F(EffectCacheTest, ABinaryTheDriverRefusesIsCompiledAndRenewed)
{
    if (!DriverSavesPrograms())
        GTEST_SKIP() << "the driver offers no program binary format";
    RunOnce();
    // The file ends with the one pass's program binary.
    std::string bytes = m_folder.ReadFile(CachePath);
    // Inverting the last 24 bytes changes the binary but not the size of the file, so this is not
    // one of the truncation cases above. The subtraction needs at least 24 bytes, which the header
    // alone provides.
    for (std::size_t index = bytes.size() - 24; index < bytes.size(); ++index)
        bytes[index] = static_cast<char>(~bytes[index]);
    m_folder.WriteFile(CachePath, bytes);

    const Run refused = RunOnce();
    EXPECT_EQ(refused.loaded, 0u);
    EXPECT_EQ(refused.compiled, 1u);
    EXPECT_TRUE(refused.valid);
    const Run next = RunOnce();
    EXPECT_EQ(next.loaded, 1u);
    EXPECT_EQ(next.fromBinaries, 1u);
}

TEST_F(EffectCacheTest, NotLoadingTheCacheCompilesEveryEffectAndRewritesTheFile)
{
    if (!DriverSavesPrograms())
        GTEST_SKIP() << "the driver offers no program binary format";
    RunOnce();
    // The extra text marks this copy of the file. A fresh compile may write the same bytes as
    // before, so only the missing mark shows later that the file was rewritten. Turning loadCache
    // off stops the reading but not the saving.
    m_folder.WriteFile(CachePath, m_folder.ReadFile(CachePath) + "trailing");
    m_settings.loadCache = false;
    const Run run = RunOnce();
    EXPECT_EQ(run.loaded, 0u);
    EXPECT_EQ(run.compiled, 1u);
    m_settings.loadCache = true;
    EXPECT_EQ(RunOnce().loaded, 1u);
    EXPECT_EQ(m_folder.ReadFile(CachePath).find("trailing"), std::string::npos);
}

TEST_F(EffectCacheTest, EachBuildConfigurationHasItsOwnFile)
{
    if (!DriverSavesPrograms())
        GTEST_SKIP() << "the driver offers no program binary format";
    m_settings.buildConfig = EffectCache::ParseBuildConfig(String("release"));
    EXPECT_EQ(RunOnce().compiled, 1u);
    EXPECT_TRUE(std::filesystem::exists(m_folder / "userdata/Effects/Effects_ReleasePC.cache"));
    EXPECT_FALSE(std::filesystem::exists(m_folder / CachePath));
    m_settings.buildConfig = EffectBuildConfigShip;
    // The Release file already holds this key, yet the Ship run compiles, because it looks only in
    // its own file. The run after it then loads from there.
    EXPECT_EQ(RunOnce().compiled, 1u);
    EXPECT_EQ(RunOnce().loaded, 1u);
}

// Names match in any letter case, and an unknown one such as "fast" falls back to Ship instead of
// failing.
TEST(EffectBuildSettingsTest, ConfigurationNamesAndFiles)
{
    struct Case {
        const char* value;
        EffectBuildConfig config;
        const char* file;
    };
    const Case cases[] = {
        {"Debug", EffectBuildConfigDebug, "Effects\\Effects_DebugPC.cache"},
        {"release", EffectBuildConfigRelease, "Effects\\Effects_ReleasePC.cache"},
        {"SHIP", EffectBuildConfigShip, "Effects\\Effects_ShipPC.cache"},
        {"fast", EffectBuildConfigShip, "Effects\\Effects_ShipPC.cache"},
        {"", EffectBuildConfigShip, "Effects\\Effects_ShipPC.cache"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(EffectCache::ParseBuildConfig(String(c.value)), c.config);
        EXPECT_STREQ(GetEffectCacheFileName(c.config), c.file);
    }
    // Without an engine: Ship, the cache read, and no folder, so nothing is kept across runs.
    const EffectBuildSettings settings = EffectBuildSettings::FromEngine();
    EXPECT_EQ(settings.buildConfig, EffectBuildConfigShip);
    EXPECT_TRUE(settings.loadCache);
    EXPECT_TRUE(settings.GetCacheFilePath().IsEmpty());
}

TEST(EffectKeyTest, TextFormRoundTripsAndMacroOrderDoesNotMatter)
{
    TemporaryFolder folder;
    ScopedGamePaths paths(folder);
    const FilePath path = FilePath::CreateContentFilePath("Effects\\Particles\\UnlitParticle.fx");
    const String file = path.GetAbsoluteFilename();

    EffectKey plain(path);
    EXPECT_EQ(std::string(plain.ToString().CStr()), "(EffectFilename=" + std::string(file.CStr()) + ")");
    EXPECT_TRUE(EffectKey(plain.ToString()) == plain);

    EffectKey ab(path);
    ab.AddMacro(HString("KESTRUM_FLIPBOOK"), HString("1"));
    ab.AddMacro(HString("KESTRUM_SOFT_PARTICLES"), HString("0"));
    EffectKey ba(path);
    ba.AddMacro(HString("KESTRUM_SOFT_PARTICLES"), HString("0"));
    ba.AddMacro(HString("KESTRUM_FLIPBOOK"), HString("1"));
    // Equality ignores the order in which macros were added, but it does count repeats, as the
    // keys once and twice show further down.
    EXPECT_TRUE(ab == ba);
    EXPECT_EQ(std::string(ab.ToString().CStr()),
              "(EffectFilename=" + std::string(file.CStr()) + ", KESTRUM_FLIPBOOK=1, KESTRUM_SOFT_PARTICLES=0)");
    EXPECT_TRUE(EffectKey(ab.ToString()) == ab);

    // A pair added twice is held twice.
    EffectKey once(path);
    once.AddMacro(HString("A"), HString("1"));
    EffectKey twice = once;
    twice.AddMacro(HString("A"), HString("1"));
    EXPECT_EQ(twice.GetMacros().GetSize(), 2u);
    EXPECT_FALSE(twice == once);

    // The file entry's name in any letter case; a text that is no table gives the empty key.
    const EffectKey lower(String("(effectfilename=") + file + ", A=1)");
    EXPECT_TRUE(lower == once);
    // The text after the closing bracket spoils the whole parse. What was read before it is not
    // kept, so the key has neither path nor macros.
    const EffectKey broken(String("(EffectFilename=") + file + ", A=1) x");
    EXPECT_FALSE(broken.GetPath().IsValid());
    EXPECT_EQ(broken.GetMacros().GetSize(), 0u);
}

// Without a program binary format the cache keeps nothing: every run compiles and no file is written.
TEST(EffectCacheWithoutBinariesTest, HoldsNothingAndEveryRunCompiles)
{
    TemporaryFolder folder;
    ScopedGamePaths paths(folder);
    // The variable turns off Mesa's shader cache and is set before the device starts. Binaries may
    // be offered even so, which is why the test asks the device and skips in that case.
    FileTestSupport::ScopedEnvironment noShaderCache("MESA_SHADER_CACHE_DISABLE", std::string("true"));
    ASSERT_TRUE(FileManager::Create(&MountDisk));
    folder.WriteFile("game/Data/Content/Effects/Test/Main.fx", MainSource);
    folder.WriteFile("game/Data/Content/Effects/Test/Common.fxh", CommonSource);
    folder.WriteFile("game/Data/Content/Effects/Test/Sub/Leaf.fxh", LeafSource);
    {
        D3D9Device device;
        device.SetUserDirectory(folder.GetEnginePath("userdata"));
        String error;
        ASSERT_TRUE(device.Initialize(String("effect cache test"), 0, nullptr, error)) << error.CStr();
        String driver;
        if (device.GetProgramBinaryDriver(driver)) {
            // GTEST_SKIP returns from the test at once, so the Destroy at its end would not be
            // reached.
            FileManager::Destroy();
            GTEST_SKIP() << "the driver offers program binaries all the same";
        }
        EffectBuildSettings settings;
        settings.cacheFolder = folder.GetEnginePath("userdata");
        const EffectKey key(FilePath::CreateContentFilePath("Effects\\Test\\Main.fx"));
        for (int run = 0; run < 2; ++run) {
            EffectCache cache(device, settings);
            EXPECT_FALSE(cache.IsEnabled());
            Effect* const effect = cache.CreateEffect(key);
            EXPECT_NE(effect, nullptr);
            delete effect;
            Effect* const again = cache.CreateEffect(key);
            EXPECT_NE(again, nullptr);
            delete again;
            // Both requests use the same key and the second compiles again: 2 compiles and 0
            // entries, as nothing is kept even within one cache.
            EXPECT_EQ(cache.GetCompiledEffectCount(), 2u);
            EXPECT_EQ(cache.GetCompiledEntryCount(), 0u);
        }
        EXPECT_FALSE(std::filesystem::exists(folder / CachePath));
    }
    FileManager::Destroy();
}

} // namespace
} // namespace Kestrum
