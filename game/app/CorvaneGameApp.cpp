#include "game/app/CorvaneGameApp.h"

#include "core/FromString.h"
#include "core/settings/NamedIniRegistry.h"
#include "engine/Engine.h"
#include "game/app/GameDataRegistry.h"

#include <cstdio>

namespace Kestrum {

CorvaneGameApp::CorvaneGameApp(Engine& engine)
    : GameApp(engine)
{
    if (NamedIniRegistry* const registry = GetEngine().GetNamedIniRegistry())
        GameDataRegistry::InstallHooks(*registry);
    GetEngine().SetDeferredQueue(DeferredQueueSlot::HazardDamage, &m_hazardDamageQueue);
}

CorvaneGameApp::~CorvaneGameApp()
{
    GetEngine().SetDeferredQueue(DeferredQueueSlot::HazardDamage, nullptr);
    if (NamedIniRegistry* const registry = GetEngine().GetNamedIniRegistry())
        GameDataRegistry::RemoveHooks(*registry);
}

void CorvaneGameApp::Initialize()
{
    ReadFrameLimit();
}

void CorvaneGameApp::ReadFrameLimit()
{
    m_frameLimit = NoFrameLimit;
    String frames;
    if (GetEngine().GetCommandLineArgument(String("frames"), frames) && !FromString(frames, m_frameLimit))
        m_frameLimit = NoFrameLimit;
}

void CorvaneGameApp::Shutdown()
{
    m_hazardDamageQueue.Clear();
    GameApp::Shutdown();
}

void CorvaneGameApp::Update(float)
{
    ++m_updateCount;
    if (m_frameLimit != NoFrameLimit && m_updateCount >= m_frameLimit)
        Quit();
}

void CorvaneGameApp::Render(float) {}

void CorvaneGameApp::ShowDialogBox(const DialogRequest& request)
{
    std::fprintf(stderr, "Corvane: dialog \"%s\"\n", request.messageKey.CStr());
}

} // namespace Kestrum
