#include "../core/files/FileTestSupport.h"

#include "core/files/FileManager.h"
#include "core/math/Frustum.h"
#include "render/debug/DebugRenderer.h"
#include "render/device/D3D9Device.h"
#include "render/device/VertexFormat.h"
#include "render/draw/Camera.h"
#include "render/draw/EffectManager.h"
#include "render/draw/RenderSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace Kestrum {
namespace {

using FileTestSupport::ScopedGamePaths;
using FileTestSupport::TemporaryFolder;

std::string ReadSampleEffect(const char* name)
{
    std::ifstream file(std::string(KESTRUM_SAMPLE_EFFECTS_DIR) + "/Engine/" + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class DebugRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FileManager::Create([](FileManager& files) { files.MountDiskFileSystem(); }));
        m_device.SetUserDirectory(m_folder.GetEnginePath("userdata"));
        String error;
        ASSERT_TRUE(m_device.Initialize(String("debug renderer test"), 0, nullptr, error)) << error.CStr();
        ASSERT_TRUE(m_device.RecoverIfNeeded());
        CreateStandardVertexFormats(m_device);
        m_effects = std::make_unique<EffectManager>(m_device);
        m_camera.SetPerspective(1.2f, 1.0f, 0.1f, 100.0f);
    }
    void TearDown() override
    {
        m_debug.reset();
        m_effects.reset();
        FileManager::Destroy();
    }
    void InstallEffect()
    {
        for (const char* name : {"Debug.fx", "Common.fxh"}) {
            const std::string text = ReadSampleEffect(name);
            ASSERT_FALSE(text.empty()) << name;
            m_folder.WriteFile(std::string("game/Data/Content/Effects/Engine/") + name, text);
        }
    }
    std::vector<std::uint8_t> DrawAndRead(std::uint32_t x, std::uint32_t y)
    {
        RenderSurface::SelectBackBuffer();
        m_device.BeginScene();
        m_device.Clear(1 | 2, Vector4D(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        m_debug->Render(m_camera);
        m_device.EndScene();
        std::vector<std::uint8_t> pixels;
        EXPECT_TRUE(m_device.GetGfxDevice().ReadPixels(nullptr, x, y, 1, 1, pixels));
        return pixels;
    }

    TemporaryFolder m_folder;
    ScopedGamePaths m_paths{m_folder};
    D3D9Device m_device;
    std::unique_ptr<EffectManager> m_effects;
    std::unique_ptr<DebugRenderer> m_debug = std::make_unique<DebugRenderer>(m_device);
    Camera m_camera;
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
    m_debug->Age(0.0f);
    ASSERT_EQ(m_debug->GetShapeCount(), 1u);
    EXPECT_FALSE(m_debug->GetShape(0)->drawn);

    // Without an effect nothing is drawn and the shapes stay.
    DebugRenderer withoutEffect(m_device);
    withoutEffect.AddLine(Vector4D(1, 1, 1, 1), Vector3D(), Vector3D(1, 0, 0), 0.0f);
    FileManager::Destroy();
    EffectManager* const manager = m_effects.release();
    delete manager;
    withoutEffect.Render(m_camera);
    withoutEffect.Age(1.0f);
    EXPECT_EQ(withoutEffect.GetShapeCount(), 1u);
    ASSERT_TRUE(FileManager::Create([](FileManager& files) { files.MountDiskFileSystem(); }));
}

TEST_F(DebugRendererTest, CirclesWireBoxesAxesAndPathsAddLines)
{
    m_debug->AddCircle(Vector4D(1, 1, 1, 1), Vector3D(2.0f, 7.0f, 0.0f), 1.0f, 4, 1.0f);
    ASSERT_EQ(m_debug->GetShapeCount(), 4u);
    const auto* first = dynamic_cast<const DebugLine*>(m_debug->GetShape(0));
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->start.x, 3.0f, 1e-5f);
    EXPECT_EQ(first->start.y, 0.0f);
    EXPECT_NEAR(first->end.z, -1.0f, 1e-5f); // back to -90 degrees
    m_debug->AddCircle(Vector4D(1, 1, 1, 1), Vector3D(), 1.0f, 0, 1.0f);
    EXPECT_EQ(m_debug->GetShapeCount(), 4u);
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
    box.min = Vector3D(-5, -5, -5);
    box.max = Vector3D(5, 5, 5);
    m_debug->AddBox(Vector4D(0.0f, 1.0f, 0.0f, 1.0f), box, true, 1.0f);
    const Viewport& viewport = m_device.GetBackBufferViewport();
    const std::vector<std::uint8_t> pixel = DrawAndRead(viewport.width / 2 + 3, viewport.height / 2 + 5);
    ASSERT_GE(pixel.size(), 3u);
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
        ASSERT_FALSE(text.str().empty()) << name;
        m_folder.WriteFile(std::string("game/Data/Content/Effects/") + name, text.str());
    }
    for (const char* path : {"Effects\\Particles\\UnlitParticle.fx", "Effects\\EnvironmentalEffects\\Precipitation.fx"}) {
        EffectKey key(FilePath::CreateContentFilePath(String(path)));
        if (std::string(path).find("Unlit") != std::string::npos)
            key.AddMacro(HString("KESTRUM_FLIPBOOK"), HString("1"));
        const SharedPtr<Effect> effect = m_effects->GetEffect(key);
        ASSERT_NE(effect.Get(), nullptr) << path;
        EXPECT_NE(effect->GetNativeEffect(), nullptr) << path;
    }
}

} // namespace
} // namespace Kestrum
