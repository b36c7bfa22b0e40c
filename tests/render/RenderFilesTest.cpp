/*
 * Checks the parts of the renderer that depend on files: effect sources and their includes, window
 * settings, default resolutions, aspect ratio and prepared textures. A test writes its files into
 * a temporary folder first and only then opens or constructs a device, because settings are read
 * at that point. Saving is checked by reading the file back, including what a failed save must
 * leave alone. The tests at the level of macros, mesh vertices and the graphics object list need
 * no files.
 */
#include "RenderTestSupport.h"

#include "core/files/FileManager.h"
#include "core/settings/IniFile.h"
#include "core/text/HString.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileReplace.h"
#include "render/device/BaseGraphicsObject.h"
#include "render/device/D3D9Device.h"
#include "render/device/Effect.h"
#include "render/device/EffectCache.h"
#include "render/device/InjectionMesh.h"
#include "render/device/Texture.h"
#include "render/device/VertexFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace Kestrum {
namespace {

// The device opens in the tests, after the files it reads are written.
class RenderFilesTest : public RenderTestSupport::RenderFixture<> {
protected:
    void SetUp() override
    {
        // A fatal failure inside MountFiles would only leave that function, so it is checked here
        // to stop the set-up too.
        ASSERT_NO_FATAL_FAILURE(MountFiles());
        m_device.SetUserDirectory(m_folder.GetEnginePath("userdata"));
    }
    void TearDown() override { StopRenderer(); }

    bool OpenDevice()
    {
        String error;
        const bool opened = m_device.Initialize(String("files test"), 0, nullptr, error);
        // ASSERT macros cannot be used in a function that returns a value. The error text is
        // reported here, and callers stop by asserting on the result.
        EXPECT_TRUE(opened) << error.CStr();
        return opened;
    }
};

// LeafValue is used but not declared, so the text compiles only when an include placed before it
// supplies the parameter.
constexpr const char* PassText = R"(
technique Main { pass P0 {
    vertex {{ layout(location = KESTRUM_POSITION) in vec3 p; void main() { gl_Position = vec4(p, 1.0); } }}
    fragment {{ out vec4 c; void main() { c = LeafValue; } }}
} }
)";

// The chain is Main.fx, Common.fxh beside it, Sub/Deep.fxh, then Leaf.fxh, which must be looked
// for in Sub because Deep.fxh is there. The pass needs LeafValue from that last file, so a wrong
// lookup at any step fails the compile.
TEST_F(RenderFilesTest, IncludesResolveAgainstTheFileThatHoldsThem)
{
    m_folder.WriteFile("game/Data/Content/Effects/Engine/Main.fx", std::string("#include \"Common.fxh\"\n") + PassText);
    m_folder.WriteFile("game/Data/Content/Effects/Engine/Common.fxh", "#include \"Sub/Deep.fxh\"\n");
    m_folder.WriteFile("game/Data/Content/Effects/Engine/Sub/Deep.fxh", "#include \"Leaf.fxh\"\n");
    m_folder.WriteFile("game/Data/Content/Effects/Engine/Sub/Leaf.fxh",
                       "parameter float4 LeafValue : kestrum_Leaf;\nparameter float4 Twin : kestrum_Leaf;\n");
    // A file of the same name beside the main file must not be the one found from Sub/Deep.fxh.
    m_folder.WriteFile("game/Data/Content/Effects/Engine/Leaf.fxh", "parameter broken\n");
    ASSERT_TRUE(OpenDevice());

    EffectBuildSettings settings;
    settings.buildConfig = EffectBuildConfigShip;
    EffectCache cache(m_device, settings);
    EffectKey key(FilePath::CreateContentFilePath("Effects\\Engine\\Main.fx"));
    key.AddMacro(HString("UNLIT"), HString("1"));
    Effect* const effect = cache.CreateEffect(key);
    ASSERT_NE(effect, nullptr);
    // A fresh compile adds an entry and marks the cache as having something new to store.
    EXPECT_TRUE(cache.IsDirty());
    EXPECT_EQ(cache.GetCompiledEntryCount(), 1u);
    // Two parameters share the semantic: the first wins.
    const EffectParameter leaf = effect->GetParameterHandle(HString("kestrum_Leaf"));
    Gfx::ParameterDesc desc;
    ASSERT_TRUE(effect->GetNativeEffect()->GetParameterDesc(leaf.GetHandle(), desc));
    EXPECT_EQ(desc.name, "LeafValue");
    EXPECT_NE(effect->GetTechniqueHandle(HString("Main")), 0u);
    // An unknown semantic gives handle 0, and setting a value through it fails quietly with false,
    // so callers need not check each parameter first.
    EXPECT_EQ(effect->GetParameterHandle(HString("kestrum_Missing")).GetHandle(), 0u);
    EXPECT_FALSE(effect->GetParameterHandle(HString("kestrum_Missing")).SetFloat(1.0f));
    // The caller owns the effect. Deleting it leaves the compiled data in the cache, which the
    // next request relies on.
    delete effect;

    // The second request is made from the stored compiled data.
    Effect* const again = cache.CreateEffect(key);
    ASSERT_NE(again, nullptr);
    // Still one entry: the same file and macros form the same key, so nothing was added.
    EXPECT_EQ(cache.GetCompiledEntryCount(), 1u);
    delete again;
}

TEST_F(RenderFilesTest, AMissingIncludeFailsTheCompile)
{
    m_folder.WriteFile("game/Data/Content/Effects/Bad.fx", std::string("#include \"Nowhere.fxh\"\n") + PassText);
    ASSERT_TRUE(OpenDevice());
    EffectCache cache(m_device);
    // Both a source whose include is missing and a source that is itself missing give null.
    EXPECT_EQ(cache.CreateEffect(EffectKey(FilePath::CreateContentFilePath("Effects\\Bad.fx"))), nullptr);
    EXPECT_EQ(cache.CreateEffect(EffectKey(FilePath::CreateContentFilePath("Effects\\Absent.fx"))), nullptr);
}

TEST(EffectMacrosTest, PlatformAndBuildSwitchesFollowThePairs)
{
    Vector<EffectKey::Macro, MemoryBudgets::Rendering> pairs;
    pairs.PushBack(EffectKey::Macro{HString("UNLIT"), HString("1")});
    // The given pairs come first and six switches follow, so one pair makes 7 macros. Platform 0
    // turns on the Windows switch and build 2 the ship switch; the others are still defined, as
    // "0", so that effects can test their value.
    const std::vector<Gfx::EffectMacro> macros = BuildEffectMacros(pairs, 0, 2);
    ASSERT_EQ(macros.size(), 7u);
    EXPECT_EQ(macros[0].name, "UNLIT");
    const char* const expected[6][2] = {{"PLATFORM_WINDOWS", "1"}, {"PLATFORM_XBOX", "0"}, {"PLATFORM_PS3", "0"},
                                        {"QUEN_DEBUG", "0"},       {"QUEN_RELEASE", "0"}, {"QUEN_SHIP", "1"}};
    for (int index = 0; index < 6; ++index) {
        EXPECT_EQ(macros[index + 1].name, expected[index][0]);
        EXPECT_EQ(macros[index + 1].value, expected[index][1]);
    }
    EffectMacros a;
    EffectMacros b;
    a.Add(HString("B"), HString("1"));
    a.Add(HString("A"), HString("2"));
    b.Add(HString("A"), HString("2"));
    b.Add(HString("B"), HString("1"));
    // Macros are kept sorted by name, so sets filled in a different order compare equal. In a, B
    // was added first and yet A is at the front.
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.GetMacros()[0].name, HString("A"));
}

TEST_F(RenderFilesTest, WindowSizesFromTheUserFileAreBoundedAndSavingKeepsOtherSections)
{
    // The width is too small and the height too large. Zero is replaced by the default of 800,
    // while 99999 is cut to the maximum.
    m_folder.WriteFile("userdata/gflconfig.ini",
                       "WindowWidth=0\nWindowHeight=99999\nVSync=False\n[Graphics]\nShadows=High\n");
    ASSERT_TRUE(OpenDevice());
    EXPECT_EQ(m_device.GetWidth(), 800);
    EXPECT_EQ(m_device.GetHeight(), static_cast<std::int32_t>(D3D9Device::MaxWindowSize));
    // A key the player rebinds while the game runs is written meanwhile, and stays too.
    m_folder.WriteFile("userdata/gflconfig.ini",
                       "WindowWidth=0\nWindowHeight=99999\nVSync=False\nPlayer.Jump=J\n[Graphics]\nShadows=High\n");
    // Saving has to merge into the file as it is now, not as it was when the device opened, or the
    // key written in between would be lost.
    EXPECT_TRUE(m_device.SaveSettings());
    const std::string saved = m_folder.ReadFile("userdata/gflconfig.ini");
    EXPECT_NE(saved.find("Player.Jump=J"), std::string::npos) << saved;
    // Numbers are written with two decimals and switches as True or False.
    EXPECT_NE(saved.find("WindowWidth=800.00"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Fullscreen=False"), std::string::npos) << saved;
    EXPECT_NE(saved.find("[Graphics]"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Shadows=High"), std::string::npos) << saved;
}

// A save writes a temporary file next to the real one and then replaces it, so a failure before
// the replacement leaves the old settings whole.
TEST_F(RenderFilesTest, AFailedSaveOfTheWindowSettingsReportsItAndKeepsTheOldFile)
{
    const std::string before = "WindowWidth=640.00\nWindowHeight=480.00\nVSync=True\n[Graphics]\nShadows=High\n";
    m_folder.WriteFile("userdata/gflconfig.ini", before);
    ASSERT_TRUE(OpenDevice());
    RenderDevice& device = m_device;
    // Changes the setting in memory from True to False, so a save that did reach the file would be
    // seen.
    m_device.ToggleVSync();
    // A folder where the new file would be written first makes it impossible to create.
    const std::string configPath = OS::ToNativePath(m_device.GetUserConfigPath().CStr());
    // Relies on the path being the same one that the save will use.
    const std::string temporary = OS::MakeTemporarySiblingPath(configPath.c_str());
    std::filesystem::create_directories(temporary);
    EXPECT_FALSE(device.SaveWindowSettings());
    EXPECT_EQ(m_folder.ReadFile("userdata/gflconfig.ini"), before);

    std::filesystem::remove_all(temporary);
    // With the obstacle gone the same call succeeds, and the toggled value was not lost by the
    // failed attempt.
    EXPECT_TRUE(device.SaveWindowSettings());
    const std::string saved = m_folder.ReadFile("userdata/gflconfig.ini");
    EXPECT_NE(saved.find("VSync=False"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Shadows=High"), std::string::npos) << saved;

    // A user folder below a plain file cannot be made at all.
    m_device.SetUserDirectory(m_folder.GetEnginePath("userdata/gflconfig.ini/below"));
    EXPECT_FALSE(device.SaveWindowSettings());
    EXPECT_EQ(m_folder.ReadFile("userdata/gflconfig.ini"), saved);
}

TEST_F(RenderFilesTest, WithoutAUserFileTheDefaultResolutionRowZeroApplies)
{
    // Row 0 is the general default. The row for device 4242 must not be picked for this one.
    m_folder.WriteFile("game/Data/Config/DefaultResolutions.csv",
                       "Device,Resolution Width,Resolution Height\n0,640,480\n4242,1920,1080\n");
    ASSERT_TRUE(OpenDevice());
    EXPECT_EQ(m_device.GetChosenMode().width, 640u);
    EXPECT_EQ(m_device.GetChosenMode().height, 480u);
    // The mode is already chosen when the device opens, but the back buffer takes its size only at
    // the recovery.
    ASSERT_TRUE(m_device.RecoverIfNeeded());
    EXPECT_EQ(m_device.GetGfxDevice().GetBackBufferWidth(), 640u);
}

TEST_F(RenderFilesTest, TheBackBufferViewportKeepsTheFixedAspectRatioOnScreen)
{
    struct Case {
        const char* aspect;
        std::uint32_t x, y, width, height;
    };
    // The window is 64 x 48. A ratio of 2.0 gives 64 / 2 = 32 rows with (48 - 32) / 2 = 8 above;
    // 1.0 gives 48 columns with (64 - 48) / 2 = 8 at the left; 4:3 fills it.
    const Case cases[] = {{"2.0", 0, 8, 64, 32}, {"1.0", 8, 0, 48, 48}, {"1.3333334", 0, 0, 64, 48}};
    m_folder.WriteFile("userdata/gflconfig.ini", "WindowWidth=64\nWindowHeight=48\n");
    for (const Case& test : cases) {
        m_folder.WriteFile("game/Data/Config/application.ini",
                           std::string("[Application]\nFixedAspectRatio=true\nFixedAspectRatioValue=") + test.aspect + "\n");
        // The file was read and cached before, so without this a later pass would see the ratio of
        // an earlier one.
        IniFile::InvalidateCachedFile(FilePath::CreateConfigFilePath("application.ini"));
        // Each ratio gets a new device, since the setting is not read again by one that is already
        // open.
        D3D9Device device;
        device.SetUserDirectory(m_folder.GetEnginePath("userdata"));
        String error;
        ASSERT_TRUE(device.Initialize(String("aspect"), 0, nullptr, error)) << error.CStr();
        ASSERT_TRUE(device.RecoverIfNeeded());
        device.BeginScene();
        device.Clear(1, Vector4D(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
        device.EndScene();
        std::vector<std::uint8_t> pixels;
        ASSERT_TRUE(device.GetGfxDevice().ReadPixels(nullptr, 0, 0, 64, 48, pixels));
        // The white clear reaches only the viewport, so the box around the white pixels is the
        // viewport. The minimums start at the far edge and the maximums at 0 so that the first
        // white pixel sets all four.
        std::uint32_t minX = 64, minY = 48, maxX = 0, maxY = 0;
        for (std::uint32_t y = 0; y < 48; ++y) {
            for (std::uint32_t x = 0; x < 64; ++x) {
                // Pixels take 4 bytes, and the first one is enough to tell white from the black
                // bars.
                if (pixels[(y * 64 + x) * 4] == 255) {
                    minX = std::min(minX, x);
                    minY = std::min(minY, y);
                    // One past the pixel, so that maximum minus minimum is the width.
                    maxX = std::max(maxX, x + 1);
                    maxY = std::max(maxY, y + 1);
                }
            }
        }
        EXPECT_EQ(minX, test.x) << test.aspect;
        EXPECT_EQ(minY, test.y) << test.aspect;
        EXPECT_EQ(maxX - minX, test.width) << test.aspect;
        EXPECT_EQ(maxY - minY, test.height) << test.aspect;
    }
}

TEST_F(RenderFilesTest, ApplicationSizesBelowOneBecomeOne)
{
    m_folder.WriteFile("game/Data/Config/application.ini",
                       "[Application]\nViewportWidth=0\nViewportHeight=-5\nVSync=true\nFullscreenOnMaximize=false\n");
    IniFile::InvalidateCachedFile(FilePath::CreateConfigFilePath("application.ini"));
    D3D9Device device;
    // The constructor alone reads these settings, with no Initialize. Zero and negative sizes are
    // raised to 1 here, whereas a zero width in the user's file gives 800.
    EXPECT_EQ(device.GetWindowSettings().width, 1);
    EXPECT_EQ(device.GetWindowSettings().height, 1);
    EXPECT_TRUE(device.GetWindowSettings().vsync);
    EXPECT_FALSE(device.GetFullscreenOnMaximize());
}

TEST_F(RenderFilesTest, TwoDimensionalTexturesComeOnlyFromPreparedFiles)
{
    ASSERT_TRUE(OpenDevice());
    const FilePath path = FilePath::CreateContentFilePath("Textures\\Box.png");
    const std::vector<std::uint8_t> flat = RenderTestSupport::MakeDds(1, 0x40404040u);
    const std::vector<std::uint8_t> volume = RenderTestSupport::MakeDds(2, 0x40404040u);
    // Neither file exists: the prepared one counts as current.
    BaseTexture* const texture = CreateTextureFromMemory(path, flat.data(), static_cast<std::uint32_t>(flat.size()));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 2u);
    std::uint32_t size = 0;
    // The memory size equals that of the whole prepared data passed in.
    EXPECT_TRUE(texture->GetMemorySize(size));
    EXPECT_EQ(size, flat.size());
    delete texture;

    // A source without an up-to-date prepared file now exists, so the source is the file chosen.
    m_folder.WriteFile("game/Source/Textures/Box.png", "newer source");
    EXPECT_EQ(ChooseTextureFile(path).GetFileType(), FileType::Png);
    // The data is the same as before; it is refused because the chosen file is no longer the
    // prepared one.
    EXPECT_EQ(CreateTextureFromMemory(path, flat.data(), static_cast<std::uint32_t>(flat.size())), nullptr);
    // A volume texture is exempt from that rule and is still made from the same path.
    BaseTexture* const volumeTexture = CreateTextureFromMemory(path, volume.data(), static_cast<std::uint32_t>(volume.size()));
    ASSERT_NE(volumeTexture, nullptr);
    EXPECT_EQ(volumeTexture->GetTextureType(), BaseTexture::TypeVolume);
    EXPECT_EQ(static_cast<Texture3d*>(volumeTexture)->GetDepth(), 2u);
    delete volumeTexture;
}

TEST(InjectionMeshTest, GridPointsSitOnTexelCentres)
{
    std::vector<float> vertices(3 * 2 * 3);
    InjectionMesh::ComputeVertices(3, 2, vertices.data());
    // A coordinate is index / (count - 1) plus half a texel, 0.5 / count. For three columns that
    // is 0 + 1/6, 1/2 + 1/6 = 2/3 and 1 + 1/6 = 7/6; for two rows, 0.25 and 1.25.
    const float expected[6][2] = {{1.0f / 6, 0.25f}, {2.0f / 3, 0.25f}, {7.0f / 6, 0.25f},
                                  {1.0f / 6, 1.25f}, {2.0f / 3, 1.25f}, {7.0f / 6, 1.25f}};
    for (int index = 0; index < 6; ++index) {
        EXPECT_FLOAT_EQ(vertices[index * 3], expected[index][0]);
        EXPECT_FLOAT_EQ(vertices[index * 3 + 1], expected[index][1]);
    }
    // One column and one row: the single point reads the centre texel.
    InjectionMesh::ComputeVertices(1, 1, vertices.data());
    // With a count of 1 the division by count - 1 is impossible, so the point is put at 0.5 and
    // the half texel of 0.5 brings it to 1.0.
    EXPECT_FLOAT_EQ(vertices[0], 1.0f);
    EXPECT_FLOAT_EQ(vertices[1], 1.0f);

    InjectionMesh mesh(8, 8, true, 20.0f, false, 0.0f);
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    mesh.ComputeGridSize(1000, 1000, columns, rows);
    // 1000 * 20 = 20000 columns is above the limit and is cut to it. The rows do not follow the
    // back buffer and stay at 8.
    EXPECT_EQ(columns, InjectionMesh::MaxGridSize);
    EXPECT_EQ(rows, 8u);
}

// Objects link themselves into one shared list when constructed, newest at the head. Deleting the
// head, then the tail, then the last one left covers each way of unlinking at an end. The checks
// need the list to be empty at the start, so no other graphics object may be alive.
TEST(GraphicsObjectListTest, DeletingKeepsTheListLinked)
{
    auto* const oldest = new BaseGraphicsObject();
    auto* const middle = new BaseGraphicsObject();
    auto* const newest = new BaseGraphicsObject();
    EXPECT_EQ(BaseGraphicsObject::GetHead(), newest);
    delete newest;
    EXPECT_EQ(BaseGraphicsObject::GetHead(), middle);
    EXPECT_EQ(middle->GetNext(), oldest);
    delete oldest;
    EXPECT_EQ(middle->GetNext(), nullptr);
    delete middle;
    EXPECT_EQ(BaseGraphicsObject::GetHead(), nullptr);
    EXPECT_EQ(BaseGraphicsObject::GetTail(), nullptr);
}

} // namespace
} // namespace Kestrum
