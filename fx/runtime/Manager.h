#pragma once

#include "fx/runtime/Allocator.h"

#include <cstddef>
#include <cstdint>

namespace Lumora {

class FxInstance;

class InstanceVisitor {
public:
    virtual ~InstanceVisitor() = default;
    virtual void Visit(FxInstance& instance) = 0;
};

// The entry point of the effects runtime: banks are offered as images, Fx instances are created by bank and
// Fx name or id, advanced every frame and destroyed. Banks named by name are matched ignoring case, the most
// recently loaded first; banks named by image are matched by address. Failures go to the error handler and
// give a neutral result.
class Manager {
public:
    virtual ~Manager() = default;

    // The bank version this runtime reads.
    virtual std::uint32_t GetBankVersion() const = 0;
    virtual bool LoadBank(const void* image, std::size_t size) = 0;
    virtual bool UnloadBank(const void* image) = 0;
    virtual bool UnloadBank(const char* bankName) = 0;
    virtual void UnloadAllBanks() = 0;
    virtual bool IsBankLoaded(const void* image) const = 0;
    virtual bool IsBankLoaded(const char* bankName) const = 0;
    virtual std::uint32_t GetBankCount() const = 0;
    // Position 0 is the most recently loaded bank.
    virtual const char* GetBankName(std::uint32_t position) = 0;
    virtual const char* GetBankName(const void* image) = 0;
    virtual void Update(float dt) = 0;
    virtual void Render(std::int32_t context) = 0;
    virtual void VisitInstances(InstanceVisitor& visitor) = 0;
    // Each returns the new instance's master handle, to be copied; InvalidFxInstance on failure.
    virtual FxInstance& CreateFx(const char* fxName, void* userData) = 0;
    virtual FxInstance& CreateFx(const void* image, std::uint32_t fxId, void* userData) = 0;
    virtual FxInstance& CreateFx(const char* bankName, std::uint32_t fxId, void* userData) = 0;
    virtual FxInstance& CreateFx(const void* image, const char* fxName, void* userData) = 0;
    virtual FxInstance& CreateFx(const char* bankName, const char* fxName, void* userData) = 0;
    virtual void DestroyFx(FxInstance& instance) = 0;
    virtual void DestroyAllFx() = 0;
    virtual std::int32_t GetFxId(const void* image, const char* fxName) = 0;
    virtual std::int32_t GetFxId(const char* bankName, const char* fxName) = 0;
    virtual const char* GetFxName(const void* image, std::uint32_t fxId) = 0;
    virtual const char* GetFxName(const char* bankName, std::uint32_t fxId) = 0;
    virtual std::uint32_t GetFxCount(const void* image) = 0;
    virtual std::uint32_t GetFxCount(const char* bankName) = 0;
    virtual const char* GetFxNameAt(const void* image, std::uint32_t position) = 0;
    virtual const char* GetFxNameAt(const char* bankName, std::uint32_t position) = 0;
    virtual std::int32_t GetFxIdAt(const void* image, std::uint32_t position) = 0;
    virtual std::int32_t GetFxIdAt(const char* bankName, std::uint32_t position) = 0;
};

// Null when the manager cannot be allocated (reported). The preview server's own manager uses tag Preview.
Manager* CreateManager(std::int32_t tag = AllocationTag::Manager);
// Destroys every bank and instance, then frees the manager with the tag it was created with. Null is ignored.
void DestroyManager(Manager* manager);

} // namespace Lumora
