/*
 * Exercises the single animation runtime: its creation and removal, its queue of networks waiting
 * to be destroyed, the scratch heap it lends to each thread, and the sharing of loaded bundles.
 * Every test starts with a runtime already made by the fixture, which keeps a pointer to it in
 * m_runtime. A test that destroys the runtime therefore has to fetch that pointer again. The
 * bundles are text files written to the fixture's folder just before they are loaded.
 */
#include "tests/world/AnimationTestSupport.h"

#include "core/threads/Thread.h"
#include "platform/anim/Network.h"
#include "platform/anim/NetworkDef.h"

#include <thread>

namespace Kestrum::AnimationTest {
namespace {

// A dispatcher that tells the test when it is destroyed.
class CountedDispatcher : public Anim::DispatcherBasic {
public:
    // The counter belongs to the test and must outlive the dispatcher, whose destructor writes to
    // it.
    explicit CountedDispatcher(int& destroyed) : m_destroyed(destroyed) {}
    ~CountedDispatcher() override { ++m_destroyed; }

private:
    int& m_destroyed;
};

using AnimationRuntimeTest = AnimationFixture;

TEST_F(AnimationRuntimeTest, OneRuntimeAtATimeAndTheContentTypeComesAndGoesWithIt)
{
    // The fixture has already created the runtime, so a second Create is refused.
    EXPECT_FALSE(AnimationRuntime::Create());
    EXPECT_TRUE(m_content->IsContentTypeRegistered(HString("Animation")));
    EXPECT_TRUE(Anim::Library::IsInitialized());
    AnimationRuntime::Destroy();
    EXPECT_EQ(AnimationRuntime::GetInstance(), nullptr);
    EXPECT_FALSE(m_content->IsContentTypeRegistered(HString("Animation")));
    EXPECT_FALSE(Anim::Library::IsInitialized());
    // Without a runtime, Tick and a repeated Destroy do nothing.
    AnimationRuntime::Tick();
    AnimationRuntime::Destroy();
    ASSERT_TRUE(AnimationRuntime::Create());
    // The old pointer refers to the destroyed runtime, so it has to be replaced.
    m_runtime = AnimationRuntime::GetInstance();
}

TEST_F(AnimationRuntimeTest, ReleasedNetworksAreDestroyedOneATickOldestFirst)
{
    Write("Arm.mor", MakeBundleText(1, 2, 3));
    MorphemeBundle* bundle = nullptr;
    ASSERT_TRUE(Load("Arm", bundle));
    int destroyed = 0;
    for (int index = 0; index < 2; ++index) {
        Anim::DispatcherBasic* const dispatcher = new CountedDispatcher(destroyed);
        Anim::Network* const network =
            Anim::Network::Create(*bundle->networkDefinition, *dispatcher, *m_runtime->GetPersistentAllocator());
        ASSERT_NE(network, nullptr);
        // This hands over both the network and its dispatcher; the test deletes neither.
        m_runtime->DeferNetworkRelease(network, dispatcher);
    }
    // An empty pair takes a place in the queue as well, hence the count of three.
    m_runtime->DeferNetworkRelease(nullptr, nullptr);
    EXPECT_EQ(m_runtime->GetDeferredReleaseCount(), 3u);
    EXPECT_EQ(destroyed, 0);
    AnimationRuntime::Tick();
    // One tick takes one entry. Had the empty pair, queued last, gone first, the counter would
    // still be 0.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(m_runtime->GetDeferredReleaseCount(), 2u);
    // Unloading content destroys every network first, so none outlives its bundle.
    m_content->UnloadContent(m_content->GetDefaultGroupMask());
    // One network and the empty pair were left, so the counter rises by just one while the queue
    // empties.
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(m_runtime->GetDeferredReleaseCount(), 0u);
    EXPECT_EQ(m_runtime->GetBundleCount(), 0u);
}

TEST_F(AnimationRuntimeTest, EachThreadBorrowsItsOwnScratchHeapOnceAtATime)
{
    Anim::FastHeapAllocator* const mine = m_runtime->AcquireTempAllocator();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->GetSize(), 0x80000u);
    // One byte with an alignment of 1 still lands on a multiple of 128, because the heap's own
    // start is aligned that far.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(mine->Allocate(1, 1)) % 128, 0u);
    EXPECT_EQ(m_runtime->AcquireTempAllocator(), nullptr); // nested on this thread
    m_runtime->ReleaseTempAllocator(mine);
    // Releasing the heap resets it: the byte allocated above was never freed by itself.
    EXPECT_EQ(mine->GetUsed(), 0u);

    Anim::FastHeapAllocator* other = nullptr;
    std::thread worker([&] {
        other = m_runtime->AcquireTempAllocator();
        m_runtime->ReleaseTempAllocator(mine); // not this thread's: ignored
        m_runtime->ReleaseTempAllocator(other);
    });
    worker.join();
    // The worker's result may be read only after the join.
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, mine);
    // The main thread gets its old heap back, and the worker's heap is still counted although its
    // thread has ended.
    EXPECT_EQ(m_runtime->AcquireTempAllocator(), mine);
    EXPECT_EQ(m_runtime->GetTempAllocatorCount(), 2u);
    m_runtime->ReleaseTempAllocator(mine);
}

TEST_F(AnimationRuntimeTest, TwoUsersOfOneBundleShareItsEntry)
{
    Write("Arm.mor", MakeBundleText(1, 2, 3));
    MorphemeBundle* first = nullptr;
    MorphemeBundle* second = nullptr;
    ASSERT_TRUE(Load("Arm", first));
    // Bundle names ignore case, so this finds the first entry.
    ASSERT_TRUE(Load("ARM", second));
    EXPECT_EQ(first, second);
    EXPECT_EQ(m_runtime->GetBundleCount(), 1u);
    EXPECT_EQ(m_content->GetEntryCount(), 1u);
    // 3 is the network id given to MakeBundleText; a count of one shows that the second load did
    // not register the network again.
    EXPECT_EQ(Anim::Manager::GetReferenceCount(3), 1u);
    MorphemeBundle* missing = nullptr;
    EXPECT_FALSE(Load("Nothing", missing));
    EXPECT_EQ(missing, nullptr);
}

} // namespace
} // namespace Kestrum::AnimationTest
