#pragma once

#include <cstdint>

namespace Kestrum {

class RenderCommandStream;
struct RenderCommandNode;

using RenderCommand = void (*)(RenderCommandStream& stream, RenderCommandNode& node);

// One command of a pass's frame. The data is pointer-sized so that it can hold an object's address.
struct RenderCommandNode {
    RenderCommand callback = nullptr;
    std::uintptr_t data = 0;
    float sortKey = 0.0f;
    std::uint16_t firstChild = 0xFFFF;
    std::uint16_t nextSibling = 0xFFFF;
    std::uint16_t previousSibling = 0xFFFF;
};

// A tree of commands in one growable array, linked by 16-bit indices; node 0 is the root.
class RenderCommandStream {
public:
    static constexpr std::uint16_t NoNode = 0xFFFF;
    static constexpr std::uint32_t MaxNodes = 0xFFFF;
    static constexpr float LargestKey = 3.4028235e38f;

    RenderCommandStream();
    ~RenderCommandStream();
    RenderCommandStream(const RenderCommandStream&) = delete;
    RenderCommandStream& operator=(const RenderCommandStream&) = delete;

    // Back to the lone root; the array is kept.
    void Reset();
    void Execute();
    void ExecuteChildren(const RenderCommandNode& node);
    RenderCommandNode* GetNode(std::uint16_t index);

    // Each returns the index of the found or new node, or NoNode when the frame's node limit was reached.
    std::uint16_t AddChild(std::uint16_t parent, RenderCommand callback, std::uintptr_t data, float sortKey);
    std::uint16_t AddSortedChild(std::uint16_t parent, RenderCommand callback, std::uintptr_t data, float sortKey);
    std::uint16_t InsertSorted(std::uint16_t parent, RenderCommand callback, std::uintptr_t data, float sortKey);
    std::uint16_t InsertFirst(std::uint16_t parent, RenderCommand callback, std::uintptr_t data);

    std::uint32_t GetCount() const { return m_count; }
    std::uint32_t GetCapacity() const { return m_capacity; }
    // Nodes refused since the last reset because the stream was full.
    std::uint32_t GetDroppedCount() const { return m_dropped; }

    static void ExecuteChildrenCommand(RenderCommandStream& stream, RenderCommandNode& node);

private:
    std::uint16_t AllocateNode(RenderCommand callback, std::uintptr_t data, float sortKey);
    void Unlink(std::uint16_t parent, std::uint16_t index);
    void LinkAfter(std::uint16_t after, std::uint16_t index);
    void LinkFirst(std::uint16_t parent, std::uint16_t index);

    RenderCommandNode* m_nodes = nullptr;
    std::uint32_t m_count = 0;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_dropped = 0;
};

} // namespace Kestrum
