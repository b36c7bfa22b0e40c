/*
 * Records commands as a tree held in flat arrays, then runs it from the root through the nodes'
 * callbacks. An add usually passes through UseChildOrder, which settles how the parent's list is
 * kept, then a search that reuses a node with the same data, and only then AllocateNode and a link
 * step. Links, sort state and hash entries all refer to nodes by index, so they stay valid when
 * growth moves the arrays. Reset starts a new recording and makes earlier indices stale. Lists
 * built by the sorted adds have their final order only after OrderChildren, which Execute calls
 * first.
 */
#include "render/draw/RenderCommandStream.h"

#include "core/memory/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Kestrum {

namespace {

// Equal keys (0 and -0 included) give equal bits.
std::uint32_t KeyBits(const float key)
{
    // -0.0f has the bits 0x80000000, so without this step it would miss a table entry stored under
    // 0.0f, although the float comparison of the in-place search treats the two as equal.
    const float value = key == 0.0f ? 0.0f : key;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Keys that are numbers, as unsigned numbers in the same order (the two zeros as one).
std::uint32_t OrderedKeyBits(const float key)
{
    const std::uint32_t bits = KeyBits(key);
    // Negative floats grow in magnitude as their bits grow, so inverting them reverses their
    // order; setting the top bit puts the others above them. So -2 gives 0x3FFFFFFF, -1 gives
    // 0x407FFFFF and 1 gives 0xBF800000.
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

// Mixes all parts of the lookup into 32 bits. The right shifts fold the high half, where the
// parent sits, into the low bits that pick the slot. Two children with the same hash cost only
// extra probes, because the table compares the full fields.
std::uint32_t HashChild(const std::uint16_t parent, const std::uintptr_t data, const std::uint32_t keyBits,
                        const bool byKey)
{
    std::uint64_t hash = static_cast<std::uint64_t>(data) * 0x9E3779B97F4A7C15ull;
    hash ^= (std::uint64_t{parent} << 40) ^ (std::uint64_t{keyBits} * 0xC2B2AE3D27D4EB4Full) ^ (byKey ? 1u : 0u);
    hash ^= hash >> 31;
    hash *= 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 29;
    return static_cast<std::uint32_t>(hash);
}

// The arrays can be null after a failed allocation or, for the hash table, when no list grew long
// enough to need it.
void Free(void* const block)
{
    if (block)
        MemoryManager::Deallocate(block);
}

} // namespace

RenderCommandStream::RenderCommandStream()
{
    Reset();
}

// Frees the arrays only: the objects whose addresses the nodes hold as data are not touched.
RenderCommandStream::~RenderCommandStream()
{
    Free(m_nodes);
    Free(m_order);
    Free(m_entries);
}

// Gives a node that only groups others a callback that runs its children; Reset installs it on the
// root.
void RenderCommandStream::ExecuteChildrenCommand(RenderCommandStream& stream, RenderCommandNode& node)
{
    stream.ExecuteChildren(node);
}

void RenderCommandStream::Reset()
{
    // The first call allocates both arrays, later calls reuse them at the size they have grown to.
    // If either allocation fails, the count stays 0, which makes every add return NoNode and
    // Execute do nothing.
    if (m_capacity == 0) {
        m_nodes = static_cast<RenderCommandNode*>(
            MemoryManager::Allocate(4 * sizeof(RenderCommandNode), MemoryBudgets::Rendering));
        m_order = static_cast<NodeOrder*>(MemoryManager::Allocate(4 * sizeof(NodeOrder), MemoryBudgets::Rendering));
        if (!m_nodes || !m_order) {
            Free(m_nodes);
            Free(m_order);
            m_nodes = nullptr;
            m_order = nullptr;
            m_count = 0;
            return;
        }
        m_capacity = 4;
    }
    m_count = 1;
    m_dropped = 0;
    m_nodes[0] = RenderCommandNode{&ExecuteChildrenCommand, 0, LargestKey, NoNode, NoNode, NoNode};
    m_order[0] = NodeOrder{};
    // Ordinary tie-breaks count up from 1 and those of grown keys count down from -1, so the two
    // ranges stay apart and a grown node sorts before ordinary siblings of equal key.
    m_nextTieBreak = 0;
    m_nextGrownTieBreak = 0;
    m_unsorted = false;
    ClearEntries();
}

void RenderCommandStream::Execute()
{
    if (m_count == 0)
        return;
    OrderChildren();
    m_nodes[0].callback(*this, m_nodes[0]);
}

// Only the direct children run here. A deeper level runs when a child's own callback calls this
// for its node.
void RenderCommandStream::ExecuteChildren(const RenderCommandNode& node)
{
    // Callbacks never add nodes while executing, so the array does not move under the walk.
    for (std::uint16_t child = node.firstChild; child != NoNode; child = m_nodes[child].nextSibling)
        m_nodes[child].callback(*this, m_nodes[child]);
}

// The pointer is good only until the next add, which may move the array; keep the index instead.
RenderCommandNode* RenderCommandStream::GetNode(const std::uint16_t index)
{
    return index == NoNode || index >= m_count ? nullptr : &m_nodes[index];
}

void RenderCommandStream::OrderChildren()
{
    // The stream-wide flag spares a scan of all nodes when nothing was recorded out of order. It
    // may still be set after a list was sorted early, which costs just the scan.
    if (!m_unsorted)
        return;
    for (std::uint32_t index = 0; index < m_count; ++index) {
        if (m_order[index].childrenUnsorted)
            SortChildren(static_cast<std::uint16_t>(index));
    }
    m_unsorted = false;
}

// Rebuilds one sibling list in ascending order of key, then tie-break. The nodes stay where they
// are in the array and only their links change, so indices held by callers remain valid.
void RenderCommandStream::SortChildren(const std::uint16_t parent)
{
    m_order[parent].childrenUnsorted = false;
    m_sortScratch.Clear();
    for (std::uint16_t child = m_nodes[parent].firstChild; child != NoNode; child = m_nodes[child].nextSibling)
        m_sortScratch.PushBack(SortEntry{(std::uint64_t{OrderedKeyBits(m_nodes[child].sortKey)} << 32) |
                                             (static_cast<std::uint32_t>(m_order[child].tieBreak) ^ 0x80000000u),
                                         child});
    if (m_sortScratch.IsEmpty())
        return;
    // Key and tie-break together are unique among siblings, so any sort gives the one order: long lists by
    // their bytes, from the lowest, short ones by comparison.
    const std::uint32_t count = m_sortScratch.GetSize();
    if (count < RadixSortMinimum) {
        std::sort(m_sortScratch.begin(), m_sortScratch.end(),
                  [](const SortEntry& a, const SortEntry& b) { return a.order < b.order; });
    } else {
        // One pass counts the values of all eight bytes. The counts hold for every later round,
        // since moving entries around does not change how many have a given byte.
        std::uint32_t counts[8][256] = {};
        for (const SortEntry& entry : m_sortScratch) {
            for (std::uint32_t digit = 0; digit < 8; ++digit)
                ++counts[digit][(entry.order >> (8 * digit)) & 0xFF];
        }
        m_sortSpare.Resize(count);
        SortEntry* from = m_sortScratch.GetData();
        SortEntry* to = m_sortSpare.GetData();
        for (std::uint32_t digit = 0; digit < 8; ++digit) {
            std::uint32_t* const bucket = counts[digit];
            if (bucket[(from[0].order >> (8 * digit)) & 0xFF] == count)
                continue; // every entry has the same byte here
            // Turns the counts into the first output position of each byte value: counts 3, 0, 2
            // become offsets 0, 3, 3.
            std::uint32_t offset = 0;
            for (std::uint32_t value = 0; value < 256; ++value) {
                const std::uint32_t size = bucket[value];
                bucket[value] = offset;
                offset += size;
            }
            // Entries are placed in their present order, so equal bytes keep the order of the
            // lower bytes sorted before. The result depends on this stability.
            for (std::uint32_t i = 0; i < count; ++i)
                to[bucket[(from[i].order >> (8 * digit)) & 0xFF]++] = from[i];
            std::swap(from, to);
        }
        // After an odd number of rounds that were not skipped, the sorted entries lie in the spare
        // buffer and must come back, because the relinking below reads the scratch buffer.
        if (from != m_sortScratch.GetData())
            std::memcpy(static_cast<void*>(m_sortScratch.GetData()), from, count * sizeof(SortEntry));
    }
    std::uint16_t previous = NoNode;
    for (const SortEntry& entry : m_sortScratch) {
        const std::uint16_t child = entry.node;
        m_nodes[child].previousSibling = previous;
        if (previous == NoNode)
            m_nodes[parent].firstChild = child;
        else
            m_nodes[previous].nextSibling = child;
        previous = child;
    }
    // The last node still has its old link, which could lead back into the list and make a walk
    // endless.
    m_nodes[previous].nextSibling = NoNode;
}

void RenderCommandStream::MarkUnsorted(const std::uint16_t parent)
{
    // A lone child is in order.
    const std::uint16_t first = m_nodes[parent].firstChild;
    if (first == NoNode || m_nodes[first].nextSibling == NoNode)
        return;
    m_order[parent].childrenUnsorted = true;
    m_unsorted = true;
}

// A parent's first add sets its order. A different kind of add then sorts what is there and
// switches to InPlace, which lasts until Reset. For example, sorted keys 1 and 3 are linked as 3,
// 1; a following AddChild first makes them 1, 3 and then puts its node in front.
RenderCommandStream::ChildOrder RenderCommandStream::UseChildOrder(const std::uint16_t parent, const ChildOrder order)
{
    NodeOrder& state = m_order[parent];
    if (state.children == ChildOrder::None)
        state.children = order;
    if (state.children != order && state.children != ChildOrder::InPlace) {
        if (state.childrenUnsorted)
            SortChildren(parent);
        state.children = ChildOrder::InPlace;
    }
    return state.children;
}

std::uint16_t RenderCommandStream::AllocateNode(const RenderCommand callback, const std::uintptr_t data,
                                                const float sortKey)
{
    // The limit of 65535 nodes, root included, keeps the highest index at 0xFFFE, so no node has
    // the index that means NoNode. A count of 0 means Reset could not allocate the root.
    if (m_count >= MaxNodes || m_count == 0) {
        ++m_dropped;
        return NoNode;
    }
    if (m_count == m_capacity) {
        // Capacity doubles, 4 to 8 to 16, so the copying cost per node stays small on average.
        // Both new arrays must exist before either old one is freed; on failure the recorded tree
        // is left as it was.
        const std::uint32_t capacity = std::max(4u, 2 * m_capacity);
        auto* const nodes = static_cast<RenderCommandNode*>(
            MemoryManager::Allocate(capacity * sizeof(RenderCommandNode), MemoryBudgets::Rendering));
        auto* const order =
            static_cast<NodeOrder*>(MemoryManager::Allocate(capacity * sizeof(NodeOrder), MemoryBudgets::Rendering));
        if (!nodes || !order) {
            Free(nodes);
            Free(order);
            ++m_dropped;
            return NoNode;
        }
        std::memcpy(static_cast<void*>(nodes), m_nodes, m_count * sizeof(RenderCommandNode));
        std::memcpy(static_cast<void*>(order), m_order, m_count * sizeof(NodeOrder));
        MemoryManager::Deallocate(m_nodes);
        MemoryManager::Deallocate(m_order);
        m_nodes = nodes;
        m_order = order;
        m_capacity = capacity;
    }
    const auto index = static_cast<std::uint16_t>(m_count++);
    // The node is not linked yet. References into the arrays taken before this call may be
    // dangling, so callers link by index afterwards.
    m_nodes[index] = RenderCommandNode{callback, data, sortKey, NoNode, NoNode, NoNode};
    m_order[index] = NodeOrder{};
    return index;
}

// The links are set before the parent's firstChild changes, as the old first child is read from
// there. An empty list works too: nextSibling is then NoNode.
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

// The parent is needed because a first child has no previous sibling to patch, so firstChild moves
// on instead. The node keeps its own children.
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

// Empties the table without touching it: entries with an older stamp count as free. When the stamp
// wraps to 0, old entries could match again, so the table is zeroed and stamps restart at 1,
// leaving 0 to mean empty.
void RenderCommandStream::ClearEntries()
{
    m_entryCount = 0;
    if (++m_stamp == 0) {
        if (m_entries)
            std::memset(static_cast<void*>(m_entries), 0, m_entryCapacity * sizeof(ChildEntry));
        m_stamp = 1;
    }
}

// Short lists are walked, longer ones looked up in the table. Without byKey the caller must pass
// keyBits 0, because that is what the entries were stored with.
std::uint16_t RenderCommandStream::FindChild(const std::uint16_t parent, const std::uintptr_t data,
                                             const std::uint32_t keyBits, const bool byKey) const
{
    if (m_order[parent].childCount < IndexedChildCount) {
        // The first match in list order: the newest of equal data among children added first.
        for (std::uint16_t child = m_nodes[parent].firstChild; child != NoNode; child = m_nodes[child].nextSibling) {
            const RenderCommandNode& node = m_nodes[child];
            if (node.data == data && (!byKey || KeyBits(node.sortKey) == keyBits))
                return child;
        }
        return NoNode;
    }
    // The eighth child of the first long list gets here before the table exists; a mask of
    // capacity minus 1 would be meaningless.
    if (m_entryCapacity == 0)
        return NoNode;
    const std::uint32_t mask = m_entryCapacity - 1;
    for (std::uint32_t slot = HashChild(parent, data, keyBits, byKey) & mask;; slot = (slot + 1) & mask) {
        const ChildEntry& entry = m_entries[slot];
        // A free slot ends the search, since entries are not removed one by one and so leave no
        // gaps in a probe run.
        if (entry.stamp != m_stamp)
            return NoNode;
        if (entry.parent == parent && entry.data == data && entry.keyBits == keyBits && entry.byKey == byKey)
            return entry.child;
    }
}

bool RenderCommandStream::NoteNewChild(const std::uint16_t parent, const std::uintptr_t data, const bool byKey,
                                       const std::uint16_t child)
{
    // Up to seven children need no table entry, the eighth moves the whole list into the table,
    // and later ones are added singly. The child must already be linked, as the move walks the
    // list.
    const std::uint16_t count = ++m_order[parent].childCount;
    if (count > IndexedChildCount)
        return RememberChild(parent, data, byKey ? KeyBits(m_nodes[child].sortKey) : 0, byKey, child);
    if (count < IndexedChildCount)
        return true;
    // The list becomes too long to search: every child goes into the table, the first of equal data (the
    // newest) winning.
    for (std::uint16_t sibling = m_nodes[parent].firstChild; sibling != NoNode;
         sibling = m_nodes[sibling].nextSibling) {
        const RenderCommandNode& node = m_nodes[sibling];
        const std::uint32_t keyBits = byKey ? KeyBits(node.sortKey) : 0;
        if (FindChild(parent, node.data, keyBits, byKey) == NoNode &&
            !RememberChild(parent, node.data, keyBits, byKey, sibling))
            return false;
    }
    return true;
}

bool RenderCommandStream::RememberChild(const std::uint16_t parent, const std::uintptr_t data,
                                        const std::uint32_t keyBits, const bool byKey, const std::uint16_t child)
{
    // Keeps the table at most half full, so the probe loops meet a free slot. With 64 slots, the
    // 33rd entry makes it grow to 128.
    if (2 * (m_entryCount + 1) > m_entryCapacity && !GrowEntries())
        return false;
    const std::uint32_t mask = m_entryCapacity - 1;
    for (std::uint32_t slot = HashChild(parent, data, keyBits, byKey) & mask;; slot = (slot + 1) & mask) {
        ChildEntry& entry = m_entries[slot];
        if (entry.stamp != m_stamp) {
            entry = ChildEntry{data, m_stamp, keyBits, parent, child, byKey};
            ++m_entryCount;
            return true;
        }
        if (entry.parent == parent && entry.data == data && entry.keyBits == keyBits && entry.byKey == byKey) {
            // A repeated key now points to the newer child, matching what a walk from the front of
            // the list would find.
            entry.child = child;
            return true;
        }
    }
}

// Doubles the table from a minimum of 64 and hashes the live entries again, as their slots depend
// on the capacity. On failure the old table stays in use.
bool RenderCommandStream::GrowEntries()
{
    const std::uint32_t capacity = std::max(64u, 2 * m_entryCapacity);
    auto* const entries =
        static_cast<ChildEntry*>(MemoryManager::Allocate(capacity * sizeof(ChildEntry), MemoryBudgets::Rendering));
    if (!entries)
        return false;
    std::memset(static_cast<void*>(entries), 0, capacity * sizeof(ChildEntry));
    ChildEntry* const old = m_entries;
    const std::uint32_t oldCapacity = m_entryCapacity;
    m_entries = entries;
    m_entryCapacity = capacity;
    // The old stamp is saved to tell live entries from stale ones. The new capacity is set before
    // the loop, so RememberChild has room and does not call back into this method.
    const std::uint32_t stamp = m_stamp;
    m_stamp = 1;
    m_entryCount = 0;
    for (std::uint32_t slot = 0; slot < oldCapacity; ++slot) {
        const ChildEntry& entry = old[slot];
        if (entry.stamp == stamp)
            RememberChild(entry.parent, entry.data, entry.keyBits, entry.byKey, entry.child);
    }
    Free(old);
    return true;
}

std::uint16_t RenderCommandStream::AddUnsortedChild(const std::uint16_t parent, const RenderCommand callback,
                                                    const std::uintptr_t data, const float sortKey, const bool byKey)
{
    const std::uint16_t index = AllocateNode(callback, data, sortKey);
    if (index == NoNode)
        return NoNode;
    LinkFirst(parent, index);
    // Later children get larger tie-breaks and so end up behind earlier ones of equal key, where
    // InsertSortedInPlace would also put them.
    m_order[index].tieBreak = ++m_nextTieBreak;
    MarkUnsorted(parent);
    // Without room to remember it the list is put in order now and kept in place.
    if (!NoteNewChild(parent, data, byKey, index))
        UseChildOrder(parent, ChildOrder::InPlace);
    return index;
}

// Adds a node even when one with the same data exists. In an in-place list its LargestKey keeps it
// behind sorted children of smaller key added later.
std::uint16_t RenderCommandStream::InsertFirst(const std::uint16_t parent, const RenderCommand callback,
                                               const std::uintptr_t data)
{
    if (parent >= m_count)
        return NoNode;
    const ChildOrder order = UseChildOrder(parent, ChildOrder::NewestFirst);
    const std::uint16_t index = AllocateNode(callback, data, LargestKey);
    if (index == NoNode)
        return NoNode;
    LinkFirst(parent, index);
    // The newest child of a data value is the one AddChild finds.
    if (order == ChildOrder::NewestFirst && !NoteNewChild(parent, data, false, index))
        UseChildOrder(parent, ChildOrder::InPlace);
    return index;
}

// Returns the existing child when the data matches, and that child keeps its first callback. The
// float argument is ignored: a new node gets LargestKey from InsertFirst.
std::uint16_t RenderCommandStream::AddChild(const std::uint16_t parent, const RenderCommand callback,
                                            const std::uintptr_t data, float)
{
    // NoNode fails this test too, as the count is at most 65535, so the result of a failed add can
    // be passed on as a parent.
    if (parent >= m_count)
        return NoNode;
    if (UseChildOrder(parent, ChildOrder::NewestFirst) == ChildOrder::InPlace)
        return AddChildInPlace(parent, callback, data);
    const std::uint16_t found = FindChild(parent, data, 0, false);
    return found != NoNode ? found : InsertFirst(parent, callback, data);
}

std::uint16_t RenderCommandStream::AddChildInPlace(const std::uint16_t parent, const RenderCommand callback,
                                                   const std::uintptr_t data)
{
    for (std::uint16_t child = m_nodes[parent].firstChild; child != NoNode; child = m_nodes[child].nextSibling) {
        if (m_nodes[child].data == data)
            return child;
    }
    return InsertFirst(parent, callback, data);
}

// Keeps one child per data value at the largest key given for it: data added at 2, then 5, then 3
// stays one node with key 5.
std::uint16_t RenderCommandStream::AddSortedChild(const std::uint16_t parent, const RenderCommand callback,
                                                  const std::uintptr_t data, const float sortKey)
{
    if (parent >= m_count)
        return NoNode;
    // A key that is not a number compares with nothing: such lists are kept in place.
    const ChildOrder wanted = std::isnan(sortKey) ? ChildOrder::InPlace : ChildOrder::LargestKey;
    if (UseChildOrder(parent, wanted) == ChildOrder::InPlace)
        return AddSortedChildInPlace(parent, callback, data, sortKey);
    const std::uint16_t found = FindChild(parent, data, 0, false);
    if (found == NoNode)
        return AddUnsortedChild(parent, callback, data, sortKey, false);
    // A grown key moves the node behind the siblings whose keys are now smaller, in front of those already
    // at its new key: the smallest tie-break so far.
    if (sortKey > m_nodes[found].sortKey) {
        m_nodes[found].sortKey = sortKey;
        m_order[found].tieBreak = --m_nextGrownTieBreak;
        MarkUnsorted(parent);
    }
    return found;
}

std::uint16_t RenderCommandStream::AddSortedChildInPlace(const std::uint16_t parent, const RenderCommand callback,
                                                         const std::uintptr_t data, const float sortKey)
{
    for (std::uint16_t child = m_nodes[parent].firstChild; child != NoNode; child = m_nodes[child].nextSibling) {
        if (m_nodes[child].data != data)
            continue;
        RenderCommandNode& node = m_nodes[child];
        // std::max returns its first argument when the comparison fails, so a NaN argument leaves
        // the stored key alone, and a stored NaN stays.
        node.sortKey = std::max(node.sortKey, sortKey);
        std::uint16_t last = child;
        // Finds the last sibling whose key is now smaller. With keys 1, 2, 4, raising the first to
        // 4 moves it behind the 2 but in front of the other 4.
        for (std::uint16_t next = node.nextSibling; next != NoNode && node.sortKey > m_nodes[next].sortKey;
             next = m_nodes[next].nextSibling)
            last = next;
        if (last != child) {
            // Unlinking first matters: LinkAfter overwrites the node's own links, which Unlink
            // needs to close the gap.
            Unlink(parent, child);
            LinkAfter(last, child);
        }
        return child;
    }
    return InsertSortedInPlace(parent, callback, data, sortKey);
}

// Here the key is part of the identity: the same data at keys 1 and 2 makes two nodes, and only an
// equal pair is reused.
std::uint16_t RenderCommandStream::InsertSorted(const std::uint16_t parent, const RenderCommand callback,
                                                const std::uintptr_t data, const float sortKey)
{
    if (parent >= m_count)
        return NoNode;
    const ChildOrder wanted = std::isnan(sortKey) ? ChildOrder::InPlace : ChildOrder::Key;
    if (UseChildOrder(parent, wanted) == ChildOrder::InPlace)
        return InsertSortedInPlace(parent, callback, data, sortKey);
    const std::uint16_t found = FindChild(parent, data, KeyBits(sortKey), true);
    return found != NoNode ? found : AddUnsortedChild(parent, callback, data, sortKey, true);
}

std::uint16_t RenderCommandStream::InsertSortedInPlace(const std::uint16_t parent, const RenderCommand callback,
                                                       const std::uintptr_t data, const float sortKey)
{
    const std::uint16_t first = m_nodes[parent].firstChild;
    // In an ascending list a key below the first cannot be present already, so no search is
    // needed.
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
        // Stops in front of the first larger key, so the new node goes behind its equals: 3 into
        // 1, 3, 5 lands after the 3. A NaN key fails these tests and goes to the end.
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
