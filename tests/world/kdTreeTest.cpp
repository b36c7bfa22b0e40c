/*
 * Checks kd-tree queries against a plain scan over the same boxes, then the edge cases of
 * building, splitting, finding, removing and updating. The random tests fill a fixture, keep a
 * copy of its entry list because building empties the one it is given, and use that copy as the
 * reference. Query results travel through a callback into a set of ids, so comparisons ignore
 * visiting order. Random numbers come from generators with fixed seeds that one test passes
 * through its helpers, so adding or moving a draw changes the data that follows it.
 */
#include "core/math/Frustum.h"
#include "core/math/Matrix4D.h"
#include "world/scene/kdTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace Kestrum {
namespace {

// The payload: an id per entry.
struct Item {
    int id = 0;
};
using Tree = kdTree<Item>;

// The query hands its first user word back here, which carries the address of the caller's set. A
// set hides an entry reported twice; the first test catches that by comparing its size with
// entriesAccepted.
bool Collect(const Tree::Entry& entry, const AABB&, std::uint32_t, std::uintptr_t user, std::uintptr_t, std::uintptr_t)
{
    reinterpret_cast<std::set<int>*>(user)->insert(entry.object->id);
    return true;
}

std::set<int> QueryIds(const Tree& tree, const Frustum& frustum, std::uint32_t mask, Tree::QueryStats* statsOut = nullptr)
{
    std::set<int> ids;
    // Fresh counters for each call, so what reaches statsOut covers this one query.
    Tree::QueryStats stats;
    tree.Query(stats, frustum, &Collect, mask, reinterpret_cast<std::uintptr_t>(&ids), 0, 0);
    if (statsOut)
        *statsOut = stats;
    return ids;
}

AABB Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return AABB{{x0, y0, z0}, {x1, y1, z1}};
}

// Places a camera at random in the space the random boxes fill, with z squeezed to a fifth as it
// is for them. The inverse of the camera's placement serves as the view matrix.
Frustum RandomFrustum(std::mt19937& random)
{
    std::uniform_real_distribution<float> angle(-3.1f, 3.1f);
    std::uniform_real_distribution<float> place(-150.0f, 150.0f);
    std::uniform_real_distribution<float> far(30.0f, 250.0f);
    const Matrix4D camera = Matrix4D::CreateTranslation(place(random), place(random), place(random) * 0.2f) *
                            Matrix4D::CreateRotationZ(angle(random)) * Matrix4D::CreateRotationX(angle(random));
    const Matrix4D projection = Matrix4D::CreatePerspectiveFromFieldOfView(1.0f, 1.5f, 0.5f, far(random));
    return Frustum::CreateFromViewProjection(projection, camera.Inverse());
}

// Entries point into items, so items must outlive every tree built from them and must not be
// resized once entries exist.
struct Fixture {
    std::vector<Item> items;
    Tree::EntryList entries;
};

// Random boxes of many sizes with masks 1 or 2.
void MakeRandomEntries(std::mt19937& random, std::uint32_t count, Fixture& fixture)
{
    std::uniform_real_distribution<float> place(-200.0f, 200.0f);
    std::uniform_real_distribution<float> size(0.0f, 12.0f);
    // Sized before the loop takes addresses: growing the vector later could move the items and
    // leave the entries pointing at freed memory.
    fixture.items.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        fixture.items[i].id = int(i);
        const Vector3D min(place(random), place(random), place(random) * 0.2f);
        // Each seventh box has no height, so flat boxes go through building and queries too.
        const Vector3D extent(size(random), size(random), i % 7 == 0 ? 0.0f : size(random));
        // Weights run from 1 to 5 and a third of the entries get mask 2. For example, entry 6 has
        // weight 2 and mask 2, while entry 7 has weight 3 and mask 1 and is flat.
        fixture.entries.PushBack(Tree::Entry{&fixture.items[i], AABB{min, min + extent},
                                             std::int32_t(1 + i % 5), i % 3 == 0 ? 2u : 1u});
    }
}

// The reference answer: an entry counts when it shares a mask bit with the query and its box is
// not wholly outside. Boxes that merely cross the frustum count as well.
std::set<int> BruteForce(const Tree::EntryList& entries, const Frustum& frustum, std::uint32_t mask)
{
    std::set<int> ids;
    for (const Tree::Entry& entry : entries) {
        if ((entry.mask & mask) != 0 && frustum.Intersects(entry.box) != Frustum::Outside)
            ids.insert(entry.object->id);
    }
    return ids;
}

TEST(kdTreeTest, FrustumQueriesMatchABruteForceScanOfRandomBoxes)
{
    std::mt19937 random(20261214);
    Fixture fixture;
    MakeRandomEntries(random, 3000, fixture);
    // Build takes the entries out of the list it receives, so the scan needs its own copy. The
    // copied entries still point at the same items.
    const Tree::EntryList copy = fixture.entries;

    Tree tree(1.0f, 1.0f, 26);
    Tree::BuildStats build;
    const std::int32_t nodes = tree.Build(fixture.entries, build);
    EXPECT_TRUE(fixture.entries.IsEmpty());
    EXPECT_GT(nodes, 1);
    EXPECT_EQ(build.nodeCount, std::uint32_t(nodes));
    EXPECT_EQ(tree.GetEntryCount(), 3000u);
    EXPECT_GT(build.deepestDepth, 1u);

    // Summed over all 60 queries. The limit checked after the loop is 60 * 3000 / 2 = 90000, half
    // of what scans would test.
    std::uint32_t tested = 0;
    for (int i = 0; i < 60; ++i) {
        const Frustum frustum = RandomFrustum(random);
        // The masks cycle through 3, 1 and 2: all 3000 entries, the 2000 with mask 1, then the
        // 1000 with mask 2.
        const std::uint32_t mask = i % 3 == 0 ? 3u : (i % 3 == 1 ? 1u : 2u);
        Tree::QueryStats stats;
        const std::set<int> found = QueryIds(tree, frustum, mask, &stats);
        EXPECT_EQ(found, BruteForce(copy, frustum, mask)) << "frustum " << i;
        EXPECT_EQ(stats.entriesAccepted, found.size());
        EXPECT_EQ(stats.queries, 1u);
        tested += stats.entriesTested;
    }
    // The tree skips whole subtrees: far fewer entries are tested than a scan would test.
    EXPECT_LT(tested, 60u * 3000u / 2u);

    // After every entry moved, the tree still answers like a scan; and again after a rebuild.
    std::uniform_real_distribution<float> shift(-40.0f, 40.0f);
    // Mirrors the boxes the tree should now hold, and becomes the reference for the scans below.
    Tree::EntryList moved = copy;
    for (Tree::Entry& entry : moved) {
        const Vector3D offset(shift(random), shift(random), shift(random));
        const AABB newBox{entry.box.min + offset, entry.box.max + offset};
        // The old box tells the tree where to look, so the mirror is overwritten only after this
        // call.
        EXPECT_TRUE(tree.Update(entry.box, newBox, entry.object, 0));
        entry.box = newBox;
    }
    // Round 0 queries the tree as the updates left it, and the rebuild closing that round is what
    // round 1 queries. The last rebuild is checked by its entry count alone.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 20; ++i) {
            const Frustum frustum = RandomFrustum(random);
            EXPECT_EQ(QueryIds(tree, frustum, 3u), BruteForce(moved, frustum, 3u)) << "round " << round;
        }
        tree.Rebuild(build);
        EXPECT_EQ(tree.GetEntryCount(), 3000u);
    }
}

// A tree has its root before any Build, so a query on a new one visits one node and tests nothing.
TEST(kdTreeTest, AnEmptyTreeVisitsOnlyTheRoot)
{
    Tree tree(1.0f, 1.0f, 26);
    std::mt19937 random(1);
    const Frustum frustum = RandomFrustum(random);
    Tree::QueryStats stats;
    QueryIds(tree, frustum, 1u, &stats);
    EXPECT_EQ(stats.queries, 1u);
    EXPECT_EQ(stats.entriesTested, 0u);
    EXPECT_EQ(stats.nodesVisited, 1u);
    EXPECT_EQ(stats.entriesAccepted, 0u);

    Tree::EntryList none;
    Tree::BuildStats build;
    // Building from an empty list still yields the root. Depth counts from 1, so a lone root
    // reports a deepest depth of 1, not 0.
    EXPECT_EQ(tree.Build(none, build), 1);
    EXPECT_EQ(build.fewestEntries, 0u);
    EXPECT_EQ(build.mostEntries, 0u);
    EXPECT_EQ(build.deepestDepth, 1u);
    EXPECT_EQ(build.nodeCount, 1u);

    // A query mask of 0 returns before visiting anything.
    QueryIds(tree, frustum, 0u, &stats);
    EXPECT_EQ(stats.nodesVisited, 0u);
}

// Nine and ten entries stand on either side of the split threshold. Forty identical boxes are well
// above it, but no plane can separate them.
TEST(kdTreeTest, SplitsOnlyFromTenEntriesAndNeverSplitsIdenticalBoxes)
{
    struct Case {
        const char* what;
        std::uint32_t count;
        bool identical;
        bool splits;
    };
    const Case cases[] = {
        {"nine spread boxes", 9, false, false},
        {"ten spread boxes", 10, false, true},
        {"forty identical boxes", 40, true, false},
    };
    for (const Case& c : cases) {
        std::vector<Item> items(c.count);
        Tree::EntryList entries;
        for (std::uint32_t i = 0; i < c.count; ++i) {
            // Spread boxes are 1 wide and start 10 apart, leaving a gap of 9 between neighbours
            // for a plane.
            const float x = c.identical ? 0.0f : float(i) * 10.0f;
            entries.PushBack(Tree::Entry{&items[i], Box(x, 0, 0, x + 1, 1, 1), 1, 1u});
        }
        Tree tree(1.0f, 1.0f, 26);
        Tree::BuildStats build;
        const std::int32_t nodes = tree.Build(entries, build);
        EXPECT_EQ(nodes > 1, c.splits) << c.what;
        EXPECT_EQ(tree.GetEntryCount(), c.count) << c.what;
        // Without a split the root holds everything, so the fullest node has all the entries.
        if (!c.splits) {
            EXPECT_EQ(build.mostEntries, c.count) << c.what;
        }
    }
}

TEST(kdTreeTest, BoxesOnTheSplitPlaneGoLeftUnlessTheyStartThere)
{
    // Two clusters along x with a wide gap: the best plane lies on a cluster edge; every box ends in a
    // node whose box contains it, and FindNode finds that node again.
    std::vector<Item> items(24);
    Tree::EntryList entries;
    for (int i = 0; i < 12; ++i)
        entries.PushBack(Tree::Entry{&items[i], Box(float(i) * 0.1f, 0, 0, 1.0f, 1, 1), 1, 1u});
    for (int i = 12; i < 24; ++i)
        entries.PushBack(Tree::Entry{&items[i], Box(100.0f, 0, 0, 101.0f + float(i) * 0.1f, 1, 1), 1, 1u});
    Tree tree(1.0f, 1.0f, 1 + 1);
    Tree::BuildStats build;
    // An assertion that ends the test, because the lines below read nodes 1 and 2 and need them to
    // exist.
    ASSERT_EQ(tree.Build(entries, build), 3);
    const AABB left = tree.GetNode(1).box;
    const AABB right = tree.GetNode(2).box;
    EXPECT_EQ(tree.GetNode(1).entries.GetSize(), 12u);
    EXPECT_EQ(tree.GetNode(2).entries.GetSize(), 12u);
    EXPECT_LE(left.max.x, right.min.x);
    // These values show skip as a node index, not a count: the root's 3 is one past the last node,
    // and node 1's 2 is its sibling, where a walk continues after passing over node 1.
    EXPECT_EQ(tree.GetNode(0).skip, 3u);
    EXPECT_EQ(tree.GetNode(1).skip, 2u);

    // A degenerate box on the left node's max face goes left; one starting at the right node's min goes right.
    EXPECT_EQ(tree.FindNode(Box(left.max.x, 0, 0, left.max.x, 1, 1)), 1u);
    EXPECT_EQ(tree.FindNode(Box(right.min.x, 0, 0, right.min.x + 0.5f, 1, 1)), 2u);
    // No node below the root holds a box that spans both: it lands in the root and every query sees it.
    Item wide;
    tree.Insert(Box(0, 0, 0, 101, 1, 1), &wide, 1, 1u);
    // The build put 12 entries in each child and none in the root, so the one entry here is the
    // wide box.
    EXPECT_EQ(tree.GetNode(0).entries.GetSize(), 1u);
}

TEST(kdTreeTest, RemoveAndUpdateFindTheEntryEvenWithABoxThatSelectsAnotherNode)
{
    std::mt19937 random(7);
    Fixture fixture;
    MakeRandomEntries(random, 400, fixture);
    const Tree::EntryList copy = fixture.entries;
    Tree tree(1.0f, 1.0f, 26);
    Tree::BuildStats build;
    tree.Build(fixture.entries, build);
    // With several nodes, a wrong box really can select a node other than the entry's own.
    ASSERT_GT(tree.GetNodeCount(), 3u);

    // A box far from the entry selects another node; the entry is still found and removed, never left behind.
    const AABB elsewhere = Box(1000, 1000, 1000, 1001, 1001, 1001);
    EXPECT_TRUE(tree.Remove(elsewhere, copy[5].object));
    // The second removal fails even with the right box, which shows the first one took the entry
    // out. The count falls from 400 to 399.
    EXPECT_FALSE(tree.Remove(copy[5].box, copy[5].object));
    EXPECT_EQ(tree.GetEntryCount(), 399u);
    // Never inserted. Its calls pass a box that is in the tree, so they show that the object
    // decides the match and not the box.
    Item stranger;
    EXPECT_FALSE(tree.Remove(copy[6].box, &stranger));
    EXPECT_FALSE(tree.Update(copy[6].box, copy[6].box, &stranger, 0));

    // Update keeps the weight, keeps the mask for 0 and takes a new one otherwise.
    const Tree::Entry& target = copy[9];
    const AABB moved{target.box.min + Vector3D(3, 0, 0), target.box.max + Vector3D(3, 0, 0)};
    EXPECT_TRUE(tree.Update(elsewhere, moved, target.object, 0));
    EXPECT_TRUE(tree.Update(moved, moved, target.object, 8u));
    // Walks all nodes instead of asking FindNode, so a stale duplicate left in another node would
    // raise the count above 1.
    std::uint32_t seen = 0;
    for (std::uint32_t n = 0; n < tree.GetNodeCount(); ++n) {
        for (const Tree::Entry& entry : tree.GetNode(n).entries) {
            if (entry.object != target.object)
                continue;
            ++seen;
            EXPECT_EQ(entry.weight, target.weight);
            EXPECT_EQ(entry.mask, 8u);
            EXPECT_EQ(entry.box.min.x, moved.min.x);
        }
    }
    EXPECT_EQ(seen, 1u);
}

} // namespace
} // namespace Kestrum
