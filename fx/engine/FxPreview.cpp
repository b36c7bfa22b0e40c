#include "fx/engine/FxPreview.h"

#include "core/memory/MemoryManager.h"
#include "core/objects/IObjectOwner.h"
#include "core/objects/Object.h"
#include "fx/engine/FxComponentBase.h"
#include "fx/engine/FxEffectListener.h"
#include "fx/engine/FxParticleComponent.h"
#include "fx/engine/FxSpawnData.h"
#include "fx/engine/IPreviewHandler.h"
#include "fx/runtime/Manager.h"
#include "world/scene/SceneManager.h"

#include <cstdio>

namespace Kestrum {

namespace {

constexpr float SeekStep = 0.1f;

} // namespace

FxPreview::FxPreview(SceneManager* const sceneManager) : Lumora::Preview(m_sockets), m_sceneManager(sceneManager) {}

FxPreview::~FxPreview()
{
    // The effects end while the preview's runtime manager still holds them.
    if (FxParticleComponent* const component = GetPreviewComponent())
        component->DestroyEffects();
    if (Object* object = m_previewObject.GetPtr()) {
        if (IObjectOwner* const owner = object->GetOwner())
            owner->DestroyObject(object);
    }
    m_previewObject = ObjectHandle();
    Stop();
}

bool FxPreview::RegisterHandler(IPreviewHandler* const handler)
{
    if (!handler || m_handlers.Contains(handler))
        return false;
    m_handlers.PushBack(handler);
    return true;
}

bool FxPreview::UnregisterHandler(IPreviewHandler* const handler)
{
    const auto found = m_handlers.Find(handler);
    if (found == m_handlers.End())
        return false;
    m_handlers.Erase(found);
    return true;
}

void FxPreview::Update(const float dt)
{
    m_connected = IsConnected();
    Lumora::Preview::Update(dt);
}

FxParticleComponent* FxPreview::GetPreviewComponent() const
{
    const Object* const object = m_previewObject.GetPtr();
    return object ? dynamic_cast<FxParticleComponent*>(object->GetParticleComponent()) : nullptr;
}

FxParticleComponent* FxPreview::FindOrCreatePreviewComponent()
{
    if (m_previewObject.IsValid())
        return GetPreviewComponent();
    if (!m_sceneManager)
        return nullptr;
    Object* const object = m_sceneManager->CreateObject(String());
    if (!object)
        return nullptr;
    auto* const component = new (MemoryBudgets::Particles) FxParticleComponent();
    component->SetPreviewOwned(true);
    object->SetParticleComponent(component);
    m_previewObject = object->GetHandle();
    return component;
}

void FxPreview::CreateInstance(Lumora::FxInstance& instance, Lumora::Manager& manager, const void* const bankImage,
                               const char* const fxName)
{
    // A new instance starts paused while the tool was already watching one, until it sends play.
    Lumora::FxInstance current = GetInstance();
    SetPaused(current.IsValid());
    if (current.IsValid())
        current.Pause();

    for (IPreviewHandler* const handler : m_handlers) {
        if (handler->HandlePreview(manager, bankImage, fxName, instance))
            return;
    }

    FxParticleComponent* const component = FindOrCreatePreviewComponent();
    if (!component) {
        std::fprintf(stderr, "Kestrum: effects preview: no scene object to play \"%s\" on\n", fxName);
        instance.Reset();
        return;
    }
    component->DestroyEffects();

    FxSpawnData spawnData;
    spawnData.userData = component;
    spawnData.player = FxSpawnData::NoPlayer;
    Lumora::FxInstance created = manager.CreateFx(bankImage, fxName, ToFxUserData(&spawnData));
    if (!created.IsValid()) {
        instance.Reset();
        return;
    }
    // A previewed bank is not the effects manager's, so nothing has precached it: its components load what
    // they need now (the particle emitters their own states), or they would have nothing to play with.
    FxComponentBase::PrecacheInstance(created, false);
    auto* const listener =
        new (MemoryBudgets::Fx) FxEffectListener(FxReference(), FxSpawnData::NoPlayer, created, component);
    component->AddEffectListener(listener);
    // The service advances the instance by its own step, the frame's time scaled by the tool's play speed
    // and held to its play range; the component's tick leaves an instance its manager advances alone.
    listener->GetInstance().SetAutoUpdate(true);
    instance = listener->GetInstance();
}

void FxPreview::Seek(Lumora::FxInstance instance, const float time)
{
    if (instance.GetTime(true) > time) {
        instance.Stop(true);
        instance.Play();
    }
    instance.SetRepeatsDisabled(true);
    float remaining = time - instance.GetTime(true);
    while (remaining > SeekStep) {
        instance.Update(SeekStep);
        remaining -= SeekStep;
    }
    if (remaining > 0.0f)
        instance.Update(remaining);
    instance.SetRepeatsDisabled(false);
}

} // namespace Kestrum
