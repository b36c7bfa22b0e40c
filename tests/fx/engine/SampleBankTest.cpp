#include "core/files/FileManager.h"
#include "core/files/FilePath.h"
#include "core/files/GamePaths.h"
#include "core/memory/MemoryManager.h"
#include "tests/core/files/FileTestSupport.h"
#include "tests/fx/runtime/FxTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum {
namespace {

// The sample bank the build writes and packs: it is found where the game looks for it, loads, and every Fx in
// it plays to its end.
TEST(FxSampleBankTest, PackedSampleBankLoadsAndPlays)
{
    FileTestSupport::TemporaryFolder folder;
    FileTestSupport::ScopedEnvironment dataHome("XDG_DATA_HOME", (folder / "userdata").string());
    const String baseDir = FileTestSupport::TemporaryFolder::ToEnginePath(KESTRUM_CONTENT_DIR) + "\\";
    ASSERT_TRUE(GamePaths::CreateWithBaseDir(baseDir));
    std::vector<std::uint8_t> image;
    {
        FileManager files;
        ASSERT_TRUE(files.MountPackage(baseDir + "Data\\PC_ContentPC.sar"));
        void* buffer = nullptr;
        std::uint32_t size = 0;
        ASSERT_TRUE(files.ReadAll(FilePath::CreateAlternateContentFilePath("fx\\corvane.fxb"), buffer, size, 16,
                                  MemoryBudgets::Io, 1u << 24));
        image.assign(static_cast<const std::uint8_t*>(buffer), static_cast<const std::uint8_t*>(buffer) + size);
        MemoryManager::Deallocate(buffer);
    }
    GamePaths::Destroy();

    FxTest::RecordingErrorHandler errors;
    FxTest::CallLog log;
    FxTest::LoggingFactory shake("ScreenShake", log);
    FxTest::LoggingFactory vibration("ControllerVibration", log);
    FxTest::LoggingFactory light("LightControl", log);
    FxTest::LoggingFactory ui("UIController", log);
    FxTest::LoggingFactory particles("ParticleEmitter", log);
    Lumora::Manager* manager = Lumora::CreateManager();
    ASSERT_TRUE(manager->LoadBank(image.data(), image.size()));
    EXPECT_STREQ(manager->GetBankName(0u), "Corvane");
    const std::uint32_t count = manager->GetFxCount("Corvane");
    EXPECT_EQ(count, 4u);
    for (std::uint32_t i = 0; i < count; ++i) {
        Lumora::FxInstance handle = manager->CreateFx("Corvane", manager->GetFxNameAt("Corvane", i), nullptr);
        ASSERT_TRUE(handle.IsValid());
        handle.SetLevelValue(30.0f);
        handle.SetRepeatsDisabled(true);
        for (int frame = 0; frame < 300 && !handle.IsFinished(); ++frame)
            handle.Update(1.0f / 30.0f);
        EXPECT_TRUE(handle.IsFinished()) << handle.GetName();
    }
    EXPECT_GT(log.created, 0);
    Lumora::DestroyManager(manager);
    EXPECT_EQ(log.created, log.destroyed);
    EXPECT_TRUE(errors.messages.empty()) << errors.Last();
}

} // namespace
} // namespace Kestrum
