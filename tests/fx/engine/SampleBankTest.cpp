/*
 * Takes the sample effect bank out of the packed content and runs it through the effect runtime,
 * so a fault in packing, paths or authored data shows up here. One helper mounts the package and
 * copies the bank into a vector, and both tests start from that copy. The first plays the bank's
 * Fx on a bare manager with logging factories, then compares how many components were created and
 * destroyed. The second goes through the particle host, checking first the emitter's stored state
 * and then its live particles.
 */
#include "core/files/FileManager.h"
#include "core/files/FilePath.h"
#include "core/files/GamePaths.h"
#include "core/memory/MemoryManager.h"
#include "render/particles/ParticleEmitterInstance.h"
#include "render/particles/ParticleEmitterState.h"
#include "tests/core/files/FileTestSupport.h"
#include "tests/fx/engine/FxParticleTestSupport.h"
#include "tests/fx/runtime/FxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace Kestrum {
namespace {

// The sample bank as the game finds it in the packed content.
void ReadPackedSampleBank(std::vector<std::uint8_t>& image)
{
    // The user data directory is pointed into a temporary folder before the game paths are set up.
    // The folder is declared first, so it outlives the environment change that names it.
    FileTestSupport::TemporaryFolder folder;
    FileTestSupport::ScopedEnvironment dataHome("XDG_DATA_HOME", (folder / "userdata").string());
    const String baseDir = FileTestSupport::TemporaryFolder::ToEnginePath(KESTRUM_CONTENT_DIR) + "\\";
    ASSERT_TRUE(GamePaths::CreateWithBaseDir(baseDir));
    {
        // The inner scope ends the file manager's life before GamePaths::Destroy runs below.
        FileManager files;
        ASSERT_TRUE(files.MountPackage(baseDir + "Data\\PC_ContentPC.sar"));
        void* buffer = nullptr;
        std::uint32_t size = 0;
        ASSERT_TRUE(files.ReadAll(FilePath::CreateAlternateContentFilePath("fx\\corvane.fxb"), buffer, size, 16,
                                  MemoryBudgets::Io, 1u << 24));
        // The bytes have to be copied before the deallocation, since the caller goes on using them
        // after the engine's buffer is gone.
        image.assign(static_cast<const std::uint8_t*>(buffer), static_cast<const std::uint8_t*>(buffer) + size);
        MemoryManager::Deallocate(buffer);
    }
    GamePaths::Destroy();
}

// The sample bank the build writes and packs: it is found where the game looks for it, loads, and every Fx in
// it plays to its end.
TEST(FxSampleBankTest, PackedSampleBankLoadsAndPlays)
{
    std::vector<std::uint8_t> image;
    ReadPackedSampleBank(image);
    // A failed ASSERT in the helper returns only from the helper, so the test has to ask for it
    // and stop before it uses an unfilled image.
    ASSERT_FALSE(testing::Test::HasFatalFailure());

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
    EXPECT_EQ(count, 9u);
    for (std::uint32_t i = 0; i < count; ++i) {
        Lumora::FxInstance handle = manager->CreateFx("Corvane", manager->GetFxNameAt("Corvane", i), nullptr);
        ASSERT_TRUE(handle.IsValid());
        handle.SetLevelValue(30.0f);
        // With repeats left on, a looping phase could keep its Fx from finishing.
        handle.SetRepeatsDisabled(true);
        // 300 frames of 1/30 s allow each Fx ten seconds. The limit turns one that never ends into
        // a failure instead of a hang.
        for (int frame = 0; frame < 300 && !handle.IsFinished(); ++frame)
            handle.Update(1.0f / 30.0f);
        EXPECT_TRUE(handle.IsFinished()) << handle.GetName();
    }
    // Without this, the comparison after the manager is destroyed would also hold as 0 == 0.
    EXPECT_GT(log.created, 0);
    Lumora::DestroyManager(manager);
    EXPECT_EQ(log.created, log.destroyed);
    EXPECT_TRUE(errors.messages.empty()) << errors.Last();
}

// The sample particle effect as the emitter reads it: every property it binds is declared (no report), the
// authored values arrive, and the emitter throws live, visible particles up within a few frames.
TEST(FxSampleBankTest, TheSparksBindEveryEmitterPropertyAndThrowVisibleParticlesUp)
{
    std::vector<std::uint8_t> image;
    ReadPackedSampleBank(image);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    FxTest::RecordingErrorHandler errors;
    FxTest::FrameApp app;
    FxTest::ParticleHost host(std::move(image), "Fx\\Corvane.fxb");
    app.NextFrame();
    const FxReference sparks = host.Reference("Sparks.Fountain");
    host.Precache(sparks);
    // The message is evaluated only when the check fails, so messages[0] is read only when there
    // is at least one.
    EXPECT_TRUE(errors.messages.empty()) << errors.messages.size() << " reports, the first: " << errors.messages[0];

    std::uint16_t stateHandle = FxParticleEmitter::InvalidHandle;
    ASSERT_TRUE(host.cache.Find(FxEmitterKey{sparks, 0}, stateHandle));
    const ParticleEmitterState* const state = host.particles.GetEmitterState(stateHandle);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->maximumParticleCount, 128);
    EXPECT_EQ(state->flags, 0x2400u);
    EXPECT_TRUE(state->emitDirection.Equals(Vector3D(0.0f, 0.0f, 1.0f), 1e-6f));
    // These properties are constant over the table, so each entry has to hold the same values.
    for (std::uint32_t i = 0; i < ParticleTableSize; ++i) {
        EXPECT_EQ(state->timeScale[i], 1.0f) << i;
        EXPECT_TRUE(state->lifetime[i].Equals(Vector2D(0.6f, 0.9f), 1e-6f)) << i;
        EXPECT_TRUE(state->size[i].Equals(Vector2D(1.0f, 1.0f), 1e-6f)) << i;
        EXPECT_TRUE(state->textureTransform[i].Equals(Vector4D(1.0f, 1.0f, 0.0f, 0.0f), 1e-6f)) << i;
    }
    EXPECT_EQ(state->color[0], 0xFFFFE060u);
    EXPECT_EQ(state->color[31], 0x00C02010u);

    Lumora::FxInstance handle;
    ASSERT_TRUE(host.CreateFx(sparks, handle, FxSpawnData()));
    FxParticleEmitter* const emitter = FxTest::FirstEmitter(handle);
    ASSERT_NE(emitter, nullptr);
    // Ten frames of 1/30 s make a third of a second, which is shorter than the lower lifetime
    // value of 0.6 checked above.
    for (int frame = 0; frame < 10; ++frame) {
        handle.Update(1.0f / 30.0f);
        app.NextFrame();
    }
    const ParticleEmitterInstance* const instance = host.particles.GetEmitterInstance(emitter->GetInstanceHandle());
    ASSERT_NE(instance, nullptr);
    // This also keeps the loop over the particles from passing on an empty list.
    EXPECT_GT(instance->liveCount, 10);
    EXPECT_EQ(instance->visibleCount, instance->liveCount);
    // A third of a second in, every spark is still rising above the emitter and the first are well up.
    float highest = 0.0f;
    for (std::int32_t i = 0; i < instance->liveCount; ++i) {
        EXPECT_GE(instance->particles[i].position.z, 0.0f) << i;
        highest = std::max(highest, instance->particles[i].position.z);
    }
    EXPECT_GT(highest, 30.0f);
    EXPECT_TRUE(errors.messages.empty()) << errors.Last();
}

} // namespace
} // namespace Kestrum
