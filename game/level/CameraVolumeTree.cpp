#include "game/level/CameraVolumeTree.h"

namespace Kestrum {

CameraVolumeTree::CameraVolumeTree() { Clear(); }

void CameraVolumeTree::Build(const Vector<Item, MemoryBudgets::Game>&, BuildStatistics*) { Clear(); }

void CameraVolumeTree::Query(QueryStatistics*, const AABB&, Callback, std::uint32_t, void*, void*, void*) const {}

void CameraVolumeTree::Clear()
{
    m_nodes.Clear();
    m_nodes.PushBack(Node());
}

void CameraVolumeTree::SetMaxDepth(const std::int32_t depth) { m_maxDepth = depth < 0 ? 0 : (depth > DeepestSplit ? DeepestSplit : depth); }

} // namespace Kestrum
