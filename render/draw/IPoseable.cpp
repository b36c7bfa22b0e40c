/*
 * Supplies neutral defaults for the optional object methods and holds the current scene in an
 * atomic pointer, which threads can swap and read without tearing.
 */
#include "render/draw/IPoseable.h"

#include <atomic>

namespace Kestrum {
namespace {
std::atomic<RenderScene*> s_currentScene{nullptr};
} // namespace

void IPoseable::Pose(float, RenderPass&, RenderTagMask, Camera*) {}

bool IPoseable::GetLocalBounds(AABB&) const
{
    return false;
}

float IPoseable::GetNearPlaneDistance(const AABB&) const
{
    return 0.0f;
}

RenderScene* RenderScene::GetCurrent()
{
    return s_currentScene.load();
}

// Takes no ownership, so the scene must be unset before it is destroyed.
void RenderScene::SetCurrent(RenderScene* const scene)
{
    s_currentScene.store(scene);
}

} // namespace Kestrum
