/*
 * Checks that the level reader refuses a mesh group that points outside the file's materials or
 * the mesh's own vertices. Tile writes the text of a one-quad level, Read turns that text into
 * binary level data and hands it to a LevelDataReader, and the test compares the reader's state
 * and contents with what each case allows.
 */
#include "render/device/D3D9Device.h"
#include "render/draw/EffectManager.h"
#include "render/draw/Mesh.h"
#include "render/draw/Renderer.h"
#include "tests/core/files/FileTestSupport.h"
#include "tests/engine/EngineTestSupport.h"
#include "tools/quen/LevelDataWriter.h"
#include "world/level/LevelDataReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Kestrum {
namespace {

// Meshes need a render device: an off-screen one with its renderer.
class LevelDataMeshTest : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs without a
    // device and renderer.
    void SetUp() override
    {
        m_device.SetUserDirectory(m_folder.GetEnginePath("userdata"));
        String error;
        ASSERT_TRUE(m_device.Initialize(String("level mesh test"), 0, nullptr, error)) << error.CStr();
        m_renderer.reset(new Renderer(m_device));
    }

    // The checks use EXPECT because ASSERT needs a function returning void. The file is a local,
    // so the reader must take all it needs from it in its constructor.
    SharedPtr<LevelDataReader> Read(const std::string& text)
    {
        QuenTool::LevelDescription level;
        std::string error;
        EXPECT_TRUE(QuenTool::ParseLevelDescription(text, level, error)) << error;
        FileTestSupport::MemorySyncFile file(QuenTool::WriteLevelData(level));
        return SharedPtr<LevelDataReader>(
            new LevelDataReader(FilePath::CreateContentFilePath(String("Levels\\Tile.quen")), file));
    }

    // Members are destroyed bottom up, so the renderer goes before the device it was built from.
    // The variable comes first so that it is set before the device starts.
    Kestrum::Test::ScopedEnvironmentVariable m_video{"SDL_VIDEODRIVER", "offscreen"};
    FileTestSupport::TemporaryFolder m_folder;
    D3D9Device m_device;
    std::unique_ptr<Renderer> m_renderer;
    MaterialLibrary m_materials;
};

// A quad of four vertices (position and texture coordinate) in one group.
std::string Tile(int materials, const char* materialIndex, const char* indices)
{
    std::string text = "[Level]\n";
    for (int i = 0; i < materials; ++i)
        text += "[Material]\nName = Plain" + std::to_string(i) + "\n";
    // A vertex takes 20 bytes: three position floats, then two texture coordinate floats from
    // offset 12.
    text += "[Mesh]\nName = Tile\nBounds = -1 -1 0 1 1 0\nElement = 0 0 2 0 0 0\nElement = 0 12 1 0 5 0\n"
            "Vertex = -1 -1 0 0 0\nVertex = 1 -1 0 1 0\nVertex = 1 1 0 1 1\nVertex = -1 1 0 0 1\n"
            "[Group]\nType = 5\nMinVertex = 0\nVertexCount = 4\n";
    text += std::string("Material = ") + materialIndex + "\nIndices = " + indices + "\n";
    return text;
}

TEST_F(LevelDataMeshTest, GroupsMustNameAMaterialOfTheFileAndAVertexOfTheMesh)
{
    struct Case {
        const char* what;
        int materials;
        const char* materialIndex;
        const char* indices;
        bool valid;
    };
    const Case cases[] = {
        {"first of two materials", 2, "0", "0 1 2 0 2 3", true},
        {"last of two materials", 2, "1", "0 1 2 0 2 3", true},
        {"one past the material list", 2, "2", "0 1 2 0 2 3", false},
        {"no materials at all", 0, "0", "0 1 2 0 2 3", false},
        {"index past the vertices", 1, "0", "0 1 4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SharedPtr<LevelDataReader> reader = Read(Tile(c.materials, c.materialIndex, c.indices));
        if (c.valid) {
            ASSERT_EQ(reader->GetState(), LevelDataReader::Valid) << reader->GetError().CStr();
            // Both valid cases have two materials; a valid case with another count would need
            // c.materials here.
            EXPECT_EQ(reader->GetMaterials().GetSize(), 2u);
            ASSERT_EQ(reader->GetMeshCount(), 1u);
            EXPECT_EQ(reader->GetMesh(0)->GetName(), "Tile");
            // 80 bytes of vertices plus six 16-bit indices make 92.
            EXPECT_EQ(reader->GetMeshBytes(), 4u * 20u + 6u * 2u);
        } else {
            EXPECT_EQ(reader->GetState(), LevelDataReader::FailedOrEmpty);
            EXPECT_FALSE(reader->GetError().IsEmpty());
            EXPECT_EQ(reader->GetMeshCount(), 0u);
            EXPECT_EQ(reader->GetMaterials().GetSize(), 0u);
        }
    }
}

} // namespace
} // namespace Kestrum
