/*
 * Checks how visible emitters are linked into a render group and how gathering copies their
 * records into one scratch array, split into chunks of 64 emitters. The fixture writes particle
 * records directly, so counts, sort keys and the expected order are known without running a
 * simulation. Each test adds its emitters to the renderer first and gathers the group afterwards,
 * which fills the group's matrices and chunk sizes.
 */
#include "render/particles/ParticleRenderer.h"
#include "render/particles/ParticleSystem.h"

#include <gtest/gtest.h>

#include <vector>

namespace Kestrum {
namespace {

// Instances of one state given visible records with chosen keys, without simulating them.
class GroupFixture {
public:
    GroupFixture()
        : storage(nullptr)
    {
        state = storage.AcquireEmitterState({}, stateHandle);
        // Set before any instance is acquired. AddInstance writes straight into the particle
        // array, so its visible count must not go above this.
        state->maximumParticleCount = 256;
    }
    ParticleEmitterInstance& AddInstance(std::int32_t visible, float firstKey)
    {
        std::uint16_t handle = ParticleSystem::InvalidHandle;
        ParticleEmitterInstance& instance = *storage.AcquireEmitterInstance(stateHandle, handle);
        instance.visibleCount = instance.liveCount = visible;
        for (std::int32_t i = 0; i < visible; ++i) {
            // Keys rise by 1 within an instance, and a lower key means farther away, so the
            // records start out sorted farthest first.
            instance.particles[i].sortKey = firstKey + static_cast<float>(i);
            instance.particles[i].color = 0xFF000000u | static_cast<std::uint32_t>(handle);
        }
        return instance;
    }

    ParticleSystem storage;
    std::uint16_t stateHandle = ParticleSystem::InvalidHandle;
    ParticleEmitterState* state = nullptr;
    ParticleRenderer renderer;
};

TEST(ParticleRenderer, GroupsAreListedOnceAndChunkedBySixtyFourEmitters)
{
    GroupFixture fixture;
    std::vector<ParticleEmitterInstance*> instances;
    // Instance i has keys -100 + i and -99 + i, so neighbours share a key and their records mix
    // when a chunk is sorted.
    for (int i = 0; i < 65; ++i)
        instances.push_back(&fixture.AddInstance(2, -100.0f + static_cast<float>(i)));
    ParticleEmitterInstance& hidden = fixture.AddInstance(0, 0.0f);
    // Added in reverse so the list, built at its head, runs in handle order.
    fixture.renderer.AddVisibleEmitter(*fixture.state, hidden);
    for (auto it = instances.rbegin(); it != instances.rend(); ++it)
        fixture.renderer.AddVisibleEmitter(*fixture.state, **it);
    ParticleRenderGroup* const group = fixture.renderer.GetFirstGroup();
    ASSERT_EQ(group, fixture.state->renderGroup.Get());
    EXPECT_EQ(group->next, nullptr);

    float depth = 0.0f;
    // 65 emitters of 2 records give 130: 64 * 2 = 128 in the first chunk and 2 in the second. The
    // hidden emitter adds neither a record nor a matrix.
    EXPECT_EQ(fixture.renderer.GatherGroup(*group, depth), 130u);
    EXPECT_EQ(group->matrices.GetSize(), 65u);
    ASSERT_EQ(group->chunkSizes.GetSize(), 2u);
    EXPECT_EQ(group->chunkSizes[0], 128);
    EXPECT_EQ(group->chunkSizes[1], 2);
    const Particle* const scratch = fixture.renderer.GetScratch();
    // Matrix indices count within a chunk, so they restart at 0 for emitter 64.
    EXPECT_EQ(scratch[127].matrixIndex, 63);
    EXPECT_EQ(scratch[128].matrixIndex, 0);
    // Each chunk sorted farthest first; the draw's depth is the nearest record of the farthest chunk.
    for (std::uint32_t i = 1; i < 128; ++i)
        ASSERT_LE(scratch[i - 1].sortKey, scratch[i].sortKey);
    EXPECT_FLOAT_EQ(depth, -100.0f + 63.0f + 1.0f);
    // The instances were unlinked.
    EXPECT_EQ(hidden.next, nullptr);
    EXPECT_EQ(instances[10]->previous, nullptr);
}

TEST(ParticleRenderer, RecordsPastTheLimitAreNotCopiedAndEmptyChunksStayEmpty)
{
    GroupFixture fixture;
    std::vector<ParticleEmitterInstance*> instances;
    for (int i = 0; i < 70; ++i)
        instances.push_back(&fixture.AddInstance(200, 0.0f));
    for (auto it = instances.rbegin(); it != instances.rend(); ++it)
        fixture.renderer.AddVisibleEmitter(*fixture.state, **it);
    ParticleRenderGroup* const group = fixture.renderer.GetFirstGroup();
    float depth = 0.0f;
    // 70 * 200 = 14000 records are offered, and the first chunk's 64 * 200 = 12800 already pass
    // the limit. The second chunk keeps its entry and its 6 matrices but gets no records.
    EXPECT_EQ(fixture.renderer.GatherGroup(*group, depth), ParticleRenderer::MaxRecords);
    EXPECT_EQ(group->matrices.GetSize(), 70u);
    ASSERT_EQ(group->chunkSizes.GetSize(), 2u);
    EXPECT_EQ(group->chunkSizes[0], 10240);
    EXPECT_EQ(group->chunkSizes[1], 0);
}

} // namespace
} // namespace Kestrum
