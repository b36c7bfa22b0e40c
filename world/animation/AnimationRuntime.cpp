#include "world/animation/AnimationRuntime.h"

#include "core/memory/MemoryManager.h"
#include "core/containers/SafeDelete.h"

namespace Kestrum {

namespace {

AnimationRuntime* g_animationRuntime = nullptr;

} // namespace

bool AnimationRuntime::Create()
{
    if (g_animationRuntime)
        return false;
    g_animationRuntime = new (MemoryBudgets::Animation) AnimationRuntime();
    return true;
}

void AnimationRuntime::Destroy()
{
    if (!g_animationRuntime)
        return;
    g_animationRuntime->RunPendingWork();
    SafeDelete(g_animationRuntime);
}

AnimationRuntime* AnimationRuntime::GetInstance()
{
    return g_animationRuntime;
}

void AnimationRuntime::Tick()
{
    if (!g_animationRuntime)
        return;
    ++g_animationRuntime->m_tickCount;
    g_animationRuntime->RunPendingWork();
}

void AnimationRuntime::QueueMainThreadWork(const MainThreadWork& work)
{
    m_pendingWork.PushBack(work);
}

void AnimationRuntime::RunPendingWork()
{
    // Work may queue further work, which waits for the next tick.
    Vector<MainThreadWork, MemoryBudgets::Animation> work;
    work.Swap(m_pendingWork);
    for (const MainThreadWork& item : work)
        item();
}

} // namespace Kestrum
