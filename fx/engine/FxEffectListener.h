#pragma once

#include "fx/engine/FxReference.h"
#include "fx/runtime/FxInstance.h"
#include "fx/runtime/Listener.h"

#include <cstdint>

namespace Kestrum {

class IFxEffectHost;

// Ties one running effect to the host that plays it: holds the effect's handle, answers its name, destroys
// the effect when it is itself destroyed, and tells the host when the runtime destroys the effect first.
class FxEffectListener : public Lumora::FxListener {
public:
    // Copies the handle and listens to its instance (an invalid handle makes the runtime report the misuse).
    FxEffectListener(const FxReference& reference, std::uint32_t player, const Lumora::FxInstance& instance,
                     IFxEffectHost* host);
    ~FxEffectListener() override;

    // The runtime destroyed the effect: the host drops (and deletes) this listener.
    void OnDestroyed() override;

    // "" when the handle is no longer valid.
    const char* GetFxName() const;
    const FxReference& GetReference() const { return m_reference; }
    std::uint32_t GetPlayer() const { return m_player; }
    Lumora::FxInstance& GetInstance() { return m_instance; }
    const Lumora::FxInstance& GetInstance() const { return m_instance; }

private:
    FxReference m_reference;
    std::uint32_t m_player;
    Lumora::FxInstance m_instance;
    IFxEffectHost* m_host;
};

} // namespace Kestrum
