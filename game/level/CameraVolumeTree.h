#pragma once

#include "core/containers/Vector.h"
#include "core/math/AABB.h"

#include <cstdint>

namespace Kestrum {

// A bounding-volume tree over the camera volumes of a level, in one flat node array in depth-first order: each
// node holds the items that straddle its split and the index of the first node after its subtree, so that a
// query walks the array and skips the subtrees whose boxes miss.
class CameraVolumeTree {
public:
    struct Item {
        std::uint32_t id = 0;
        AABB box;
        float weight = 1.0f;
        std::uint32_t mask = 0xFFFFFFFFu;
    };
    struct Node {
        AABB box;
        std::uint32_t skipIndex = 0;
        Vector<Item, MemoryBudgets::Game> items;
    };
    struct BuildStatistics {
        std::uint32_t smallestLeaf = 0;
        std::uint32_t largestLeaf = 0;
        std::uint32_t deepestLevel = 0;
        std::uint32_t nodeCount = 0;
    };
    struct QueryStatistics {
        bool started = false;
        std::uint32_t itemsMatched = 0;
        std::uint32_t nodesVisited = 0;
        std::uint32_t itemsReported = 0;
    };
    // Called for every item whose box meets the query box: the item, the query mask and the three user values.
    using Callback = void (*)(const Item& item, std::uint32_t mask, void* user0, void* user1, void* user2);

    static constexpr std::uint32_t MaxLeafItems = 9;
    static constexpr std::int32_t DeepestSplit = 26;

    CameraVolumeTree();

    void Build(const Vector<Item, MemoryBudgets::Game>& items, BuildStatistics* statistics = nullptr);
    void Query(QueryStatistics* statistics, const AABB& box, Callback callback, std::uint32_t mask, void* user0,
               void* user1, void* user2) const;
    // A tree of the root alone.
    void Clear();

    const Vector<Node, MemoryBudgets::Game>& GetNodes() const { return m_nodes; }
    void SetMaxDepth(std::int32_t depth);
    std::int32_t GetMaxDepth() const { return m_maxDepth; }

private:
    float m_itemCost = 1.0f;
    float m_traversalCost = 1.0f;
    std::int32_t m_maxDepth = DeepestSplit;
    Vector<Node, MemoryBudgets::Game> m_nodes;
};

} // namespace Kestrum
