#pragma once

#include "fx/runtime/BankFormat.h"

#include <cstddef>
#include <cstdint>

namespace Lumora {

class Bank;
class FxInstanceData;
class InstanceVisitor;
class Manager;

// A scope object on a bank's guard chain while a removal is under way: removals of instances it claims are
// not carried out.
class InstanceRemovalGuard {
public:
    explicit InstanceRemovalGuard(Bank& bank);
    InstanceRemovalGuard(const InstanceRemovalGuard&) = delete;
    InstanceRemovalGuard& operator=(const InstanceRemovalGuard&) = delete;
    virtual ~InstanceRemovalGuard();

    virtual bool Claims(FxInstanceData* instance) = 0;

    InstanceRemovalGuard* GetNext() const { return m_next; }

private:
    Bank& m_bank;
    InstanceRemovalGuard* m_next;
};

// One loaded bank image, read in place, and the live instances created from it. The host owns the image,
// which must stay valid and unchanged while the bank is loaded.
class Bank {
public:
    Bank(Manager& manager, const std::uint8_t* image);
    Bank(const Bank&) = delete;
    Bank& operator=(const Bank&) = delete;
    // Destroys every instance.
    ~Bank();

    // The header checks, then every offset and count the runtime follows is checked against the image size;
    // the first failure is reported (bank loading) and the image is refused.
    static bool ValidateImage(Manager* manager, const void* image, std::size_t bufferSize);
    // The bank name straight from a header; the empty text when it cannot be read safely.
    static const char* GetNameFromImage(const void* image, std::size_t bufferSize);

    // The text at an offset; an offset outside the string pool is reported and gives the empty text.
    const char* GetString(std::uint32_t offset) const;
    const char* GetName() const;
    std::uint32_t GetFxCount() const;
    const std::uint8_t* FindFxByName(const char* name) const;
    const std::uint8_t* FindFxById(std::uint32_t id) const;
    // By position in the name-sorted table.
    const std::uint8_t* GetFxAt(std::uint32_t position) const;

    const std::uint8_t* GetImage() const { return m_image; }
    const std::uint8_t* At(std::uint32_t offset) const { return m_image + offset; }
    std::uint32_t OffsetOf(const std::uint8_t* record) const { return static_cast<std::uint32_t>(record - m_image); }
    Manager& GetManager() const { return *m_manager; }

    FxInstanceData* CreateInstance(const std::uint8_t* definition, void* userData);
    // Safe to call while another removal is under way: guarded instances are left alone.
    void RemoveInstance(FxInstanceData* instance);
    // Removes the instance and returns the next live one.
    FxInstanceData* RemoveInstanceAndAdvance(FxInstanceData* instance);
    // Removes every instance no active guard claims.
    void RemoveAllInstances();
    void UpdateInstances(float dt);
    void RenderInstances(std::int32_t context);
    void VisitInstances(InstanceVisitor& visitor);
    FxInstanceData* GetFirstInstance() const { return m_instances; }
    std::uint32_t GetInstanceCount() const;

    // Swaps in a new image of the same layout: every instance is re-pointed to its Fx in the new image and
    // keeps playing, or is destroyed when its Fx vanished or changed shape. False (nothing changed) when the
    // image is invalid or its layout differs; the caller then loads it from scratch. The previous image must
    // stay readable until this returns; afterwards nothing reads it.
    bool Reload(const void* image, std::size_t size);

    Bank* GetNext() const { return m_next; }

private:
    friend class InstanceRemovalGuard;
    friend class ManagerImpl;

    bool IsClaimed(FxInstanceData* instance) const;
    void DestroyInstance(FxInstanceData* instance);

    Bank* m_next = nullptr;
    Bank* m_prev = nullptr;
    Manager* m_manager;
    const std::uint8_t* m_image;
    InstanceRemovalGuard* m_guards = nullptr;
    FxInstanceData* m_instances = nullptr;
};

} // namespace Lumora
