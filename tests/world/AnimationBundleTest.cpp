/*
 * Exercises the life of an animation bundle: loading from text, sharing assets with another
 * bundle, running a network and being freed. A test writes bundle and clip files into the
 * fixture's folder, loads a bundle by name, then reads the bundle and the counts kept by
 * Anim::Manager. Those counts cover all bundles together, so they show what a failed load or an
 * unload left behind. A bundle whose assets another one still uses waits in the runtime's pending
 * list, which is why unloading and retrying are separate steps.
 */
#include "tests/world/AnimationTestSupport.h"

#include "platform/anim/AnimationFileTable.h"
#include "platform/anim/AnimationSource.h"
#include "platform/anim/Network.h"
#include "platform/anim/NetworkDef.h"
#include "platform/anim/Rig.h"
#include "world/animation/MorphemeContentLoader.h"

#include <fstream>

#ifndef KESTRUM_SAMPLE_ANIMATION_DIR
#error "the tests need the folder of the sample animation content"
#endif

namespace Kestrum::AnimationTest {
namespace {

using AnimationBundleTest = AnimationFixture;

TEST_F(AnimationBundleTest, ABundleLoadsWithItsAnimationsAndIsFreedWhenUnloaded)
{
    Write("Arm.mor", MakeBundleText(1, 2, 3));
    MorphemeBundle* bundle = nullptr;
    ASSERT_TRUE(Load("Arm", bundle));
    ASSERT_NE(bundle->networkDefinition, nullptr);
    ASSERT_NE(bundle->rig, nullptr);
    ASSERT_NE(bundle->animationFileTable, nullptr);
    EXPECT_EQ(bundle->rig->GetBoneCount(), 2u);
    EXPECT_EQ(bundle->assets.GetSize(), 3u);
    const Anim::AnimationSource* const walk = bundle->networkDefinition->GetAnimation(0, 0);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->GetDuration(), 1.0f);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bundle->image) % 128, 0u);
    EXPECT_EQ(Anim::Manager::GetRegisteredCount(), 3u);
    EXPECT_EQ(m_content->GetState(HString("Animation"), ContentId(BundlePath("Arm"))), ContentState::Loaded);

    m_content->UnloadContent(m_content->GetDefaultGroupMask());
    EXPECT_EQ(m_runtime->GetBundleCount(), 0u);
    EXPECT_EQ(Anim::Manager::GetRegisteredCount(), 0u);
}

TEST_F(AnimationBundleTest, FaultyBundlesFailAndRegisterNothing)
{
    Write("Empty.mor", "");
    // Stops before the rig's closing end line, so the text runs out inside an asset.
    Write("Garbled.mor", "kbundle 1\nasset 1 7\nbone Root -1 1 0 0 0 0 0 0\n");
    // A good rig and table, then a broken network: the rig must not stay registered.
    Write("Late.mor", MakeBundleText(1, 2, 3).substr(0, MakeBundleText(1, 2, 3).find("asset 0")) +
                          "asset 0 3\nrig 1\nroot 99\nend\n");
    // The network's id names an asset of another kind in a bundle loaded first.
    Write("First.mor", MakeBundleText(11, 12, 13));
    // Id 11 is already held by First.mor, where it is the first id, while here it is the
    // network's. Ids 21 and 22 are free, so they do not cause the failure.
    Write("Clash.mor", MakeBundleText(21, 22, 11));
    for (const char* const name : {"Empty", "Garbled", "Late", "Missing"}) {
        SCOPED_TRACE(name);
        MorphemeBundle* bundle = nullptr;
        EXPECT_FALSE(Load(name, bundle));
        EXPECT_EQ(Anim::Manager::GetRegisteredCount(), 0u);
        EXPECT_EQ(m_content->GetState(HString("Animation"), ContentId(BundlePath(name))), ContentState::Failed);
    }
    MorphemeBundle* first = nullptr;
    ASSERT_TRUE(Load("First", first));
    MorphemeBundle* clash = nullptr;
    EXPECT_FALSE(Load("Clash", clash));
    // Only First's 11, 12 and 13 may remain. Had Clash left its ids 21 and 22 registered, the
    // count would be 5.
    EXPECT_EQ(Anim::Manager::GetRegisteredCount(), 3u);
    EXPECT_EQ(Anim::Manager::GetReferenceCount(11), 1u);
    EXPECT_EQ(m_runtime->GetBundleCount(), 1u);
}

TEST_F(AnimationBundleTest, BundlesUpToThirtyTwoMebibytesLoad)
{
    std::string text = MakeBundleText(1, 2, 3);
    const std::size_t limit = MorphemeContentLoader::MaxFileSize;
    // Pads with one long line starting with #, which the loader has to accept after the bundle's
    // text. With a limit of 100 and a size of 40 including the #, 59 x are appended and the
    // newline makes it exactly 100.
    text += "#";
    text.append(limit - text.size() - 1, 'x');
    text += "\n";
    ASSERT_EQ(text.size(), limit);
    Write("Exact.mor", text);
    Write("Over.mor", text + "\n");
    MorphemeBundle* bundle = nullptr;
    EXPECT_TRUE(Load("Exact", bundle));
    EXPECT_EQ(bundle->size, limit);
    m_content->UnloadContent(m_content->GetDefaultGroupMask());
    EXPECT_FALSE(Load("Over", bundle));
}

TEST_F(AnimationBundleTest, ABundleSharingANetworkIsFreedOnlyOnceTheOtherIsGone)
{
    // Both texts carry the same ids for the same kinds of asset, so the second load shares them
    // instead of failing as a reused id of another kind does.
    Write("First.mor", MakeBundleText(1, 2, 3));
    Write("Second.mor", MakeBundleText(1, 2, 3));
    MorphemeBundle* first = nullptr;
    MorphemeBundle* second = nullptr;
    ASSERT_TRUE(Load("First", first));
    ASSERT_TRUE(Load("Second", second));
    // Registered once; the second bundle uses the first one's assets, animations included.
    EXPECT_EQ(Anim::Manager::GetRegisteredCount(), 3u);
    EXPECT_EQ(Anim::Manager::GetReferenceCount(3), 2u);
    EXPECT_EQ(second->networkDefinition, first->networkDefinition);
    EXPECT_NE(second->networkDefinition->GetAnimation(0, 0), nullptr);

    // True means that the unload was accepted, not that the memory is gone: Second still uses
    // First's network, so First moves to the pending list and keeps its own reference, which
    // leaves the count at 2.
    ASSERT_TRUE(AnimationRuntime::UnloadBundle(ContentId(BundlePath("First"))));
    EXPECT_EQ(m_runtime->GetPendingUnloadCount(), 1u);
    EXPECT_EQ(Anim::Manager::GetReferenceCount(3), 2u);
    AnimationRuntime::RetryPendingUnloads();
    EXPECT_EQ(m_runtime->GetPendingUnloadCount(), 1u);
    // The second bundle still animates from the first one's network.
    Anim::DispatcherBasic dispatcher;
    // The definition belongs to First, so creating and updating an instance now would read freed
    // memory if the pending bundle had been let go early.
    Anim::Network* const network =
        Anim::Network::Create(*second->networkDefinition, dispatcher, *m_runtime->GetPersistentAllocator());
    ASSERT_NE(network, nullptr);
    network->KeepOutput(10, Anim::OutputSemantic::TransformBuffer);
    network->StartUpdate(0.5f, false);
    network->Update();
    // Bone 1 stands at x = 1 in the bind pose, so 2 after half a second can only come from
    // sampling the clip.
    EXPECT_NEAR(network->GetTransformBuffer(10)->positions[1].x, 2.0f, 1e-5f);
    Anim::Network::Release(network);

    ASSERT_TRUE(AnimationRuntime::UnloadBundle(ContentId(BundlePath("Second"))));
    // Second's reference is gone and the remaining one is First's own, so the next retry can free
    // it.
    EXPECT_EQ(Anim::Manager::GetReferenceCount(3), 1u);
    AnimationRuntime::RetryPendingUnloads();
    EXPECT_EQ(m_runtime->GetPendingUnloadCount(), 0u);
    EXPECT_EQ(Anim::Manager::GetRegisteredCount(), 0u);
}

TEST_F(AnimationBundleTest, ShutdownFreesBundlesStillWaitingForOthers)
{
    Write("First.mor", MakeBundleText(1, 2, 3));
    Write("Second.mor", MakeBundleText(1, 2, 3));
    MorphemeBundle* bundle = nullptr;
    ASSERT_TRUE(Load("First", bundle));
    ASSERT_TRUE(Load("Second", bundle));
    ASSERT_TRUE(AnimationRuntime::UnloadBundle(ContentId(BundlePath("First"))));
    ASSERT_EQ(m_runtime->GetPendingUnloadCount(), 1u);
    // The runtime would warn of assets it still holds when it ends.
    static std::vector<std::string> warnings;
    Anim::SetMessageHandler([](const char* text) { warnings.emplace_back(text); });
    // At this point First is pending and Second is loaded, so destroying the runtime has to free
    // both in spite of the sharing.
    EXPECT_EQ(Anim::Manager::GetRegisteredCount(), 3u);
    AnimationRuntime::Destroy();
    Anim::SetMessageHandler(nullptr);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    // Destroy ended the instance m_runtime pointed to, so a new one is stored before anything uses
    // that pointer again.
    ASSERT_TRUE(AnimationRuntime::Create());
    m_runtime = AnimationRuntime::GetInstance();
}

TEST_F(AnimationBundleTest, AnimationFilesResolveOnlyInsideTheBundlesFolder)
{
    // A file planted above the bundle's folder is never read.
    Kestrum::Test::WriteTextFile(AnimationFolder().parent_path() / "Secret.nsa", WalkText);
    Write("Sub/Deep.nsa", WalkText);
    Write("Climb.mor", MakeBundleText(1, 2, 3, "..\\Secret"));
    Write("Rooted.mor", MakeBundleText(1, 2, 3, "\\Animation\\Walk"));
    Write("Nested.mor", MakeBundleText(1, 2, 3, "Sub\\Deep"));
    for (const char* const name : {"Climb", "Rooted"}) {
        SCOPED_TRACE(name);
        MorphemeBundle* bundle = nullptr;
        EXPECT_FALSE(Load(name, bundle));
        // Unlike a clip that is merely absent, a path leading out of the folder fails the entire
        // bundle.
        EXPECT_EQ(Anim::Manager::GetRegisteredCount(), 0u);
    }
    MorphemeBundle* nested = nullptr;
    ASSERT_TRUE(Load("Nested", nested));
    EXPECT_NE(nested->networkDefinition->GetAnimation(0, 0), nullptr);
}

TEST_F(AnimationBundleTest, AnimationsThatCannotBeReadLeaveTheBindPose)
{
    Write("Lost.mor", MakeBundleText(1, 2, 3, "Nowhere"));
    MorphemeBundle* bundle = nullptr;
    ASSERT_TRUE(Load("Lost", bundle));
    EXPECT_EQ(bundle->networkDefinition->GetAnimation(0, 0), nullptr);
    Anim::DispatcherBasic dispatcher;
    Anim::Network* const network =
        Anim::Network::Create(*bundle->networkDefinition, dispatcher, *m_runtime->GetPersistentAllocator());
    ASSERT_NE(network, nullptr);
    network->KeepOutput(10, Anim::OutputSemantic::TransformBuffer);
    network->StartUpdate(0.5f, true);
    network->Update();
    EXPECT_EQ(network->GetTransformBuffer(10)->positions[1].x, 1.0f);
    Anim::Network::Release(network);
}

TEST_F(AnimationBundleTest, TheSampleSentryIdlesWavesOnRequestAndReportsItsEvents)
{
    for (const auto& file : std::filesystem::directory_iterator(KESTRUM_SAMPLE_ANIMATION_DIR))
        std::filesystem::copy_file(file.path(), AnimationFolder() / file.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    MorphemeBundle* bundle = nullptr;
    ASSERT_TRUE(Load("Sentry", bundle));
    const Anim::NetworkDef& definition = *bundle->networkDefinition;
    EXPECT_EQ(bundle->rig->GetBoneCount(), 6u);
    EXPECT_EQ(definition.GetNodeIDFromPathName("ControlParameters|StaticRandom"), 2);
    EXPECT_EQ(definition.GetNodeIDFromPathName("ControlParameters|DynamicRandom"), 3);
    const std::uint16_t machine = definition.GetRootNodeID();
    const std::int32_t armR = bundle->rig->GetBoneIndexFromName("ArmR");
    ASSERT_GE(armR, 0);

    Anim::DispatcherBasic dispatcher;
    Anim::Network* const network = Anim::Network::Create(definition, dispatcher, *m_runtime->GetPersistentAllocator());
    ASSERT_NE(network, nullptr);
    network->KeepOutput(machine, Anim::OutputSemantic::TransformBuffer);
    network->KeepOutput(machine, Anim::OutputSemantic::SampledEvents);
    std::vector<std::string> events;
    float spineHeight = 0.0f;
    // Plays one frame: lends the network a scratch allocator, updates until no work is left, then
    // takes the allocator back. Events are appended, so the list covers all steps so far, while
    // spineHeight holds only the latest one.
    const auto step = [&](const float seconds) {
        Anim::FastHeapAllocator* const scratch = m_runtime->AcquireTempAllocator();
        network->SetTempAllocator(scratch);
        network->StartUpdate(seconds, true);
        while (network->Update() != 0) {
        }
        // Detached before it is returned, so the network keeps no pointer to an allocator that may
        // be acquired again elsewhere.
        network->ClearTempAllocator();
        m_runtime->ReleaseTempAllocator(scratch);
        const Anim::SampledEventsBuffer* const sampled = network->GetSampledEvents(machine);
        for (std::uint32_t index = 0; sampled && index < sampled->count; ++index)
            events.emplace_back(definition.GetEventName(sampled->events[index].eventId));
        spineHeight = network->GetTransformBuffer(machine)->positions[2].z;
    };
    step(0.5f);
    EXPECT_NEAR(spineHeight, 31.0f, 1e-4f);
    EXPECT_EQ(events, std::vector<std::string>{"Breathe"});
    network->SendRequest(machine, definition.GetMessageIDFromMessageName("Wave"));
    // Thirty steps of 1/30 s add one second to the first half second. Breathe must not turn up
    // again in that time, and WaveHand must come exactly once.
    for (int frame = 0; frame < 30; ++frame)
        step(1.0f / 30.0f);
    EXPECT_EQ(network->GetActiveState(machine), definition.GetNodeIDFromPathName("Behaviour|Wave"));
    EXPECT_EQ(events, (std::vector<std::string>{"Breathe", "WaveHand"}));
    // For a unit quaternion w is the cosine of half the angle, so a value below 0.8 means a turn
    // of more than about 74 degrees.
    EXPECT_LT(network->GetTransformBuffer(machine)->rotations[armR].w, 0.8f); // the arm is up
    Anim::Network::Release(network);
}

} // namespace
} // namespace Kestrum::AnimationTest
