#include "core/math/NurbsCurve.h"
#include "core/objects/Object.h"
#include "game/level/CorvaneCamera.h"
#include "game/level/CorvaneKdTreeSceneManager.h"
#include "game/level/campfire/CampfireCameraTrack.h"
#include "game/level/campfire/CampfireMoment.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "render/device/D3D9Device.h"
#include "render/draw/MaterialParameter.h"
#include "render/draw/RenderPass.h"
#include "render/draw/Renderer.h"
#include "render/particles/PrecipitationRenderer.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/level/LevelObjectSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

#ifdef KESTRUM_SCRIPTS_DIR
CampfireMoment* FindGateMomentForView()
{
    for (std::uint32_t index = 0; index < CampfireMoment::GetMomentCount(); ++index) {
        CampfireMoment* const moment = CampfireMoment::GetMoment(index);
        if (moment && moment->GetOwner() && GetObjectLocalName(*moment->GetOwner()) == String("CampfireGate"))
            return moment;
    }
    return nullptr;
}

// The global parameters the gate's view tracks change and put back at the end.
const char* const GateLookParameters[] = {
    "FogColor",
    "FogDistanceOffset",
    "FogDensityMinMax",
    "FogGlobalDensity",
    "FogHeightFalloff",
    "FogHeightOffset",
    "UseColorCorrectionLUT",
    "ColorCorrectionLUT",
    "ColorCorrectionTintColor",
    "AmbientOcclusionDarkness",
    "AmbientOcclusionFarRange",
    "AmbientOcclusionNearRange",
    "AmbientOcclusionRadius",
    "BloomFilterWidth",
    "BloomThreshold",
    "DirectLightingScale",
    "EdgeDensity",
    "IndirectLightingScale",
    "IndirectVolumeCellSize",
    "InjectionBias",
    "ParticulateTilingFactors",
};

// A copy of the named global parameters as they stand.
class GlobalLook {
public:
    void Take()
    {
        m_values.clear();
        for (const char* const name : GateLookParameters) {
            const IMaterialParameter* const parameter =
                CorvaneKdTreeSceneManager::GetGlobalMaterialParameter(HString(name));
            m_values[name].reset(parameter ? parameter->Clone() : nullptr);
        }
    }
    // The names whose parameter now differs from the copy (a missing one differs from a present one).
    std::vector<std::string> Changed() const
    {
        std::vector<std::string> changed;
        for (const auto& [name, copy] : m_values) {
            const IMaterialParameter* const now =
                CorvaneKdTreeSceneManager::GetGlobalMaterialParameter(HString(name.c_str()));
            if ((now == nullptr) != (copy == nullptr) || (now && !now->IsEqual(*copy)))
                changed.push_back(name);
        }
        return changed;
    }

private:
    std::map<std::string, std::unique_ptr<IMaterialParameter>> m_values;
};

template <class Parameter>
const Parameter* GlobalOf(const char* name, std::int32_t kind)
{
    const IMaterialParameter* const parameter = CorvaneKdTreeSceneManager::GetGlobalMaterialParameter(HString(name));
    return parameter && parameter->GetType() == kind ? static_cast<const Parameter*>(parameter) : nullptr;
}

// Draws a frame as the game does after its update and counts the back buffer's pixels that show the scene
// pass's clear colour (0.1, 0.12, 0.16) as it stands: the background without fog, grade or tint.
std::uint32_t CountUnfoggedBackground(CorvaneGameApp& application)
{
    auto* const device = static_cast<D3D9Device*>(application.GetEngine().GetRenderDevice());
    if (!device)
        return 0;
    application.Render(1.0f / 30.0f);
    const Viewport backBuffer = device->GetBackBufferViewport();
    std::vector<std::uint8_t> pixels;
    if (!device->GetGfxDevice().ReadPixels(nullptr, 0, 0, backBuffer.targetWidth, backBuffer.targetHeight, pixels))
        return 0;
    std::uint32_t count = 0;
    for (std::size_t index = 0; index + 3 < pixels.size(); index += 4) {
        if (pixels[index] == 25 && pixels[index + 1] == 30 && pixels[index + 2] == 40)
            ++count;
    }
    return count;
}

float ViewFloat(const char* name)
{
    const auto* const parameter = GlobalOf<FloatMaterialParameter>(name, MaterialParameterKind::Float);
    return parameter ? parameter->GetValue() : NAN;
}

class CampfireSampleViewTest : public SampleScriptTest {
protected:
    CampfireSampleViewTest()
        : SampleScriptTest("campfire-gate-view", "GameplayTestCampfire.input", SmallWindow::No)
    {
    }
};
#endif

} // namespace

#ifdef KESTRUM_SCRIPTS_DIR
// The jump into the lookout plays the gate with its view: the camera leaves the players for the rail in front of
// the gate, runs along it to the right looking at the rising door and narrowing its view, and snaps back to the
// players when its track ends; meanwhile fog, a graded and tinted colour, dimmer lighting, particulate and rain
// (blended in over two seconds) are in the renderer's parameter table and its precipitation, and the tracks at the
// effect's end put back exactly what the level had before.
TEST_F(CampfireSampleViewTest, TheGateTakesTheCameraAlongItsRailAndChangesTheLookUntilItEnds)
{
    CampfireMoment* const moment = FindGateMomentForView();
    ASSERT_NE(moment, nullptr);
    CorvaneCamera* const camera = FindCampfireGameCamera();
    ASSERT_NE(camera, nullptr);
    PrecipitationRenderer* const precipitation = CorvaneKdTreeSceneManager::GetPrecipitationRenderer();
    ASSERT_NE(precipitation, nullptr);
    Object* const door = FindLevelObjectNamed("CampfireDoor");
    ASSERT_NE(door, nullptr);
    ASSERT_NE(GameServices::View(), nullptr);

    // The level draws precipitation: its renderer configuration has the precipitation passes, all valid.
    EXPECT_EQ(m_application->GetRendererConfigName(), String("WeatherConfig"));
    Renderer* const renderer = m_application->GetEngine().GetRenderer();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetPassCount(), 15u);
    for (std::uint32_t index = 0; index < renderer->GetPassCount(); ++index)
        EXPECT_TRUE(renderer->GetPass(index)->IsValid()) << index;

    struct RailFrame {
        Vector3D position;
        float towardsDoor;
        float fieldOfView;
    };
    std::vector<RailFrame> rail;
    GlobalLook before;
    Vector3D cameraBefore;
    int frame = 0;
    int startedAt = -1;
    int endedAt = -1;
    int releasedAt = -1;
    std::vector<std::string> changedMidway;
    std::vector<float> rainAlphas;
    PrecipitationSettings rainMidway;
    float fogDensityMidway = NAN;
    Vector2D fogRangeMidway(NAN, NAN);
    Vector4D tintMidway(NAN, NAN, NAN, NAN);
    bool lutMidway = false;
    const BaseTexture* lutTextureMidway = nullptr;
    Vector3D tilingMidway(NAN, NAN, NAN);
    float bloomMidway = NAN;
    float directMidway = NAN;
    Vector3D cameraAfter;
    Vector3D playersAfter;
    std::uint32_t backgroundMidway = 0;
    ASSERT_NE(m_application->GetEngine().GetRenderDevice(), nullptr);

    const std::string log = PlayScript(30 * 30, 30, [&] {
        ++frame;
        if (startedAt < 0) {
            if ((moment->GetState() & CampfireMoment::Started) == 0) {
                before.Take();
                cameraBefore = camera->GetCameraPosition();
                return;
            }
            startedAt = frame;
        }
        if (endedAt < 0 && (moment->GetState() & CampfireMoment::Ended) != 0)
            endedAt = frame;
        const Campfire_FxCameraController* const track = camera->GetCampfireController();
        if (track && track->IsRunning()) {
            const Vector3D position = camera->GetCameraPosition();
            Vector3D towards = door->GetPosition() - position;
            towards.Normalize();
            rail.push_back({position, camera->GetForwardVector().Dot(towards),
                            camera->GetFieldOfView() * 180.0f / 3.14159265f});
        } else if (releasedAt < 0 && !rail.empty()) {
            releasedAt = frame;
        }
        const PrecipitationSettings& rain = precipitation->GetSettings();
        rainAlphas.push_back(rain.alpha);
        if (frame == startedAt + 90) {
            changedMidway = before.Changed();
            rainMidway = rain;
            fogDensityMidway = ViewFloat("FogGlobalDensity");
            if (const auto* const range = GlobalOf<Vector2MaterialParameter>("FogDensityMinMax",
                                                                             MaterialParameterKind::Vector2))
                fogRangeMidway = range->GetValue();
            if (const auto* const tint = GlobalOf<Vector4MaterialParameter>("ColorCorrectionTintColor",
                                                                            MaterialParameterKind::Vector4))
                tintMidway = tint->GetValue();
            if (const auto* const use = GlobalOf<BoolMaterialParameter>("UseColorCorrectionLUT",
                                                                        MaterialParameterKind::Bool))
                lutMidway = use->GetValue();
            if (const auto* const lut = GlobalOf<TextureMaterialParameter>("ColorCorrectionLUT",
                                                                           MaterialParameterKind::Texture))
                lutTextureMidway = lut->GetValue().GetTexture();
            if (const auto* const tiling = GlobalOf<Vector3MaterialParameter>("ParticulateTilingFactors",
                                                                              MaterialParameterKind::Vector3))
                tilingMidway = tiling->GetValue();
            bloomMidway = ViewFloat("BloomThreshold");
            directMidway = ViewFloat("DirectLightingScale");
            backgroundMidway = CountUnfoggedBackground(*m_application);
        }
        cameraAfter = camera->GetCameraPosition();
        playersAfter = GameServices::View()->GetAveragePlayerPosition(false);
    });
    const std::vector<std::string> lines = SplitLines(log);
    ASSERT_GE(startedAt, 0) << log;
    ASSERT_GE(endedAt, 0) << log;

    // The camera on the rail: 700 in front of the walk and 350 up, from its left end rightwards at 140 units a
    // second for the track's four and a half seconds, always looking at the door, its view narrowing from 40
    // degrees to 28.
    const int starts = FindLine(lines, "Campfire: camera spline \".*CampfireGateRail\" starts");
    EXPECT_GE(starts, 0) << log;
    EXPECT_GE(FindLine(lines, "Campfire: camera released to the players", std::max(starts, 0)), 0) << log;
    ASSERT_GT(rail.size(), 4u * 30u);
    EXPECT_NEAR(static_cast<float>(rail.size()), 4.5f * 30.0f, 3.0f);
    EXPECT_LT(cameraBefore.y, -2000.0f) << "the level's own camera frames the walk from far in front";
    float previousX = rail.front().position.x;
    for (std::size_t index = 0; index < rail.size(); ++index) {
        const RailFrame& each = rail[index];
        SCOPED_TRACE(index);
        // Within the screen shake the gate's robot and landing add on top.
        EXPECT_NEAR(each.position.y, -700.0f, 5.0f);
        EXPECT_NEAR(each.position.z, 350.0f, 5.0f);
        EXPECT_GE(each.position.x, previousX - 5.0f) << "runs one way along the rail";
        EXPECT_GT(each.towardsDoor, 0.999f) << "looks at the door";
        EXPECT_GE(each.fieldOfView, 28.0f - 0.5f);
        EXPECT_LE(each.fieldOfView, 40.0f + 0.5f);
        previousX = each.position.x;
    }
    EXPECT_LT(rail.front().position.x, 100.0f + 10.0f) << "from the rail's left end";
    EXPECT_NEAR(rail.back().position.x - rail.front().position.x, 140.0f * 4.5f, 20.0f);
    EXPECT_GT(rail.front().fieldOfView, rail.back().fieldOfView + 10.0f);
    // Back with the players: framed from far in front again, over where they are.
    ASSERT_GT(releasedAt, 0);
    EXPECT_EQ(camera->GetCampfireController(), nullptr);
    EXPECT_LT(cameraAfter.y, -2000.0f);
    EXPECT_LT(std::abs(cameraAfter.x - playersAfter.x), 800.0f);

    // Midway through the moment the look is the effect's.
    EXPECT_NEAR(fogDensityMidway, 0.6f, 1e-5f);
    EXPECT_NEAR(fogRangeMidway.x, 0.75f, 1e-5f) << "the density range inverted";
    EXPECT_NEAR(fogRangeMidway.y, 0.1f, 1e-5f);
    EXPECT_TRUE(lutMidway);
    EXPECT_NE(lutTextureMidway, nullptr) << "the gate's grade texture, loaded";
    EXPECT_NE(lutTextureMidway, renderer->GetNullTexture());
    EXPECT_GT(tintMidway.w, 0.05f) << "a warm tint at its strength";
    EXPECT_GT(tintMidway.x, tintMidway.z);
    EXPECT_NEAR(bloomMidway, 0.6f, 1e-5f);
    EXPECT_NEAR(directMidway, 0.7f, 1e-5f);
    EXPECT_NEAR(tilingMidway.x, 4.0f, 1e-5f);
    EXPECT_NEAR(tilingMidway.y, 8.0f, 1e-5f);
    EXPECT_NEAR(tilingMidway.z, 0.25f, 1e-5f);
    for (const char* const name : {"FogColor", "FogDistanceOffset", "FogHeightFalloff", "FogHeightOffset",
                                   "ColorCorrectionLUT", "AmbientOcclusionDarkness"}) {
        const bool isChanged =
            std::find(changedMidway.begin(), changedMidway.end(), std::string(name)) != changedMidway.end();
        EXPECT_EQ(isChanged, std::string(name) != "AmbientOcclusionDarkness") << name;
    }
    // Rain: blended in from none, full between its two tracks, blended out again.
    EXPECT_NEAR(rainMidway.alpha, 0.55f, 1e-5f);
    EXPECT_NEAR(rainMidway.density, 6.0f, 1e-5f);
    EXPECT_EQ(rainMidway.subImageCount, 2u);
    EXPECT_NE(rainMidway.texture.GetTexture(), nullptr) << "the rain streak texture, loaded";
    EXPECT_NE(rainMidway.texture.GetTexture(), renderer->GetNullTexture());
    EXPECT_TRUE(std::any_of(rainAlphas.begin(), rainAlphas.end(), [](float alpha) {
        return alpha > 0.05f && alpha < 0.5f;
    })) << "blended over its window";

    // After the moment: everything as the level had it.
    const std::vector<std::string> changedAfter = before.Changed();
    EXPECT_TRUE(changedAfter.empty()) << testing::PrintToString(changedAfter);
    const PrecipitationSettings& rainAfter = precipitation->GetSettings();
    EXPECT_EQ(rainAfter.alpha, 0.0f);
    EXPECT_EQ(rainAfter.density, 0.0f);
    EXPECT_TRUE(rainAfter.texture.IsEmpty());
    EXPECT_EQ(rainAlphas.front(), 0.0f) << "no rain as the moment starts";

    // In the picture: midway the fog's least share, the grade and the tint cover the background; after the
    // moment it shows the scene's clear colour again.
    const std::uint32_t backgroundAfter = CountUnfoggedBackground(*m_application);
    EXPECT_EQ(backgroundMidway, 0u);
    EXPECT_GT(backgroundAfter, 0u);
}
#endif

} // namespace Kestrum::Test
