/*
 * Sorts boxes into a tree and reports those that meet a query box. Build puts the items in one
 * root node and splits it recursively where a cost estimate favours smaller boxes; items that
 * cross a cut stay in the node that was cut. Nodes lie in one array, each ahead of its subtree,
 * and store the index just past that subtree. Query depends on this layout: it steps forward by
 * one to descend and jumps to the stored index to skip. Even an empty tree has its root node.
 */
#include "game/level/CameraVolumeTree.h"

#include <algorithm>
#include <cfloat>
#include <limits>

namespace Kestrum {

namespace {

// The root's box: every query box meets it.
constexpr AABB VolumeTreeEverywhere{{-FLT_MAX, -FLT_MAX, -FLT_MAX}, {FLT_MAX, FLT_MAX, FLT_MAX}};

// One face of an item's box on the axis being swept: the min face starts the item, the max face
// ends it.
struct VolumeTreeEvent {
    float coordinate = 0.0f;
    float weight = 0.0f;
    bool start = false;
};

using VolumeTreeItems = Vector<CameraVolumeTree::Item, MemoryBudgets::Game>;

float VolumeTreeSurfaceArea(const AABB& box)
{
    const Vector3D size = box.GetExtents();
    return 2.0f * (size.x * size.y + size.x * size.z + size.y * size.z);
}

float VolumeTreeAxisValue(const Vector3D& point, const std::uint32_t axis)
{
    return axis == 0 ? point.x : (axis == 1 ? point.y : point.z);
}

void SetVolumeTreeAxisValue(Vector3D& point, const std::uint32_t axis, const float value)
{
    (axis == 0 ? point.x : (axis == 1 ? point.y : point.z)) = value;
}

// Builds the flat node array depth first; nodes are addressed by index, since the array grows while a node splits.
class VolumeTreeBuilder {
public:
    VolumeTreeBuilder(Vector<CameraVolumeTree::Node, MemoryBudgets::Game>& nodes, const float itemCost,
                      const float traversalCost, const std::int32_t maxDepth, CameraVolumeTree::BuildStatistics& stats)
        : m_nodes(nodes), m_itemCost(itemCost), m_traversalCost(traversalCost), m_maxDepth(maxDepth), m_stats(stats)
    {
    }

    // Cuts a node and, through AddChild, its children in turn. m_events is shared by all levels of
    // the recursion, so its contents must not be needed once a child has been added.
    void Split(const std::int32_t depth, const std::uint32_t nodeIndex, const float weight)
    {
        const std::uint32_t itemCount = m_nodes[nodeIndex].items.GetSize();
        // The root starts at depth 1, so a maximum depth of 2 permits one level of cuts and 0 or 1
        // none. A node with 9 items stays whole; one with 10 may be cut.
        if (depth >= m_maxDepth || itemCount <= CameraVolumeTree::MaxLeafItems) {
            FinishNode(depth, nodeIndex);
            return;
        }
        const AABB nodeBox = m_nodes[nodeIndex].box;
        const float nodeArea = VolumeTreeSurfaceArea(nodeBox);

        float bestCost = FLT_MAX;
        std::uint32_t bestAxis = 0;
        float bestCoordinate = 0.0f;
        AABB bestLeft;
        AABB bestRight;
        float bestLeftWeight = 0.0f;
        float bestRightWeight = 0.0f;

        m_events.Clear();
        m_events.Reserve(itemCount * 2);
        for (std::uint32_t axis = 0; axis < 3; ++axis) {
            m_events.Clear();
            for (const CameraVolumeTree::Item& item : m_nodes[nodeIndex].items) {
                m_events.PushBack(VolumeTreeEvent{VolumeTreeAxisValue(item.box.min, axis), item.weight, true});
                m_events.PushBack(VolumeTreeEvent{VolumeTreeAxisValue(item.box.max, axis), item.weight, false});
            }
            std::sort(m_events.begin(), m_events.end(), [](const VolumeTreeEvent& a, const VolumeTreeEvent& b) {
                if (a.coordinate != b.coordinate)
                    return a.coordinate < b.coordinate;
                return a.start && !b.start;
            });
            float leftWeight = 0.0f;
            float rightWeight = weight;
            float straddle = 0.0f;
            AABB left = nodeBox;
            AABB right = nodeBox;
            const std::uint32_t eventCount = m_events.GetSize();
            // Faces at the same coordinate are taken together. Items that end at the cut already
            // count on the left when its cost is worked out; items that start there leave the
            // right side only afterwards, because they still lie wholly on it.
            for (std::uint32_t first = 0; first < eventCount;) {
                const float c = m_events[first].coordinate;
                std::uint32_t end = first;
                float starts = 0.0f;
                float ends = 0.0f;
                for (; end < eventCount && m_events[end].coordinate == c; ++end)
                    (m_events[end].start ? starts : ends) += m_events[end].weight;
                leftWeight += ends;
                straddle += std::min(starts - ends, 0.0f);
                SetVolumeTreeAxisValue(left.max, axis, c);
                SetVolumeTreeAxisValue(right.min, axis, c);
                // Each side's weight counts by its share of the node's surface. Take ten items of
                // weight 1 in a node 10 by 1 by 1, five at x 0 to 1 and five at 9 to 10, with both
                // cost factors 1: the node's area is 42, a cut at x = 1 gives areas 6 and 38, and
                // the cost is (6 * 5 + 38 * 5) / 42, about 5.24, against 10 uncut.
                const float cost =
                    (VolumeTreeSurfaceArea(left) * leftWeight + VolumeTreeSurfaceArea(right) * rightWeight) * m_itemCost /
                        nodeArea +
                    straddle * m_traversalCost;
                // Strictly less, so the first of equal cuts is kept: x = 9 in that example costs
                // the same as x = 1 and does not replace it.
                if (cost < bestCost) {
                    bestCost = cost;
                    bestAxis = axis;
                    bestCoordinate = c;
                    bestLeft = left;
                    bestRight = right;
                    bestLeftWeight = leftWeight;
                    bestRightWeight = rightWeight;
                }
                straddle += starts;
                rightWeight -= starts;
                first = end;
            }
        }

        // The left side is the cost of testing the whole node uncut. A node of zero area yields
        // NaN costs, which never win above, so bestCost stays at FLT_MAX and the node stays whole.
        if (weight * m_itemCost > bestCost) {
            VolumeTreeItems leftItems;
            VolumeTreeItems rightItems;
            VolumeTreeItems kept;
            for (const CameraVolumeTree::Item& item : m_nodes[nodeIndex].items) {
                // An item that is flat at the cut passes both tests and goes left, because that
                // test comes first.
                if (VolumeTreeAxisValue(item.box.max, bestAxis) <= bestCoordinate)
                    leftItems.PushBack(item);
                else if (VolumeTreeAxisValue(item.box.min, bestAxis) >= bestCoordinate)
                    rightItems.PushBack(item);
                else
                    kept.PushBack(item);
            }
            m_nodes[nodeIndex].items = std::move(kept);
            // The left child's whole subtree is appended before the right child, which gives the
            // array its depth-first order.
            AddChild(depth, leftItems, bestLeft, bestLeftWeight);
            AddChild(depth, rightItems, bestRight, bestRightWeight);
        }
        FinishNode(depth, nodeIndex);
    }

private:
    void AddChild(const std::int32_t depth, VolumeTreeItems& items, const AABB& box, const float weight)
    {
        if (items.IsEmpty())
            return;
        CameraVolumeTree::Node child;
        child.box = box;
        child.items = std::move(items);
        m_nodes.PushBack(std::move(child));
        Split(depth + 1, m_nodes.GetSize() - 1, weight);
    }

    void FinishNode(const std::int32_t depth, const std::uint32_t nodeIndex)
    {
        const std::uint32_t count = m_nodes[nodeIndex].items.GetSize();
        m_stats.deepestLevel = std::max(m_stats.deepestLevel, static_cast<std::uint32_t>(depth));
        // Inner nodes count too, with the items they kept, so a node that handed all its items to
        // its children makes the smallest count 0.
        m_stats.smallestLeaf = std::min(m_stats.smallestLeaf, count);
        m_stats.largestLeaf = std::max(m_stats.largestLeaf, count);
        // Runs after the children are in place, so the array's size is the index of the first node
        // past this subtree; for a leaf that is the very next node.
        m_nodes[nodeIndex].skipIndex = m_nodes.GetSize();
    }

    Vector<CameraVolumeTree::Node, MemoryBudgets::Game>& m_nodes;
    float m_itemCost;
    float m_traversalCost;
    std::int32_t m_maxDepth;
    CameraVolumeTree::BuildStatistics& m_stats;
    Vector<VolumeTreeEvent, MemoryBudgets::Game> m_events;
};

} // namespace

CameraVolumeTree::CameraVolumeTree() { Clear(); }

void CameraVolumeTree::Build(const Vector<Item, MemoryBudgets::Game>& items, BuildStatistics* const statistics)
{
    BuildStatistics stats;
    stats.deepestLevel = 1;
    m_nodes.Clear();
    Node root;
    root.box = AABB::Empty;
    float weight = 0.0f;
    for (const Item& item : items) {
        root.box = AABB::Merge(root.box, item.box);
        weight += item.weight;
    }
    root.items = items;
    m_nodes.PushBack(std::move(root));
    if (!items.IsEmpty()) {
        stats.smallestLeaf = std::numeric_limits<std::uint32_t>::max();
        stats.largestLeaf = 0;
        VolumeTreeBuilder(m_nodes, m_itemCost, m_traversalCost, m_maxDepth, stats).Split(1, 0, weight);
    } else {
        // The builder does not run without items, so the skip index is set by hand; it has to
        // exceed the node's own index for a query to move on.
        m_nodes[0].skipIndex = 1;
    }
    // Widened only now, because the cuts and areas derive from the items' real union; the area of
    // a box this large would overflow to infinity.
    m_nodes[0].box = VolumeTreeEverywhere;
    stats.nodeCount = m_nodes.GetSize();
    if (statistics)
        *statistics = stats;
}

void CameraVolumeTree::Query(QueryStatistics* const statistics, const AABB& box, const Callback callback,
                             const std::uint32_t mask, void* const user0, void* const user1, void* const user2) const
{
    QueryStatistics stats;
    stats.started = true;
    if (mask != 0) {
        const std::uint32_t nodeCount = m_nodes.GetSize();
        for (std::uint32_t index = 0; index < nodeCount;) {
            // The node is held by reference while callbacks run, so a callback must not rebuild or
            // clear this tree.
            const Node& node = m_nodes[index];
            ++stats.nodesVisited;
            if (!node.box.Intersects(box)) {
                index = node.skipIndex;
                continue;
            }
            for (const Item& item : node.items) {
                if ((item.mask & mask) == 0)
                    continue;
                // Counts by mask alone, before the box test; itemsReported counts those that pass
                // both, even when the callback is null.
                ++stats.itemsMatched;
                if (item.box.Intersects(box)) {
                    ++stats.itemsReported;
                    if (callback)
                        callback(item, mask, user0, user1, user2);
                }
            }
            ++index;
        }
    }
    if (statistics)
        *statistics = stats;
}

void CameraVolumeTree::Clear() { Build(Vector<Item, MemoryBudgets::Game>()); }

// Applies from the next Build on. Values out of range are clamped: -3 becomes 0 and 40 becomes 26.
void CameraVolumeTree::SetMaxDepth(const std::int32_t depth)
{
    m_maxDepth = depth < 0 ? 0 : (depth > DeepestSplit ? DeepestSplit : depth);
}

} // namespace Kestrum
