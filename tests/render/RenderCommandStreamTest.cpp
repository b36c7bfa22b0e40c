#include "render/draw/RenderCommandStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum {
namespace {

std::vector<std::uintptr_t> g_order;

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
    EXPECT_EQ(RunStream(stream), (std::vector<std::uintptr_t>{2, 20, 1, 10, 11}));
}

TEST(RenderCommandStreamTest, TheArrayDoublesAndIsKeptAcrossResets)
{
    RenderCommandStream stream;
    EXPECT_EQ(stream.GetCapacity(), 4u);
    for (std::uintptr_t data = 1; data <= 4; ++data)
        stream.InsertFirst(0, &Record, data);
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
    for (std::uint32_t index = 1; index < RenderCommandStream::MaxNodes; ++index)
        ASSERT_NE(stream.InsertFirst(0, &Record, index), RenderCommandStream::NoNode);
    EXPECT_EQ(stream.GetCount(), 65535u);
    EXPECT_EQ(stream.InsertFirst(parent, &Record, 99999), RenderCommandStream::NoNode);
    EXPECT_EQ(stream.InsertSorted(parent, &Record, 99999, 1.0f), RenderCommandStream::NoNode);
    EXPECT_EQ(stream.AddChild(RenderCommandStream::NoNode, &Record, 1, 0.0f), RenderCommandStream::NoNode);
    EXPECT_EQ(stream.GetCount(), 65535u);
    EXPECT_EQ(stream.GetDroppedCount(), 2u);
    // An existing node is still found, and the tree still runs every node it holds.
    EXPECT_EQ(stream.AddChild(0, &Record, 1, 0.0f), 1u);
    EXPECT_EQ(RunStream(stream).size(), 65534u);
    stream.Reset();
    EXPECT_EQ(stream.GetDroppedCount(), 0u);
}

} // namespace
} // namespace Kestrum
