#pragma once

#include "core/containers/Vector.h"
#include "core/memory/MemoryBudgets.h"
#include "core/objects/ObjectHandle.h"
#include "fx/preview/OsPreviewNetwork.h"
#include "fx/runtime/Preview.h"

#include <cstdint>

namespace Kestrum {

class FxParticleComponent;
class IPreviewHandler;
class SceneManager;

// Holds the preview's sockets ahead of the service that uses them.
class FxPreviewSockets {
protected:
    OsPreviewNetwork m_sockets;
};

// The engine's half of the effects live preview: decides where a previewed effect plays. A registered
// preview handler (a campfire moment) may take the effect over; anything else plays on the particle
// component of a scene object that the preview makes for itself and reuses for every later effect.
//
// The service stays off until enabled, and listens on 127.0.0.1 only. Main thread; the network thread is
// the base's and reaches no engine code.
class FxPreview : private FxPreviewSockets, public Lumora::Preview {
public:
    // The scene manager makes the preview's scene object.
    explicit FxPreview(SceneManager* sceneManager);
    // Queues the preview's scene object for destruction, ending its effects first, and stops the service.
    ~FxPreview() override;

    // Appends the handler unless present; false when it was.
    bool RegisterHandler(IPreviewHandler* handler);
    // Erases the handler; false when it was not registered.
    bool UnregisterHandler(IPreviewHandler* handler);
    std::uint32_t GetHandlerCount() const { return m_handlers.GetSize(); }

    // Refreshes whether a tool is connected, then handles what it sent and advances the previewed effect.
    void Update(float dt) override;
    // The handlers first, in registration order; otherwise a new instance on the preview's scene object.
    void CreateInstance(Lumora::FxInstance& instance, Lumora::Manager& manager, const void* bankImage,
                        const char* fxName) override;
    // Restarts the instance when it is past the time, then advances it there in steps of at most 0.1 s
    // with repeats disabled.
    void Seek(Lumora::FxInstance instance, float time) override;

    bool IsToolConnected() const { return m_connected; }
    ObjectHandle GetPreviewObject() const { return m_previewObject; }
    // The particle component of the preview's scene object; null while there is none.
    FxParticleComponent* GetPreviewComponent() const;

private:
    FxParticleComponent* FindOrCreatePreviewComponent();

    SceneManager* m_sceneManager;
    ObjectHandle m_previewObject;
    bool m_connected = false;
    Vector<IPreviewHandler*, MemoryBudgets::Fx> m_handlers;
};

} // namespace Kestrum
