/*
 * Implements the handle through which callers reach a running Fx without owning it. Copies of a
 * handle are chained in a doubly linked list, so that InvalidateList can walk the chain and cut
 * each handle off from the instance data. The forwarding methods test m_valid before they touch
 * FxInstanceData; on an invalid handle they do nothing or return a fixed default. Play, Pause,
 * AddListener and SetPhase also raise an error in that case.
 */
#include "fx/runtime/FxInstance.h"

#include "fx/runtime/Bank.h"
#include "fx/runtime/Errors.h"
#include "fx/runtime/FxInstanceData.h"

namespace Lumora {

FxInstance InvalidFxInstance;

namespace {

// Shared by Play, Pause and AddListener. The error carries the handle itself, and GetName on an
// invalid one returns an empty text instead of reading m_instance.
void RaiseInvalidUse(const FxInstance& handle, std::int32_t code, Manager* manager)
{
    ErrorInfo error;
    error.category = ErrorCategory::FxUse;
    error.code = code;
    error.instance = &handle;
    error.manager = manager;
    RaiseError(error);
}

} // namespace

// The pointer must not be null, because the forwarding methods test m_valid and not the pointer.
// Further handles to the same instance have to be made by copying this one, or InvalidateList will
// not reach them.
FxInstance::FxInstance(FxInstanceData* instance) : m_instance(instance), m_valid(true) {}

FxInstance::FxInstance(const FxInstance& source)
{
    LinkAfter(source);
}

FxInstance& FxInstance::operator=(const FxInstance& source)
{
    // Without this test, Reset would clear the source before it is copied and leave the handle
    // invalid.
    if (&source == this)
        return *this;
    // The handle must leave its old chain first, or its old neighbours would keep pointing at it.
    // This also works when source is a neighbour: with the chain S, T and the assignment T = S,
    // Reset ends the chain at S and LinkAfter appends T again.
    Reset();
    LinkAfter(source);
    return *this;
}

FxInstance::~FxInstance()
{
    // Only unlinks the handle, so that no neighbour keeps a dangling pointer to it; the instance
    // goes on running.
    Reset();
}

// Inserts this handle directly behind source, not at the end of the chain: copying M to A and then
// M to B gives M, B, A. The head therefore stays the head. This handle must not be in a chain when
// the call is made.
void FxInstance::LinkAfter(const FxInstance& source)
{
    m_instance = source.m_instance;
    m_valid = source.m_valid;
    // An invalid source is in no chain, so only its fields are copied and this handle's links stay
    // untouched.
    if (!source.m_valid)
        return;
    // The source is const to the caller, but the chain needs a writable pointer to it, since Reset
    // later writes through m_prev.
    m_prev = const_cast<FxInstance*>(&source);
    m_next = source.m_next;
    // source.m_next is still the old follower here, and must be used before the last statement
    // overwrites it.
    if (source.m_next != nullptr)
        source.m_next->m_prev = this;
    source.m_next = this;
}

// Joins the two neighbours and clears this handle: resetting B in M, B, A leaves M, A, both still
// valid. On a handle that is already cleared the null links skip both joins, so a repeated call
// changes nothing.
void FxInstance::Reset()
{
    if (m_next != nullptr)
        m_next->m_prev = m_prev;
    if (m_prev != nullptr)
        m_prev->m_next = m_next;
    m_instance = nullptr;
    m_prev = nullptr;
    m_next = nullptr;
    m_valid = false;
}

// Invalidates this handle and those after it. Handles before it are not visited, so the call has
// to be made on the head to reach the whole chain. Nothing is freed, as the handles belong to
// their holders.
void FxInstance::InvalidateList()
{
    FxInstance* handle = this;
    while (handle != nullptr) {
        FxInstance* next = handle->m_next;
        // m_instance keeps its old value, so from here on m_valid alone keeps the methods away
        // from it.
        handle->m_valid = false;
        handle->m_next = nullptr;
        handle->m_prev = nullptr;
        handle = next;
    }
}

void FxInstance::Destroy()
{
    // Removal goes through the bank; the handle neither deletes the instance nor clears itself
    // here.
    if (m_valid)
        m_instance->GetBank().RemoveInstance(m_instance);
}

void FxInstance::Update(float dt)
{
    if (m_valid)
        m_instance->Update(dt);
}

void FxInstance::Render(std::int32_t context)
{
    if (m_valid)
        m_instance->Render(context);
}

void FxInstance::Play()
{
    if (m_valid)
        m_instance->Play();
    else
        RaiseInvalidUse(*this, ErrorCode::PlayInvalidInstance, nullptr);
}

void FxInstance::Pause()
{
    if (m_valid)
        m_instance->Pause();
    else
        RaiseInvalidUse(*this, ErrorCode::PauseInvalidInstance, nullptr);
}

bool FxInstance::IsPaused() const
{
    return m_valid && m_instance->IsPaused();
}

void FxInstance::Stop(bool immediately)
{
    if (m_valid)
        m_instance->Stop(immediately);
}

void FxInstance::AddListener(FxListener* listener)
{
    // A null listener on a valid handle takes the error branch too. GetManager then supplies the
    // instance's manager, while an invalid handle yields null.
    if (m_valid && listener != nullptr)
        m_instance->AddListener(listener);
    else
        RaiseInvalidUse(*this, ErrorCode::ListenInvalidInstance, GetManager());
}

void FxInstance::SetAutoDestroy(bool autoDestroy)
{
    if (m_valid)
        m_instance->SetAutoDestroy(autoDestroy);
}

bool FxInstance::GetAutoDestroy() const
{
    // An invalid handle answers true here, as it does in GetAutoUpdate and IsRenderEnabled, so
    // true does not prove that an instance exists.
    return !m_valid || m_instance->GetAutoDestroy();
}

void FxInstance::SetAutoUpdate(bool autoUpdate)
{
    if (m_valid)
        m_instance->SetAutoUpdate(autoUpdate);
}

bool FxInstance::GetAutoUpdate() const
{
    return !m_valid || m_instance->GetAutoUpdate();
}

void FxInstance::SetRenderEnabled(bool enabled)
{
    if (m_valid)
        m_instance->SetRenderEnabled(enabled);
}

bool FxInstance::IsRenderEnabled() const
{
    return !m_valid || m_instance->IsRenderEnabled();
}

Manager* FxInstance::GetManager() const
{
    return m_valid ? m_instance->GetManager() : nullptr;
}

bool FxInstance::IsFinished() const
{
    // True for an invalid handle, so a caller that polls until the Fx is finished does not wait
    // forever once the instance is gone.
    return !m_valid || m_instance->IsFinished();
}

float FxInstance::GetTime(bool clamped) const
{
    return m_valid ? m_instance->GetTime(clamped) : 0.0f;
}

float FxInstance::GetDuration() const
{
    return m_valid ? m_instance->GetDuration() : 0.0f;
}

float FxInstance::GetTotalTime() const
{
    return m_valid ? m_instance->GetTotalTime() : 0.0f;
}

const char* FxInstance::GetName() const
{
    return m_valid ? m_instance->GetName() : "";
}

std::int32_t FxInstance::GetId() const
{
    return m_valid ? m_instance->GetId() : -1;
}

const char* FxInstance::GetBankName() const
{
    return m_valid ? m_instance->GetBankName() : "";
}

const void* FxInstance::GetBankImage() const
{
    return m_valid ? m_instance->GetBankImage() : nullptr;
}

std::uint32_t FxInstance::GetLevelCount() const
{
    return m_valid ? m_instance->GetLevelCount() : 0;
}

const char* FxInstance::GetLevelName() const
{
    return m_valid ? m_instance->GetLevelName() : "";
}

void FxInstance::SetLevelValue(float value)
{
    if (m_valid)
        m_instance->SetLevelValue(value);
}

std::uint32_t FxInstance::GetLevel() const
{
    return m_valid ? m_instance->GetLevel() : 0;
}

float FxInstance::GetLevelPosition() const
{
    return m_valid ? m_instance->GetLevelPosition() : 0.0f;
}

bool FxInstance::IsInRange() const
{
    // The three range tests all return false for an invalid handle, so not being in range does not
    // imply being below or above it.
    return m_valid && m_instance->GetRangeState() == FxInstanceData::InRange;
}

bool FxInstance::IsBelowRange() const
{
    return m_valid && m_instance->GetRangeState() == FxInstanceData::BelowRange;
}

bool FxInstance::IsAboveRange() const
{
    return m_valid && m_instance->GetRangeState() == FxInstanceData::AboveRange;
}

const char* FxInstance::GetPhaseName() const
{
    return m_valid ? m_instance->GetPhaseName() : "";
}

const char* FxInstance::GetPhaseName(std::uint32_t index) const
{
    return m_valid ? m_instance->GetPhaseName(index) : "";
}

std::uint32_t FxInstance::GetPhaseIndex() const
{
    return m_valid ? m_instance->GetPhaseIndex() : 0;
}

float FxInstance::GetPhaseDuration() const
{
    return m_valid ? m_instance->GetPhaseDuration() : 0.0f;
}

float FxInstance::GetPhaseDuration(std::uint32_t index) const
{
    return m_valid ? m_instance->GetPhaseDuration(index) : 0.0f;
}

std::int32_t FxInstance::GetPhaseRepeatLimit() const
{
    return m_valid ? m_instance->GetPhaseRepeatLimit() : 0;
}

std::int32_t FxInstance::GetPhaseRepeatLimit(std::uint32_t index) const
{
    return m_valid ? m_instance->GetPhaseRepeatLimit(index) : 0;
}

std::uint32_t FxInstance::GetPhaseCount() const
{
    return m_valid ? m_instance->GetPhaseCount() : 0;
}

bool FxInstance::SetPhase(const char* name)
{
    if (m_valid)
        return m_instance->SetPhase(name);
    // Built by hand because RaiseInvalidUse has no parameter for the phase name.
    ErrorInfo error;
    error.category = ErrorCategory::FxUse;
    error.code = ErrorCode::SetPhaseInvalidInstance;
    error.instance = this;
    error.text1 = name;
    RaiseError(error);
    return false;
}

bool FxInstance::SetPhase(std::uint32_t index)
{
    if (m_valid)
        return m_instance->SetPhase(index);
    ErrorInfo error;
    error.category = ErrorCategory::FxUse;
    error.code = ErrorCode::SetPhaseInvalidInstance;
    error.instance = this;
    // text1 stays null, which makes GetMessage print this index instead of a name.
    error.number1 = static_cast<std::int32_t>(index);
    RaiseError(error);
    return false;
}

bool FxInstance::IsInFinalPass() const
{
    return !m_valid || m_instance->IsInFinalPass();
}

void FxInstance::LeavePhase(bool immediately)
{
    if (m_valid)
        m_instance->LeavePhase(immediately);
}

void FxInstance::SetRepeatsDisabled(bool disabled)
{
    if (m_valid)
        m_instance->SetRepeatsDisabled(disabled);
}

bool FxInstance::GetRepeatsDisabled() const
{
    return m_valid && m_instance->GetRepeatsDisabled();
}

void FxInstance::SetFastForwarding(const bool fastForwarding)
{
    if (m_valid)
        m_instance->SetFastForwarding(fastForwarding);
}

bool FxInstance::IsFastForwarding() const
{
    return m_valid && m_instance->IsFastForwarding();
}

std::int32_t FxInstance::GetPhaseRepeatCount() const
{
    return m_valid ? m_instance->GetRepeatCount() : 0;
}

bool FxInstance::SetInput(const char* name, std::int32_t value)
{
    // False can mean an invalid handle or a false result from the instance; this method raises no
    // error to tell them apart.
    return m_valid && m_instance->SetInput(name, value);
}

bool FxInstance::SetInput(const char* name, float value)
{
    return m_valid && m_instance->SetInput(name, value);
}

bool FxInstance::SetInput(const char* name, const char* text)
{
    return m_valid && m_instance->SetInput(name, text);
}

bool FxInstance::SetInput(const char* name, const Vector3& value)
{
    return m_valid && m_instance->SetInput(name, value);
}

const std::int32_t* FxInstance::GetInputInt(const char* name) const
{
    // GetInput returns an untyped pointer, so the PropertyType passed must match the cast.
    // Changing one without the other would make the caller read the value as the wrong type.
    return m_valid ? static_cast<const std::int32_t*>(m_instance->GetInput(name, PropertyType::Integer)) : nullptr;
}

std::int32_t* FxInstance::GetInputInt(const char* name)
{
    return m_valid ? static_cast<std::int32_t*>(m_instance->GetInput(name, PropertyType::Integer)) : nullptr;
}

float* FxInstance::GetInputFloat(const char* name) const
{
    return m_valid ? static_cast<float*>(m_instance->GetInput(name, PropertyType::Float)) : nullptr;
}

float* FxInstance::GetInputFloat(const char* name)
{
    return m_valid ? static_cast<float*>(m_instance->GetInput(name, PropertyType::Float)) : nullptr;
}

const char* const* FxInstance::GetInputString(const char* name) const
{
    // The result points to the text pointer, so it takes a second dereference to reach the
    // characters.
    return m_valid ? static_cast<const char* const*>(m_instance->GetInput(name, PropertyType::String)) : nullptr;
}

const char* const* FxInstance::GetInputString(const char* name)
{
    return m_valid ? static_cast<const char* const*>(m_instance->GetInput(name, PropertyType::String)) : nullptr;
}

const float* FxInstance::GetInputVector3(const char* name) const
{
    return m_valid ? static_cast<const float*>(m_instance->GetInput(name, PropertyType::Vector3)) : nullptr;
}

float* FxInstance::GetInputVector3(const char* name)
{
    return m_valid ? static_cast<float*>(m_instance->GetInput(name, PropertyType::Vector3)) : nullptr;
}

const float* FxInstance::GetInputVector4(const char* name) const
{
    return m_valid ? static_cast<const float*>(m_instance->GetInput(name, PropertyType::Vector4)) : nullptr;
}

float* FxInstance::GetInputVector4(const char* name)
{
    return m_valid ? static_cast<float*>(m_instance->GetInput(name, PropertyType::Vector4)) : nullptr;
}

std::uint32_t FxInstance::GetComponentCount() const
{
    return m_valid ? m_instance->GetComponentCount() : 0;
}

ComponentSlot* FxInstance::GetComponentsBegin() const
{
    // Begin and end are both null for an invalid handle, so a loop from one to the other runs zero
    // times.
    return m_valid ? m_instance->GetComponentsBegin() : nullptr;
}

ComponentSlot* FxInstance::GetComponentsEnd() const
{
    return m_valid ? m_instance->GetComponentsEnd() : nullptr;
}

} // namespace Lumora
