#pragma once

#include "core/content/ContentLoadManager.h"
#include "core/files/CoreStartup.h"
#include "core/jobs/JobManager.h"
#include "core/objects/HandleTable.h"
#include "core/settings/NamedIniRegistry.h"
#include "core/threads/Thread.h"
#include "render/device/D3D9Device.h"
#include "render/draw/EffectManager.h"
#include "render/draw/Renderer.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/world/LevelDataTestSupport.h"
#include "world/scene/BasicSceneManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {

// Core start-up on a temporary base folder, an off-screen device (meshes need one), jobs, content loading,
// the settings registry and a scene manager that handles "QuenData". A test adds parts of its own just
// before the scene manager is made (StartBeforeScene) and stops them just after it is gone (StopAfterScene).
class LevelSceneFixture : public ::testing::Test {
protected:
    LevelSceneFixture(const char* folderName, const char* deviceName)
        : m_folder(folderName)
        , m_deviceName(deviceName)
    {
    }

    void SetUp() override
    {
        SetMainThreadId(Thread::GetThisThreadId());
        ASSERT_TRUE(CoreInitialize(String((m_folder.GetPath().string() + "/").c_str())));
        HandleTable::Create();
        ASSERT_TRUE(NamedIniRegistry::Create());
        m_device.SetUserDirectory(String((m_folder.GetPath() / "userdata").string().c_str()));
        String error;
        ASSERT_TRUE(m_device.Initialize(String(m_deviceName), 0, nullptr, error)) << error.CStr();
        m_renderer = std::make_unique<Renderer>(m_device);
        m_jobs = std::make_unique<JobManager>(2);
        m_content = std::make_unique<ContentLoadManager>();
        m_materials = std::make_unique<MaterialLibrary>();
        ASSERT_NO_FATAL_FAILURE(StartBeforeScene());
        m_scene = std::make_unique<BasicSceneManager>();
        ASSERT_TRUE(m_scene->HandlesLevelData());
    }
    void TearDown() override
    {
        if (m_scene)
            m_scene->ClearScene();
        m_scene.reset();
        StopAfterScene();
        m_materials.reset();
        m_content.reset();
        m_jobs.reset();
        m_renderer.reset();
        NamedIniRegistry::Destroy();
        HandleTable::Destroy();
        CoreShutdown();
    }

    virtual void StartBeforeScene() {}
    virtual void StopAfterScene() {}

    // A file of the content folder "Levels".
    void WriteFile(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path folder = m_folder.GetPath() / "Data" / "Content" / "Levels";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary) << text;
    }
    // The level data of the description, as a file of the content folder "Levels".
    void WriteLevel(const std::string& name, const std::string& description) const
    {
        const std::vector<std::uint8_t> bytes = WriteDescription(description);
        WriteFile(name, std::string(bytes.begin(), bytes.end()));
    }

    ScopedEnvironmentVariable m_video{"SDL_VIDEODRIVER", "offscreen"};
    TemporaryFolder m_folder;
    const char* m_deviceName;
    D3D9Device m_device;
    std::unique_ptr<Renderer> m_renderer;
    std::unique_ptr<JobManager> m_jobs;
    std::unique_ptr<ContentLoadManager> m_content;
    std::unique_ptr<MaterialLibrary> m_materials;
    std::unique_ptr<BasicSceneManager> m_scene;
};

} // namespace Kestrum::Test
