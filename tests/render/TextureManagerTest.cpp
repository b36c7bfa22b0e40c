/*
 * Checks what texture handles answer while a file loads, after it has loaded or failed, and after
 * its content is unloaded. A test writes files into the content folder, asks the TextureManager
 * for handles, and lets the ContentLoadManager finish the loads before it looks at the textures. A
 * handle is given out at once and shows the error texture until the load succeeds. Slot 0 belongs
 * to that error texture, so the files' textures start at slot 1.
 */
#include "RenderTestSupport.h"

#include "core/content/ContentLoadManager.h"
#include "core/files/FileManager.h"
#include "core/jobs/JobManager.h"
#include "render/device/D3D9Device.h"
#include "render/draw/TextureManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

// An uncompressed A8R8G8B8 DDS of 2 x 2 in one colour, padded with zero bytes to the given size.
std::string MakeDds(std::uint8_t red, std::size_t size = 0)
{
    // The red value lands in bits 16 to 23 beneath full alpha, so 255 gives 0xFFFF0000.
    const std::vector<std::uint8_t> file = RenderTestSupport::MakeDds(1, 0xFF000000u | (std::uint32_t{red} << 16));
    std::string bytes(file.begin(), file.end());
    // Only ever lengthens the file: the default size of 0 leaves it as it was made.
    if (size > bytes.size())
        bytes.resize(size, '\0');
    return bytes;
}

class TextureManagerTest : public RenderTestSupport::RenderFixture<> {
protected:
    // The files and the device come first because the TextureManager is built on the device.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MountFiles());
        ASSERT_NO_FATAL_FAILURE(StartDevice("texture test"));
        m_jobs = std::make_unique<JobManager>(2);
        m_content = std::make_unique<ContentLoadManager>();
        m_textures = std::make_unique<TextureManager>(m_device);
    }
    void TearDown() override
    {
        // The textures go while the device they were made on is still there, and StopRenderer
        // comes last.
        m_textures.reset();
        m_content.reset();
        StopRenderer();
    }

    static FilePath PathOf(const char* name) { return FilePath::CreateContentFilePath(String(name)); }

    // The tests ask for a .png path, but the bytes have to lie under the same name with the
    // extension .sif, so Red answers for Textures\Red.png.
    void WritePrepared(const std::string& name, const std::string& bytes)
    {
        m_folder.WriteFile("game/Data/Content/Textures/" + name + ".sif", bytes);
    }

    // Call this between asking for a handle and expecting its texture. Tick comes second, once no
    // load is under way.
    void WaitForLoads()
    {
        m_content->WaitUntilIdle();
        m_content->Tick();
    }

    std::unique_ptr<ContentLoadManager> m_content;
    std::unique_ptr<TextureManager> m_textures;
};

TEST_F(TextureManagerTest, AHandleShowsTheCheckerboardUntilItsFileHasLoaded)
{
    BaseTexture* const error = m_textures->GetErrorTexture();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(TextureHandle().GetTexture(), nullptr);
    EXPECT_TRUE(m_textures->GetTexture(FilePath()).IsEmpty());

    WritePrepared("Red", MakeDds(255));
    const TextureHandle red = m_textures->GetTexture(PathOf("Textures\\Red.png"));
    // Neither letter case nor the kind of slash makes a different texture: both spellings share
    // one handle.
    EXPECT_EQ(m_textures->GetTexture(PathOf("textures/red.png")), red);
    EXPECT_EQ(red.GetTexture(), error);
    WaitForLoads();
    BaseTexture* const loaded = red.GetTexture();
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded, error);
    EXPECT_EQ(loaded->GetWidth(), 2u);
    EXPECT_EQ(m_content->GetState(HString("Texture"), ContentId(PathOf("Textures\\Red.png"))), ContentState::Loaded);

    // A missing file keeps the checkerboard and reports failure.
    const TextureHandle missing = m_textures->GetTexture(PathOf("Textures\\Missing.png"));
    WaitForLoads();
    EXPECT_EQ(missing.GetTexture(), error);
    EXPECT_EQ(m_content->GetState(HString("Texture"), ContentId(PathOf("Textures\\Missing.png"))), ContentState::Failed);
}

TEST_F(TextureManagerTest, FilesUpToThirtyTwoMebibytesLoad)
{
    // Both files hold a valid 2 x 2 picture and differ by one byte of padding across the limit, so
    // the size alone decides which one loads.
    WritePrepared("Limit", MakeDds(10, TextureManager::MaxFileSize));
    WritePrepared("Over", MakeDds(20, TextureManager::MaxFileSize + 1));
    const TextureHandle limit = m_textures->GetTexture(PathOf("Textures\\Limit.png"));
    const TextureHandle over = m_textures->GetTexture(PathOf("Textures\\Over.png"));
    WaitForLoads();
    EXPECT_NE(limit.GetTexture(), m_textures->GetErrorTexture());
    EXPECT_EQ(over.GetTexture(), m_textures->GetErrorTexture());
}

TEST_F(TextureManagerTest, UnloadedSlotsAreReusedFromTheEndAndStaleHandlesAnswerNull)
{
    WritePrepared("A", MakeDds(1));
    WritePrepared("B", MakeDds(2));
    WritePrepared("C", MakeDds(3));
    const std::uint32_t defaultGroups = m_content->GetDefaultGroupMask();
    const TextureHandle a = m_textures->GetTexture(PathOf("Textures\\A.png"));
    const TextureHandle b = m_textures->GetTexture(PathOf("Textures\\B.png"));
    WaitForLoads();
    EXPECT_EQ(a.GetIndex(), 1u);
    EXPECT_EQ(b.GetIndex(), 2u);
    // Both textures were loaded under the default groups, so this mask releases both.
    m_content->UnloadContent(defaultGroups);
    // Everything went: b's slot is trimmed and its handle answers null; the next path takes slot 1 again.
    EXPECT_EQ(b.GetTexture(), nullptr);
    EXPECT_EQ(m_textures->GetSlotCount(), 1u);
    const TextureHandle c = m_textures->GetTexture(PathOf("Textures\\C.png"));
    EXPECT_EQ(c.GetIndex(), 1u);
    // a named the slot before it was reused: it shows neither the placeholder nor C.
    EXPECT_NE(c, a);
    EXPECT_EQ(a.GetTexture(), nullptr);
    WaitForLoads();
    ASSERT_NE(c.GetTexture(), nullptr);
    EXPECT_NE(c.GetTexture(), m_textures->GetErrorTexture());
    EXPECT_EQ(a.GetTexture(), nullptr);

    // Unloading everything still keeps slot 0, hence a count of 1 and not 0.
    m_textures->UnloadAll();
    EXPECT_EQ(m_textures->GetSlotCount(), 1u);
    EXPECT_EQ(c.GetTexture(), nullptr);
    EXPECT_EQ(TextureManager::GetCurrent()->GetSlot(0), m_textures->GetErrorTexture());
}

} // namespace
} // namespace Kestrum
