#pragma once

#include "core/containers/Vector.h"
#include "core/math/AABB.h"
#include "core/math/Frustum.h"
#include "core/memory/MemoryBudgets.h"

#include <algorithm>
#include <cstdint>

namespace Kestrum {

class Object;

// A static spatial index over axis-aligned boxes. Built once from all its entries by a surface-area
// heuristic weighted by each entry's cost; between rebuilds, entries only move between the existing nodes
// and node boxes never change. Nodes live in one flat vector in depth-first order: a node's first child
// follows it, and its skip is the index just past its subtree, so a walk is a loop with jumps.
template <typename Payload = Object>
class kdTree {
public:
    static constexpr std::int32_t MaximumDepthLimit = 26;
    // Nodes with fewer entries stay leaves.
    static constexpr std::uint32_t MinimumEntriesToSplit = 10;
    static constexpr float Huge = 3.4028235e38f;
    static constexpr AABB InfiniteBox{{-Huge, -Huge, -Huge}, {Huge, Huge, Huge}};
    static constexpr AABB EmptyBox{{Huge, Huge, Huge}, {-Huge, -Huge, -Huge}};

    struct Entry {
        Payload* object = nullptr;
        AABB box;
        // The entry's cost in the split heuristic.
        std::int32_t weight = 0;
        // A query visits the entry only when the masks share a bit.
        std::uint32_t mask = 0;
    };
    using EntryList = Vector<Entry, MemoryBudgets::Game>;

    struct Node {
        AABB box;
        // A leaf exactly when skip is its own index + 1.
        std::uint32_t skip = 0;
        EntryList entries;
    };

    struct SplitEvent {
        Vector3D position;
        std::int32_t weight = 0;
        bool isStart = false;
    };

    struct BuildStats {
        std::uint32_t fewestEntries = 0;
        std::uint32_t mostEntries = 0;
        std::uint32_t deepestDepth = 0;
        std::uint32_t nodeCount = 0;
    };

    struct QueryStats {
        std::uint32_t queries = 0;
        std::uint32_t entriesTested = 0;
        std::uint32_t nodesVisited = 0;
        std::uint32_t entriesAccepted = 0;

        QueryStats& operator+=(const QueryStats& other)
        {
            queries += other.queries;
            entriesTested += other.entriesTested;
            nodesVisited += other.nodesVisited;
            entriesAccepted += other.entriesAccepted;
            return *this;
        }
    };

    // Receives the entry, its box, the query mask and the three user words; the answer is not used.
    using EntryCallback = bool (*)(const Entry& entry, const AABB& box, std::uint32_t queryMask,
                                   std::uintptr_t user1, std::uintptr_t user2, std::uintptr_t user3);

    // The depth is clamped to 0..26. A new tree is one empty root with the infinite box.
    kdTree(float intersectionCost, float straddleCost, std::int32_t maximumDepth)
        : m_intersectionCost(intersectionCost)
        , m_straddleCost(straddleCost)
        , m_maximumDepth(std::clamp(maximumDepth, 0, MaximumDepthLimit))
    {
        Clear();
    }

    // Back to a single empty root.
    void Clear()
    {
        m_nodes.Clear();
        m_nodes.PushBack(Node{InfiniteBox, 1, EntryList()});
    }

    // Discards every node and builds from the entries, which are taken over. The node count.
    std::int32_t Build(EntryList& entries, BuildStats& stats);
    // Builds again from every entry the tree holds.
    void Rebuild(BuildStats& stats);

    // Adds an entry to the deepest node whose box contains the box.
    void Insert(const AABB& box, Payload* object, std::int32_t weight, std::uint32_t mask)
    {
        m_nodes[FindNode(box)].entries.PushBack(Entry{object, box, weight, mask});
    }
    // Removes the object's entry. The box selects the node to look in first; when the entry is not
    // there, every node is searched, so an entry is never left behind. False when the tree lacks it.
    bool Remove(const AABB& box, const Payload* object);
    // Moves the entry to the node of the new box with the new box and, when mask is not 0, the new mask;
    // its weight stays. Found the same way as Remove. False when the tree lacks it.
    bool Update(const AABB& oldBox, const AABB& newBox, const Payload* object, std::uint32_t mask);

    // Calls the callback for every entry whose mask shares a bit with the query mask and whose box is not
    // outside the frustum, skipping every subtree whose node box is outside.
    void Query(QueryStats& stats, const Frustum& frustum, EntryCallback callback, std::uint32_t queryMask,
               std::uintptr_t user1, std::uintptr_t user2, std::uintptr_t user3) const;

    // The deepest node below the root whose box contains the box; 0 when none does.
    std::uint32_t FindNode(const AABB& box) const;

    std::uint32_t GetNodeCount() const { return m_nodes.GetSize(); }
    const Node& GetNode(std::uint32_t index) const { return m_nodes[index]; }
    std::uint32_t GetEntryCount() const
    {
        std::uint32_t count = 0;
        for (const Node& node : m_nodes)
            count += node.entries.GetSize();
        return count;
    }

    static float GetSurfaceArea(const AABB& box)
    {
        const Vector3D extent = box.max - box.min;
        return 2.0f * (extent.x * extent.y + extent.y * extent.z + extent.z * extent.x);
    }

private:
    bool IsLeaf(std::uint32_t index) const { return m_nodes[index].skip == index + 1; }
    void Split(std::uint32_t index, std::uint32_t depth, std::int32_t weight, BuildStats& stats);
    static bool BoxContains(const AABB& outer, const AABB& inner);
    // The node and position of the object's entry, looking in the preferred node first.
    bool FindEntry(std::uint32_t preferredNode, const Payload* object, std::uint32_t& node,
                   std::uint32_t& position) const;
    static std::int32_t FindInNode(const Node& node, const Payload* object);
    void RemoveAt(std::uint32_t node, std::uint32_t position);

    float m_intersectionCost;
    float m_straddleCost;
    std::int32_t m_maximumDepth;
    Vector<Node, MemoryBudgets::Game> m_nodes;
};

template <typename Payload>
bool kdTree<Payload>::BoxContains(const AABB& outer, const AABB& inner)
{
    // Written as negated "outside" tests, so a comparison with NaN counts as contained.
    for (int axis = 0; axis < 3; ++axis) {
        if (outer.min[axis] > inner.min[axis] || outer.max[axis] < inner.max[axis])
            return false;
    }
    return true;
}

template <typename Payload>
std::uint32_t kdTree<Payload>::FindNode(const AABB& box) const
{
    std::uint32_t result = 0;
    std::uint32_t index = 1;
    while (index < m_nodes.GetSize()) {
        if (BoxContains(m_nodes[index].box, box)) {
            result = index;
            if (IsLeaf(index))
                break;
            ++index;
        } else {
            index = m_nodes[index].skip;
        }
    }
    return result;
}

template <typename Payload>
std::int32_t kdTree<Payload>::Build(EntryList& entries, BuildStats& stats)
{
    stats.deepestDepth = 1;
    stats.fewestEntries = entries.GetSize();
    stats.mostEntries = entries.GetSize();

    m_nodes.Clear();
    m_nodes.PushBack(Node{EmptyBox, 1, EntryList()});
    Node& root = m_nodes[0];
    root.entries.Swap(entries);
    entries.Clear();
    std::int32_t totalWeight = 0;
    for (const Entry& entry : root.entries) {
        root.box = AABB::Merge(root.box, entry.box);
        totalWeight += entry.weight;
    }
    if (!m_nodes[0].entries.IsEmpty()) {
        stats.fewestEntries = 0xFFFFFFFFu;
        stats.mostEntries = 0;
        Split(0, 1, totalWeight, stats);
    }
    m_nodes[0].box = InfiniteBox;
    stats.nodeCount = m_nodes.GetSize();
    return std::int32_t(m_nodes.GetSize());
}

template <typename Payload>
void kdTree<Payload>::Rebuild(BuildStats& stats)
{
    EntryList all;
    all.Swap(m_nodes[0].entries);
    for (std::uint32_t index = m_nodes.GetSize() - 1; index >= 1; --index) {
        for (const Entry& entry : m_nodes[index].entries)
            all.PushBack(entry);
    }
    Build(all, stats);
}

template <typename Payload>
void kdTree<Payload>::Split(const std::uint32_t index, const std::uint32_t depth, const std::int32_t weight,
                            BuildStats& stats)
{
    const std::uint32_t entryCount = m_nodes[index].entries.GetSize();
    if (std::int32_t(depth) < m_maximumDepth && entryCount >= MinimumEntriesToSplit) {
        const AABB nodeBox = m_nodes[index].box;
        Vector<SplitEvent, MemoryBudgets::Game> events;
        events.Reserve(2 * entryCount);
        for (const Entry& entry : m_nodes[index].entries) {
            events.PushBack(SplitEvent{entry.box.min, entry.weight, true});
            events.PushBack(SplitEvent{entry.box.max, entry.weight, false});
        }

        const float inverseArea = 1.0f / GetSurfaceArea(nodeBox);
        float bestCost = Huge;
        AABB bestLeftBox = nodeBox;
        AABB bestRightBox = nodeBox;
        std::int32_t bestLeftWeight = 0;
        std::int32_t bestRightWeight = weight;
        float bestPosition = 0.0f;
        int bestAxis = -1;

        for (int axis = 0; axis < 3; ++axis) {
            std::sort(events.begin(), events.end(), [axis](const SplitEvent& a, const SplitEvent& b) {
                if (a.position[axis] != b.position[axis])
                    return a.position[axis] < b.position[axis];
                return a.isStart && !b.isStart;
            });
            std::int32_t leftWeight = 0;
            std::int32_t rightWeight = weight;
            std::int32_t straddlingWeight = 0;
            AABB leftBox = nodeBox;
            AABB rightBox = nodeBox;
            std::uint32_t group = 0;
            while (group < events.GetSize()) {
                const float coordinate = events[group].position[axis];
                std::uint32_t groupEnd = group;
                std::int32_t net = 0;
                while (groupEnd < events.GetSize() && events[groupEnd].position[axis] == coordinate) {
                    const SplitEvent& event = events[groupEnd];
                    if (event.isStart) {
                        net += event.weight;
                    } else {
                        net -= event.weight;
                        leftWeight += event.weight;
                    }
                    ++groupEnd;
                }
                straddlingWeight += std::min(net, 0);

                leftBox.max[axis] = coordinate;
                rightBox.min[axis] = coordinate;
                const float cost = float(straddlingWeight) * m_straddleCost +
                                   m_intersectionCost *
                                       (GetSurfaceArea(leftBox) * float(leftWeight) +
                                        GetSurfaceArea(rightBox) * float(rightWeight)) *
                                       inverseArea;
                if (cost < bestCost) {
                    bestCost = cost;
                    bestAxis = axis;
                    bestPosition = coordinate;
                    bestLeftBox = leftBox;
                    bestRightBox = rightBox;
                    bestLeftWeight = leftWeight;
                    bestRightWeight = rightWeight;
                }

                for (std::uint32_t i = group; i < groupEnd; ++i) {
                    if (events[i].isStart) {
                        straddlingWeight += events[i].weight;
                        rightWeight -= events[i].weight;
                    }
                }
                group = groupEnd;
            }
        }

        if (bestAxis >= 0 && bestCost < float(weight) * m_intersectionCost) {
            EntryList left;
            EntryList right;
            EntryList& kept = m_nodes[index].entries;
            std::uint32_t i = 0;
            while (i < kept.GetSize()) {
                const Entry entry = kept[i];
                EntryList* target = nullptr;
                if (entry.box.max[bestAxis] <= bestPosition)
                    target = &left;
                else if (entry.box.min[bestAxis] >= bestPosition)
                    target = &right;
                if (!target) {
                    ++i;
                    continue;
                }
                target->PushBack(entry);
                kept[i] = kept.Back();
                kept.PopBack();
            }
            if (!left.IsEmpty()) {
                const std::uint32_t child = m_nodes.GetSize();
                m_nodes.PushBack(Node{bestLeftBox, 0, EntryList()});
                m_nodes[child].entries.Swap(left);
                Split(child, depth + 1, bestLeftWeight, stats);
            }
            if (!right.IsEmpty()) {
                const std::uint32_t child = m_nodes.GetSize();
                m_nodes.PushBack(Node{bestRightBox, 0, EntryList()});
                m_nodes[child].entries.Swap(right);
                Split(child, depth + 1, bestRightWeight, stats);
            }
        }
    }

    const std::uint32_t left = m_nodes[index].entries.GetSize();
    stats.deepestDepth = std::max(stats.deepestDepth, depth);
    stats.fewestEntries = std::min(stats.fewestEntries, left);
    stats.mostEntries = std::max(stats.mostEntries, left);
    m_nodes[index].skip = m_nodes.GetSize();
}

template <typename Payload>
std::int32_t kdTree<Payload>::FindInNode(const Node& node, const Payload* object)
{
    for (std::uint32_t i = node.entries.GetSize(); i > 0; --i) {
        if (node.entries[i - 1].object == object)
            return std::int32_t(i - 1);
    }
    return -1;
}

template <typename Payload>
bool kdTree<Payload>::FindEntry(const std::uint32_t preferredNode, const Payload* object, std::uint32_t& node,
                                std::uint32_t& position) const
{
    std::int32_t found = FindInNode(m_nodes[preferredNode], object);
    if (found >= 0) {
        node = preferredNode;
        position = std::uint32_t(found);
        return true;
    }
    for (std::uint32_t index = 0; index < m_nodes.GetSize(); ++index) {
        if (index == preferredNode)
            continue;
        found = FindInNode(m_nodes[index], object);
        if (found >= 0) {
            node = index;
            position = std::uint32_t(found);
            return true;
        }
    }
    return false;
}

template <typename Payload>
void kdTree<Payload>::RemoveAt(const std::uint32_t node, const std::uint32_t position)
{
    EntryList& entries = m_nodes[node].entries;
    entries[position] = entries.Back();
    entries.PopBack();
}

template <typename Payload>
bool kdTree<Payload>::Remove(const AABB& box, const Payload* object)
{
    std::uint32_t node = 0;
    std::uint32_t position = 0;
    if (!FindEntry(FindNode(box), object, node, position))
        return false;
    RemoveAt(node, position);
    return true;
}

template <typename Payload>
bool kdTree<Payload>::Update(const AABB& oldBox, const AABB& newBox, const Payload* object, const std::uint32_t mask)
{
    const std::uint32_t target = FindNode(newBox);
    std::uint32_t node = 0;
    std::uint32_t position = 0;
    if (!FindEntry(FindNode(oldBox), object, node, position))
        return false;
    Entry& entry = m_nodes[node].entries[position];
    if (node == target) {
        entry.box = newBox;
        if (mask != 0)
            entry.mask = mask;
        return true;
    }
    const Entry moved{entry.object, newBox, entry.weight, mask != 0 ? mask : entry.mask};
    RemoveAt(node, position);
    m_nodes[target].entries.PushBack(moved);
    return true;
}

template <typename Payload>
void kdTree<Payload>::Query(QueryStats& stats, const Frustum& frustum, const EntryCallback callback,
                            const std::uint32_t queryMask, const std::uintptr_t user1, const std::uintptr_t user2,
                            const std::uintptr_t user3) const
{
    stats = QueryStats{1, 0, 0, 0};
    if (queryMask == 0)
        return;
    std::uint32_t index = 0;
    const std::uint32_t count = m_nodes.GetSize();
    while (index < count) {
        const Node& node = m_nodes[index];
        ++stats.nodesVisited;
        if (frustum.Intersects(node.box) == Frustum::Outside) {
            index = node.skip;
            continue;
        }
        for (const Entry& entry : node.entries) {
            if ((entry.mask & queryMask) == 0)
                continue;
            ++stats.entriesTested;
            if (frustum.Intersects(entry.box) != Frustum::Outside) {
                ++stats.entriesAccepted;
                callback(entry, entry.box, queryMask, user1, user2, user3);
            }
        }
        ++index;
    }
}

} // namespace Kestrum
