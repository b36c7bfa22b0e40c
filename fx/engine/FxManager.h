#pragma once

#include "fx/engine/FxParticleServices.h"

#include "core/containers/HashTable.h"
#include "core/containers/Vector.h"
#include "core/content/ContentEntry.h"
#include "core/files/FilePath.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector3D.h"
#include "core/text/String.h"
#include "fx/engine/FxEmitterCache.h"
#include "fx/engine/FxReference.h"
#include "fx/engine/FxSpawnData.h"
#include "render/particles/ParticleSystem.h"

#include <cstdint>

namespace Lumora {
class ComponentFactory;
class FxInstance;
class Manager;
} // namespace Lumora

namespace Kestrum {

class BaseContentLoader;
class ContentId;
class FxAllocator;
class FxBankData;
class FxErrorHandler;
class FxPreview;
class IFxEffectHost;
class IFxUserData;
class IPreviewHandler;
class Object;
class RenderDevice;
class SceneManager;

// The engine's one entry point to effects. Owns the effects runtime with its allocator and error-handler
// adapters and the component factories, the table of loaded banks (the content type "Fx", read on worker
// jobs), the particle system every particle effect draws with and the emitter states shared between spawns
// of the same effect. Plays named effects from a bank on an object or at a place.
//
// Main thread only. The game creates one at start-up; the newest manager alive is the global one.
class FxManager : public IFxParticleHost {
public:
    static constexpr const char* ContentType = "Fx";

    // Registers the content type "Fx" with the current content load manager; the runtime is not created yet.
    explicit FxManager(RenderDevice* device);
    // Unregisters the content type.
    ~FxManager();
    FxManager(const FxManager&) = delete;
    FxManager& operator=(const FxManager&) = delete;

    static FxManager* GetInstance();

    // The adapters, the built-in factories and the runtime's manager.
    void Initialize();
    // Unloads everything, deletes the factories, destroys the runtime and removes the adapters.
    void Shutdown();

    // Takes ownership of a registered factory; it is unregistered and deleted at shutdown.
    void AddFactory(Lumora::ComponentFactory* factory);
    std::uint32_t GetFactoryCount() const { return m_factories.GetSize(); }

    // Advances the runtime, then the live preview when it runs.
    void Update(float dt);
    // Every running effect ends (a level ends).
    void DestroyAllFx();

    // Each returns false when no instance was made. When the bank is not loaded yet, SpawnFx starts its
    // load and a later call succeeds. A rotation or position other than the identity places the instance's
    // particle emitters; an attachment bone name attaches them. With a host, the effect plays for it: the
    // host keeps the effect's listener while the effect runs.
    bool SpawnFx(const FxReference& reference, IFxEffectHost* host, const Quaternion& rotation,
                 const Vector3D& position, const String& attachBone, std::uint32_t player = FxSpawnData::NoPlayer);
    bool SpawnFx(const FxReference& reference, IFxEffectHost* host, const String& attachBone = String(),
                 std::uint32_t player = FxSpawnData::NoPlayer);
    // A light-control effect on an object's light; loads the bank at once when it is not loaded.
    bool SpawnFxOnObject(const FxReference& reference, Object* object);
    // An instance of an Fx whose bank is loaded, never loading; true only when the handle is valid.
    bool CreateFx(const FxReference& reference, Lumora::FxInstance& instance, FxSpawnData spawnData) override;
    // The same with the caller's own user data for the instance's components (a campfire moment).
    bool CreateFx(const FxReference& reference, Lumora::FxInstance& instance, IFxUserData* userData);

    ParticleSystem& GetParticleSystem() { return m_particleSystem; }
    FxEmitterCache& GetEmitterCache() { return m_emitterCache; }
    bool FindEmitterState(const FxEmitterKey& key, std::uint16_t& stateHandle) const;
    void AddEmitterState(const FxEmitterKey& key, std::uint16_t stateHandle);
    // The Fx being created at this moment and the next emitter index in it.
    FxEmitterKey MakeEmitterKey() override;
    const FxReference& GetCurrentSpawn() const { return m_currentSpawn; }

    // The live preview of the effects authoring tool, made only when the game's settings ask for it: makes
    // and starts the service on 127.0.0.1 (port 0: the system chooses) with its scene object made through
    // the scene manager. False, with no preview left, when the service could not start (reported).
    bool StartPreview(SceneManager* sceneManager, std::uint16_t port);
    // Stops and deletes the preview; its scene object is queued for destruction.
    void StopPreview();
    FxPreview* GetPreview() const { return m_preview; }
    // Forwarded to the preview while one exists; false otherwise.
    bool RegisterPreviewHandler(IPreviewHandler* handler);
    bool UnregisterPreviewHandler(IPreviewHandler* handler);

    Lumora::Manager* GetRuntime() const { return m_runtime; }
    bool IsPrecaching() const { return m_precaching; }
    bool IsShuttingDown() const override { return m_shuttingDown; }

    bool IsBankInTable(const FilePath& bank) const { return m_banks.Contains(bank); }
    // 0 when the bank is not in the table.
    std::uint32_t GetBankReferenceCount(const FilePath& bank) const;
    std::uint32_t GetBankCount() const { return m_banks.GetSize(); }
    bool IsLoading(const FilePath& bank) const { return m_loading.Contains(bank); }
    bool IsPrecached(const FxReference& reference) const { return m_precached.Contains(reference); }

private:
    struct BankEntry {
        FxBankData* data = nullptr;
        std::uint32_t references = 0;
    };

    static BaseContentLoader* OnBeginLoad(const ContentId& id, ContentState* state);
    static void OnFinishLoad(const ContentId& id, BaseContentLoader*& loader, ContentState* state);
    static bool OnUnload(const ContentId& id);
    static void OnCollect();

    BaseContentLoader* BeginLoad(const FxReference& reference, ContentState& state);
    void FinishLoad(const FxReference& reference, BaseContentLoader*& loader, ContentState& state);
    void Unload(const FxReference& reference);
    void Collect();
    bool Precache(const FxReference& reference);
    void UnloadAll();

    // The image of a bank in the table that the runtime has loaded; null otherwise.
    const void* FindLoadedImage(const FilePath& bank) const;
    // Creates the instance under the current-spawn bracket.
    void CreateInstance(const FxReference& reference, const void* image, void* userData, Lumora::FxInstance& instance);

    FxEmitterCache m_emitterCache;
    ParticleSystem m_particleSystem;
    Lumora::Manager* m_runtime = nullptr;
    FxAllocator* m_allocator = nullptr;
    FxErrorHandler* m_errorHandler = nullptr;
    HashTable<FilePath, BankEntry, MemoryBudgets::Fx> m_banks;
    HashTable<FilePath, std::uint8_t, MemoryBudgets::Fx> m_loading;
    HashTable<FxReference, std::uint8_t, MemoryBudgets::Fx> m_precached;
    Vector<Lumora::ComponentFactory*, MemoryBudgets::Fx> m_factories;
    FxPreview* m_preview = nullptr;
    bool m_shuttingDown = false;
    bool m_precaching = false;
    FxReference m_currentSpawn;
    std::uint32_t m_componentCounter = 0;
    FxManager* m_previousInstance = nullptr;
};

} // namespace Kestrum
