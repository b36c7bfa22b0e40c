#pragma once

#include "platform/net/NetworkIDObject.h"

namespace Kestrum {

class NetworkManager;

// The network identity that a level component's remote calls target. Every peer makes the level's components in the
// same order, so the static ids agree without being sent. The manager is the process's one until another is set;
// the component's calls are bound on whichever manager it registers with.
class StaticCallIdentity {
public:
    using Binder = void (*)(NetworkManager& network);

    explicit StaticCallIdentity(Binder bind) : m_bind(bind) {}
    ~StaticCallIdentity();
    StaticCallIdentity(const StaticCallIdentity&) = delete;
    StaticCallIdentity& operator=(const StaticCallIdentity&) = delete;

    // Makes the component the identity's parent, registers it with the process's manager and takes its static id.
    template <typename T>
    void Attach(T* parent)
    {
        m_identity.SetParent(parent);
        Register();
    }
    // Moves the identity, keeping its id, to the manager (null for none) and binds the calls there.
    void SetNetworkManager(NetworkManager* network);
    NetworkManager* GetNetworkManager() const;
    Net::NetworkIDObject& GetIdentity() { return m_identity; }
    const Net::NetworkIDObject& GetIdentity() const { return m_identity; }

private:
    void Register();

    Net::NetworkIDObject m_identity;
    NetworkManager* m_network = nullptr;
    Binder m_bind;
};

} // namespace Kestrum
