#include "core/content/ContentLoadManager.h"
#include "core/files/CoreStartup.h"
#include "core/jobs/JobManager.h"
#include "core/objects/HandleTable.h"
#include "core/threads/Thread.h"
#include "render/draw/EffectManager.h"
#include "tests/engine/EngineTestSupport.h"
#include "tools/quen/LevelDataWriter.h"
#include "world/level/QuenDataContentLoader.h"
#include "world/scene/kdTreeSceneManager.h"

#include <gtest/gtest.h>

#include <fstream>

namespace Kestrum {
namespace {

// Core start-up on a temporary base folder, a job manager, a content load manager and the material
// library; the scene manager registers the "QuenData" handler.
class QuenDataLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMainThreadId(Thread::GetThisThreadId());
        ASSERT_TRUE(CoreInitialize(String((m_folder.GetPath().string() + "/").c_str())));
        HandleTable::Create();
        m_jobs = new JobManager(2);
        m_content = new ContentLoadManager();
        m_materials = new MaterialLibrary();
        m_scene = new kdTreeSceneManager();
    }
    void TearDown() override
    {
        delete m_scene;
        delete m_materials;
        delete m_content;
        delete m_jobs;
        HandleTable::Destroy();
        CoreShutdown();
    }
    void WriteLevel(const char* name, const std::vector<std::uint8_t>& bytes)
    {
        const std::filesystem::path folder = m_folder.GetPath() / "Data" / "Content" / "Levels";
        std::filesystem::create_directories(folder);
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ContentState LoadLevel(const char* name)
    {
        const ContentId id(FilePath::CreateContentFilePath(String("Levels\\") + name));
        m_content->LoadSync(HString(QuenDataContentLoader::ContentType), id);
        return m_content->GetState(HString(QuenDataContentLoader::ContentType), id);
    }

    Kestrum::Test::TemporaryFolder m_folder{"quendata"};
    JobManager* m_jobs = nullptr;
    ContentLoadManager* m_content = nullptr;
    MaterialLibrary* m_materials = nullptr;
    kdTreeSceneManager* m_scene = nullptr;
};

TEST_F(QuenDataLoaderTest, LoadsAValidFileAndFailsMissingOrBrokenOnes)
{
    QuenTool::LevelDescription level;
    std::string error;
    ASSERT_TRUE(QuenTool::ParseLevelDescription("[Level]\nAmbient = 1 2 3\n[Light]\nName = Lamp\nType = 2\n", level, error));
    std::vector<std::uint8_t> bytes = QuenTool::WriteLevelData(level);
    WriteLevel("Good.quen", bytes);
    bytes[4] = 7; // mode 7
    WriteLevel("Broken.quen", bytes);

    EXPECT_EQ(LoadLevel("Good.quen"), ContentState::Loaded);
    const LevelDataReader* const reader =
        m_scene->FindLoadedLevel(FilePath::CreateContentFilePath(String("Levels\\Good.quen")));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetAmbientColour().z, 3.0f);
    EXPECT_EQ(reader->GetLights().GetSize(), 1u);

    EXPECT_EQ(LoadLevel("Missing.quen"), ContentState::Failed);
    EXPECT_EQ(LoadLevel("Broken.quen"), ContentState::Failed);
    EXPECT_EQ(m_scene->FindLoadedLevel(FilePath::CreateContentFilePath(String("Levels\\Broken.quen"))), nullptr);
}

// A loaded level asks for the files it places and its light textures, without waiting for them.
TEST_F(QuenDataLoaderTest, ALoadedLevelRequestsItsPlacedFilesAndLightTextures)
{
    ContentTypeCallbacks textures;
    textures.createLoader = [](const ContentId&, ContentState* const state) -> BaseContentLoader* {
        *state = ContentState::Failed;
        return nullptr;
    };
    textures.onLoaded = [](const ContentId&, BaseContentLoader*&, ContentState*) {};
    textures.onUnloaded = [](const ContentId&) { return true; };
    m_content->RegisterContentType(HString("Texture"), textures);

    QuenTool::LevelDescription level;
    std::string error;
    ASSERT_TRUE(QuenTool::ParseLevelDescription("[Level]\n[Placement]\nName = Crate.A\nFile = Levels\\Crate.quen\n"
                                                "[Placement]\nName = Marker\n"
                                                "[Light]\nName = Spot\nType = 6\nTexture = Textures\\Gobo.dds\n"
                                                "[Light]\nName = Sun\nType = 1\n",
                                                level, error)) << error;
    WriteLevel("Placing.quen", QuenTool::WriteLevelData(level));
    WriteLevel("Crate.quen", QuenTool::WriteLevelData(QuenTool::LevelDescription()));

    const HString quenType(QuenDataContentLoader::ContentType);
    const ContentId crate(FilePath::CreateContentFilePath(String("Levels\\Crate.quen")));
    EXPECT_EQ(m_content->GetState(quenType, crate), ContentState::Unknown);
    EXPECT_EQ(LoadLevel("Placing.quen"), ContentState::Loaded);
    EXPECT_NE(m_content->GetState(quenType, crate), ContentState::Unknown);
    EXPECT_EQ(m_content->GetState(HString("Texture"), ContentId(FilePath::CreateContentFilePath(String("Textures\\Gobo.dds")))),
              ContentState::Failed);
    // The requests are not waited for, but they finish like any other load.
    m_content->LoadSync(quenType, crate);
    EXPECT_EQ(m_content->GetState(quenType, crate), ContentState::Loaded);
}

} // namespace
} // namespace Kestrum
