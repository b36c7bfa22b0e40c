#pragma once

#include "core/containers/Vector.h"
#include "core/memory/MemoryBudgets.h"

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
//
// Recording stays cheap however many siblings a node gets: children of a node with many are found by their
// data through a hash table, and children added by the sorted operations are linked unsorted with a
// tie-break value, so that one sort of each such sibling list (by key, then tie-break), done before the tree
// runs, leaves it in the order that inserting each child in its place would have given. A node whose children arrive through more
// than one kind of operation has its list put in order at once and is kept in order from then on.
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
    // Puts the sibling lists in order, then runs the root.
    void Execute();
    void ExecuteChildren(const RenderCommandNode& node);
    // Puts every sibling list recorded out of order into its execution order; Execute does it first. For
    // code that walks the links itself.
    void OrderChildren();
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
    // How a node's children were added so far.
    enum class ChildOrder : std::uint8_t {
        None,
        NewestFirst, // AddChild and InsertFirst: always in order
        LargestKey,  // AddSortedChild: sorted before the tree runs
        Key,         // InsertSorted: sorted before the tree runs
        InPlace,     // mixed: each child inserted in its place as it comes
    };
    // Beside each node: its place among siblings of equal key, and the state of its own children.
    struct NodeOrder {
        std::int32_t tieBreak = 0;
        std::uint16_t childCount = 0; // counted while the children are found by their data
        ChildOrder children = ChildOrder::None;
        bool childrenUnsorted = false;
    };
    // Key and tie-break as one unsigned number that orders as they do.
    struct SortEntry {
        std::uint64_t order;
        std::uint16_t node;
    };
    // Below this many children a node's list is searched; from it on its children are in the hash table.
    static constexpr std::uint16_t IndexedChildCount = 8;
    // From this many children a sibling list is sorted by radix rather than by comparison.
    static constexpr std::uint32_t RadixSortMinimum = 256;
    // A child by its parent and data (and, for InsertSorted, its key).
    struct ChildEntry {
        std::uintptr_t data;
        std::uint32_t stamp;
        std::uint32_t keyBits;
        std::uint16_t parent;
        std::uint16_t child;
        bool byKey;
    };

    std::uint16_t AllocateNode(RenderCommand callback, std::uintptr_t data, float sortKey);
    void Unlink(std::uint16_t parent, std::uint16_t index);
    void LinkAfter(std::uint16_t after, std::uint16_t index);
    void LinkFirst(std::uint16_t parent, std::uint16_t index);

    std::uint16_t AddChildInPlace(std::uint16_t parent, RenderCommand callback, std::uintptr_t data);
    std::uint16_t AddSortedChildInPlace(std::uint16_t parent, RenderCommand callback, std::uintptr_t data,
                                        float sortKey);
    std::uint16_t InsertSortedInPlace(std::uint16_t parent, RenderCommand callback, std::uintptr_t data,
                                      float sortKey);
    // A new child linked first, to be sorted into place before the tree runs.
    std::uint16_t AddUnsortedChild(std::uint16_t parent, RenderCommand callback, std::uintptr_t data, float sortKey,
                                   bool byKey);
    // The order the parent's children follow from now on: unchanged when it is that of the operation, else
    // the list is put in order and kept in place.
    ChildOrder UseChildOrder(std::uint16_t parent, ChildOrder order);
    void SortChildren(std::uint16_t parent);
    void MarkUnsorted(std::uint16_t parent);

    std::uint16_t FindChild(std::uint16_t parent, std::uintptr_t data, std::uint32_t keyBits, bool byKey) const;
    // Counts the new child and makes it findable; false when the hash table cannot grow.
    bool NoteNewChild(std::uint16_t parent, std::uintptr_t data, bool byKey, std::uint16_t child);
    bool RememberChild(std::uint16_t parent, std::uintptr_t data, std::uint32_t keyBits, bool byKey,
                       std::uint16_t child);
    bool GrowEntries();
    void ClearEntries();

    RenderCommandNode* m_nodes = nullptr;
    NodeOrder* m_order = nullptr;
    std::uint32_t m_count = 0;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_dropped = 0;
    ChildEntry* m_entries = nullptr;
    std::uint32_t m_entryCapacity = 0; // a power of two, or 0
    std::uint32_t m_entryCount = 0;
    std::uint32_t m_stamp = 1; // entries of other stamps are empty
    std::int32_t m_nextTieBreak = 0;
    std::int32_t m_nextGrownTieBreak = 0;
    bool m_unsorted = false;
    Vector<SortEntry, MemoryBudgets::Rendering> m_sortScratch;
    Vector<SortEntry, MemoryBudgets::Rendering> m_sortSpare;
};

} // namespace Kestrum
