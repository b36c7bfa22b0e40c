#include "online/GameInfo.h"

#include "core/events/GameEventManager.h"

namespace Kestrum {

GameInfo::GameInfo()
{
    if (GameEventManager* const events = GameEventManager::GetInstance())
        m_kickedEvent = events->RegisterEvent(String(KickedEventName));
}

GameInfo::~GameInfo()
{
    Shutdown();
}

void GameInfo::Initialize()
{
    m_hasNetworkObject = true;
}

void GameInfo::Shutdown()
{
    m_hasNetworkObject = false;
}

void GameInfo::Tick()
{
    if (!m_kickPending)
        return;
    m_kickPending = false;
    if (GameEventManager* const events = GameEventManager::GetInstance())
        events->TriggerEvent(m_kickedEvent);
}

} // namespace Kestrum
