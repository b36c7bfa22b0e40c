/*
 * Owns the effects runtime and its loaded banks, and turns load and spawn requests into effect
 * instances. The content callbacks take a bank through BeginLoad, FinishLoad, Unload and Collect:
 * m_loading marks banks in flight, m_banks holds their bytes, and m_precached holds the references
 * that count as uses of a bank. Spawning goes through FindLoadedImage and CreateInstance, which
 * sets the state MakeEmitterKey reads. Initialize has to run before anything can spawn, and
 * Shutdown takes its work down again, effects first and allocator last.
 */
#include "fx/engine/FxManager.h"

#include "core/content/ContentLoadManager.h"
#include "core/math/Matrix4D.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Component.h"
#include "core/objects/Object.h"
#include "fx/engine/FxAllocator.h"
#include "fx/engine/FxBankData.h"
#include "fx/engine/FxComponentBase.h"
#include "fx/engine/FxContentLoader.h"
#include "fx/engine/FxEffectHost.h"
#include "fx/engine/FxEffectListener.h"
#include "fx/engine/FxErrorHandler.h"
#include "fx/engine/FxFactory.h"
#include "fx/engine/FxFactoryHandOver.h"
#include "fx/engine/FxLightControl.h"
#include "fx/engine/FxLightControlComponent.h"
#include "fx/engine/FxParticleEmitter.h"
#include "fx/engine/FxParticleEmitterFactory.h"
#include "fx/engine/FxPreview.h"
#include "fx/engine/FxUIController.h"
#include "fx/engine/FxUserData.h"
#include "fx/runtime/ComponentFactory.h"
#include "fx/runtime/FxInstance.h"
#include "fx/runtime/Manager.h"

namespace Kestrum {

namespace {

// The static content callbacks carry no object, so they act on this manager; constructing another
// one redirects them to it.
FxManager* g_instance = nullptr;

// Spawn rotations and positions within this of the identity leave the emitters where the effect puts them.
constexpr float PlacementTolerance = 0.001f;

FxReference ToReference(const ContentId& id)
{
    FxReference reference;
    reference.bank = id.GetFilePath();
    reference.name = id.GetName();
    return reference;
}

ContentId ToContentId(const FxReference& reference)
{
    return ContentId(reference.bank, reference.name);
}

void FreeBankData(FxBankData*& data)
{
    // Null is accepted, which lets FinishLoad call this even after the table has taken the data.
    delete data;
    data = nullptr;
}

} // namespace

FxManager::FxManager(RenderDevice* const device) : m_particleSystem(device), m_previousInstance(g_instance)
{
    g_instance = this;
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance()) {
        ContentTypeCallbacks callbacks;
        callbacks.createLoader = &FxManager::OnBeginLoad;
        callbacks.onLoaded = &FxManager::OnFinishLoad;
        callbacks.onUnloaded = &FxManager::OnUnload;
        callbacks.onAfterUnload = &FxManager::OnCollect;
        content->RegisterContentType(HString(ContentType), callbacks);
    }
}

FxManager::~FxManager()
{
    if (m_runtime)
        Shutdown();
    // A preview can be started without a runtime; Shutdown was then skipped and has not stopped
    // it.
    StopPreview();
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance())
        content->UnregisterContentType(HString(ContentType));
    if (g_instance == this)
        g_instance = m_previousInstance;
}

namespace {

// The screen-shake and vibration managers hand their factories to the running effects manager.
void HandFactoryToManager(Lumora::ComponentFactory* const factory)
{
    if (FxManager* const manager = FxManager::GetInstance())
        manager->AddFactory(factory);
    else
        delete factory;
}

} // namespace

FxManager* FxManager::GetInstance()
{
    return g_instance;
}

void FxManager::Initialize()
{
    // The allocator and the error handler are made before the runtime, and Shutdown deletes them
    // after it, so both outlive it.
    m_allocator = new (MemoryBudgets::Fx) FxAllocator();
    m_errorHandler = new (MemoryBudgets::Fx) FxErrorHandler();
    SetFxParticleServices(&m_particleSystem, &m_emitterCache);
    SetFxParticleHost(this);
    SetFxFactoryOwner(&HandFactoryToManager);
    AddFactory(new (MemoryBudgets::Fx) FxParticleEmitterFactory());
    AddFactory(new (MemoryBudgets::TBD) FxFactory<FxLightControl>());
    AddFactory(new (MemoryBudgets::TBD) FxFactory<FxUIController>());
    m_runtime = Lumora::CreateManager();
}

void FxManager::Shutdown()
{
    m_shuttingDown = true;
    // The previewed effects' emitters hand their particles back while the particle system is there.
    StopPreview();
    // Effects and banks end before the factories are deleted, because a component is freed through
    // its factory's Destroy.
    UnloadAll();
    for (Lumora::ComponentFactory* const factory : m_factories) {
        factory->Unregister();
        delete factory;
    }
    m_factories.Clear();
    if (m_runtime) {
        Lumora::DestroyManager(m_runtime);
        m_runtime = nullptr;
    }
    // The owner and the host are cleared only while they are the values Initialize set, so a
    // different one installed since then is kept.
    if (GetFxFactoryOwner() == &HandFactoryToManager)
        SetFxFactoryOwner(nullptr);
    if (GetFxParticleHost() == this)
        SetFxParticleHost(nullptr);
    SetFxParticleServices(nullptr, nullptr);
    delete m_errorHandler;
    m_errorHandler = nullptr;
    delete m_allocator;
    m_allocator = nullptr;
    m_shuttingDown = false;
}

void FxManager::AddFactory(Lumora::ComponentFactory* const factory)
{
    // Ownership passes to the manager here; Shutdown unregisters and deletes the factory. Null is
    // ignored.
    if (factory)
        m_factories.PushBack(factory);
}

void FxManager::Update(const float dt)
{
    if (m_runtime)
        m_runtime->Update(dt);
    if (m_preview)
        m_preview->Update(dt);
}

bool FxManager::StartPreview(SceneManager* const sceneManager, const std::uint16_t port)
{
    // An existing preview is reused, and sceneManager is then not used. If Start fails the preview
    // is deleted, even one that existed before this call.
    if (!m_preview)
        m_preview = new (MemoryBudgets::Fx) FxPreview(sceneManager);
    m_preview->SetEnabled(true);
    if (m_preview->Start(port))
        return true;
    StopPreview();
    return false;
}

void FxManager::StopPreview()
{
    delete m_preview;
    m_preview = nullptr;
}

bool FxManager::RegisterPreviewHandler(IPreviewHandler* const handler)
{
    // Without a preview the handler is refused and not remembered, so it has to be registered
    // again after StartPreview.
    return m_preview && m_preview->RegisterHandler(handler);
}

bool FxManager::UnregisterPreviewHandler(IPreviewHandler* const handler)
{
    return m_preview && m_preview->UnregisterHandler(handler);
}

void FxManager::DestroyAllFx()
{
    if (m_runtime)
        m_runtime->DestroyAllFx();
}

bool FxManager::SpawnFx(const FxReference& reference, IFxEffectHost* const host, const String& attachBone,
                        const std::uint32_t player)
{
    return SpawnFx(reference, host, Quaternion::Identity, Vector3D::Zero, attachBone, player);
}

bool FxManager::SpawnFx(const FxReference& reference, IFxEffectHost* const host, const Quaternion& rotation,
                        const Vector3D& position, const String& attachBone, const std::uint32_t player)
{
    if (!reference.IsValid() || !m_runtime)
        return false;
    // One difference is enough: with the identity rotation, a position of (0.01, 0, 0) counts as
    // placed, while (0.0005, 0, 0) is within the tolerance and leaves the emitters' transforms
    // alone.
    const bool placed = !rotation.Equals(Quaternion::Identity, PlacementTolerance) ||
                        !position.Equals(Vector3D::Zero, PlacementTolerance);
    const Matrix4D transform =
        placed ? Matrix4D::CreateFromRotationAndTranslation(rotation, position) : Matrix4D::Identity;
    const void* const image = FindLoadedImage(reference.bank);
    if (!image) {
        // The load is only requested and this spawn is dropped, not queued: the caller gets false
        // and has to ask again once the bank is in.
        if (ContentLoadManager* const content = ContentLoadManager::GetInstance())
            content->Load(HString(ContentType), ToContentId(reference));
        return false;
    }
    // A local of this call, so the user-data pointer made from it is good only while the instance
    // is being created.
    FxSpawnData spawnData;
    spawnData.userData = host;
    spawnData.player = player;
    Lumora::FxInstance instance;
    CreateInstance(reference, image, ToFxUserData(&spawnData), instance);
    if (!instance.IsValid())
        return false;
    // The host takes over the listener. Deleting it destroys the effect, so the host's list limits
    // how long the effect can live.
    if (host)
        host->AddEffectListener(new (MemoryBudgets::Fx) FxEffectListener(reference, player, instance, host));
    if (!attachBone.IsEmpty() || placed) {
        for (Lumora::ComponentSlot* slot = instance.GetComponentsBegin(); slot != instance.GetComponentsEnd();
             ++slot) {
            // The cast gives null for an empty slot as well as for a component of another kind;
            // only emitters take the bone and the transform.
            auto* const emitter = dynamic_cast<FxParticleEmitter*>(slot->component);
            if (!emitter)
                continue;
            if (!attachBone.IsEmpty())
                emitter->SetAttachBone(attachBone);
            if (placed)
                emitter->SetLocalTransform(transform);
        }
    }
    return true;
}

bool FxManager::SpawnFxOnObject(const FxReference& reference, Object* const object)
{
    if (!reference.IsValid() || !object || !object->GetLightComponent() || !m_runtime)
        return false;
    // Unlike SpawnFx, this loads a missing bank synchronously, so the effect can start within the
    // same call. The image is still checked afterwards, because the load can fail.
    if (!m_banks.Contains(reference.bank)) {
        if (ContentLoadManager* const content = ContentLoadManager::GetInstance())
            content->LoadSync(HString(ContentType), ToContentId(reference));
    }
    const void* const image = FindLoadedImage(reference.bank);
    if (!image)
        return false;
    FxObjHandleData objectData(object->GetHandle());
    // The component has to be on the object before CreateInstance: FxLightControl looks for it
    // once, in its constructor, and does not try again later.
    if (!object->GetComponentByType(ComponentTypes::LightControl))
        object->AddComponent(new (MemoryBudgets::Game) FxLightControlComponent());
    Lumora::FxInstance instance;
    CreateInstance(reference, image, ToFxUserData(&objectData), instance);
    return instance.IsValid();
}

bool FxManager::CreateFx(const FxReference& reference, Lumora::FxInstance& instance, FxSpawnData spawnData)
{
    if (!reference.IsValid() || !m_runtime)
        return false;
    // A missing bank is not requested here, as SpawnFx would do; the result is false and instance
    // stays untouched.
    const void* const image = FindLoadedImage(reference.bank);
    if (!image)
        return false;
    CreateInstance(reference, image, ToFxUserData(&spawnData), instance);
    // The runtime may refuse (an unknown name, no memory): an invalid handle is no success.
    return instance.IsValid();
}

bool FxManager::CreateFx(const FxReference& reference, Lumora::FxInstance& instance, IFxUserData* const userData)
{
    if (!reference.IsValid() || !m_runtime)
        return false;
    const void* const image = FindLoadedImage(reference.bank);
    if (!image)
        return false;
    CreateInstance(reference, image, ToFxUserData(userData), instance);
    return instance.IsValid();
}

bool FxManager::FindEmitterState(const FxEmitterKey& key, std::uint16_t& stateHandle) const
{
    return m_emitterCache.Find(key, stateHandle);
}

void FxManager::AddEmitterState(const FxEmitterKey& key, const std::uint16_t stateHandle)
{
    m_emitterCache.Add(key, stateHandle, m_particleSystem);
}

FxEmitterKey FxManager::MakeEmitterKey()
{
    FxEmitterKey key;
    key.reference = m_currentSpawn;
    // Indices restart at 0 for each creation, so the third key asked for gets index 2. Spawning
    // the same reference again yields the same sequence of keys, which is how the cached states
    // are found again.
    key.index = m_componentCounter++;
    return key;
}

std::uint32_t FxManager::GetBankReferenceCount(const FilePath& bank) const
{
    const auto entry = m_banks.Find(bank);
    // Zero can mean an unknown bank or one that is still loaded but unused and waiting for
    // Collect.
    return entry == m_banks.End() ? 0u : entry.GetValue().references;
}

const void* FxManager::FindLoadedImage(const FilePath& bank) const
{
    const auto entry = m_banks.Find(bank);
    if (entry == m_banks.End() || !m_runtime)
        return nullptr;
    // The address of the bytes identifies the bank to the runtime, so it must stay the same from
    // LoadBank to UnloadBank.
    const void* const image = entry.GetValue().data->GetBytes();
    return m_runtime->IsBankLoaded(image) ? image : nullptr;
}

void FxManager::CreateInstance(const FxReference& reference, const void* const image, void* const userData,
                               Lumora::FxInstance& instance)
{
    // MakeEmitterKey reads both members while the runtime creates the effect, so they are set
    // before CreateFx and reset after it. There is one pair per manager: a creation started inside
    // another would overwrite the outer one's values.
    m_currentSpawn = reference;
    m_componentCounter = 0;
    // The runtime reports an unknown name and refuses.
    instance = m_runtime->CreateFx(image, reference.name.CStr(), userData);
    m_componentCounter = 0;
    m_currentSpawn.Reset();
}

BaseContentLoader* FxManager::OnBeginLoad(const ContentId& id, ContentState* const state)
{
    ContentState result = ContentState::Failed;
    BaseContentLoader* const loader = g_instance ? g_instance->BeginLoad(ToReference(id), result) : nullptr;
    if (state)
        *state = result;
    return loader;
}

void FxManager::OnFinishLoad(const ContentId& id, BaseContentLoader*& loader, ContentState* const state)
{
    ContentState result = ContentState::Failed;
    if (g_instance) {
        g_instance->FinishLoad(ToReference(id), loader, result);
    } else {
        // FinishLoad normally deletes the loader; with no manager to run it, that has to happen
        // here.
        delete loader;
        loader = nullptr;
    }
    if (state)
        *state = result;
}

bool FxManager::OnUnload(const ContentId& id)
{
    if (g_instance)
        g_instance->Unload(ToReference(id));
    return true;
}

void FxManager::OnCollect()
{
    if (g_instance)
        g_instance->Collect();
}

BaseContentLoader* FxManager::BeginLoad(const FxReference& reference, ContentState& state)
{
    // With the bank present no loader is needed. The state is Loaded whatever Precache returns,
    // since it also returns false for a reference it has already handled.
    if (m_banks.Contains(reference.bank)) {
        Precache(reference);
        state = ContentState::Loaded;
        return nullptr;
    }
    // Two references into one bank can be requested before it arrives. The first marks the bank in
    // m_loading, and the second gets a loader that is told the bank is already on its way.
    const bool alreadyLoading = m_loading.Contains(reference.bank);
    if (!alreadyLoading)
        m_loading.Insert(reference.bank, 1);
    state = ContentState::Loading;
    return new (MemoryBudgets::Content) FxContentLoader(reference.bank, alreadyLoading);
}

void FxManager::FinishLoad(const FxReference& reference, BaseContentLoader*& loader, ContentState& state)
{
    auto* const fxLoader = static_cast<FxContentLoader*>(loader);
    FxBankData* data = fxLoader ? fxLoader->TakeData() : nullptr;
    if (data) {
        // On success the table owns the data, and nulling the local turns the FreeBankData below
        // into a no-op. Data for a bank already in the table is a duplicate and is freed there.
        if (!m_banks.Contains(reference.bank) && m_runtime && m_runtime->LoadBank(data->GetBytes(), data->GetSize())) {
            BankEntry entry;
            entry.data = data;
            m_banks.Insert(reference.bank, entry);
            data = nullptr;
        }
        // A bank the runtime refused (reported through the error handler) stays out of the table.
        FreeBankData(data);
    }
    // Erased after a failure too, so that a later request counts as the first one again.
    m_loading.Erase(reference.bank);
    // A key that waited for another loader of its bank is loaded only if that loader brought the bank.
    state = m_banks.Contains(reference.bank) ? ContentState::Loaded : ContentState::Failed;
    if (state == ContentState::Loaded)
        Precache(reference);
    delete loader;
    loader = nullptr;
}

void FxManager::Unload(const FxReference& reference)
{
    // Only a reference that Precache counted lowers the count. With two references into a bank the
    // count is 2, and unloading one of them twice leaves 1. At 0 the bank still stays loaded until
    // Collect.
    if (m_precached.Erase(reference)) {
        auto entry = m_banks.Find(reference.bank);
        if (entry != m_banks.End() && entry.GetValue().references > 0)
            --entry.GetValue().references;
    }
    m_emitterCache.ReleaseFor(reference, m_particleSystem);
}

void FxManager::Collect()
{
    for (auto entry = m_banks.Begin(); entry != m_banks.End();) {
        auto next = entry;
        ++next;
        if (entry.GetValue().references == 0) {
            // The runtime has to let go of the bank before its bytes are freed.
            if (m_runtime)
                m_runtime->UnloadBank(entry.GetValue().data->GetBytes());
            FreeBankData(entry.GetValue().data);
            m_banks.Erase(entry);
        }
        entry = next;
    }
}

bool FxManager::Precache(const FxReference& reference)
{
    const void* const image = FindLoadedImage(reference.bank);
    if (!image || m_precached.Contains(reference)) {
        m_precaching = false;
        return false;
    }
    // Counted before the creation is tried and kept if it fails, so the bank is held until Unload
    // either way and a failing Fx is not tried again on each load.
    ++m_banks.Find(reference.bank).GetValue().references;
    m_precached.Insert(reference, 1);
    m_precaching = true;
    // A trial instance without user data: its components are precached and it is stopped at once.
    Lumora::FxInstance instance;
    CreateInstance(reference, image, nullptr, instance);
    if (!instance.IsValid()) {
        m_precaching = false;
        return false;
    }
    FxComponentBase::PrecacheInstance(instance, false);
    instance.Stop(true);
    // Runs the runtime once after the stop, while m_precaching is still set; the zero step adds no
    // time to other effects.
    m_runtime->Update(0.0f);
    m_precaching = false;
    return true;
}

void FxManager::UnloadAll()
{
    // The runtime goes first: ending its instances lets their emitters hand back what they hold.
    if (m_runtime)
        m_runtime->UnloadAllBanks();
    // The cache gives back its uses before Reset, while its handles still refer to states of the
    // particle system.
    m_emitterCache.Clear(m_particleSystem);
    m_particleSystem.Reset();
    m_precached.Clear();
    // The bytes can be freed now that the runtime has unloaded the banks; the table is cleared
    // right after, so no entry keeps a null pointer.
    for (auto entry = m_banks.Begin(); entry != m_banks.End(); ++entry)
        FreeBankData(entry.GetValue().data);
    m_banks.Clear();
    m_loading.Clear();
}

} // namespace Kestrum
