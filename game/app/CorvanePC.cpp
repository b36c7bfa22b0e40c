/*
 * Publishes the newest platform object through one file-level pointer and counts the PC object's
 * ticks.
 */
#include "game/app/CorvanePC.h"

#include "engine/TitleManager.h"

namespace Kestrum {

namespace {

Corvane* g_platform = nullptr;

} // namespace

Corvane::Corvane()
{
    g_platform = this;
}

Corvane::~Corvane()
{
    // Only the object still published clears the pointer, so deleting an older one leaves a newer
    // one reachable.
    if (g_platform == this)
        g_platform = nullptr;
}

Corvane* Corvane::GetInstance()
{
    return g_platform;
}

CorvanePC::CorvanePC() : m_titleManager(std::make_unique<TitleManager>(0)) {}

CorvanePC::~CorvanePC() = default;

void CorvanePC::Tick(float)
{
    ++m_ticks;
}

} // namespace Kestrum
