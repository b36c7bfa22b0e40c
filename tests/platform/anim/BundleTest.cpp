/*
 * Checks how bundle texts are read and how their contents are accepted or refused. The reader
 * tests walk raw images directly; others go through the fixture's RegisterBundle, so reading,
 * locating and registering are exercised together. Rigs and animations are also located straight
 * from text, which singles out one faulty line at a time. The registry's reference counts, the
 * file name rules, the binding of tracks to bones and a linear allocator are tested alongside.
 */
#include "AnimLayerTestSupport.h"

#include "platform/anim/AnimationFileTable.h"
#include "platform/anim/Rig.h"

#include <string>
#include <vector>

namespace Kestrum::Anim::LayerTest {
namespace {

struct Entry {
    std::int32_t type;
    std::uint32_t id;
    std::string data;
};

// The loop ends both at the end of the image and at an error, so HasError decides the result.
// Entries read before an error stay in the list.
bool ReadAll(const std::string& image, std::vector<Entry>& entries)
{
    SimpleBundleReader reader(image.data(), image.size());
    std::int32_t type = 0;
    std::uint32_t id = 0;
    const char* data = nullptr;
    std::size_t size = 0;
    while (reader.ReadNext(type, id, data, size))
        entries.push_back({type, id, std::string(data, size)});
    return !reader.HasError();
}

TEST(BundleReaderTest, WalksEntriesInOrderAndRefusesBrokenImages)
{
    std::vector<Entry> entries;
    // Covers the lenient side of the format: comments and blank lines are skipped, ids may be
    // hexadecimal or decimal, and an end line may have spaces around it. The data keeps the lines
    // between asset and end, with their line breaks.
    ASSERT_TRUE(ReadAll("kbundle 1\n# a comment\nasset 1 0x100\nbone Root -1 1 0 0 0 0 0 0\nend\n\n"
                        "asset 4 17\nopaque\n  end  \n",
                        entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].type, 1);
    EXPECT_EQ(entries[0].id, 0x100u);
    EXPECT_EQ(entries[0].data, "bone Root -1 1 0 0 0 0 0 0\n");
    EXPECT_EQ(entries[1].type, 4);
    EXPECT_EQ(entries[1].id, 17u);
    EXPECT_EQ(entries[1].data, "opaque\n");

    // In order: no header, another format number, a missing end, a type that is no number, an id
    // that needs 33 bits, and a line outside an asset.
    const std::vector<std::string> broken = {
        "",
        "kbundle 2\n",
        "kbundle 1\nasset 1 0x100\nbone Root -1 1 0 0 0 0 0 0\n", // no end
        "kbundle 1\nasset one 2\nend\n",
        "kbundle 1\nasset 1 0x1FFFFFFFF\nend\n",
        "kbundle 1\nrig\n",
    };
    for (const std::string& image : broken) {
        SCOPED_TRACE(image);
        std::vector<Entry> ignored;
        EXPECT_FALSE(ReadAll(image, ignored));
    }
}

TEST_F(AnimLayerTest, TheRegistryCountsReferencesById)
{
    int asset = 0;
    EXPECT_TRUE(Manager::RegisterObject(&asset, 4, 9));
    EXPECT_FALSE(Manager::RegisterObject(&asset, 4, 9));
    EXPECT_EQ(Manager::IncrementReference(9), 1u);
    EXPECT_EQ(Manager::IncrementReference(9), 2u);
    EXPECT_EQ(Manager::GetReferenceCount(9), 2u);
    EXPECT_EQ(Manager::GetAsset(9, 4), &asset);
    // The id is registered, but under type 4, so asking for type 1 finds nothing.
    EXPECT_EQ(Manager::GetAsset(9, 1), nullptr);
    EXPECT_TRUE(Manager::IsPointerRegistered(&asset));
    EXPECT_EQ(Manager::DecrementReference(9), 1u);
    EXPECT_EQ(Manager::DecrementReference(9), 0u);
    // The count stays at zero instead of wrapping around, and reaching zero does not remove the
    // entry: the unregistering below still succeeds.
    EXPECT_EQ(Manager::DecrementReference(9), 0u);
    EXPECT_TRUE(Manager::UnregisterObject(9));
    EXPECT_FALSE(Manager::UnregisterObject(9));
    EXPECT_FALSE(Manager::IsObjectRegistered(9));
    EXPECT_EQ(Manager::IncrementReference(9), 0u);
    // Many entries grow the registry without losing any.
    for (std::uint32_t id = 100; id < 200; ++id)
        ASSERT_TRUE(Manager::RegisterObject(&asset, 4, id));
    // Exactly 100 also shows that id 9 left nothing behind.
    EXPECT_EQ(Manager::GetRegisteredCount(), 100u);
    for (std::uint32_t id = 100; id < 200; ++id)
        ASSERT_TRUE(Manager::UnregisterObject(id));
}

TEST(AnimationFileTableTest, NamesOnlyResolveInsideTheBundlesFolder)
{
    // A name is refused when one of its components is "..", even with spaces around it, when it
    // starts with a separator, or when it has a drive colon. Dots inside a longer component, as in
    // "a..b", or three dots alone are ordinary names. Going down and back up, as in "Sub\..", is
    // refused too.
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"Idle", true},          {"Sub\\Idle", true},   {"Sub/Idle.nsa", true}, {"a..b", true},
        {"...", true},           {"..\\Idle", false},   {"../Idle", false},     {"Sub\\..\\..\\Idle", false},
        {"Sub\\..", false},      {"..", false},         {"\\Idle", false},      {"/Idle", false},
        {"C:Idle", false},       {"C:\\Idle", false},   {"", false},            {"Sub\\ .. \\Idle", false},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(AnimationFileTable::IsSafeFileName(entry.name), entry.safe) << entry.name;
    EXPECT_FALSE(AnimationFileTable::IsSafeFileName(nullptr));
}

TEST_F(AnimLayerTest, ATableWithAnUnsafeNameRefusesTheBundle)
{
    for (const char* const name : {"..\\Secret", "\\Secret", "C:Secret", "Sub/../../Secret"}) {
        SCOPED_TRACE(name);
        // Cleared in each round, so that the first warning belongs to the name being tried.
        Warnings().clear();
        EXPECT_FALSE(RegisterBundle(std::string("kbundle 1\nasset 9 0x200\nfile 0 Idle\nfile 1 ") + name + "\nend\n"));
        ASSERT_FALSE(Warnings().empty());
        EXPECT_NE(Warnings()[0].find(name), std::string::npos);
    }
    // Id 0x200 is free for use here because RegisterBundle returned before registering the refused
    // tables. File ids may have gaps: 0 and 3 are present, and 1 gives null.
    ASSERT_TRUE(RegisterBundle("kbundle 1\nasset 9 0x200\nfile 0 Idle\nfile 3 Sub\\Wave\nend\n"));
    const AnimationFileTable* const table = Find<AnimationFileTable>(AssetType::AnimationFileTable);
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->GetFileName(3), "Sub\\Wave");
    EXPECT_EQ(table->GetFileName(1), nullptr);
    EXPECT_FALSE(RegisterBundle("kbundle 1\nasset 9 0x201\nfile 0 Idle\nfile 0 Wave\nend\n")); // id twice
}

TEST_F(AnimLayerTest, FaultyRigsAndAnimationsAreRefused)
{
    // A bone line holds the name, the parent index, the rotation as w x y z and the position. The
    // last two texts name a trajectory bone 1 where only bone 0 exists, and put a nan into the
    // rotation.
    const std::vector<std::string> rigs = {
        "",
        "bone Root 0 1 0 0 0 0 0 0\n",                                // the root has a parent
        "bone Root -1 1 0 0 0 0 0 0\nbone Arm 1 1 0 0 0 0 0 0\n",     // parent after the child
        "bone Root -1 1 0 0 0 0 0 0\nbone Arm -1 1 0 0 0 0 0 0\n",    // a second root
        "bone Root -1 1 0 0 0 0 0 0\nbone Root 0 1 0 0 0 0 0 0\n",    // a name twice
        "bone Root -1 1 0 0 0 0 0 0\ntrajectory 1\n",
        "bone Root -1 1 0 0 nan 0 0 0\n",
    };
    for (const std::string& text : rigs) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Rig::Locate(text.data(), text.size()), nullptr);
    }
    // The uncommented cases are another format number, a duration of zero, two keys at the same
    // time, a key before any track and an event at a negative time.
    const std::vector<std::string> animations = {
        "nsa 1\n",                                                             // no duration
        "nsa 2\nduration 1\n",
        "nsa 1\nduration 0\n",
        "nsa 1\nduration 1\ntrack Arm\n",                                      // a track without keys
        "nsa 1\nduration 1\ntrack Arm\nkey 0.5 1 0 0 0 0 0 0\nkey 0.5 1 0 0 0 0 0 0\n",
        "nsa 1\nduration 1\nkey 0 1 0 0 0 0 0 0\n",
        "nsa 1\nduration 1\nevent -1 3 0\n",
    };
    for (const std::string& text : animations) {
        SCOPED_TRACE(text);
        // Gives Locate writable characters, since the list itself is const.
        std::string copy = text;
        EXPECT_EQ(AnimationSource::Locate(copy.data(), copy.size()), nullptr);
    }
}

TEST_F(AnimLayerTest, ATrackForABoneTheRigLacksIsLeftOutWithOneWarning)
{
    const std::string rigText = "bone Root -1 1 0 0 0 0 0 0\nbone Arm 0 1 0 0 0 1 0 0\n";
    Rig* const rig = Rig::Locate(rigText.data(), rigText.size());
    ASSERT_NE(rig, nullptr);
    // Arm's key puts it at x 2 while its bind position is x 1, so the sampled 2 proves that the
    // track was applied. Tail's 5 5 5 would be noticed if it landed on the root.
    std::string text = "nsa 1\nduration 1\ntrack Tail\nkey 0 1 0 0 0 5 5 5\ntrack Arm\nkey 0 1 0 0 0 2 0 0\n";
    AnimationSource* const source = AnimationSource::Locate(text.data(), text.size());
    ASSERT_NE(source, nullptr);
    source->BindToRig(*rig);
    EXPECT_EQ(source->GetTrackRigBone(0), -1);
    EXPECT_EQ(source->GetTrackRigBone(1), 1);
    ASSERT_EQ(Warnings().size(), 1u);
    Quat rotations[2];
    Vec3 positions[2];
    // Half a second lies past the only key, at time 0, so that key's value holds.
    source->SamplePose(*rig, 0.5f, rotations, positions);
    EXPECT_EQ(positions[0].x, 0.0f);
    EXPECT_EQ(positions[1].x, 2.0f);
    // Dislocate leaves the image to its owner, here the string on the stack; UnloadAnimationFile
    // frees its image separately for the same reason.
    AnimationSource::Dislocate(source);
    Rig::Dislocate(rig);
}

TEST(FastHeapAllocatorTest, TakesAlignedBlocksInOrderUntilFullAndResets)
{
    // The alignment of 128 makes the expected offsets exact, as heap + 64 is then certain to be
    // aligned to 64.
    alignas(128) std::uint8_t heap[256];
    FastHeapAllocator allocator(heap, sizeof(heap));
    void* const first = allocator.Allocate(10, 16);
    void* const second = allocator.Allocate(10, 64);
    EXPECT_EQ(first, heap);
    EXPECT_EQ(second, heap + 64);
    // The second block ends at 64 + 10 = 74, and the next multiple of 16 is 80. There 200 bytes
    // would end at 280, past 256, while 176 end exactly at 256. That the second request fits shows
    // the refused one took no space.
    EXPECT_EQ(allocator.Allocate(200, 16), nullptr);
    EXPECT_NE(allocator.Allocate(176, 16), nullptr);
    EXPECT_EQ(allocator.GetUsed(), 256u);
    allocator.Reset();
    EXPECT_EQ(allocator.GetUsed(), 0u);
    // Reset empties the heap but keeps the peak, and the next block starts at the beginning again.
    EXPECT_EQ(allocator.GetPeakUsed(), 256u);
    EXPECT_EQ(allocator.Allocate(256, 16), heap);
}

} // namespace
} // namespace Kestrum::Anim::LayerTest
