#pragma once

#include "fx/runtime/BankFormat.h"

#include <cstdint>

namespace Lumora {

class FxInstanceData;
class FxListener;
class Manager;
struct ComponentSlot;

// A value-type handle of a running Fx. Every handle to an instance sits in one list rooted in the instance's
// master handle; destroying the instance marks them all invalid, so a handle outliving its instance is
// safely invalid. Operations on an invalid handle return neutral values; Play, Pause, AddListener and
// SetPhase also report the misuse.
class FxInstance {
public:
    FxInstance() = default;
    FxInstance(const FxInstance& source);
    FxInstance& operator=(const FxInstance& source);
    ~FxInstance();

    // Unlinks the handle; it becomes invalid.
    void Reset();
    bool IsValid() const { return m_valid; }
    FxInstanceData* GetInstanceData() const { return m_valid ? m_instance : nullptr; }
    // True when another handle follows this one in its instance's list.
    bool HasSuccessor() const { return m_next != nullptr; }
    // Asks the instance's bank to remove the instance, which invalidates every handle.
    void Destroy();

    void Update(float dt);
    void Render(std::int32_t context);
    void Play();
    void Pause();
    bool IsPaused() const;
    void Stop(bool immediately);
    void AddListener(FxListener* listener);
    void SetAutoDestroy(bool autoDestroy);
    bool GetAutoDestroy() const;
    void SetAutoUpdate(bool autoUpdate);
    bool GetAutoUpdate() const;
    void SetRenderEnabled(bool enabled);
    bool IsRenderEnabled() const;
    Manager* GetManager() const;
    bool IsFinished() const;
    float GetTime(bool clamped = false) const;
    float GetDuration() const;
    float GetTotalTime() const;
    const char* GetName() const;
    std::int32_t GetId() const;
    const char* GetBankName() const;
    const void* GetBankImage() const;
    std::uint32_t GetLevelCount() const;
    const char* GetLevelName() const;
    void SetLevelValue(float value);
    std::uint32_t GetLevel() const;
    float GetLevelPosition() const;
    bool IsInRange() const;
    bool IsBelowRange() const;
    bool IsAboveRange() const;
    const char* GetPhaseName() const;
    const char* GetPhaseName(std::uint32_t index) const;
    std::uint32_t GetPhaseIndex() const;
    float GetPhaseDuration() const;
    float GetPhaseDuration(std::uint32_t index) const;
    std::int32_t GetPhaseRepeatLimit() const;
    std::int32_t GetPhaseRepeatLimit(std::uint32_t index) const;
    std::uint32_t GetPhaseCount() const;
    bool SetPhase(const char* name);
    bool SetPhase(std::uint32_t index);
    bool IsInFinalPass() const;
    void LeavePhase(bool immediately);
    void SetRepeatsDisabled(bool disabled);
    bool GetRepeatsDisabled() const;
    void SetFastForwarding(bool fastForwarding);
    bool IsFastForwarding() const;
    std::int32_t GetPhaseRepeatCount() const;
    bool SetInput(const char* name, std::int32_t value);
    bool SetInput(const char* name, float value);
    // The text is copied into storage the instance owns.
    bool SetInput(const char* name, const char* text);
    bool SetInput(const char* name, const Vector3& value);
    const std::int32_t* GetInputInt(const char* name) const;
    std::int32_t* GetInputInt(const char* name);
    float* GetInputFloat(const char* name) const;
    float* GetInputFloat(const char* name);
    // The cell holding the current text's address. Read-only in both forms: texts are set through SetInput,
    // which copies them.
    const char* const* GetInputString(const char* name) const;
    const char* const* GetInputString(const char* name);
    const float* GetInputVector3(const char* name) const;
    float* GetInputVector3(const char* name);
    const float* GetInputVector4(const char* name) const;
    float* GetInputVector4(const char* name);
    std::uint32_t GetComponentCount() const;
    ComponentSlot* GetComponentsBegin() const;
    ComponentSlot* GetComponentsEnd() const;

private:
    friend class FxInstanceData;

    // The master handle of an instance.
    explicit FxInstance(FxInstanceData* instance);
    void LinkAfter(const FxInstance& source);
    // Marks this handle and every handle after it invalid and unlinks them (the instance is going away).
    void InvalidateList();

    FxInstanceData* m_instance = nullptr;
    // The list links are not part of the handle's value: copying from a const handle links the copy in.
    mutable FxInstance* m_prev = nullptr;
    mutable FxInstance* m_next = nullptr;
    bool m_valid = false;
};

// The handle that is never valid; creation operations return it on failure. Copy from it, never change it.
extern FxInstance InvalidFxInstance;

} // namespace Lumora
