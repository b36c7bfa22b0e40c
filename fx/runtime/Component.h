#pragma once

#include "fx/runtime/BankFormat.h"

#include <cstdint>

namespace Lumora {

class Bank;
class BaseProperty;
class FxInstance;
class FxInstanceData;

// What the runtime hands a factory to make one component; the component keeps a copy.
struct ComponentCreationRecord {
    Bank* bank = nullptr;
    FxInstanceData* instance = nullptr;
    // The component record in the bank image.
    const std::uint8_t* record = nullptr;
    // The most recently bound property of the component.
    BaseProperty* properties = nullptr;
};

// The interface the runtime drives for each component of a running Fx; what the component does is host code.
class Component {
public:
    explicit Component(const ComponentCreationRecord& creation);
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    // Does nothing of its own: bound properties unbind themselves.
    virtual ~Component();

    // The type name of the component's record.
    virtual const char* GetTypeName() const;
    // A bank reload changed one of the component's property values; true accepts the change.
    virtual bool OnPropertyChanged(const char* propertyName);
    // While active, with the step clipped to the component's window.
    virtual void Update(float dt);
    virtual void Render(std::int32_t context);
    virtual void Start();
    virtual void Stop();
    // After Stop, until it returns false; true keeps the instance from finishing.
    virtual bool UpdateStopped(float dt, bool inRange);
    virtual void Reset();
    virtual void SetPaused(bool paused);
    virtual void OnLevelChanged(std::int32_t previousLevel);
    virtual void OnLeaveRange(bool toAbove);
    virtual void OnEnterRange(bool fromAbove);

    const ComponentCreationRecord& GetCreationRecord() const { return m_creation; }
    ComponentCreationRecord& GetCreationRecord() { return m_creation; }

    // The instance's master handle.
    const FxInstance& GetFxInstance() const;
    // A copy of the master handle for the caller to keep.
    void GetFxInstance(FxInstance& handle) const;
    float GetFxTime(bool clamped) const;
    std::uint32_t GetFxLevel() const;
    float GetFxLevelPosition() const;
    bool IsFxInFinalPass() const;
    // False when the component is in no slot of its instance.
    bool IsActive() const;
    float GetStartTime() const { return ReadFloat(m_creation.record, BankLayout::ComponentStart); }
    float GetEndTime() const { return ReadFloat(m_creation.record, BankLayout::ComponentEnd); }
    std::uint32_t GetRecordTag() const;
    // (time - start) / (end - start) clamped to [0, 1]; 0 for a window that is not positive.
    float GetNormalizedTime(float time) const;
    bool IsPropertyPerLevel(const char* name) const;
    std::uint32_t GetPropertyArrayCount(const char* name) const;

    // By-name reads: each searches the type's property definitions and returns the default when the value
    // cannot be had. The forms without a level use the instance's current level; the curve reads without a
    // time evaluate at the normalized Fx time.
    std::int32_t GetInt(const char* name, std::int32_t defaultValue) const;
    std::int32_t GetInt(const char* name, std::int32_t level, std::int32_t defaultValue) const;
    const std::int32_t* GetIntegerRange(const char* name, const std::int32_t* defaultValue) const;
    const std::int32_t* GetIntegerRange(const char* name, std::int32_t level, const std::int32_t* defaultValue) const;
    float GetFloat(const char* name, float defaultValue) const;
    float GetFloat(const char* name, std::int32_t level, float defaultValue) const;
    const float* GetFloatRange(const char* name, const float* defaultValue) const;
    const float* GetFloatRange(const char* name, std::int32_t level, const float* defaultValue) const;
    const char* GetString(const char* name, const char* defaultValue) const;
    const char* GetString(const char* name, std::int32_t level, const char* defaultValue) const;
    const float* GetVector3(const char* name, const float* defaultValue) const;
    const float* GetVector3(const char* name, std::int32_t level, const float* defaultValue) const;
    const float* GetVector4(const char* name, const float* defaultValue) const;
    const float* GetVector4(const char* name, std::int32_t level, const float* defaultValue) const;
    const std::uint8_t* GetFixedFunction(const char* name) const;
    const std::uint8_t* GetFixedFunction(const char* name, std::int32_t level) const;
    float EvaluateFixedFunction(const char* name, float defaultValue) const;
    float EvaluateFixedFunction(float time, const char* name, float defaultValue) const;
    float EvaluateFixedFunction(float time, const char* name, std::int32_t level, float defaultValue) const;
    const std::uint8_t* GetColorKeyFrame(std::uint32_t arrayIndex, const char* name) const;
    const std::uint8_t* GetColorKeyFrame(std::uint32_t arrayIndex, const char* name, std::int32_t level) const;
    std::uint32_t EvaluateColorKeyFrame(std::uint32_t arrayIndex, const char* name, std::uint32_t defaultValue) const;
    std::uint32_t EvaluateColorKeyFrame(std::uint32_t arrayIndex, float time, const char* name,
                                        std::uint32_t defaultValue) const;
    std::uint32_t EvaluateColorKeyFrame(std::uint32_t arrayIndex, float time, const char* name, std::int32_t level,
                                        std::uint32_t defaultValue) const;
    const std::uint8_t* GetFloatKeyFrame(std::uint32_t arrayIndex, const char* name) const;
    const std::uint8_t* GetFloatKeyFrame(std::uint32_t arrayIndex, const char* name, std::int32_t level) const;
    float EvaluateFloatKeyFrame(std::uint32_t arrayIndex, const char* name, float defaultValue) const;
    float EvaluateFloatKeyFrame(std::uint32_t arrayIndex, float time, const char* name, float defaultValue) const;
    float EvaluateFloatKeyFrame(std::uint32_t arrayIndex, float time, const char* name, std::int32_t level,
                                float defaultValue) const;

    // The component's type record in the bank image.
    const std::uint8_t* GetTypeRecord() const;
    const std::uint8_t* GetImage() const;

    // The normalized time of the instance's time now, capped at the instance's length.
    float GetCurrentNormalizedTime() const;

private:
    std::int32_t GetCurrentLevel() const;
    const std::uint8_t* GetValueByName(std::uint32_t arrayIndex, std::int32_t level, std::int32_t typeCode,
                                       const char* name) const;

    ComponentCreationRecord m_creation;
};

// One component of a running instance, in record order.
struct ComponentSlot {
    // Null when no factory made one.
    Component* component = nullptr;
    bool active = false;
    // Stopped but still asking for updates.
    bool lingering = false;
};

} // namespace Lumora
