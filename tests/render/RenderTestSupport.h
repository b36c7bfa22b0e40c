#pragma once

// What the read-back tests of the render and world suites share: the render stack over a temporary game
// folder, configuration files, a one-object scene, pass roots that answer with a test's camera, and reads
// of the back buffer.

#include "core/files/FileManager.h"
#include "core/jobs/JobManager.h"
#include "render/device/D3D9Device.h"
#include "render/device/VertexFormat.h"
#include "render/draw/Camera.h"
#include "render/draw/EffectManager.h"
#include "render/draw/IPoseable.h"
#include "render/draw/RenderSurface.h"
#include "render/draw/Renderer.h"
#include "render/draw/SubmitDraw.h"
#include "render/particles/ParticleSystem.h"
#include "tests/core/files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::RenderTestSupport {

using Pixel = std::vector<std::uint8_t>;
// File name -> text, for one folder below "Data/Config".
using ConfigurationFiles = std::map<std::string, std::string>;

// A file below the shipped effects folder ("Particles/UnlitParticle.fx"), as the game ships it; empty when
// it cannot be read.
std::string ReadSampleEffect(const std::string& name);

// Copies kestrum_SourceTexture, point sampled and as stored (top row first), over the screen-space unit
// quad: technique "Main".
extern const char* const CopyEffect;

// A configuration of passes only: the other four lists of "Renderer.ini" name an empty file.
ConfigurationFiles PassesOnlyConfiguration(const std::string& passes);

// A 32 × 32 colour target "SceneColor" and depth surface "SceneDepth" behind the surface "Scene", the
// pass material "Composite" that samples the target, and the given passes.
ConfigurationFiles SceneTargetConfiguration(const std::string& passes);

// The post-process pass "Composite" that draws the material "Composite" over the screen-space unit quad
// with the named effect (written as it stands in an ini file) and technique.
std::string CompositePass(const char* effect = "Effects\\\\Test\\\\Composite.fx", const char* technique = "Main");

// Records as the level and mesh files store them, little-endian.
class RecordWriter {
public:
    RecordWriter& UInt(std::uint32_t value);
    RecordWriter& UInt16(std::uint16_t value);
    RecordWriter& Float(float value);
    // Byte count with the terminating zero, then the bytes and the zero.
    RecordWriter& Text(const std::string& text);
    RecordWriter& Bytes(std::initializer_list<std::uint8_t> bytes);
    // A material without effect, technique "Opaque", and the given parameter records.
    RecordWriter& Material(const std::string& name, std::uint32_t parameters);
    RecordWriter& FloatParameter(const std::string& name, float value);
    std::vector<std::uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

// An uncompressed A8R8G8B8 DDS of 2 x 2 (x depth, a volume when above 1), every texel the given value
// (alpha in the top byte, blue in the lowest).
std::vector<std::uint8_t> MakeDds(std::uint32_t depth, std::uint32_t texel);

// An orthographic camera at z = 5 looking down onto x and y from -1 to 1.
void FrameUnitSquare(Camera& camera);

// Passes whose root type is the named one take the camera as their root (not owned); a null camera
// removes the type.
void SetCameraRoot(const char* type, Camera* camera);

// A record that draws the renderer's screen-space unit quad with the material, for the camera.
DrawRecord MakeUnitQuadRecord(Material* material, Camera* camera);

// A scene of at most one object, handed to each query whose tags it shares while it is visible. Every
// query counts in the stats' first counter.
class OneObjectScene : public RenderScene {
public:
    void QueryObjects(const Camera& camera, RenderTagMask tags, Callback callback, void* data,
                      RenderStats& stats) override;
    IPoseable* object = nullptr;
};

// Stands for an effects-layer emitter component: posed by the particle renderer, it adds its emitter.
class EmitterObject : public IPoseable {
public:
    explicit EmitterObject(RenderTagMask tags) : m_tags(tags) {}
    RenderTagMask GetRenderTags() const override { return m_tags; }
    void Pose(float, RenderPass& pass, RenderTagMask, Camera*) override;
    void Render(RenderPass&, RenderTagMask, Camera*) override {}
    ParticleEmitterState* state = nullptr;
    ParticleEmitterInstance* instance = nullptr;

private:
    RenderTagMask m_tags;
};

// Acquires an emitter of the key in the storage (up to four particles of 0.5 × 0.5 in the colour, living
// 100 s, eight a second), starts it at the placement and updates it twice by 0.25 s for the camera. The
// instance is handed back through the last argument.
ParticleEmitterState* StartSteadyEmitter(ParticleSystem& storage, const ParticleRenderGroupKey& key,
                                         std::uint32_t colour, const Matrix4D& placement, Camera& camera,
                                         ParticleEmitterInstance*& instance);

void MountDisk(FileManager& files);

// The render stack a read-back test draws with, over a fixture base of the test's choosing: an off-screen
// device, the disk mounted over a temporary game folder, the standard vertex formats, two job threads,
// the effect manager and the renderer. Call StartRenderer (or the parts a test needs) from SetUp under
// ASSERT_NO_FATAL_FAILURE, once the files the renderer reads as it is made are written, and StopRenderer
// from TearDown; it undoes whatever was started.
template <class Base = ::testing::Test>
class RenderFixture : public Base {
protected:
    // The device alone, its user folder in the temporary folder.
    void StartDevice(const char* name)
    {
        m_device.SetUserDirectory(m_folder.GetEnginePath("userdata"));
        String error;
        ASSERT_TRUE(m_device.Initialize(String(name), 0, nullptr, error)) << error.CStr();
        ASSERT_TRUE(m_device.RecoverIfNeeded());
    }

    // The file manager over the temporary game folder's disk.
    void MountFiles() { ASSERT_TRUE(FileManager::Create(&MountDisk)); }

    void StartRenderer(const char* name)
    {
        ASSERT_NO_FATAL_FAILURE(MountFiles());
        ASSERT_NO_FATAL_FAILURE(StartDevice(name));
        CreateStandardVertexFormats(m_device);
        m_jobs = std::make_unique<JobManager>(2);
        m_effects = std::make_unique<EffectManager>(m_device);
        m_renderer = std::make_unique<Renderer>(m_device);
    }

    void StopRenderer()
    {
        if (!m_cameraRootType.empty())
            SetCameraRoot(m_cameraRootType.c_str(), nullptr);
        m_cameraRootType.clear();
        RenderScene::SetCurrent(nullptr);
        m_renderer.reset();
        m_effects.reset();
        m_jobs.reset();
        FileManager::Destroy();
    }

    // Passes of the root type take the camera as their root until the renderer stops.
    void UseCameraRoot(const char* type, Camera& camera)
    {
        m_cameraRootType = type;
        SetCameraRoot(type, &camera);
    }

    // Writes a file below "Data/Content/Effects".
    void WriteEffect(const std::string& name, const std::string& text) const
    {
        m_folder.WriteFile("game/Data/Content/Effects/" + name, text);
    }

    // Copies shipped effects (names below the effects folder) into the game folder.
    void WriteSampleEffects(std::initializer_list<const char*> names) const
    {
        for (const char* name : names)
            WriteEffect(name, ReadSampleEffect(name));
    }

    void WriteConfiguration(const ConfigurationFiles& files, const std::string& folder = "Renderer") const
    {
        for (const auto& [name, text] : files)
            m_folder.WriteFile("game/Data/Config/" + folder + "/" + name, text);
    }

    // Configures the renderer from "Renderer.ini" of the folder below "Data/Config".
    void Configure(const std::string& folder = "Renderer", const char* section = "DefaultConfig")
    {
        m_renderer->Configure(String((folder + "\\Renderer.ini").c_str()), String(section));
    }

    // One frame of every pass, ending on the back buffer.
    void DrawFrame()
    {
        m_renderer->PreparePasses(1.0f / 30.0f);
        m_device.BeginScene();
        m_renderer->ExecutePasses();
        RenderSurface::SelectBackBuffer();
        m_device.EndScene();
    }

    // The back buffer's pixel (red, green, blue, alpha) at x and y of its target, top-left origin.
    Pixel ReadPixel(std::uint32_t x, std::uint32_t y)
    {
        Pixel pixel;
        EXPECT_TRUE(m_device.GetGfxDevice().ReadPixels(nullptr, x, y, 1, 1, pixel));
        return pixel;
    }

    // The pixel at a fraction of the back buffer's viewport across and down.
    Pixel ReadAt(float across, float down)
    {
        const Viewport& viewport = m_device.GetBackBufferViewport();
        return ReadPixel(viewport.x + static_cast<std::uint32_t>(across * static_cast<float>(viewport.width)),
                         viewport.y + static_cast<std::uint32_t>(down * static_cast<float>(viewport.height)));
    }

    Pixel ReadCentre()
    {
        const Viewport& viewport = m_device.GetBackBufferViewport();
        return ReadPixel(viewport.x + viewport.width / 2, viewport.y + viewport.height / 2);
    }

    // The whole back buffer, row by row from the top.
    std::vector<std::uint8_t> ReadBackBuffer()
    {
        const Viewport& viewport = m_device.GetBackBufferViewport();
        std::vector<std::uint8_t> pixels;
        EXPECT_TRUE(m_device.GetGfxDevice().ReadPixels(nullptr, 0, 0, viewport.targetWidth, viewport.targetHeight, pixels));
        return pixels;
    }

    FileTestSupport::TemporaryFolder m_folder;
    FileTestSupport::ScopedGamePaths m_paths{m_folder};
    D3D9Device m_device;
    std::unique_ptr<JobManager> m_jobs;
    std::unique_ptr<EffectManager> m_effects;
    std::unique_ptr<Renderer> m_renderer;
    Camera m_camera;

private:
    std::string m_cameraRootType;
};

} // namespace Kestrum::RenderTestSupport
