/*
 * Tests a command stream that stores its nodes as a tree and runs them depth first. The handlers
 * note the node they are called for and then call ExecuteChildren, which carries the run down the
 * tree. Small tables fix the insertion rules, further tests cover growth, reset and a full stream,
 * and ReferenceTree applies the same rules to plain vectors so that long random runs can be
 * compared node by node. The recorded orders are kept in globals, which must be cleared before
 * each run.
 */
#include "render/draw/RenderCommandStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

std::vector<std::uintptr_t> g_order;

// Notes the node before its children run, so a parent stands ahead of its subtree in the order.
void Record(RenderCommandStream& stream, RenderCommandNode& node)
{
    g_order.push_back(node.data);
    stream.ExecuteChildren(node);
}

std::vector<std::uintptr_t> RunStream(RenderCommandStream& stream)
{
    g_order.clear();
    stream.Execute();
    return g_order;
}

TEST(RenderCommandStreamTest, ANewStreamRunsOnlyItsRoot)
{
    RenderCommandStream stream;
    EXPECT_EQ(stream.GetCount(), 1u);
    // The root counts as a node but does not use the Record handler, so it leaves no entry.
    EXPECT_TRUE(RunStream(stream).empty());
    EXPECT_EQ(stream.GetNode(RenderCommandStream::NoNode), nullptr);
}

TEST(RenderCommandStreamTest, InsertionOrdersAsTheirRulesSay)
{
    using Op = std::uint16_t (RenderCommandStream::*)(std::uint16_t, RenderCommand, std::uintptr_t, float);
    struct Step {
        std::uintptr_t data;
        float key;
    };
    struct Case {
        const char* name;
        Op op;
        std::vector<Step> steps;
        std::vector<std::uintptr_t> order;
    };
    // In the second case, 21 goes behind 20 because their keys tie, and the last 20 adds nothing
    // because both key and data match. In the third, node 1 grows from key 1 to 5 and passes node
    // 2. In the fourth, the lower key 0 is ignored and node 2 keeps its key.
    const Case cases[] = {
        {"AddChild merges and puts the newest first", &RenderCommandStream::AddChild, {{1, 0}, {2, 0}, {1, 5}}, {2, 1}},
        {"InsertSorted ascends, equal keys in order", &RenderCommandStream::InsertSorted,
         {{30, 3}, {10, 1}, {20, 2}, {21, 2}, {20, 2}}, {10, 20, 21, 30}},
        {"AddSortedChild moves a grown key back", &RenderCommandStream::AddSortedChild, {{1, 1}, {2, 2}, {1, 5}}, {2, 1}},
        {"AddSortedChild keeps a smaller key where it is", &RenderCommandStream::AddSortedChild,
         {{1, 1}, {2, 2}, {3, 3}, {2, 0}}, {1, 2, 3}},
    };
    for (const Case& test : cases) {
        RenderCommandStream stream;
        for (const Step& step : test.steps)
            (stream.*test.op)(0, &Record, step.data, step.key);
        EXPECT_EQ(RunStream(stream), test.order) << test.name;
    }
}

TEST(RenderCommandStreamTest, ChildrenRunUnderTheirParentDepthFirst)
{
    RenderCommandStream stream;
    const std::uint16_t a = stream.AddChild(0, &Record, 1, 0.0f);
    stream.InsertSorted(a, &Record, 11, 2.0f);
    stream.InsertSorted(a, &Record, 10, 1.0f);
    const std::uint16_t b = stream.AddChild(0, &Record, 2, 0.0f);
    stream.InsertFirst(b, &Record, 20);
    EXPECT_EQ(stream.AddChild(0, &Record, 1, 0.0f), a);
    // b was added last and so runs first, with its child 20. Adding data 1 again returned a
    // without moving it to the front.
    EXPECT_EQ(RunStream(stream), (std::vector<std::uintptr_t>{2, 20, 1, 10, 11}));
}

TEST(RenderCommandStreamTest, TheArrayDoublesAndIsKeptAcrossResets)
{
    RenderCommandStream stream;
    EXPECT_EQ(stream.GetCapacity(), 4u);
    for (std::uintptr_t data = 1; data <= 4; ++data)
        stream.InsertFirst(0, &Record, data);
    // Four nodes and the root make 5, one more than the first capacity of 4. The 33 nodes below
    // likewise pass 32 and need 64.
    EXPECT_EQ(stream.GetCapacity(), 8u);
    for (std::uintptr_t data = 5; data <= 32; ++data)
        stream.InsertFirst(0, &Record, data);
    EXPECT_EQ(stream.GetCount(), 33u);
    EXPECT_EQ(stream.GetCapacity(), 64u);
    stream.Reset();
    EXPECT_EQ(stream.GetCount(), 1u);
    EXPECT_EQ(stream.GetCapacity(), 64u);
    EXPECT_TRUE(RunStream(stream).empty());
}

TEST(RenderCommandStreamTest, AFullStreamRefusesFurtherNodesWithoutWrapping)
{
    RenderCommandStream stream;
    std::uint16_t parent = 0;
    // The root already fills one place, so this adds 65534 nodes and not 65535.
    for (std::uint32_t index = 1; index < RenderCommandStream::MaxNodes; ++index)
        ASSERT_NE(stream.InsertFirst(0, &Record, index), RenderCommandStream::NoNode);
    EXPECT_EQ(stream.GetCount(), 65535u);
    EXPECT_EQ(stream.InsertFirst(parent, &Record, 99999), RenderCommandStream::NoNode);
    EXPECT_EQ(stream.InsertSorted(parent, &Record, 99999, 1.0f), RenderCommandStream::NoNode);
    EXPECT_EQ(stream.AddChild(RenderCommandStream::NoNode, &Record, 1, 0.0f), RenderCommandStream::NoNode);
    EXPECT_EQ(stream.GetCount(), 65535u);
    // The two refused inserts are counted; the call with NoNode as its parent is refused without
    // being counted.
    EXPECT_EQ(stream.GetDroppedCount(), 2u);
    // An existing node is still found, and the tree still runs every node it holds.
    EXPECT_EQ(stream.AddChild(0, &Record, 1, 0.0f), 1u);
    // One less than the count, because the root records nothing.
    EXPECT_EQ(RunStream(stream).size(), 65534u);
    stream.Reset();
    EXPECT_EQ(stream.GetDroppedCount(), 0u);
}

// Each operation as its rule reads, one child at a time, over plain lists: what the stream must match.
class ReferenceTree {
public:
    // The root is node 0 and later nodes are numbered in order of creation, as in the stream, so
    // returned indices can be compared directly.
    ReferenceTree() { m_nodes.push_back(Node{0, RenderCommandStream::LargestKey, {}}); }

    // The new node gets the largest key although it goes first, so a later sorted insert with a
    // smaller key is placed ahead of it.
    int InsertFirst(int parent, std::uintptr_t data)
    {
        const int index = NewNode(data, RenderCommandStream::LargestKey);
        Children(parent).insert(Children(parent).begin(), index);
        return index;
    }
    int AddChild(int parent, std::uintptr_t data)
    {
        for (const int child : Children(parent)) {
            if (m_nodes[child].data == data)
                return child;
        }
        return InsertFirst(parent, data);
    }
    // Inserts behind the last child passed before a larger key is met: a new 2 among keys 1, 2, 3
    // goes to position 2. A child is reused only when key and data both match. A key that is not a
    // number compares false with everything, so it is never merged and goes to the end of a list
    // that has children.
    int InsertSorted(int parent, std::uintptr_t data, float key)
    {
        std::vector<int>& children = Children(parent);
        if (children.empty() || key < m_nodes[children[0]].key) {
            const int index = NewNode(data, key);
            // The list is fetched again because NewNode may move the nodes in memory, which would
            // leave the children reference dangling.
            Children(parent).insert(Children(parent).begin(), index);
            return index;
        }
        std::size_t last = 0;
        for (std::size_t i = 0; i < children.size(); ++i) {
            const Node& node = m_nodes[children[i]];
            if (node.key == key && node.data == data)
                return children[i];
            if (node.key > key)
                break;
            last = i;
        }
        const int index = NewNode(data, key);
        Children(parent).insert(Children(parent).begin() + static_cast<std::ptrdiff_t>(last + 1), index);
        return index;
    }
    // Finds a child by data alone. Its key can grow but never shrink, so an existing child only
    // ever moves towards the end.
    int AddSortedChild(int parent, std::uintptr_t data, float key)
    {
        std::vector<int>& children = Children(parent);
        for (std::size_t i = 0; i < children.size(); ++i) {
            const int child = children[i];
            if (m_nodes[child].data != data)
                continue;
            // The argument order matters: std::max returns its first argument when the comparison
            // is false, so the stored key stays if either key is not a number.
            m_nodes[child].key = std::max(m_nodes[child].key, key);
            std::size_t last = i;
            // The strict comparison stops the node in front of a child with an equal key.
            while (last + 1 < children.size() && m_nodes[child].key > m_nodes[children[last + 1]].key)
                ++last;
            if (last != i) {
                // Erasing first shifts the later children down by one, so inserting at last puts
                // the node behind the one it has to pass. With A, B, C and A moving to 2, the list
                // becomes B, C and then B, C, A.
                children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
                children.insert(children.begin() + static_cast<std::ptrdiff_t>(last), child);
            }
            return child;
        }
        return InsertSorted(parent, data, key);
    }
    // Node indices, depth first, parents before children.
    std::vector<std::uintptr_t> Order() const
    {
        std::vector<std::uintptr_t> order;
        Walk(0, order);
        return order;
    }
    int GetCount() const { return static_cast<int>(m_nodes.size()); }

private:
    struct Node {
        std::uintptr_t data;
        float key;
        std::vector<int> children;
    };
    int NewNode(std::uintptr_t data, float key)
    {
        m_nodes.push_back(Node{data, key, {}});
        return static_cast<int>(m_nodes.size()) - 1;
    }
    std::vector<int>& Children(int parent) { return m_nodes[static_cast<std::size_t>(parent)].children; }
    void Walk(int index, std::vector<std::uintptr_t>& order) const
    {
        // The starting node is not added, which matches a stream run where the root records
        // nothing.
        for (const int child : m_nodes[static_cast<std::size_t>(index)].children) {
            order.push_back(static_cast<std::uintptr_t>(child));
            Walk(child, order);
        }
    }
    std::vector<Node> m_nodes;
};

// Indices are kept here instead of data because several nodes may carry the same data, and a swap
// between them would otherwise go unnoticed.
std::vector<std::uintptr_t> g_indices;
void RecordIndex(RenderCommandStream& stream, RenderCommandNode& node)
{
    // The nodes lie in one array, so the distance from node 0 is the index.
    g_indices.push_back(static_cast<std::uintptr_t>(&node - stream.GetNode(0)));
    stream.ExecuteChildren(node);
}

// Random mixes of the four operations, with few data values and keys that often tie, grow, are infinite,
// signed zeros or not numbers, run on the stream and on the reference: every operation returns the same node
// and, whenever the stream runs (also part way through), it runs the same nodes in the same order.
TEST(RenderCommandStreamTest, AnyMixOfOperationsRunsInTheOrderOfTheRules)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const float keys[] = {0.0f, -0.0f, 1.0f, 2.0f, 2.0f, 3.0f, 7.5f, -4.0f, 1e30f, RenderCommandStream::LargestKey,
                          infinity, -infinity, std::nanf("")};
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        const auto pick = [&](std::uint32_t count) { return static_cast<std::uint32_t>(random() % count); };
        RenderCommandStream stream;
        ReferenceTree reference;
        // Most seeds keep one operation per parent, as the drawing code does; the rest mix them.
        const bool mixed = seed % 4 == 0;
        const bool withNaN = seed % 5 == 0;
        const std::uint32_t steps = 300 + pick(700);
        for (std::uint32_t step = 0; step < steps; ++step) {
            // Parents come from the first 12 nodes at most, which keeps the sibling lists long
            // enough for ties and moves to occur.
            const int parent = static_cast<int>(pick(static_cast<std::uint32_t>(std::min(reference.GetCount(), 12))));
            // Without mixing, the parent's index fixes its operation: parent 6 always gets 6 % 4 =
            // 2, AddSortedChild.
            const std::uint32_t op = mixed ? pick(4) : static_cast<std::uint32_t>(parent) % 4;
            const std::uintptr_t data = 1 + pick(6);
            // The value that is not a number stands last of the 13 keys, so picking from 12 leaves
            // it out.
            float key = keys[pick(withNaN ? 13 : 12)];
            if (pick(3) == 0)
                key = static_cast<float>(pick(200)) * 0.5f;
            const auto index = static_cast<std::uint16_t>(parent);
            int expected = 0;
            std::uint16_t actual = 0;
            switch (op) {
            case 0:
                expected = reference.AddChild(parent, data);
                actual = stream.AddChild(index, &RecordIndex, data, key);
                break;
            case 1:
                expected = reference.InsertSorted(parent, data, key);
                actual = stream.InsertSorted(index, &RecordIndex, data, key);
                break;
            case 2:
                expected = reference.AddSortedChild(parent, data, key);
                actual = stream.AddSortedChild(index, &RecordIndex, data, key);
                break;
            default:
                expected = reference.InsertFirst(parent, data);
                actual = stream.InsertFirst(index, &RecordIndex, data);
                break;
            }
            ASSERT_EQ(actual, expected) << "seed " << seed << " step " << step << " op " << op;
            // Checking the last step as well makes sure that each seed compares the finished tree
            // at least once.
            if (pick(100) == 0 || step + 1 == steps) {
                g_indices.clear();
                stream.Execute();
                ASSERT_EQ(g_indices, reference.Order()) << "seed " << seed << " step " << step;
            }
        }
    }
}

// Ten thousand draws under one parent, the size where inserting each in its place walked the list: the
// order is still that of the rules.
TEST(RenderCommandStreamTest, LongSiblingListsKeepTheirOrder)
{
    RenderCommandStream stream;
    ReferenceTree reference;
    std::mt19937 random(3);
    const std::uint16_t transparent = stream.AddChild(0, &RecordIndex, 1, 0.0f);
    const std::uint16_t opaque = stream.AddChild(0, &RecordIndex, 2, 0.0f);
    reference.AddChild(0, 1);
    reference.AddChild(0, 2);
    for (int draw = 0; draw < 10000; ++draw) {
        const float key = static_cast<float>(random() % 5000);
        // With 3000 data values over 10000 draws, many repeat. The AddSortedChild list merges
        // these and holds at most 3000 children, while the InsertSorted list grows unless the key
        // matches too.
        const std::uintptr_t data = 100 + random() % 3000;
        ASSERT_EQ(stream.InsertSorted(transparent, &RecordIndex, data, key), reference.InsertSorted(transparent, data, key));
        ASSERT_EQ(stream.AddSortedChild(opaque, &RecordIndex, data, key), reference.AddSortedChild(opaque, data, key));
    }
    g_indices.clear();
    stream.Execute();
    EXPECT_EQ(g_indices, reference.Order());
}

} // namespace
} // namespace Kestrum
