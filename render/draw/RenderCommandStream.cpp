#include "render/draw/RenderCommandStream.h"

#include "core/memory/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace Kestrum {

RenderCommandStream::RenderCommandStream()
{
    Reset();
}

RenderCommandStream::~RenderCommandStream()
{
    if (m_nodes)
        MemoryManager::Deallocate(m_nodes);
}

void RenderCommandStream::ExecuteChildrenCommand(RenderCommandStream& stream, RenderCommandNode& node)
{
    stream.ExecuteChildren(node);
}

void RenderCommandStream::Reset()
{
    if (m_capacity == 0) {
        m_nodes = static_cast<RenderCommandNode*>(
            MemoryManager::Allocate(4 * sizeof(RenderCommandNode), MemoryBudgets::Rendering));
        if (!m_nodes) {
            m_count = 0;
            return;
        }
        m_capacity = 4;
    }
    m_count = 1;
    m_dropped = 0;
    m_nodes[0] = RenderCommandNode{&ExecuteChildrenCommand, 0, LargestKey, NoNode, NoNode, NoNode};
}

void RenderCommandStream::Execute()
{
    if (m_count == 0)
        return;
    m_nodes[0].callback(*this, m_nodes[0]);
}

void RenderCommandStream::ExecuteChildren(const RenderCommandNode& node)
{
    // Callbacks never add nodes while executing, so the array does not move under the walk.
    for (std::uint16_t child = node.firstChild; child != NoNode; child = m_nodes[child].nextSibling)
        m_nodes[child].callback(*this, m_nodes[child]);
}

RenderCommandNode* RenderCommandStream::GetNode(const std::uint16_t index)
{
    return index == NoNode || index >= m_count ? nullptr : &m_nodes[index];
}

std::uint16_t RenderCommandStream::AllocateNode(const RenderCommand callback, const std::uintptr_t data,
                                                const float sortKey)
{
    if (m_count >= MaxNodes || m_count == 0) {
        ++m_dropped;
        return NoNode;
    }
    if (m_count == m_capacity) {
        const std::uint32_t capacity = std::max(4u, 2 * m_capacity);
        auto* const nodes = static_cast<RenderCommandNode*>(
            MemoryManager::Allocate(capacity * sizeof(RenderCommandNode), MemoryBudgets::Rendering));
        if (!nodes) {
            ++m_dropped;
            return NoNode;
        }
        std::memcpy(static_cast<void*>(nodes), m_nodes, m_count * sizeof(RenderCommandNode));
        MemoryManager::Deallocate(m_nodes);
        m_nodes = nodes;
        m_capacity = capacity;
    }
    const auto index = static_cast<std::uint16_t>(m_count++);
    m_nodes[index] = RenderCommandNode{callback, data, sortKey, NoNode, NoNode, NoNode};
    return index;
}

void RenderCommandStream::LinkFirst(const std::uint16_t parent, const std::uint16_t index)
{
    RenderCommandNode& node = m_nodes[index];
    node.previousSibling = NoNode;
    node.nextSibling = m_nodes[parent].firstChild;
    if (node.nextSibling != NoNode)
        m_nodes[node.nextSibling].previousSibling = index;
    m_nodes[parent].firstChild = index;
}

void RenderCommandStream::LinkAfter(const std::uint16_t after, const std::uint16_t index)
{
    RenderCommandNode& node = m_nodes[index];
    node.previousSibling = after;
    node.nextSibling = m_nodes[after].nextSibling;
    if (node.nextSibling != NoNode)
        m_nodes[node.nextSibling].previousSibling = index;
    m_nodes[after].nextSibling = index;
}

void RenderCommandStream::Unlink(const std::uint16_t parent, const std::uint16_t index)
{
    RenderCommandNode& node = m_nodes[index];
    if (node.previousSibling != NoNode)
        m_nodes[node.previousSibling].nextSibling = node.nextSibling;
    else
        m_nodes[parent].firstChild = node.nextSibling;
    if (node.nextSibling != NoNode)
        m_nodes[node.nextSibling].previousSibling = node.previousSibling;
    node.previousSibling = node.nextSibling = NoNode;
}

std::uint16_t RenderCommandStream::InsertFirst(const std::uint16_t parent, const RenderCommand callback,
                                               const std::uintptr_t data)
{
    if (parent >= m_count)
        return NoNode;
    const std::uint16_t index = AllocateNode(callback, data, LargestKey);
    if (index != NoNode)
        LinkFirst(parent, index);
    return index;
}

std::uint16_t RenderCommandStream::AddChild(const std::uint16_t parent, const RenderCommand callback,
                                            const std::uintptr_t data, float)
{
    if (parent >= m_count)
        return NoNode;
    for (std::uint16_t child = m_nodes[parent].firstChild; child != NoNode; child = m_nodes[child].nextSibling) {
        if (m_nodes[child].data == data)
            return child;
    }
    return InsertFirst(parent, callback, data);
}

std::uint16_t RenderCommandStream::AddSortedChild(const std::uint16_t parent, const RenderCommand callback,
                                                  const std::uintptr_t data, const float sortKey)
{
    if (parent >= m_count)
        return NoNode;
    for (std::uint16_t child = m_nodes[parent].firstChild; child != NoNode; child = m_nodes[child].nextSibling) {
        if (m_nodes[child].data != data)
            continue;
        RenderCommandNode& node = m_nodes[child];
        node.sortKey = std::max(node.sortKey, sortKey);
        std::uint16_t last = child;
        for (std::uint16_t next = node.nextSibling; next != NoNode && node.sortKey > m_nodes[next].sortKey;
             next = m_nodes[next].nextSibling)
            last = next;
        if (last != child) {
            Unlink(parent, child);
            LinkAfter(last, child);
        }
        return child;
    }
    return InsertSorted(parent, callback, data, sortKey);
}

std::uint16_t RenderCommandStream::InsertSorted(const std::uint16_t parent, const RenderCommand callback,
                                                const std::uintptr_t data, const float sortKey)
{
    if (parent >= m_count)
        return NoNode;
    const std::uint16_t first = m_nodes[parent].firstChild;
    if (first == NoNode || sortKey < m_nodes[first].sortKey) {
        const std::uint16_t index = AllocateNode(callback, data, sortKey);
        if (index != NoNode)
            LinkFirst(parent, index);
        return index;
    }
    std::uint16_t last = first;
    for (std::uint16_t child = first; child != NoNode; child = m_nodes[child].nextSibling) {
        const RenderCommandNode& node = m_nodes[child];
        if (node.sortKey == sortKey && node.data == data)
            return child;
        if (node.sortKey > sortKey)
            break;
        last = child;
    }
    const std::uint16_t index = AllocateNode(callback, data, sortKey);
    if (index != NoNode)
        LinkAfter(last, index);
    return index;
}

} // namespace Kestrum
