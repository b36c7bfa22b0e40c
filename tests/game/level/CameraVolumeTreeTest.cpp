/*
 * Builds the camera volume tree from generated boxes and checks both its node layout and what its
 * queries report. Nodes are stored parent first, and a skip index leads past a node's whole
 * subtree, so a query can walk the array forwards without a stack. The helpers make rows,
 * identical boxes and scattered boxes whose ids equal their positions, which lets the results be
 * compared as plain id lists. Layout is checked on small sets worked out by hand, and queries are
 * checked against a linear scan of larger random sets.
 */
#include "core/math/AABB.h"
#include "game/level/CameraVolumeTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace Kestrum::Test {
namespace {

using Items = Vector<CameraVolumeTree::Item, MemoryBudgets::Game>;

CameraVolumeTree::Item MakeTreeItem(const std::uint32_t id, const AABB& box, const std::uint32_t mask = 0xFFFFFFFFu)
{
    CameraVolumeTree::Item item;
    item.id = id;
    item.box = box;
    item.mask = mask;
    return item;
}

// count unit-high boxes in a row along X, each 100 wide with a gap of 100 before the next.
Items MakeRowOfBoxes(const std::uint32_t count)
{
    Items items;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Box 9, for example, spans x 1800 to 1900.
        const float x = 200.0f * float(i);
        items.PushBack(MakeTreeItem(i, AABB({x, 0.0f, 0.0f}, {x + 100.0f, 50.0f, 100.0f})));
    }
    return items;
}

// No plane can separate these boxes, so a split never pays, however many there are.
Items MakeIdenticalBoxes(const std::uint32_t count)
{
    Items items;
    for (std::uint32_t i = 0; i < count; ++i)
        items.PushBack(MakeTreeItem(i, AABB({0.0f, 0.0f, 0.0f}, {100.0f, 50.0f, 100.0f})));
    return items;
}

// The fixed seed makes a run repeatable. The order in which the constructor arguments draw their
// numbers is left to the compiler, so the exact boxes may differ between builds; tests should
// compare with the generated items and not with fixed coordinates.
Items MakeScatteredBoxes(const std::uint32_t count, const std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> position(-50000.0f, 50000.0f);
    std::uniform_real_distribution<float> size(10.0f, 3000.0f);
    Items items;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Vector3D min(position(random), position(random) * 0.01f, position(random) * 0.1f);
        items.PushBack(MakeTreeItem(i, AABB(min, min + Vector3D(size(random), size(random) * 0.1f, size(random)))));
    }
    return items;
}

// Returns the ids in the order the tree reports them, which need not be ascending. statistics may
// be null when the counts do not matter.
std::vector<std::uint32_t> QueryIds(const CameraVolumeTree& tree, const AABB& box, const std::uint32_t mask,
                                    CameraVolumeTree::QueryStatistics* statistics = nullptr)
{
    std::vector<std::uint32_t> ids;
    tree.Query(
        statistics, box,
        [](const CameraVolumeTree::Item& item, std::uint32_t, void* const found, void*, void*) {
            static_cast<std::vector<std::uint32_t>*>(found)->push_back(item.id);
        },
        mask, &ids, nullptr, nullptr);
    return ids;
}

// Every node's subtree ends at its skip index, inside its parent's; every item sits in exactly one node.
void ExpectWellFormed(const CameraVolumeTree& tree, const std::uint32_t itemCount)
{
    const auto& nodes = tree.GetNodes();
    std::vector<std::uint32_t> seen(itemCount, 0);
    std::vector<std::uint32_t> open;
    for (std::uint32_t index = 0; index < nodes.GetSize(); ++index) {
        // open holds the chain of ancestors. Nodes whose subtree ended at or before this index are
        // dropped, and what is left on top is the parent. With skip indices 3, 2, 3, node 1 is
        // dropped on reaching index 2, so node 2 is checked against the root.
        while (!open.empty() && nodes[open.back()].skipIndex <= index)
            open.pop_back();
        // A skip index beyond its own node makes a walk advance at each step and so come to an
        // end.
        EXPECT_GT(nodes[index].skipIndex, index);
        EXPECT_LE(nodes[index].skipIndex, nodes.GetSize());
        if (!open.empty()) {
            EXPECT_LE(nodes[index].skipIndex, nodes[open.back()].skipIndex) << "node " << index;
        }
        open.push_back(index);
        for (const CameraVolumeTree::Item& item : nodes[index].items) {
            // Stops before an unknown id could index past the end of seen.
            ASSERT_LT(item.id, itemCount);
            ++seen[item.id];
        }
    }
    for (std::uint32_t id = 0; id < itemCount; ++id)
        EXPECT_EQ(seen[id], 1u) << "item " << id;
}

TEST(CameraVolumeTreeTest, SplitsOnlyWhereASplitCostsLessThanTheLeaf)
{
    struct Case {
        const char* name;
        Items items;
        std::int32_t maxDepth;
        std::uint32_t nodes;
        std::uint32_t rootItems;
        std::uint32_t deepest;
    };
    // Levels count from 1, so a lone root has deepest level 1 and one split gives 2. Ten boxes in
    // a row split into a root without items and two children, while nine stay in the root. Ten
    // identical boxes stay together because a split would not cost less, and a depth limit of 1
    // forbids the split altogether.
    const Case cases[] = {
        {"ten disjoint in a row", MakeRowOfBoxes(10), 26, 3, 0, 2},
        {"nine disjoint", MakeRowOfBoxes(9), 26, 1, 9, 1},
        {"ten identical", MakeIdenticalBoxes(10), 26, 1, 10, 1},
        {"ten disjoint at depth limit 1", MakeRowOfBoxes(10), 1, 1, 10, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CameraVolumeTree tree;
        tree.SetMaxDepth(test.maxDepth);
        CameraVolumeTree::BuildStatistics statistics;
        tree.Build(test.items, &statistics);
        ASSERT_EQ(tree.GetNodes().GetSize(), test.nodes);
        EXPECT_EQ(statistics.nodeCount, test.nodes);
        EXPECT_EQ(statistics.deepestLevel, test.deepest);
        EXPECT_EQ(tree.GetNodes()[0].items.GetSize(), test.rootItems);
        ExpectWellFormed(tree, test.items.GetSize());
        // The root takes every query, whatever its items' extent.
        EXPECT_EQ(tree.GetNodes()[0].box.min.x, -FLT_MAX);
        EXPECT_EQ(tree.GetNodes()[0].box.max.z, FLT_MAX);
    }
}

TEST(CameraVolumeTreeTest, TenInARowSplitIntoTwoChildrenOfOneSideEach)
{
    CameraVolumeTree tree;
    tree.Build(MakeRowOfBoxes(10));
    const auto& nodes = tree.GetNodes();
    ASSERT_EQ(nodes.GetSize(), 3u);
    // Node 1 skips to 2, its sibling; the root and node 2 skip to 3, the end of the array.
    EXPECT_EQ(nodes[0].skipIndex, 3u);
    EXPECT_EQ(nodes[1].skipIndex, 2u);
    EXPECT_EQ(nodes[2].skipIndex, 3u);
    // Only the sum is fixed, so the split may fall at any gap of the row.
    EXPECT_EQ(nodes[1].items.GetSize() + nodes[2].items.GetSize(), 10u);
    // The split is along X: every item of the left child ends where the right child begins.
    float leftEnd = -FLT_MAX;
    for (const CameraVolumeTree::Item& item : nodes[1].items)
        leftEnd = std::max(leftEnd, item.box.max.x);
    for (const CameraVolumeTree::Item& item : nodes[2].items)
        EXPECT_GE(item.box.min.x, leftEnd);
    EXPECT_LE(nodes[1].box.max.x, nodes[2].box.min.x);
    // A query at the far end of the row passes the left child by without testing its items.
    CameraVolumeTree::QueryStatistics statistics;
    // The query lies within box 9, at x 1800 to 1900.
    const std::vector<std::uint32_t> ids = QueryIds(tree, AABB({1810.0f, 10.0f, 10.0f}, {1820.0f, 20.0f, 20.0f}), ~0u, &statistics);
    EXPECT_EQ(ids, std::vector<std::uint32_t>{9});
    EXPECT_TRUE(statistics.started);
    // The left child counts as visited, because its box has to be tested before it can be passed
    // by. Its items do not appear in itemsMatched, which equals the right child's items alone.
    EXPECT_EQ(statistics.nodesVisited, 3u);
    EXPECT_EQ(statistics.itemsMatched, nodes[2].items.GetSize());
    EXPECT_EQ(statistics.itemsReported, 1u);
}

TEST(CameraVolumeTreeTest, ReportsWhatALinearScanFindsInTheSameOrderOfNodes)
{
    for (const std::uint32_t count : {1u, 10u, 250u, 2000u}) {
        SCOPED_TRACE(count);
        const Items items = MakeScatteredBoxes(count, 7u + count);
        CameraVolumeTree tree;
        CameraVolumeTree::BuildStatistics build;
        tree.Build(items, &build);
        ExpectWellFormed(tree, count);
        if (count > CameraVolumeTree::MaxLeafItems) {
            EXPECT_GT(build.nodeCount, 1u);
            // No maximum depth is set here, so the tree's own limit has to keep it within 26
            // levels.
            EXPECT_LE(build.deepestLevel, 26u);
        }
        // The queries use a different seed from the items but the same ranges, so they fall into
        // the same space.
        const Items queries = MakeScatteredBoxes(200, 99u);
        std::uint32_t visitedTotal = 0;
        for (const CameraVolumeTree::Item& query : queries) {
            CameraVolumeTree::QueryStatistics statistics;
            std::vector<std::uint32_t> found = QueryIds(tree, query.box, ~0u, &statistics);
            std::vector<std::uint32_t> expected;
            for (const CameraVolumeTree::Item& item : items) {
                if (item.box.Intersects(query.box))
                    expected.push_back(item.id);
            }
            EXPECT_EQ(statistics.itemsReported, found.size());
            // The scan runs in ascending id order while the tree reports by node, so the ids found
            // are sorted before the comparison.
            std::sort(found.begin(), found.end());
            ASSERT_EQ(found, expected);
            visitedTotal += statistics.nodesVisited;
        }
        if (count == 2000u) {
            // Over the 200 queries, less than a quarter of the nodes may be visited on average. A
            // tree that reported the right ids but skipped nothing would fail here.
            EXPECT_LT(visitedTotal, 200u * build.nodeCount / 4) << "queries skip most subtrees";
        }
    }
}

TEST(CameraVolumeTreeTest, MasksAndEmptyTrees)
{
    Items items;
    items.PushBack(MakeTreeItem(0, AABB({0.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f}), 0x1u));
    items.PushBack(MakeTreeItem(1, AABB({0.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f}), 0x2u));
    items.PushBack(MakeTreeItem(2, AABB({50.0f, 0.0f, 0.0f}, {60.0f, 10.0f, 10.0f}), 0x3u));
    CameraVolumeTree tree;
    tree.Build(items);
    // Shares only the corner (10, 10, 10) with items 0 and 1, so touching counts as intersecting.
    // Item 2 starts at x 50 and is out of reach.
    const AABB touching({10.0f, 10.0f, 10.0f}, {20.0f, 20.0f, 20.0f});
    struct Case {
        std::uint32_t mask;
        std::vector<std::uint32_t> ids;
        std::uint32_t matched;
    };
    // An item matches when it shares a mask bit with the query, before its box is tested. Mask 0x1
    // matches items 0 and 2, hence 2, but only item 0 touches the query box. Mask 0x4 visits the
    // root and matches nothing; mask 0 starts the query but visits no node.
    const Case cases[] = {{0x1u, {0}, 2}, {0x2u, {1}, 2}, {0x3u, {0, 1}, 3}, {0x4u, {}, 0}, {0u, {}, 0}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.mask);
        CameraVolumeTree::QueryStatistics statistics;
        EXPECT_EQ(QueryIds(tree, touching, test.mask, &statistics), test.ids);
        EXPECT_TRUE(statistics.started);
        EXPECT_EQ(statistics.itemsMatched, test.matched);
        EXPECT_EQ(statistics.nodesVisited, test.mask == 0 ? 0u : 1u);
    }

    // Cleared, and built from nothing: the root alone, which reports nothing.
    CameraVolumeTree::BuildStatistics statistics;
    tree.Build(Items(), &statistics);
    EXPECT_EQ(statistics.nodeCount, 1u);
    // Filled again first, so that Clear has items to remove.
    tree.Build(items);
    tree.Clear();
    ASSERT_EQ(tree.GetNodes().GetSize(), 1u);
    // The root's skip index equals the node count, so a walk over the cleared tree ends after the
    // root.
    EXPECT_EQ(tree.GetNodes()[0].skipIndex, 1u);
    EXPECT_TRUE(QueryIds(tree, touching, ~0u).empty());
}

} // namespace
} // namespace Kestrum::Test
