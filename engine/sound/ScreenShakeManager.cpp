/*
 * Registers the first shake manager constructed as the process-wide one, until its own destructor
 * clears the pointer.
 */
#include "engine/sound/ScreenShakeManager.h"

namespace Kestrum {

namespace {

ScreenShakeManager* g_screenShakeManager = nullptr;

} // namespace

ScreenShakeManager::ScreenShakeManager()
{
    if (!g_screenShakeManager)
        g_screenShakeManager = this;
}

ScreenShakeManager::~ScreenShakeManager()
{
    if (g_screenShakeManager == this)
        g_screenShakeManager = nullptr;
}

// The base leaves both vectors as the caller set them.
void ScreenShakeManager::GetShake(Vector3D&, Vector3D&)
{
}

ScreenShakeManager* ScreenShakeManager::GetInstance()
{
    return g_screenShakeManager;
}

} // namespace Kestrum
