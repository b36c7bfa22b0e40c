#pragma once

#include "fx/runtime/BankFormat.h"
#include "fx/runtime/Component.h"
#include "fx/runtime/FxInstance.h"
#include "fx/runtime/Listener.h"

#include <cstdint>

namespace Lumora {

class Bank;
class FxInstanceData;
class Manager;

// One named input of a running instance, in the order of the definition's input list.
struct InputSlot {
    // The input definition in the bank image.
    const std::uint8_t* definition = nullptr;
    // The value of an Integer or Float input.
    std::uint32_t word = 0;
    // The input's place in the value buffer: a text-address cell for String, 3 or 4 floats for the vectors;
    // null for Integer, Float and other types.
    std::uint8_t* place = nullptr;
    // The instance's own copy of the text last set on a String input (null while it holds its default).
    char* ownedText = nullptr;
    std::uint32_t ownedCapacity = 0;
};

// Scope object that holds back (deferring) or drops (discarding) phase changes asked for while it is open.
class PhaseChangeGuard {
public:
    PhaseChangeGuard(FxInstanceData& instance, bool deferring);
    PhaseChangeGuard(const PhaseChangeGuard&) = delete;
    PhaseChangeGuard& operator=(const PhaseChangeGuard&) = delete;
    ~PhaseChangeGuard();

    // The last request wins.
    void Request(std::uint32_t phaseIndex);

private:
    FxInstanceData& m_instance;
    bool m_deferring;
    bool m_hasRequest = false;
    std::uint32_t m_requestedPhase = 0;
};

// The sum over the phases after the given one of repeat count x duration; the largest float when one of them
// repeats forever.
float RemainingPhaseTime(const std::uint8_t* phaseTable, std::uint32_t phaseCount, std::uint32_t phaseIndex);

// One running Fx: walks its definition's timeline, starts, updates and stops the components on time, loops
// phases, maps a driving value onto the level table and holds the named inputs. Owned by its bank and reached
// from outside through FxInstance handles.
class FxInstanceData {
public:
    static constexpr std::int32_t BelowRange = 0;
    static constexpr std::int32_t InRange = 1;
    static constexpr std::int32_t AboveRange = 2;

    FxInstanceData(Bank& bank, const std::uint8_t* definition);
    FxInstanceData(const FxInstanceData&) = delete;
    FxInstanceData& operator=(const FxInstanceData&) = delete;
    // Notifies listeners, invalidates handles, stops and destroys the components, frees the tables.
    ~FxInstanceData();

    bool Init(void* userData);
    void Update(float dt);
    void Render(std::int32_t context);
    void Play();
    void Pause();
    void Stop(bool immediately);
    void Restart();
    bool IsFinished() const;
    bool IsInFinalPass() const;
    bool SetPhase(const char* name);
    bool SetPhase(std::uint32_t index);
    void LeavePhase(bool immediately);
    void SetLevelValue(float value);
    void SetRangeState(std::int32_t state);
    bool SetInput(const char* name, std::int32_t value);
    bool SetInput(const char* name, float value);
    bool SetInput(const char* name, const char* text);
    bool SetInput(const char* name, const Vector3& value);
    // The value word for Integer and Float, the text cell for String, the floats for the vectors; null when
    // there is no such input or it has another type (reported).
    void* GetInput(const char* name, std::int32_t typeCode);
    void AddListener(FxListener* listener);
    // The slot of the input whose definition lies at that offset; null (reported as inconsistent) when none.
    InputSlot* FindInputSlotByDefinition(std::uint32_t definitionOffset);
    void ActivateComponents();
    // Follows a reload of the bank (already pointing at the new image) to the Fx's definition there. False
    // when the components or inputs changed shape: the caller destroys the instance.
    bool Rebind(const std::uint8_t* definition, const std::uint8_t* previousImage);
    void GoToPhase(std::uint32_t phaseIndex);

    FxInstance& GetMasterHandle() { return m_masterHandle; }
    const FxInstance& GetMasterHandle() const { return m_masterHandle; }
    Bank& GetBank() const { return *m_bank; }
    Manager* GetManager() const;
    const std::uint8_t* GetDefinition() const { return m_definition; }
    const char* GetName() const;
    std::int32_t GetId() const;
    float GetDuration() const;
    const char* GetBankName() const;
    const void* GetBankImage() const;
    float GetTime(bool clamped) const;
    float GetTotalTime() const { return m_totalTime; }
    std::uint32_t GetLevel() const { return m_level; }
    float GetLevelPosition() const { return m_levelPosition; }
    std::uint32_t GetLevelCount() const;
    const char* GetLevelName() const;
    std::int32_t GetRangeState() const { return m_rangeState; }
    float GetPendingTime() const { return m_pendingTime; }
    const char* GetPhaseName() const;
    std::uint32_t GetPhaseIndex() const { return m_currentPhase; }
    float GetPhaseDuration() const;
    std::int32_t GetPhaseRepeatLimit() const;
    std::uint32_t GetPhaseCount() const;
    const char* GetPhaseName(std::uint32_t index) const;
    float GetPhaseDuration(std::uint32_t index) const;
    std::int32_t GetPhaseRepeatLimit(std::uint32_t index) const;
    std::int32_t GetRepeatCount() const { return m_repeatCount; }
    float GetRemainingInPhase() const { return m_remainingInPhase; }
    float GetRemainingAfter() const { return m_remainingAfter; }
    std::uint32_t GetComponentCount() const;
    ComponentSlot* GetComponentsBegin() const { return m_componentSlots; }
    ComponentSlot* GetComponentsEnd() const { return m_componentSlots + GetComponentCount(); }
    std::uint32_t GetInputCount() const;
    const InputSlot* GetInputSlots() const { return m_inputSlots; }

    bool GetAutoDestroy() const { return m_autoDestroy; }
    void SetAutoDestroy(bool autoDestroy) { m_autoDestroy = autoDestroy; }
    bool GetAutoUpdate() const { return m_autoUpdate; }
    void SetAutoUpdate(bool autoUpdate) { m_autoUpdate = autoUpdate; }
    bool IsPaused() const { return m_paused; }
    bool IsRenderEnabled() const { return m_renderEnabled; }
    void SetRenderEnabled(bool enabled) { m_renderEnabled = enabled; }
    bool GetRepeatsDisabled() const { return m_repeatsDisabled; }
    void SetRepeatsDisabled(bool disabled) { m_repeatsDisabled = disabled; }
    // Raised by a host that steps the instance quickly to its end; components may skip what only matters live.
    bool IsFastForwarding() const { return m_fastForwarding; }
    void SetFastForwarding(bool fastForwarding) { m_fastForwarding = fastForwarding; }

    FxInstanceData* GetNext() const { return m_next; }
    FxInstanceData* GetPrev() const { return m_prev; }

private:
    friend class Bank;
    friend class PhaseChangeGuard;

    const std::uint8_t* GetPhase(std::uint32_t index) const;
    bool HasCurrentPhase() const { return m_currentPhase < GetPhaseCount(); }
    bool IsLastRepeat(std::uint32_t phaseIndex) const;
    float GetTimeBeforePhase(std::uint32_t phaseIndex) const;
    void UpdateComponents(float d);
    void StopAndLingerAll(float dt, bool inRange);
    bool AnyLingering() const;
    void RepeatPhase();
    // At the start of a pass of a repeating phase, passes the step holds whole beyond the next one are
    // taken at once (time returns to the phase's start after each), leaving the phase's last pass to run.
    void SkipWholeRepeats(float& step);
    void AdvancePhase();
    void EnterPhase(std::uint32_t phaseIndex);
    InputSlot* FindInput(const char* name, std::int32_t typeCode, bool& typeMismatch);
    void ReportInputType(const char* name, std::int32_t asked, std::int32_t actual);
    bool StoreText(InputSlot& slot, const char* text);

    FxInstanceData* m_prev = nullptr;
    FxInstanceData* m_next = nullptr;
    FxInstance m_masterHandle;
    Bank* m_bank;
    const std::uint8_t* m_definition;
    bool m_autoDestroy = true;
    bool m_autoUpdate = true;
    bool m_paused = false;
    bool m_renderEnabled = true;
    float m_time = 0.0f;
    float m_totalTime = 0.0f;
    std::uint32_t m_level = 0;
    float m_levelPosition = 0.0f;
    std::int32_t m_rangeState = InRange;
    float m_pendingTime = 0.0f;
    PhaseChangeGuard* m_phaseChangeGuard = nullptr;
    // Index into the phase table; the phase count means past the last phase (or no phases).
    std::uint32_t m_currentPhase = 0;
    float m_remainingInPhase = 0.0f;
    float m_remainingAfter = 0.0f;
    std::int32_t m_repeatCount = 0;
    InputSlot* m_inputSlots = nullptr;
    std::uint8_t* m_valueBuffer = nullptr;
    ComponentSlot* m_componentSlots = nullptr;
    BaseListener m_listeners;
    bool m_leaveRequested = false;
    bool m_repeatsDisabled = false;
    bool m_fastForwarding = false;
};

} // namespace Lumora
