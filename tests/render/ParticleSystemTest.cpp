/*
 * Tests the particle storage through its public calls: how handles, particle arrays, render groups
 * and pooled vertex buffers are taken, given back and taken again. A state is acquired under a
 * render group key, and its handle is then used to acquire instances, whose arrays are sized from
 * the state's maximum particle count. The tests without a fixture pass a null device and check
 * bookkeeping alone, while the fixture at the end starts a device for the vertex buffers.
 */
#include "RenderTestSupport.h"

#include "render/device/D3D9Device.h"
#include "render/device/VertexFormat.h"
#include "render/particles/ParticleSystem.h"

#include <gtest/gtest.h>

#include <vector>

namespace Kestrum {
namespace {

TEST(ParticleSystem, HandlesAreHandedOutInOrderAndReusedLastInFirstOut)
{
    ParticleSystem storage(nullptr);
    const ParticleRenderGroupKey key;
    std::uint16_t a = ParticleSystem::InvalidHandle;
    std::uint16_t b = ParticleSystem::InvalidHandle;
    ParticleEmitterState* const first = storage.AcquireEmitterState(key, a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(first->owner, &storage);
    ASSERT_NE(storage.AcquireEmitterState(key, b), nullptr);
    EXPECT_EQ(b, 1);
    // Acquiring through a live handle gives the same record and takes nothing.
    std::uint16_t again = a;
    EXPECT_EQ(storage.AcquireEmitterState(key, again), first);
    EXPECT_EQ(again, 0);

    // Releasing writes InvalidHandle into the variable it is given, so a copy is released and a
    // keeps the value 0 for the checks below.
    std::uint16_t released = a;
    storage.ReleaseEmitterState(released);
    EXPECT_EQ(released, ParticleSystem::InvalidHandle);
    EXPECT_EQ(storage.GetEmitterState(a), nullptr);
    // Releasing a freed handle again must not put it on the free stack twice.
    std::uint16_t stale = a;
    storage.ReleaseEmitterState(stale);
    std::uint16_t c = ParticleSystem::InvalidHandle;
    std::uint16_t d = ParticleSystem::InvalidHandle;
    storage.AcquireEmitterState(key, c);
    storage.AcquireEmitterState(key, d);
    // Handle 1 is still held by b, so one freed 0 and then the unused 2 are next. Had the stale
    // release pushed 0 again, c and d would both be 0 and share one record.
    EXPECT_EQ(c, 0);
    EXPECT_EQ(d, 2);

    EXPECT_EQ(storage.GetEmitterState(ParticleSystem::InvalidHandle), nullptr);
    EXPECT_EQ(storage.GetEmitterInstance(5000), nullptr);
}

TEST(ParticleSystem, ExhaustionGivesNullAndResetFreesEverything)
{
    ParticleSystem storage(nullptr);
    std::uint16_t state = ParticleSystem::InvalidHandle;
    ASSERT_NE(storage.AcquireEmitterState({}, state), nullptr);
    // Starts at 1 because the state acquired above already takes one of the Capacity places.
    for (std::uint32_t i = 1; i < ParticleSystem::Capacity; ++i) {
        std::uint16_t handle = ParticleSystem::InvalidHandle;
        ASSERT_NE(storage.AcquireEmitterState({}, handle), nullptr);
    }
    std::uint16_t extra = ParticleSystem::InvalidHandle;
    EXPECT_EQ(storage.AcquireEmitterState({}, extra), nullptr);
    EXPECT_EQ(extra, ParticleSystem::InvalidHandle);
    // Instances have a pool of their own: a full set of states does not stop them, and all of them
    // can belong to one state.
    for (std::uint32_t i = 0; i < ParticleSystem::Capacity; ++i) {
        std::uint16_t handle = ParticleSystem::InvalidHandle;
        ASSERT_NE(storage.AcquireEmitterInstance(state, handle), nullptr);
    }
    std::uint16_t instance = ParticleSystem::InvalidHandle;
    EXPECT_EQ(storage.AcquireEmitterInstance(state, instance), nullptr);

    // Every state and instance is still live here; Reset needs no releases before it.
    storage.Reset();
    EXPECT_EQ(storage.GetRenderGroupCount(), 0u);
    std::uint16_t handle = ParticleSystem::InvalidHandle;
    ASSERT_NE(storage.AcquireEmitterState({}, handle), nullptr);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(storage.GetRenderGroupCount(), 1u);
    // The live instances' arrays went back to their free lists.
    EXPECT_EQ(storage.CountFreeArrays(0, false), ParticleSystem::Capacity);
}

TEST(ParticleSystem, ArraysAreSizedByPowerOfTwoClassesAndRecycled)
{
    struct Case {
        std::int32_t maximum;
        std::uint32_t sizeClass;
    };
    // The class is the exponent of the smallest power of two that holds the count: 129 needs 256 =
    // 1 << 8, while 128 fits exactly and stays in class 7.
    const Case cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {128, 7}, {129, 8}, {200, 8}, {256, 8}};
    for (const Case& c : cases) {
        // Each case has its own storage, so arrays freed by an earlier case cannot add to the
        // counts below.
        ParticleSystem storage(nullptr);
        std::uint16_t stateHandle = ParticleSystem::InvalidHandle;
        ParticleEmitterState* const state = storage.AcquireEmitterState({}, stateHandle);
        // Must be set before the instance is acquired, since that is when the array size is
        // chosen.
        state->maximumParticleCount = c.maximum;
        std::uint16_t handle = ParticleSystem::InvalidHandle;
        ParticleEmitterInstance* const instance = storage.AcquireEmitterInstance(stateHandle, handle);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(ParticleSystem::GetSizeClass(static_cast<std::uint32_t>(c.maximum)), c.sizeClass) << c.maximum;
        EXPECT_EQ(instance->capacity, 1u << c.sizeClass) << c.maximum;
        // The numbering covers the whole capacity, not just the requested count: a maximum of 129
        // gives 256 particles to check.
        for (std::uint32_t i = 0; i < instance->capacity; ++i)
            ASSERT_EQ(instance->particles[i].motionIndex, i);
        Particle* const particles = instance->particles;
        // A state that changed its count since still gives the arrays back to the class they came from.
        state->maximumParticleCount = 1;
        storage.ReleaseEmitterInstance(handle);
        EXPECT_EQ(handle, ParticleSystem::InvalidHandle);
        EXPECT_EQ(storage.CountFreeArrays(c.sizeClass, false), 1u);
        EXPECT_EQ(storage.CountFreeArrays(c.sizeClass, true), 1u);
        // The next acquire must ask for the same class again. Left at 1, the state would draw from
        // class 0, and the larger cases would not get their old array back.
        state->maximumParticleCount = c.maximum;
        ParticleEmitterInstance* const reused = storage.AcquireEmitterInstance(stateHandle, handle);
        EXPECT_EQ(reused->particles, particles);
        EXPECT_EQ(storage.CountFreeArrays(c.sizeClass, false), 0u);
    }
}

TEST(ParticleSystem, RenderGroupsAreSharedByKeyAndDroppedWithTheirLastState)
{
    ParticleSystem storage(nullptr);
    ParticleRenderGroupKey additive;
    additive.srcBlend = 5;
    additive.destBlend = 2;
    // Differs from the other key in horizontalCount alone, which is enough to need a separate
    // group.
    ParticleRenderGroupKey flipbook = additive;
    flipbook.horizontalCount = 4;
    std::uint16_t a = ParticleSystem::InvalidHandle;
    std::uint16_t b = ParticleSystem::InvalidHandle;
    std::uint16_t c = ParticleSystem::InvalidHandle;
    ParticleRenderGroup* const shared = storage.AcquireEmitterState(additive, a)->renderGroup.Get();
    EXPECT_EQ(storage.AcquireEmitterState(additive, b)->renderGroup.Get(), shared);
    EXPECT_NE(storage.AcquireEmitterState(flipbook, c)->renderGroup.Get(), shared);
    EXPECT_EQ(storage.GetRenderGroupCount(), 2u);
    // b still uses the shared group, so this release must not drop it; the release of b does.
    storage.ReleaseEmitterState(a);
    EXPECT_EQ(storage.GetRenderGroupCount(), 2u);
    storage.ReleaseEmitterState(b);
    EXPECT_EQ(storage.GetRenderGroupCount(), 1u);
    // Dropping a group closes the gap in the numbering, so the remaining one is found at index 0.
    EXPECT_EQ(storage.GetRenderGroup(0)->horizontalCount, 4u);
    std::uint16_t d = ParticleSystem::InvalidHandle;
    storage.AcquireEmitterState(additive, d);
    EXPECT_EQ(storage.GetRenderGroupCount(), 2u);
}

class ParticleSystemDeviceTest : public RenderTestSupport::RenderFixture<> {
protected:
    // GoogleTest skips the test body after a fatal failure in SetUp, so the test runs only once
    // the device has started.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartDevice("particles test")); }
};

TEST_F(ParticleSystemDeviceTest, VertexBufferPoolsAreWalkedLargestFirstAndRenewedEachFrame)
{
    ParticleSystem storage(&m_device);
    ASSERT_NE(storage.GetParticleVertexFormat(), nullptr);
    EXPECT_EQ(storage.GetParticleVertexFormat()->GetStride(1), 64u);
    EXPECT_EQ(storage.GetParticleVertexFormat()->GetStride(0), 4u);
    ASSERT_NE(storage.GetCornerVertexBuffer(), nullptr);
    ASSERT_NE(storage.GetQuadPrimitiveGroup(), nullptr);

    struct Walk {
        std::uint32_t request;
        std::vector<std::uint32_t> capacities; // until null
    };
    // A walk begins at the smallest size that holds the request and then goes down: 1500 starts at
    // 2048 and continues with 1024 and 512. Callers must therefore use the returned capacity,
    // which can be below what they asked for.
    std::vector<std::uint32_t> large(4, 2048);
    large.insert(large.end(), 8, 1024);
    large.insert(large.end(), 32, 512);
    std::vector<std::uint32_t> huge(2, 4096);
    huge.insert(huge.end(), 4, 2048);
    huge.insert(huge.end(), 8, 1024);
    huge.insert(huge.end(), 32, 512);
    const Walk walks[] = {{1500, large}, {100, std::vector<std::uint32_t>(32, 512)}, {3000, huge}};
    std::uint32_t frame = 10;
    for (const Walk& walk : walks) {
        std::vector<VertexBuffer*> seen;
        for (const std::uint32_t expected : walk.capacities) {
            std::uint32_t capacity = 0;
            VertexBuffer* const buffer = storage.GetVertexBuffer(walk.request, frame, capacity);
            ASSERT_NE(buffer, nullptr) << walk.request;
            EXPECT_EQ(capacity, expected) << walk.request;
            for (VertexBuffer* other : seen)
                ASSERT_NE(other, buffer);
            seen.push_back(buffer);
        }
        // The request for 1500 has used 4 + 8 + 32 = 44 buffers by now, so the 45th call in the
        // same frame gives null.
        std::uint32_t capacity = 0;
        EXPECT_EQ(storage.GetVertexBuffer(walk.request, frame, capacity), nullptr) << walk.request;
        ++frame;
        // A new frame starts again at the first buffer.
        EXPECT_EQ(storage.GetVertexBuffer(walk.request, frame, capacity), seen.front()) << walk.request;
        // The check above already took a buffer in this frame, so the next walk needs a frame
        // number of its own.
        ++frame;
    }
}

} // namespace
} // namespace Kestrum
