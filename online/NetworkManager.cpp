#include "online/NetworkManager.h"

namespace Kestrum {

namespace {

NetworkManager* g_networkManager = nullptr;

} // namespace

NetworkManager::NetworkManager()
{
    g_networkManager = this;
}

NetworkManager::~NetworkManager()
{
    Disconnect();
    if (g_networkManager == this)
        g_networkManager = nullptr;
}

NetworkManager* NetworkManager::GetInstance()
{
    return g_networkManager;
}

bool NetworkManager::Initialize()
{
    m_hasPeer = true;
    return true;
}

void NetworkManager::Disconnect()
{
    m_hasPeer = false;
}

} // namespace Kestrum
