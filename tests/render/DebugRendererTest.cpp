/*
 * Checks how debug shapes are added, aged, drawn and dropped, and that a drawn shape really
 * colours the back buffer. A shape leaves the list only when it has been drawn and its time is up,
 * so the tests alternate between ageing and rendering. Drawing needs the debug effect, which a
 * test has to install into the test folder itself; without it shapes can still be added and
 * counted. The last test compiles two further sample effects through the same effect manager.
 */
#include "RenderTestSupport.h"

#include "core/math/Frustum.h"
#include "render/debug/DebugRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace Kestrum {
namespace {

using namespace RenderTestSupport;

// The debug renderer draws through the effect manager alone, without a renderer.
class DebugRendererTest : public RenderFixture<> {
protected:
    void SetUp() override
    {
        // The files come first and the effect manager last, since it is built on the started
        // device and loads its sources from the mounted files.
        ASSERT_NO_FATAL_FAILURE(MountFiles());
        ASSERT_NO_FATAL_FAILURE(StartDevice("debug renderer test"));
        CreateStandardVertexFormats(m_device);
        m_effects = std::make_unique<EffectManager>(m_device);
        m_camera.SetPerspective(1.2f, 1.0f, 0.1f, 100.0f);
    }
    void TearDown() override
    {
        // The debug renderer was built on the device, so it goes before the fixture shuts down.
        m_debug.reset();
        StopRenderer();
    }
    // Copies the sample sources into the test's own folder. It must run before the first draw that
    // is to show something; tests that only count shapes leave it out.
    void InstallEffect()
    {
        for (const char* name : {"Engine/Debug.fx", "Engine/Common.fxh"}) {
            const std::string text = ReadSampleEffect(name);
            ASSERT_FALSE(text.empty()) << name;
            WriteEffect(name, text);
        }
    }
    std::vector<std::uint8_t> DrawAndRead(std::uint32_t x, std::uint32_t y)
    {
        // The frame starts out opaque black, so colour in the pixel read back can only come from
        // the debug renderer.
        RenderSurface::SelectBackBuffer();
        m_device.BeginScene();
        m_device.Clear(1 | 2, Vector4D(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        m_debug->Render(m_camera);
        m_device.EndScene();
        return ReadPixel(x, y);
    }

    // Built together with the fixture, before SetUp starts the device, so constructing one must
    // not need a running device.
    std::unique_ptr<DebugRenderer> m_debug = std::make_unique<DebugRenderer>(m_device);
};

TEST_F(DebugRendererTest, ShapesLiveUntilDrawnAndOutOfTime)
{
    InstallEffect();
    m_debug->AddLine(Vector4D(1, 1, 1, 1), Vector3D(), Vector3D(1, 0, 0), 0.0f);
    m_debug->AddSphere(Vector4D(1, 0, 0, 1), Sphere(Vector3D(0, 0, -5), 1.0f), 0.05f);
    m_debug->Age(0.1f);
    EXPECT_EQ(m_debug->GetShapeCount(), 2u); // never drawn: kept
    DrawAndRead(0, 0);
    EXPECT_TRUE(m_debug->GetShape(0)->drawn);
    EXPECT_TRUE(m_debug->GetShape(1)->drawn);
    m_debug->AddLine(Vector4D(1, 1, 1, 1), Vector3D(), Vector3D(0, 1, 0), 5.0f);
    // No further time passes, yet both old shapes go: they are drawn now, and the earlier 0.1 had
    // already used up lifetimes of 0 and 0.05. Time counts even while a shape is undrawn. The new
    // line moves to index 0.
    m_debug->Age(0.0f);
    ASSERT_EQ(m_debug->GetShapeCount(), 1u);
    EXPECT_FALSE(m_debug->GetShape(0)->drawn);

    // Without an effect nothing is drawn and the shapes stay.
    DebugRenderer withoutEffect(m_device);
    withoutEffect.AddLine(Vector4D(1, 1, 1, 1), Vector3D(), Vector3D(1, 0, 0), 0.0f);
    // With neither files nor effect manager Render finds no effect. The line stays undrawn, so
    // ageing by 1.0 keeps it despite its lifetime of 0.
    FileManager::Destroy();
    EffectManager* const manager = m_effects.release();
    delete manager;
    withoutEffect.Render(m_camera);
    withoutEffect.Age(1.0f);
    EXPECT_EQ(withoutEffect.GetShapeCount(), 1u);
    ASSERT_NO_FATAL_FAILURE(MountFiles());
}

TEST_F(DebugRendererTest, CirclesWireBoxesAxesAndPathsAddLines)
{
    // Four segments give four lines. The first starts at x = 2 + 1 = 3 and ends a quarter turn on,
    // at z = -1. The height of 7 is not used: the line lies at y = 0.
    m_debug->AddCircle(Vector4D(1, 1, 1, 1), Vector3D(2.0f, 7.0f, 0.0f), 1.0f, 4, 1.0f);
    ASSERT_EQ(m_debug->GetShapeCount(), 4u);
    const auto* first = dynamic_cast<const DebugLine*>(m_debug->GetShape(0));
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->start.x, 3.0f, 1e-5f);
    EXPECT_EQ(first->start.y, 0.0f);
    EXPECT_NEAR(first->end.z, -1.0f, 1e-5f); // back to -90 degrees
    // Zero segments add nothing, so the count stays at 4.
    m_debug->AddCircle(Vector4D(1, 1, 1, 1), Vector3D(), 1.0f, 0, 1.0f);
    EXPECT_EQ(m_debug->GetShapeCount(), 4u);
    // The counts build up: 4 circle lines plus 12 box edges make 16, three axes 19, and a path of
    // three points adds two lines for 21.
    m_debug->AddWireBox(Vector4D(1, 1, 1, 1), Vector3D(-1, -1, -1), Vector3D(1, 1, 1), 1.0f);
    EXPECT_EQ(m_debug->GetShapeCount(), 16u);
    m_debug->AddAxes(Vector3D(1, 2, 3), Quaternion(), 2.0f, 1.0f);
    EXPECT_EQ(m_debug->GetShapeCount(), 19u);
    Vector<Vector3D, MemoryBudgets::Rendering> path;
    path.PushBack(Vector3D());
    path.PushBack(Vector3D(1, 0, 0));
    path.PushBack(Vector3D(1, 1, 0));
    m_debug->AddPath(Vector4D(1, 1, 1, 1), path, 1.0f);
    EXPECT_EQ(m_debug->GetShapeCount(), 21u);
    m_debug->Clear();
    EXPECT_EQ(m_debug->GetShapeCount(), 0u);
}

TEST_F(DebugRendererTest, AFilledBoxAroundTheCameraColoursTheBackBuffer)
{
    InstallEffect();
    AABB box;
    // The box encloses the camera, so its walls are seen from inside and must still be drawn to
    // fill the view.
    box.min = Vector3D(-5, -5, -5);
    box.max = Vector3D(5, 5, 5);
    m_debug->AddBox(Vector4D(0.0f, 1.0f, 0.0f, 1.0f), box, true, 1.0f);
    const Viewport& viewport = m_device.GetBackBufferViewport();
    const std::vector<std::uint8_t> pixel = DrawAndRead(viewport.width / 2 + 3, viewport.height / 2 + 5);
    ASSERT_GE(pixel.size(), 3u);
    // The limits leave some room for rounding; the pixel only has to be clearly green.
    EXPECT_LT(pixel[0], 10);
    EXPECT_GT(pixel[1], 245);
    EXPECT_LT(pixel[2], 10);
}

} // namespace
} // namespace Kestrum

namespace Kestrum {
namespace {

TEST_F(DebugRendererTest, TheSampleParticleAndPrecipitationEffectsCompile)
{
    for (const char* name : {"Engine/Common.fxh", "Particles/UnlitParticle.fx", "EnvironmentalEffects/Precipitation.fx"}) {
        std::ifstream file(std::string(KESTRUM_SAMPLE_EFFECTS_DIR) + "/" + name, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        // A file that cannot be opened also yields empty text, so this catches a missing sample as
        // well.
        ASSERT_FALSE(text.str().empty()) << name;
        m_folder.WriteFile(std::string("game/Data/Content/Effects/") + name, text.str());
    }
    for (const char* path : {"Effects\\Particles\\UnlitParticle.fx", "Effects\\EnvironmentalEffects\\Precipitation.fx"}) {
        EffectKey key(FilePath::CreateContentFilePath(String(path)));
        // The macro is part of the key, so the particle effect is compiled in its flipbook form;
        // the precipitation effect is compiled without macros.
        if (std::string(path).find("Unlit") != std::string::npos)
            key.AddMacro(HString("KESTRUM_FLIPBOOK"), HString("1"));
        const SharedPtr<Effect> effect = m_effects->GetEffect(key);
        ASSERT_NE(effect.Get(), nullptr) << path;
        // The wrapper can exist without a compiled effect inside, so both are checked.
        EXPECT_NE(effect->GetNativeEffect(), nullptr) << path;
    }
}

} // namespace
} // namespace Kestrum
