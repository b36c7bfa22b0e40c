/*
 * Checks how five kinds of effect track turn the properties of a bank into global material
 * parameters and precipitation settings. Banks are written as text, built into binary images and
 * loaded by the fixture's setup; a test then creates an effect by bank and name, advances the
 * manager, and reads back what the tracks wrote. The read-back goes through static lookups on the
 * scene manager, so results are seen as table contents and not through the tracks. Written values
 * outlive the effect that wrote them, so several checks depend on what was in the table before.
 * The texture, write and blend functions are also called directly, without an effect.
 */
#include "core/content/ContentEntry.h"
#include "core/content/ContentId.h"
#include "core/content/ContentLoadManager.h"
#include "core/files/CoreStartup.h"
#include "core/files/FilePath.h"
#include "core/jobs/JobManager.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "core/threads/Thread.h"
#include "fx/engine/FxFactory.h"
#include "fx/engine/FxUserData.h"
#include "fx/runtime/FxInstance.h"
#include "fx/runtime/Manager.h"
#include "game/level/CorvaneKdTreeSceneManager.h"
#include "game/level/campfire/CampfireEnvironmentTracks.h"
#include "game/level/campfire/CampfireMoment.h"
#include "render/device/D3D9Device.h"
#include "render/draw/MaterialParameter.h"
#include "render/draw/Renderer.h"
#include "render/draw/TextureManager.h"
#include "render/particles/PrecipitationRenderer.h"
#include "tests/core/files/FileTestSupport.h"
#include "tests/fx/runtime/FxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The five track types with their properties as the effects tool writes them.
const char* const EnvironmentBank = R"(
    bank CampfireEnvironment
    type ColorCorrection {
        property "LUT" String default ""
        property "Tint Color" IntegerKeyFrame default { 0 0 1 0 } }
    type Fog {
        property "Color" IntegerKeyFrame default { 0 0 1 0 }
        property "Distance Offset" Float default 0
        property "Density Range" FloatRange default 0 1
        property "Global Density" Float default 0
        property "Height Falloff" Float default 0
        property "Height Offset" Float default 0 }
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
        property "Indirect Lighting.Indirect Volume Cell Size" Float default 77
        property "Indirect Lighting.Injection Bias" Float default 11
        property "Shadows.Key Light Shadow Distance" Float default 12 }
    type Precipitation {
        property "Alpha" Float default 1
        property "Density" Float default 10
        property "Sub Image Count" Integer default 4
        property "Texture" String default "" }
    type ParticulateAccumulation {
        property "Texture" String default ""
        property "Tiling Factor" Float default 4 }
    fx Look id 1 duration 2 {
        component ColorCorrection start 0 end 2 {
            override "LUT" "Textures\\Grade"
            override "Tint Color" { 0 0x80FF0000 1 0x80FF0000 } }
        component Fog start 0 end 2 {
            override "Color" { 0 0xFF336699 1 0xFF336699 }
            override "Density Range" 0.2 0.9
            override "Global Density" 0.5
            override "Height Offset" -40 }
        component ParticulateAccumulation start 0 end 2 { override "Texture" "Textures\\Snow" } }
    fx Lighting id 2 duration 2 { component GlobalLighting start 0 end 2 }
    fx Rain id 3 duration 2 { component Precipitation start 0 end 2 }
    fx NoImages id 6 duration 2 { component Precipitation start 0 end 2 { override "Sub Image Count" -3 } }
    fx Dusk id 5 duration 4 {
        component Fog start 0 end 2 { override "Color" { 0 0xFF000000 1 0xFFFFFFFF } }
        component ColorCorrection start 0 end 2 { override "Tint Color" { 0 0 1 0xFF0000FF } } }
    fx Outside id 4 duration 2 {
        component ColorCorrection start 0 end 2 { override "LUT" "..\\Textures\\Grade" }
        component ParticulateAccumulation start 0 end 2 {
            override "Texture" "\\Textures\\Snow"
            override "Tiling Factor" 0 } }
)";

// The same types without the properties a test leaves out of the definition.
const char* const BareBank = R"(
    bank CampfireBare
    type Fog { }
    type ColorCorrection { }
    fx BareLook id 1 duration 2 {
        component Fog start 0 end 2
        component ColorCorrection start 0 end 2 }
)";

// A device, the renderer with its global parameters and precipitation, a texture manager over a content load
// manager, and an effects runtime with the five environment factories.
class CampfireEnvironmentTrackTest : public ::testing::Test {
protected:
    // The device is initialised before the texture manager and the renderer, which are both
    // constructed over it, and the banks are loaded last. A fatal assertion here makes GoogleTest
    // skip the test body but still run TearDown, so members may be null there.
    void SetUp() override
    {
        SetMainThreadId(Thread::GetThisThreadId());
        ASSERT_TRUE(CoreInitialize(m_folder.GetEnginePath()));
        m_device.SetUserDirectory(m_folder.GetEnginePath("userdata"));
        String error;
        ASSERT_TRUE(m_device.Initialize(String("campfire environment"), 0, nullptr, error)) << error.CStr();
        m_jobs = std::make_unique<JobManager>(2);
        m_content = std::make_unique<ContentLoadManager>();
        m_textures = std::make_unique<TextureManager>(m_device);
        m_renderer = std::make_unique<Renderer>(m_device);
        // The order of the two images matters: the preview test passes element 0 as the bank that
        // holds Look.
        m_images.push_back(FxTest::BuildImage(EnvironmentBank));
        m_images.push_back(FxTest::BuildImage(BareBank));
        m_manager = Lumora::CreateManager();
        ASSERT_NE(m_manager, nullptr);
        // Pointers into the images are taken only after both have been added, so no later growth
        // of the outer vector takes place while the manager is using them.
        for (const std::vector<std::uint8_t>& image : m_images)
            ASSERT_TRUE(m_manager->LoadBank(image.data(), image.size()));
    }

    // The effects manager goes first, while the renderer, textures and content its tracks work
    // with still exist; the core is shut down after the objects created on top of it. The manager
    // is checked because setup may have stopped before creating it, and resetting an empty
    // unique_ptr does nothing, which also covers the test that drops the renderer itself.
    void TearDown() override
    {
        if (m_manager)
            Lumora::DestroyManager(m_manager);
        m_renderer.reset();
        m_textures.reset();
        m_content.reset();
        m_jobs.reset();
        CoreShutdown();
    }

    // The user data is how a track gets to know its moment; most callers leave it null. The
    // returned instance is not checked here, so callers test IsValid or the result of TrackOf
    // before relying on it.
    Lumora::FxInstance Play(const char* bank, const char* name, IFxUserData* userData = nullptr)
    {
        return m_manager->CreateFx(bank, name, ToFxUserData(userData));
    }

    // The index follows the order of the components in the bank text: in Look the particulate
    // track is 2 because Fog sits between, in Outside it is 1. An index past the end or a
    // component of another class gives null, so one null check covers both mistakes.
    template <class Track>
    static Track* TrackOf(const Lumora::FxInstance& fx, std::uint32_t index = 0)
    {
        return index < fx.GetComponentCount() ? dynamic_cast<Track*>(fx.GetComponentsBegin()[index].component)
                                               : nullptr;
    }

    // The lookup returns only the base interface, so the kind is compared before the static_cast.
    // Callers must pass a kind that belongs to the Parameter class, as nothing ties the two
    // together at compile time.
    template <class Parameter>
    static const Parameter* Global(const char* name, std::int32_t kind)
    {
        const IMaterialParameter* const parameter = CorvaneKdTreeSceneManager::GetGlobalMaterialParameter(HString(name));
        if (!parameter || parameter->GetType() != kind)
            return nullptr;
        return static_cast<const Parameter*>(parameter);
    }
    // NaN compares unequal to every number, itself included, so a missing parameter or one of
    // another type fails the caller's comparison instead of passing as 0.
    static float GlobalFloat(const char* name)
    {
        const auto* const parameter = Global<FloatMaterialParameter>(name, MaterialParameterKind::Float);
        return parameter ? parameter->GetValue() : std::numeric_limits<float>::quiet_NaN();
    }
    // Tries the two, three and four component kinds in turn and fills the unused components with
    // 0, so one expected type serves them all. If none matches, all four components are NaN and
    // each comparison fails.
    static Vector4D GlobalVector(const char* name)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        if (const auto* const v2 = Global<Vector2MaterialParameter>(name, MaterialParameterKind::Vector2))
            return Vector4D(v2->GetValue().x, v2->GetValue().y, 0.0f, 0.0f);
        if (const auto* const v3 = Global<Vector3MaterialParameter>(name, MaterialParameterKind::Vector3))
            return Vector4D(v3->GetValue().x, v3->GetValue().y, v3->GetValue().z, 0.0f);
        if (const auto* const v4 = Global<Vector4MaterialParameter>(name, MaterialParameterKind::Vector4))
            return v4->GetValue();
        return Vector4D(nan, nan, nan, nan);
    }
    // The address 1 is only a marker that keeps a missing parameter apart from one holding a null
    // pointer. It may be compared but must not be followed.
    static TextureHandle GlobalTexture(const char* name)
    {
        const auto* const parameter = Global<TextureMaterialParameter>(name, MaterialParameterKind::Texture);
        return parameter ? parameter->GetValue() : TextureHandle(reinterpret_cast<BaseTexture*>(1));
    }
    // A bool has no spare value to stand for absence, so the failure is recorded here; otherwise a
    // missing parameter would satisfy a caller that expects false.
    static bool GlobalBool(const char* name)
    {
        const auto* const parameter = Global<BoolMaterialParameter>(name, MaterialParameterKind::Bool);
        EXPECT_NE(parameter, nullptr) << name;
        return parameter && parameter->GetValue();
    }

    // The expected value is written in the padded form GlobalVector returns: a two-component
    // parameter needs 0 in z and w.
    struct VectorRow {
        const char* parameter;
        Vector4D expected;
    };
    // The tolerance of 1e-5 is far below one colour byte step, 1 / 255 or about 0.0039, so a
    // colour that is off by a single byte value still fails.
    static void ExpectVectors(const std::vector<VectorRow>& rows)
    {
        for (const VectorRow& row : rows) {
            SCOPED_TRACE(row.parameter);
            const Vector4D value = GlobalVector(row.parameter);
            EXPECT_NEAR(value.x, row.expected.x, 1e-5f);
            EXPECT_NEAR(value.y, row.expected.y, 1e-5f);
            EXPECT_NEAR(value.z, row.expected.z, 1e-5f);
            EXPECT_NEAR(value.w, row.expected.w, 1e-5f);
        }
    }

    FileTestSupport::TemporaryFolder m_folder;
    D3D9Device m_device;
    std::unique_ptr<JobManager> m_jobs;
    std::unique_ptr<ContentLoadManager> m_content;
    std::unique_ptr<TextureManager> m_textures;
    std::unique_ptr<Renderer> m_renderer;
    // Owns the bank bytes for the whole test; LoadBank and HandlePreview are given raw pointers
    // into them.
    std::vector<std::vector<std::uint8_t>> m_images;
    // Created and released through the library's own functions, hence a plain pointer that
    // TearDown has to hand back.
    Lumora::Manager* m_manager = nullptr;
    // As members, the factories exist before SetUp loads the banks and are destroyed only after
    // TearDown has destroyed the manager.
    FxFactory<Campfire_FxColorCorrection> m_colorCorrectionFactory;
    FxFactory<Campfire_FxFog> m_fogFactory;
    FxFactory<Campfire_FxGlobalLighting> m_lightingFactory;
    FxFactory<Campfire_FxPrecipitation> m_precipitationFactory;
    FxFactory<Campfire_FxParticulateAccumulation> m_particulateFactory;
};

// The conversions read back from the renderer's parameter table: the density range inverted, the tint's bytes over
// 255 with its alpha, the fog colour without alpha, tiling factors (t, 2 t, 1 / t), and for a definition without
// the properties the defaults (unbound range (0, 1) writes (1, 0), a transparent black tint).
TEST_F(CampfireEnvironmentTrackTest, ConversionsReachTheGlobalParameters)
{
    {
        Lumora::FxInstance fx = Play("CampfireEnvironment", "Look");
        ASSERT_TRUE(fx.IsValid());
        ASSERT_NE(TrackOf<Campfire_FxColorCorrection>(fx, 0), nullptr);
        m_manager->Update(1.0f);
        // Worked from Look: the range 0.2 to 0.9 becomes 1 - 0.2 = 0.8 and 1 - 0.9 = 0.1. The tint
        // 0x80FF0000 has alpha 0x80 = 128 and red 255. Look does not override the tiling factor,
        // so the type's default of 4 gives 4, 8 and 0.25.
        ExpectVectors({
            {"FogDensityMinMax", Vector4D(0.8f, 0.1f, 0.0f, 0.0f)},
            {"ColorCorrectionTintColor", Vector4D(1.0f, 0.0f, 0.0f, 128.0f / 255.0f)},
            {"FogColor", Vector4D(0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 0.0f)},
            {"ParticulateTilingFactors", Vector4D(4.0f, 8.0f, 0.25f, 0.0f)},
        });
        EXPECT_FLOAT_EQ(GlobalFloat("FogGlobalDensity"), 0.5f);
        EXPECT_FLOAT_EQ(GlobalFloat("FogHeightOffset"), -40.0f);
        // Look leaves this property alone, so the value comes from the default in the type
        // definition.
        EXPECT_FLOAT_EQ(GlobalFloat("FogHeightFalloff"), 0.0f);
        // The table's texture through the texture manager (shown as a stand-in until it has loaded).
        EXPECT_TRUE(GlobalBool("UseColorCorrectionLUT"));
        EXPECT_FALSE(GlobalTexture("ColorCorrectionLUT").IsEmpty());
        EXPECT_FALSE(GlobalTexture("ParticulateAccumulationTexture").IsEmpty());
        fx.Stop(true);
    }
    // What the tracks wrote last stays after they end.
    EXPECT_NEAR(GlobalVector("ColorCorrectionTintColor").w, 128.0f / 255.0f, 1e-5f);

    // Played second on purpose: Look's values are still in the table, so the zeros and the (1, 0)
    // below can only appear if the bare tracks really write their defaults.
    Lumora::FxInstance bare = Play("CampfireBare", "BareLook");
    ASSERT_TRUE(bare.IsValid());
    m_manager->Update(1.0f);
    ExpectVectors({
        {"FogDensityMinMax", Vector4D(1.0f, 0.0f, 0.0f, 0.0f)},
        {"ColorCorrectionTintColor", Vector4D(0.0f, 0.0f, 0.0f, 0.0f)},
        {"FogColor", Vector4D(0.0f, 0.0f, 0.0f, 0.0f)},
    });
    // Look had switched the table on, so this also shows that a track without a table switches it
    // off and empties the texture.
    EXPECT_FALSE(GlobalBool("UseColorCorrectionLUT"));
    EXPECT_TRUE(GlobalTexture("ColorCorrectionLUT").IsEmpty());
    bare.Stop(true);
}

// Content texts that are rooted or climb out of the content folder name no texture: the table is off, particulate
// falls back to the renderer's null texture, and a tiling factor of 0 gives 0 for its reciprocal, not infinity.
TEST_F(CampfireEnvironmentTrackTest, TexturesOutsideTheContentFolderAndZeroTilingAreRefused)
{
    // The fifth text enters one folder and climbs two, ending one level above the content folder,
    // so looking only for a leading ".." would not catch it.
    const char* const refused[] = {"..\\Textures\\Grade", "\\Textures\\Grade", "/Textures/Grade", "C:\\Grade",
                                   "Textures\\..\\..\\Grade", ""};
    for (const char* text : refused)
        EXPECT_TRUE(LoadTextureFromText(text, "test").IsEmpty()) << text;
    // The counterpart to the refusals: a relative path inside the folder is accepted. The fixture
    // writes no such file, so a handle that is not empty says the name was accepted, not that an
    // image has loaded.
    EXPECT_FALSE(LoadTextureFromText("Textures\\Grade", "test").IsEmpty());

    Lumora::FxInstance fx = Play("CampfireEnvironment", "Outside");
    ASSERT_TRUE(fx.IsValid());
    m_manager->Update(1.0f);
    EXPECT_FALSE(GlobalBool("UseColorCorrectionLUT"));
    EXPECT_TRUE(GlobalTexture("ColorCorrectionLUT").IsEmpty());
    // Checked first so that the comparison below cannot succeed merely because both sides are
    // null.
    ASSERT_NE(m_renderer->GetNullTexture(), nullptr);
    EXPECT_EQ(GlobalTexture("ParticulateAccumulationTexture"), TextureHandle(m_renderer->GetNullTexture()));
    ExpectVectors({{"ParticulateTilingFactors", Vector4D(0.0f, 0.0f, 0.0f, 0.0f)}});
    fx.Stop(true);

    const Vector3D four = MakeParticulateTilingFactors(4.0f);
    EXPECT_FLOAT_EQ(four.z, 0.25f);
    // Both signs of zero are tried because plain division would give plus infinity for one and
    // minus infinity for the other.
    EXPECT_EQ(MakeParticulateTilingFactors(0.0f).z, 0.0f);
    EXPECT_EQ(MakeParticulateTilingFactors(-0.0f).z, 0.0f);
}

// Prefetching asks for the texture a track names, and for nothing when its text leaves the content folder.
TEST_F(CampfireEnvironmentTrackTest, PrefetchAsksOnlyForTexturesInsideTheContentFolder)
{
    const HString texture("Texture");
    // The expected ids are built from the same texts the bank uses, so they match what the tracks
    // should request.
    const ContentId grade(FilePath::CreateContentFilePath(String("Textures\\Grade")));
    const ContentId snow(FilePath::CreateContentFilePath(String("Textures\\Snow")));
    ASSERT_TRUE(grade.IsValid());
    {
        // This effect has to come before Look: once Look has requested the two textures, their
        // state is no longer Unknown and the check would prove nothing. No Update runs in this
        // test, so the requests come from the prefetch calls and not from stepping the tracks.
        Lumora::FxInstance outside = Play("CampfireEnvironment", "Outside");
        ASSERT_NE(TrackOf<Campfire_FxParticulateAccumulation>(outside, 1), nullptr);
        TrackOf<Campfire_FxColorCorrection>(outside, 0)->PrecacheContent(true);
        TrackOf<Campfire_FxParticulateAccumulation>(outside, 1)->PrecacheContent(true);
        EXPECT_EQ(m_content->GetState(texture, grade), ContentState::Unknown);
        EXPECT_EQ(m_content->GetState(texture, snow), ContentState::Unknown);
        outside.Destroy();
    }
    Lumora::FxInstance look = Play("CampfireEnvironment", "Look");
    TrackOf<Campfire_FxColorCorrection>(look, 0)->PrecacheContent(true);
    TrackOf<Campfire_FxParticulateAccumulation>(look, 2)->PrecacheContent(true);
    // Only a change from Unknown is asked for, so the result does not depend on how far the
    // loading has got.
    EXPECT_NE(m_content->GetState(texture, grade), ContentState::Unknown);
    EXPECT_NE(m_content->GetState(texture, snow), ContentState::Unknown);
    look.Destroy();
}

// A value that is not finite leaves the parameter as last written; a parameter of another type is replaced.
TEST_F(CampfireEnvironmentTrackTest, NonFiniteValuesKeepTheLastGoodValue)
{
    const HString density("FogGlobalDensity");
    CampfireEnvironment::WriteParameter(density, 0.25f);
    CampfireEnvironment::WriteParameter(density, std::numeric_limits<float>::quiet_NaN());
    CampfireEnvironment::WriteParameter(density, std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(GlobalFloat("FogGlobalDensity"), 0.25f);
    // One bad component rejects the whole vector: the finite 0.5 is not written either. The (1, 0)
    // expected next is what the table already held, as this test plays no track and writes nothing
    // else to that name.
    CampfireEnvironment::WriteParameter(HString("FogDensityMinMax"),
                                        Vector2D(0.5f, std::numeric_limits<float>::infinity()));
    ExpectVectors({{"FogDensityMinMax", Vector4D(1.0f, 0.0f, 0.0f, 0.0f)}});
    // The name held a float until now. After this write the float lookup would no longer match its
    // kind, while GlobalVector finds the two-component value.
    CampfireEnvironment::WriteParameter(density, Vector2D(1.0f, 2.0f));
    ExpectVectors({{"FogGlobalDensity", Vector4D(1.0f, 2.0f, 0.0f, 0.0f)}});
}

// Every step writes eleven parameters; the indirect volume's cell size is written only by an edit in preview.
TEST_F(CampfireEnvironmentTrackTest, GlobalLightingWritesTheCellSizeOnlyWhenEdited)
{
    // The parameter must already exist as a float before the track plays: a NaN read here would
    // make the comparison in the loop fail, since NaN does not equal itself.
    const float cellSizeBefore = GlobalFloat("IndirectVolumeCellSize");
    Lumora::FxInstance fx = Play("CampfireEnvironment", "Lighting");
    auto* const track = TrackOf<Campfire_FxGlobalLighting>(fx);
    ASSERT_NE(track, nullptr);
    m_manager->Update(0.5f);
    for (std::uint32_t index = 0; index < Campfire_FxGlobalLighting::ParameterCount; ++index) {
        const char* const name = Campfire_FxGlobalLighting::GetParameterName(index);
        // The bank numbers its defaults 1 to 12 in the order of the parameter indices, so index 0
        // expects 1 and index 11 expects 12, and two swapped parameters would show. The cell size
        // breaks the row with 77, so an unwanted write of it is noticed. Reordering either list
        // means changing the other.
        const float expected =
            index == Campfire_FxGlobalLighting::CellSizeIndex ? cellSizeBefore : static_cast<float>(index + 1);
        EXPECT_FLOAT_EQ(GlobalFloat(name), expected) << name;
    }
    // Takes the property name from the bank, not the parameter name, and writes at once without
    // another Update. The return value says whether the name was one the track handles, which
    // "Name" is not.
    EXPECT_TRUE(track->OnPropertyChanged("Indirect Lighting.Indirect Volume Cell Size"));
    EXPECT_FLOAT_EQ(GlobalFloat("IndirectVolumeCellSize"), 77.0f);
    EXPECT_FALSE(track->OnPropertyChanged("Name"));
    fx.Stop(true);
}

// The renderer's settings blend from what they were at the start to the track's own: floats straight, the image
// count cut towards zero (1 to 4 half-way is 2), and at the end the track's own.
TEST_F(CampfireEnvironmentTrackTest, PrecipitationBlendsFromTheSavedSettings)
{
    PrecipitationRenderer* const precipitation = CorvaneKdTreeSceneManager::GetPrecipitationRenderer();
    ASSERT_NE(precipitation, nullptr);
    PrecipitationSettings before;
    // Set before the effect is created, because the track saves the renderer's settings when it
    // starts and blends from that copy.
    before.density = 2.0f;
    precipitation->SetSettings(before);

    Lumora::FxInstance fx = Play("CampfireEnvironment", "Rain");
    auto* const track = TrackOf<Campfire_FxPrecipitation>(fx);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetTargetSettings().subImageCount, 4u);
    // One second into a two second track is a blend of 0.5: density 2 + (10 - 2) * 0.5 = 6, and
    // the image count 1 + (4 - 1) * 0.5 = 2.5, cut to 2.
    m_manager->Update(1.0f);
    EXPECT_FLOAT_EQ(track->GetSavedSettings().density, 2.0f);
    EXPECT_FLOAT_EQ(precipitation->GetSettings().density, 6.0f);
    EXPECT_FLOAT_EQ(precipitation->GetSettings().alpha, 0.5f);
    EXPECT_EQ(precipitation->GetSettings().subImageCount, 2u);
    // Brings the track to its end, where the target values must be reached exactly and not stop at
    // the last blended step.
    m_manager->Update(2.0f);
    EXPECT_FLOAT_EQ(precipitation->GetSettings().density, 10.0f);
    EXPECT_EQ(precipitation->GetSettings().subImageCount, 4u);
    fx.Stop(true);

    // A count below one would wrap round in the renderer's unsigned field: it reads as the default, one.
    Lumora::FxInstance noImages = Play("CampfireEnvironment", "NoImages");
    ASSERT_NE(TrackOf<Campfire_FxPrecipitation>(noImages), nullptr);
    // The bank asks for -3, which as a 32-bit unsigned number would be 4294967293 images.
    EXPECT_EQ(TrackOf<Campfire_FxPrecipitation>(noImages)->GetTargetSettings().subImageCount, 1u);
    noImages.Stop(true);
}

// Fog samples its key frames at the track's own time and has written its end values once its window has passed;
// colour correction's tint stays as its last step left it.
TEST_F(CampfireEnvironmentTrackTest, FogAndTintFollowTheTrackTimeAndStayAfterTheEnd)
{
    // The effect lasts 4 seconds but both components end at 2, so the later Update finds the
    // tracks finished while the effect itself is still running.
    Lumora::FxInstance fx = Play("CampfireEnvironment", "Dusk");
    ASSERT_TRUE(fx.IsValid());
    m_manager->Update(1.0f);
    // Half-way between 0x00 and 0xFF is 127.5, which is cut to 127 or 0x7F; rounding up to 128
    // would differ by about 0.004 and fail.
    const float half = 0x7F / 255.0f;
    ExpectVectors({{"FogColor", Vector4D(half, half, half, 0.0f)}});
    m_manager->Update(2.5f);
    // The tint's last key 0xFF0000FF is opaque blue, so blue and alpha are 1.
    ExpectVectors({{"FogColor", Vector4D(1.0f, 1.0f, 1.0f, 0.0f)},
                   {"ColorCorrectionTintColor", Vector4D(0.0f, 0.0f, 1.0f, 1.0f)}});
    // The same rows are checked again after stopping, because Stop must not put the earlier values
    // back.
    fx.Stop(true);
    ExpectVectors({{"FogColor", Vector4D(1.0f, 1.0f, 1.0f, 0.0f)},
                   {"ColorCorrectionTintColor", Vector4D(0.0f, 0.0f, 1.0f, 1.0f)}});
}

// Without a renderer the precipitation track saves the defaults at its start and writes nothing; nothing fails.
TEST_F(CampfireEnvironmentTrackTest, PrecipitationWithoutARendererWritesNothing)
{
    // Dropped before the effect is created, so the track already finds no precipitation renderer
    // when it starts and has nothing to read settings from.
    m_renderer.reset();
    ASSERT_EQ(CorvaneKdTreeSceneManager::GetPrecipitationRenderer(), nullptr);
    Lumora::FxInstance fx = Play("CampfireEnvironment", "Rain");
    auto* const track = TrackOf<Campfire_FxPrecipitation>(fx);
    ASSERT_NE(track, nullptr);
    m_manager->Update(1.0f);
    // These are the values of default-constructed settings: 0.1 for the camera factor, 0 for
    // density.
    EXPECT_FLOAT_EQ(track->GetSavedSettings().cameraMovementFactor, 0.1f);
    EXPECT_FLOAT_EQ(track->GetSavedSettings().density, 0.0f);
    // Goes on to the track's end as well, so both the blending step and the final write are run
    // without a renderer.
    m_manager->Update(2.0f);
    EXPECT_EQ(CorvaneKdTreeSceneManager::GetPrecipitationRenderer(), nullptr);
}

// Exercises the blend alone, so it needs no device or fixture. A texture cannot be mixed, so it
// changes over at t = 0.5, with 0.5 itself already on the new side; the other fields blend at the
// same t.
TEST(CampfirePrecipitationBlend, TextureSwitchesAtHalfWay)
{
    PrecipitationSettings from;
    PrecipitationSettings to;
    // The indices only make the two handles distinguishable; they are compared as numbers and no
    // texture is looked up.
    from.texture.SetIndex(1);
    to.texture.SetIndex(2);
    to.subImageCount = 4;
    to.width = 8.0f;
    const struct {
        float t;
        std::uint32_t texture;
        std::uint32_t images;
        float width;
    } rows[] = {{0.0f, 1, 1, 0.0f}, {0.4999f, 1, 2, 3.9992f}, {0.5f, 2, 2, 4.0f}, {1.0f, 2, 4, 8.0f}};
    for (const auto& row : rows) {
        const PrecipitationSettings blended = PrecipitationSettings::Blend(from, to, row.t);
        EXPECT_EQ(blended.texture.GetIndex(), row.texture) << row.t;
        EXPECT_EQ(blended.subImageCount, row.images) << row.t;
        EXPECT_NEAR(blended.width, row.width, 1e-4f) << row.t;
        // Neither side changes this field, so blending two equal defaults must return the default
        // at every t.
        EXPECT_NEAR(blended.cameraMovementFactor, 0.1f, 1e-6f) << row.t;
    }
}

// A colour-correction track of a moment that is not previewing leaves its tint when it goes; one of a previewed
// moment clears it.
TEST_F(CampfireEnvironmentTrackTest, ColourCorrectionClearsItsTintWhenDestroyedOnlyInPreview)
{
    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "previewed" : "playing");
        IniFile file;
        ASSERT_TRUE(file.ParseText(String("[Moment]\nCampfireEffectName=Look\n"), String("test"), false));
        // Declared before the effect instance, so it is destroyed after it; the track keeps the
        // moment's address and asks it about previewing.
        CampfireMoment moment;
        moment.LoadSettings(*file.GetSection(String("Moment")));
        Lumora::FxInstance fx;
        // Both routes must tie the track to the same moment. The preview route gets the bank's
        // bytes and fills in the instance itself, while the playing route passes the moment as
        // user data.
        if (preview)
            ASSERT_TRUE(moment.HandlePreview(*m_manager, m_images[0].data(), "Look", fx));
        else
            fx = Play("CampfireEnvironment", "Look", &moment);
        auto* const track = TrackOf<Campfire_FxColorCorrection>(fx);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->GetMoment(), &moment);
        EXPECT_EQ(moment.IsPreviewing(), preview);
        m_manager->Update(0.5f);
        // Confirms that this pass has written Look's tint, so a zero after the destruction is a
        // real clearing and not a leftover.
        EXPECT_NEAR(GlobalVector("ColorCorrectionTintColor").w, 128.0f / 255.0f, 1e-5f);
        // Destroyed by hand while the moment is still alive and in its preview state, since the
        // tint is cleared as the track goes.
        fx.Destroy();
        const Vector4D tint = GlobalVector("ColorCorrectionTintColor");
        // Look's tint has red 1 and alpha 128 / 255, so these two components tell a kept tint from
        // a cleared one; its green and blue are 0 either way.
        EXPECT_NEAR(tint.x, preview ? 0.0f : 1.0f, 1e-5f);
        EXPECT_NEAR(tint.w, preview ? 0.0f : 128.0f / 255.0f, 1e-5f);
    }
}

} // namespace
} // namespace Kestrum::Test
