/*
 * Plays one running Fx: it moves a timeline through phases that may repeat, and drives the
 * components placed on that timeline. The constructor only sets the clock; Init must then allocate
 * the tables and create the components before anything else is used. Update cuts each time step at
 * phase ends, so components see their start, end and loop at the right moment, and a stopped
 * component stays lingering as long as its UpdateStopped returns true. While component code runs,
 * a PhaseChangeGuard catches phase changes asked for from inside it. A level value can take the
 * instance out of range, which holds the timeline still and saves the time for later.
 */
#include "fx/runtime/FxInstanceData.h"

#include "fx/runtime/Allocator.h"
#include "fx/runtime/Bank.h"
#include "fx/runtime/ComponentFactory.h"
#include "fx/runtime/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace Lumora {

using namespace BankLayout;

namespace {

// Stands for endless remaining time. Subtracting an ordinary phase length from it rounds back to
// the same value, so it survives the bookkeeping in AdvancePhase.
constexpr float LargestFloat = std::numeric_limits<float>::max();
// The largest float below 1.
constexpr float BelowOne = 0.99999988f;

// Bytes a String input's cell takes in the value buffer on this host: one text address.
constexpr std::uint32_t TextCellSize = sizeof(const char*);

std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment)
{
    // Integer division drops the remainder: 12 aligned to 8 gives 19 / 8 * 8 = 16, while 16 gives
    // 23 / 8 * 8 = 16 and stays put. The sum must not pass 32 bits, which the sizing loop in Init
    // ensures.
    return (value + alignment - 1) / alignment * alignment;
}

// Where an input lives in the value buffer: its offset and size there (0 for inputs that need no place).
std::uint32_t GetPlaceSize(std::int32_t type)
{
    // Integer and Float fall to the default because their value sits in the slot's own word, not
    // in the value buffer.
    switch (type) {
    case PropertyType::String:
        return TextCellSize;
    case PropertyType::Vector3:
        return 12;
    case PropertyType::Vector4:
        return 16;
    default:
        return 0;
    }
}

std::uint32_t GetPlaceAlignment(std::int32_t type)
{
    return type == PropertyType::String ? alignof(const char*) : alignof(float);
}

void RaiseOutOfMemory(Manager* manager, std::uint32_t size, std::int32_t tag)
{
    ErrorInfo error;
    error.category = ErrorCategory::FxCreation;
    error.code = ErrorCode::OutOfMemory;
    error.manager = manager;
    error.number1 = static_cast<std::int32_t>(size);
    error.number2 = tag;
    RaiseError(error);
}

void RaiseRunningInconsistency()
{
    ErrorInfo error;
    error.category = ErrorCategory::BankLoading;
    error.code = ErrorCode::Inconsistent;
    RaiseError(error);
}

void StoreTextAddress(std::uint8_t* cell, const char* text)
{
    // The cell is raw bytes, so the address is copied bytewise instead of being written through a
    // cast pointer.
    std::memcpy(cell, &text, sizeof(text));
}

} // namespace

// Registering on the instance is what makes EnterPhase hand its phase to the guard instead of
// jumping. With deferring false, requests are still caught but then dropped, for callers that end
// the instance's timeline.
PhaseChangeGuard::PhaseChangeGuard(FxInstanceData& instance, bool deferring) : m_instance(instance), m_deferring(deferring)
{
    instance.m_phaseChangeGuard = this;
}

PhaseChangeGuard::~PhaseChangeGuard()
{
    // The pointer is cleared before the jump, so a phase change asked for by a component that
    // GoToPhase starts or stops is carried out directly and not stored in a guard that is going
    // away.
    m_instance.m_phaseChangeGuard = nullptr;
    if (m_deferring && m_hasRequest)
        m_instance.GoToPhase(m_requestedPhase);
}

void PhaseChangeGuard::Request(std::uint32_t phaseIndex)
{
    // One request is kept, so the last of several wins.
    m_hasRequest = true;
    m_requestedPhase = phaseIndex;
}

// Adds up the playing time of the phases after phaseIndex, repeats included; the phase itself is
// not counted. With later phases of 2 passes of 1.5 and 1 pass of 4 the result is 7. A repeat
// count of -1 is endless and makes the whole sum endless.
float RemainingPhaseTime(const std::uint8_t* phaseTable, std::uint32_t phaseCount, std::uint32_t phaseIndex)
{
    float remaining = 0.0f;
    for (std::uint32_t i = phaseIndex + 1; i < phaseCount; ++i) {
        const std::uint8_t* phase = phaseTable + std::size_t(i) * PhaseSize;
        const std::int32_t repeats = ReadInt(phase + PhaseRepeatCount);
        if (repeats == -1)
            return LargestFloat;
        remaining += static_cast<float>(repeats) * ReadFloat(phase, PhaseDuration);
    }
    return remaining;
}

// Allocates nothing, so it cannot fail; what can fail is left to Init. An Fx without phases is
// treated as a single stretch as long as its duration, with nothing after it.
FxInstanceData::FxInstanceData(Bank& bank, const std::uint8_t* definition)
    : m_masterHandle(this), m_bank(&bank), m_definition(definition)
{
    m_currentPhase = 0;
    if (GetPhaseCount() > 0) {
        m_remainingInPhase = ReadFloat(GetPhase(0), PhaseDuration);
        m_remainingAfter = RemainingPhaseTime(GetPhase(0), GetPhaseCount(), 0);
    } else {
        m_remainingInPhase = GetDuration();
        m_remainingAfter = 0.0f;
    }
}

// The order matters: listeners hear of the end while handles still work, then the handles become
// invalid, then the components go, and the tables they were found through are freed last. It also
// has to cope with an Init that stopped halfway, hence the null checks.
FxInstanceData::~FxInstanceData()
{
    // Phase changes asked for by listeners or components from here on are swallowed, as there is
    // no timeline left to jump in.
    PhaseChangeGuard guard(*this, false);
    while (BaseListener* listener = m_listeners.GetNext()) {
        // Detaching first moves the loop on to the next listener and means the listener is not
        // touched after OnDestroyed returns.
        listener->Detach();
        if (auto* fxListener = dynamic_cast<FxListener*>(listener))
            fxListener->OnDestroyed();
    }
    m_masterHandle.InvalidateList();
    if (m_componentSlots != nullptr) {
        for (ComponentSlot* slot = GetComponentsBegin(), *slotsEnd = GetComponentsEnd(); slot != slotsEnd; ++slot) {
            Component* component = slot->component;
            if (component == nullptr)
                continue;
            if (slot->active) {
                component->Stop();
                slot->active = false;
            }
            // The slot is emptied before the component is destroyed, so a walk over the slots
            // during Destroy passes it by.
            slot->lingering = false;
            slot->component = nullptr;
            // The type record has to be fetched while the component still exists. Its name leads
            // back to the factory, found the same way as in Init.
            const std::uint8_t* typeRecord = component->GetTypeRecord();
            if (ComponentFactory* factory = ComponentFactory::Find(m_bank->GetString(ReadWord(typeRecord, TypeRecordName))))
                factory->Destroy(component);
        }
    }
    // The owned texts hang off the slots, so they must be freed before the slot table itself.
    if (m_inputSlots != nullptr) {
        for (std::uint32_t i = 0; i < GetInputCount(); ++i)
            FreeMemory(m_inputSlots[i].ownedText, AllocationTag::InputValues);
    }
    FreeMemory(m_valueBuffer, AllocationTag::InputValues);
    FreeMemory(m_inputSlots, AllocationTag::InputSlots);
    FreeMemory(m_componentSlots, AllocationTag::ComponentSlots);
    m_valueBuffer = nullptr;
    m_inputSlots = nullptr;
    m_componentSlots = nullptr;
}

// Returns false only when memory runs out; whatever was allocated by then is left in the members
// for the destructor. A component that cannot be created is no failure, its slot just stays empty.
bool FxInstanceData::Init(void* userData)
{
    const std::uint32_t componentCount = GetComponentCount();
    const std::uint32_t inputCount = GetInputCount();
    const std::uint8_t* inputList = m_bank->At(ReadWord(m_definition, FxInputList));

    // The value buffer is laid out from the inputs themselves: the bank's size word counts 4 bytes per text
    // address, too few for this host's addresses.
    std::uint64_t bufferSize = 0;
    // Must place inputs exactly as the filling loop further down does. With 8-byte addresses, a
    // Vector3 followed by a String takes 12, is aligned to 16 and ends at 24. The sum is kept in
    // 64 bits and the loop stops close to the 32-bit limit, so the narrowing before AlignUp loses
    // nothing.
    for (std::uint32_t i = 0; i < inputCount; ++i) {
        const std::int32_t type = ReadInt(m_bank->At(ReadWord(inputList + std::size_t(i) * 4)) + InputType);
        if (const std::uint32_t size = GetPlaceSize(type))
            bufferSize = AlignUp(static_cast<std::uint32_t>(bufferSize), GetPlaceAlignment(type)) + std::uint64_t(size);
        if (bufferSize > 0xFFFFFFFFu - 16)
            break;
    }
    const std::uint64_t componentBytes = std::uint64_t(componentCount) * sizeof(ComponentSlot);
    const std::uint64_t inputBytes = std::uint64_t(inputCount) * sizeof(InputSlot);
    const struct {
        std::uint64_t size;
        std::int32_t tag;
        void** block;
    } tables[] = {
        {componentBytes, AllocationTag::ComponentSlots, reinterpret_cast<void**>(&m_componentSlots)},
        {inputBytes, AllocationTag::InputSlots, reinterpret_cast<void**>(&m_inputSlots)},
        {bufferSize, AllocationTag::InputValues, reinterpret_cast<void**>(&m_valueBuffer)},
    };
    // Each member is set as soon as its block exists, so a failure at a later table leaves the
    // earlier ones reachable for freeing.
    for (const auto& table : tables) {
        if (table.size == 0)
            continue;
        // The allocator takes a 32-bit size; a larger table counts as out of memory instead of
        // being cut down to a small block.
        void* block = table.size <= 0xFFFFFFFFu ? AllocateMemory(static_cast<std::uint32_t>(table.size), table.tag) : nullptr;
        if (block == nullptr) {
            RaiseOutOfMemory(GetManager(), static_cast<std::uint32_t>(table.size), table.tag);
            return false;
        }
        // Zeroing is needed even though slots are constructed below: if a later table fails, the
        // destructor walks these slots and must find null components and null texts.
        std::memset(block, 0, static_cast<std::size_t>(table.size));
        *table.block = block;
    }
    for (std::uint32_t i = 0; i < componentCount; ++i)
        new (&m_componentSlots[i]) ComponentSlot();

    std::uint32_t placeOffset = 0;
    // Gives each input its default. For Integer and Float the definition's word is the value
    // itself, copied as raw bits; for the other types it is an offset into the bank.
    for (std::uint32_t i = 0; i < inputCount; ++i) {
        InputSlot& slot = *new (&m_inputSlots[i]) InputSlot();
        slot.definition = m_bank->At(ReadWord(inputList + std::size_t(i) * 4));
        const std::int32_t type = ReadInt(slot.definition + InputType);
        const std::uint32_t defaultWord = ReadWord(slot.definition, InputDefault);
        if (type == PropertyType::Integer || type == PropertyType::Float) {
            slot.word = defaultWord;
            continue;
        }
        const std::uint32_t size = GetPlaceSize(type);
        if (size == 0)
            continue;
        placeOffset = AlignUp(placeOffset, GetPlaceAlignment(type));
        slot.place = m_valueBuffer + placeOffset;
        placeOffset += size;
        // A text starts out pointing straight at the bank's characters, with no owned copy until
        // SetInput is called. Vectors are copied, because callers may write through the pointers
        // GetInput returns.
        if (type == PropertyType::String)
            StoreTextAddress(slot.place, reinterpret_cast<const char*>(m_bank->At(defaultWord)));
        else
            std::memcpy(slot.place, m_bank->At(defaultWord), size);
    }

    const std::uint8_t* record = m_bank->At(ReadWord(m_definition, FxFirstComponent));
    // Records are reached one from the other, so the step to the next one must also happen for a
    // component that is skipped.
    for (std::uint32_t i = 0; i < componentCount; ++i) {
        const float start = ReadFloat(record, ComponentStart);
        const float end = ReadFloat(record, ComponentEnd);
        const std::uint8_t* typeRecord = m_bank->At(ReadWord(record, ComponentType));
        ComponentFactory* factory = ComponentFactory::Find(m_bank->GetString(ReadWord(typeRecord, TypeRecordName)));
        // An unknown type, a negative end or an end before the start leaves the slot's component
        // null. Slot indices still match record order, and loops over the slots have to test for
        // null.
        if (factory != nullptr && end >= 0.0f && end >= start) {
            ComponentCreationRecord creation;
            creation.bank = m_bank;
            creation.instance = this;
            creation.record = record;
            m_componentSlots[i].component = factory->Create(creation, userData);
        }
        record = NextComponentRecord(record);
    }
    return true;
}

// Does no range check: the index must be below GetPhaseCount. GetPhase(0) also serves as the
// address of the whole table.
const std::uint8_t* FxInstanceData::GetPhase(std::uint32_t index) const
{
    return m_bank->At(ReadWord(m_definition, FxPhaseTable)) + std::size_t(index) * PhaseSize;
}

std::uint32_t FxInstanceData::GetPhaseCount() const
{
    return ReadWord(m_definition, FxPhaseCount);
}

std::uint32_t FxInstanceData::GetComponentCount() const
{
    return ReadWord(m_definition, FxComponentCount);
}

std::uint32_t FxInstanceData::GetInputCount() const
{
    return ReadWord(m_definition, FxInputCount);
}

// The stored number counts passes, not extra repeats: with 3, the pass where m_repeatCount is 2 is
// the last, and 0 or 1 both mean a single pass. An endless phase (-1) has a last pass only once
// leaving was requested or repeats are disabled.
bool FxInstanceData::IsLastRepeat(std::uint32_t phaseIndex) const
{
    if (m_leaveRequested || m_repeatsDisabled)
        return true;
    const std::int32_t repeats = ReadInt(GetPhase(phaseIndex) + PhaseRepeatCount);
    return repeats != -1 && m_repeatCount + 1 >= repeats;
}

bool FxInstanceData::IsInFinalPass() const
{
    // Having no current phase, either because the Fx has none or because all are behind, counts as
    // final.
    return !HasCurrentPhase() || IsLastRepeat(m_currentPhase);
}

bool FxInstanceData::AnyLingering() const
{
    for (const ComponentSlot* slot = GetComponentsBegin(), *slotsEnd = GetComponentsEnd(); slot != slotsEnd; ++slot) {
        if (slot->lingering)
            return true;
    }
    return false;
}

bool FxInstanceData::IsFinished() const
{
    // Cheapest test first: a running instance fails it.
    return m_pendingTime >= m_remainingAfter + m_remainingInPhase && IsInFinalPass() && !AnyLingering();
}

// Counts each phase once whatever its repeats, because m_time is a place on the timeline that
// jumps back on every repeat. After phases of 2 and 1 the next begins at 3, even if the first was
// played three times.
float FxInstanceData::GetTimeBeforePhase(std::uint32_t phaseIndex) const
{
    float time = 0.0f;
    for (std::uint32_t i = 0; i < phaseIndex && i < GetPhaseCount(); ++i)
        time += ReadFloat(GetPhase(i), PhaseDuration);
    return time;
}

// UpdateStopped tells whether the component still has something to show; its answer decides if the
// slot goes on lingering.
void FxInstanceData::StopAndLingerAll(float dt, bool inRange)
{
    for (ComponentSlot* slot = GetComponentsBegin(), *slotsEnd = GetComponentsEnd(); slot != slotsEnd; ++slot) {
        if (slot->component == nullptr)
            continue;
        if (slot->active) {
            slot->component->Stop();
            slot->active = false;
            slot->lingering = slot->component->UpdateStopped(dt, inRange);
        } else if (slot->lingering) {
            slot->lingering = slot->component->UpdateStopped(dt, inRange);
        }
    }
}

void FxInstanceData::Update(float dt)
{
    if (m_paused)
        return;
    // Components may ask for another phase while they are updated. The jump waits until this
    // function returns, so time and phase do not change under the loops below.
    PhaseChangeGuard guard(*this, true);
    // The same sum as in IsFinished: once no time is left, the else branch only serves components
    // that are still running or lingering.
    if (m_pendingTime < m_remainingAfter + m_remainingInPhase) {
        if (m_rangeState == InRange) {
            // Time saved while out of range is made up here in the first step back in range.
            float step = m_pendingTime + dt;
            // Each turn plays up to the end of the current pass. With 0.3 left and a step of 0.5,
            // the first turn plays 0.3 and changes or repeats the phase, and the second plays 0.2.
            // The body runs once even for a step of 0, so components still get their update.
            do {
                SkipWholeRepeats(step);
                const float d = std::min(step, m_remainingInPhase);
                step -= d;
                // The clocks move before UpdateComponents, which works back from m_time by d and
                // reads m_remainingInPhase to see whether the pass has just ended.
                m_remainingInPhase -= d;
                m_time += d;
                m_totalTime += d;
                UpdateComponents(d);
                if (HasCurrentPhase() && m_remainingInPhase <= 0.0f) {
                    if (IsLastRepeat(m_currentPhase))
                        AdvancePhase();
                    else
                        RepeatPhase();
                }
            } while (step > 0.0f && m_remainingInPhase > 0.0f);
            if (step > 0.0f) {
                // Past the end of the timeline: the rest of the step goes to lingering components.
                for (ComponentSlot* slot = GetComponentsBegin(), *slotsEnd = GetComponentsEnd(); slot != slotsEnd; ++slot) {
                    if (slot->component == nullptr)
                        continue;
                    if (slot->active) {
                        slot->component->Stop();
                        slot->active = false;
                        slot->lingering = slot->component->UpdateStopped(step, m_rangeState == InRange);
                    } else if (slot->lingering) {
                        slot->lingering = slot->component->UpdateStopped(step, true);
                    }
                }
                // The clock runs on past the duration as long as something lingers, and stands
                // still afterwards.
                if (AnyLingering()) {
                    m_time += step;
                    m_totalTime += step;
                }
            }
            m_pendingTime = 0.0f;
        } else {
            // Out of range the timeline stops and active components get no update; only lingering
            // ones continue. The time is saved, and once it covers all that remained, IsFinished
            // can become true.
            m_pendingTime += dt;
            for (ComponentSlot* slot = GetComponentsBegin(), *slotsEnd = GetComponentsEnd(); slot != slotsEnd; ++slot) {
                if (slot->component != nullptr && slot->lingering)
                    slot->lingering = slot->component->UpdateStopped(dt, false);
            }
        }
    } else {
        StopAndLingerAll(dt, m_rangeState == InRange);
        if (AnyLingering()) {
            m_time += dt;
            m_totalTime += dt;
        }
    }
}

void FxInstanceData::AdvancePhase()
{
    // Used when time runs naturally into the next phase, so m_time stays as it is and components
    // need no realignment, unlike in GoToPhase.
    ++m_currentPhase;
    m_leaveRequested = false;
    m_repeatCount = 0;
    if (HasCurrentPhase()) {
        const std::uint8_t* phase = GetPhase(m_currentPhase);
        const float duration = ReadFloat(phase, PhaseDuration);
        const std::int32_t repeats = ReadInt(phase + PhaseRepeatCount);
        m_remainingInPhase = duration;
        // The remaining time already includes the phase being entered, so its share is taken off:
        // from 7, entering 2 passes of 1.5 leaves 4. For an endless phase the old value says
        // nothing about what follows it, so the sum is made anew.
        if (repeats > 0)
            m_remainingAfter -= static_cast<float>(repeats) * duration;
        else
            m_remainingAfter = RemainingPhaseTime(GetPhase(0), GetPhaseCount(), m_currentPhase);
    } else {
        // The duration may reach beyond the last phase; with a duration of 10 and phases covering
        // 8, the last 2 play without a phase.
        m_remainingInPhase = GetDuration() - m_time;
        m_remainingAfter = 0.0f;
    }
}

// Brings the components through the stretch from m_time - d to m_time, which the caller has
// already added to m_time.
void FxInstanceData::UpdateComponents(float d)
{
    const float now = m_time;
    const std::uint8_t* phase = HasCurrentPhase() ? GetPhase(m_currentPhase) : nullptr;
    // True when this stretch ends a pass that will be repeated; RepeatPhase moves the time back
    // right after.
    const bool aboutToLoop = phase != nullptr && !IsLastRepeat(m_currentPhase) && m_remainingInPhase <= 0.0f;
    for (ComponentSlot* slot = GetComponentsBegin(), *slotsEnd = GetComponentsEnd(); slot != slotsEnd; ++slot) {
        Component* component = slot->component;
        if (component == nullptr)
            continue;
        const float start = component->GetStartTime();
        const float end = component->GetEndTime();
        float position = now - d;
        // The start may equal the beginning of the stretch but not its end, so a start that falls
        // on a boundary between two steps fires once, in the later one.
        if (!slot->active && start >= position && start < now && !aboutToLoop) {
            component->Start();
            slot->active = true;
            slot->lingering = false;
            // The component gets only the time since its own start. For a stretch from 0.5 to 1.0,
            // a start at 0.7 and an end at 0.9, Update receives 0.2 and UpdateStopped the last
            // 0.1.
            position = start;
        }
        if (slot->active) {
            if (position < end) {
                const float u = std::min(now - position, end - position);
                component->Update(u);
                position += u;
            }
            // The component has been running for at least the whole pass, so it covers the loop's
            // beginning too. It is left active here, and ActivateComponents then decides, which
            // avoids a stop and restart at every loop.
            const bool spansLoop = aboutToLoop && ReadFloat(phase, PhaseDuration) <= now - start;
            if (end < now && !spansLoop) {
                component->Stop();
                slot->active = false;
                slot->lingering = component->UpdateStopped(now - position, true);
            }
        } else if (slot->lingering) {
            slot->lingering = component->UpdateStopped(now - position, true);
        }
    }
}

// Brings the active flags in line with m_time after a jump. A component that is active and still
// inside its span carries on undisturbed; one now outside is stopped and marked lingering, and the
// next UpdateStopped decides how long that lasts.
void FxInstanceData::ActivateComponents()
{
    for (ComponentSlot* slot = GetComponentsBegin(), *slotsEnd = GetComponentsEnd(); slot != slotsEnd; ++slot) {
        Component* component = slot->component;
        if (component == nullptr)
            continue;
        const bool inside = component->GetStartTime() <= m_time && m_time < component->GetEndTime();
        if (inside && !slot->active) {
            component->Start();
            slot->active = true;
            slot->lingering = false;
        } else if (!inside && slot->active) {
            component->Stop();
            slot->active = false;
            slot->lingering = true;
        }
    }
}

// Takes whole passes of a repeating phase out of a large step without updating components, so a
// long step over a short phase does not loop once per pass. m_time stays put, since a full pass
// ends where it began.
void FxInstanceData::SkipWholeRepeats(float& step)
{
    if (!HasCurrentPhase() || IsLastRepeat(m_currentPhase))
        return;
    const std::uint8_t* phase = GetPhase(m_currentPhase);
    const float duration = ReadFloat(phase, PhaseDuration);
    // Only whole passes can be skipped, so the phase must stand exactly at its beginning. The
    // negated comparisons also turn away NaN.
    if (!(duration > 0.0f) || m_remainingInPhase != duration || !(step >= 2.0f * duration))
        return;
    const double whole = std::floor(static_cast<double>(step) / duration);
    // One full pass is kept to be really played. An endless phase of 0.5 with a step of 5.2 holds
    // 10 passes: 9 are skipped and a step of 0.7 remains.
    double skipped = whole - 1.0;
    const std::int32_t repeats = ReadInt(phase + PhaseRepeatCount);
    // The last allowed pass is never skipped. With 4 passes, none played yet and the same step of
    // 5.2, 3 are skipped and 3.7 remains, which plays the last pass and flows into what follows.
    if (repeats != -1)
        skipped = std::min(skipped, static_cast<double>(repeats) - 1.0 - m_repeatCount);
    if (skipped < 1.0)
        return;
    // The remainder comes straight from fmod, which is exact, instead of subtracting a large
    // rounded product.
    if (skipped == whole - 1.0)
        step = std::fmod(step, duration) + duration;
    else
        step = static_cast<float>(static_cast<double>(step) - skipped * duration);
    m_totalTime += static_cast<float>(skipped * duration);
    // Held at the largest integer, as in RepeatPhase, so an endless phase cannot overflow the
    // counter.
    m_repeatCount = static_cast<std::int32_t>(
        std::min(static_cast<double>(m_repeatCount) + skipped, static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

void FxInstanceData::RepeatPhase()
{
    if (m_repeatCount < std::numeric_limits<std::int32_t>::max())
        ++m_repeatCount;
    // Only the place on the timeline goes back; m_totalTime keeps growing, and m_remainingAfter
    // stays right because it counts later phases only.
    m_time = GetTimeBeforePhase(m_currentPhase);
    m_remainingInPhase = ReadFloat(GetPhase(m_currentPhase), PhaseDuration);
    ActivateComponents();
}

void FxInstanceData::GoToPhase(std::uint32_t phaseIndex)
{
    // An index at or beyond the count means behind the last phase. LeavePhase relies on this when
    // it leaves the last one.
    m_currentPhase = std::min(phaseIndex, GetPhaseCount());
    m_time = GetTimeBeforePhase(m_currentPhase);
    if (HasCurrentPhase()) {
        m_remainingInPhase = ReadFloat(GetPhase(m_currentPhase), PhaseDuration);
        m_remainingAfter = RemainingPhaseTime(GetPhase(0), GetPhaseCount(), m_currentPhase);
    } else {
        m_remainingInPhase = GetDuration() - m_time;
        m_remainingAfter = 0.0f;
    }
    m_repeatCount = 0;
    m_leaveRequested = false;
    // Comes last, because it compares the components with the new m_time and may call into them.
    ActivateComponents();
}

void FxInstanceData::EnterPhase(std::uint32_t phaseIndex)
{
    if (m_phaseChangeGuard != nullptr)
        m_phaseChangeGuard->Request(phaseIndex);
    else
        GoToPhase(phaseIndex);
}

bool FxInstanceData::SetPhase(const char* name)
{
    const std::uint32_t count = GetPhaseCount();
    if (name != nullptr) {
        // The search begins after the current phase and reaches the current one last, so calling
        // again with a name shared by several phases steps through them. With 3 phases and phase 1
        // current the order is 2, 0, 1. The sum is 64-bit so it cannot wrap.
        for (std::uint32_t step = 1; step <= count; ++step) {
            const std::uint32_t index = static_cast<std::uint32_t>((std::uint64_t(m_currentPhase) + step) % count);
            if (EqualsNoCase(m_bank->GetString(ReadWord(GetPhase(index), PhaseName)), name)) {
                // True means the name was found; under a guard the jump itself is still to come.
                EnterPhase(index);
                return true;
            }
        }
    }
    ErrorInfo error;
    error.category = ErrorCategory::FxUse;
    error.code = ErrorCode::PhaseNameNotFound;
    error.manager = GetManager();
    error.instance = &m_masterHandle;
    error.text1 = name;
    RaiseError(error);
    return false;
}

bool FxInstanceData::SetPhase(std::uint32_t index)
{
    if (index >= GetPhaseCount()) {
        ErrorInfo error;
        error.category = ErrorCategory::FxUse;
        error.code = ErrorCode::PhaseIndexOutOfRange;
        error.manager = GetManager();
        error.instance = &m_masterHandle;
        error.number1 = static_cast<std::int32_t>(index);
        RaiseError(error);
        return false;
    }
    EnterPhase(index);
    return true;
}

void FxInstanceData::LeavePhase(bool immediately)
{
    if (!HasCurrentPhase())
        return;
    if (!immediately) {
        // The current pass plays to its end: the flag makes IsLastRepeat true, so Update advances
        // instead of repeating, and AdvancePhase clears it.
        m_leaveRequested = true;
        return;
    }
    PhaseChangeGuard guard(*this, true);
    GoToPhase(m_currentPhase + 1);
}

void FxInstanceData::Play()
{
    PhaseChangeGuard guard(*this, true);
    // A finished Fx starts from the beginning, while a paused one goes on where it was. On one
    // that is already playing nothing changes.
    if (IsFinished()) {
        Restart();
    } else if (m_paused) {
        for (ComponentSlot* slot = GetComponentsBegin(), *slotsEnd = GetComponentsEnd(); slot != slotsEnd; ++slot) {
            if (slot->component != nullptr && (slot->active || slot->lingering))
                slot->component->SetPaused(false);
        }
    }
    m_paused = false;
}

void FxInstanceData::Pause()
{
    // A finished instance cannot be paused, and a second Pause does not reach the components
    // again.
    if (IsFinished() || m_paused)
        return;
    PhaseChangeGuard guard(*this, true);
    m_paused = true;
    for (ComponentSlot* slot = GetComponentsBegin(), *slotsEnd = GetComponentsEnd(); slot != slotsEnd; ++slot) {
        if (slot->component != nullptr && (slot->active || slot->lingering))
            slot->component->SetPaused(true);
    }
}

// Components are reset but not started here; one that begins at 0 is started by the next Update
// that moves time forward. Disabled repeats are enabled again, which GoToPhase does not do.
void FxInstanceData::Restart()
{
    for (ComponentSlot* slot = GetComponentsBegin(), *slotsEnd = GetComponentsEnd(); slot != slotsEnd; ++slot) {
        if (slot->component != nullptr)
            slot->component->Reset();
    }
    m_time = 0.0f;
    m_totalTime = 0.0f;
    m_pendingTime = 0.0f;
    m_currentPhase = 0;
    m_remainingInPhase = GetPhaseCount() > 0 ? ReadFloat(GetPhase(0), PhaseDuration) : GetDuration();
    m_repeatCount = 0;
    m_leaveRequested = false;
    m_repeatsDisabled = false;
    m_remainingAfter = GetPhaseCount() > 0 ? RemainingPhaseTime(GetPhase(0), GetPhaseCount(), 0) : 0.0f;
}

void FxInstanceData::Stop(bool immediately)
{
    // Phase changes asked for by components being stopped are dropped, since the timeline is put
    // at its end below.
    PhaseChangeGuard guard(*this, false);
    for (ComponentSlot* slot = GetComponentsBegin(), *slotsEnd = GetComponentsEnd(); slot != slotsEnd; ++slot) {
        if (slot->component == nullptr)
            continue;
        if (slot->active) {
            slot->component->Stop();
            slot->active = false;
            // A step of 0 passes no time and just asks whether the component wants to linger.
            if (!immediately)
                slot->lingering = slot->component->UpdateStopped(0.0f, m_rangeState == InRange);
        }
        if (immediately)
            slot->lingering = false;
    }
    // With no time left and no current phase, only lingering components can keep IsFinished from
    // being true; after an immediate stop there are none.
    m_time = GetDuration();
    m_remainingInPhase = 0.0f;
    m_remainingAfter = 0.0f;
    m_currentPhase = GetPhaseCount();
}

// Turns a value into a level, a position and a range state. For thresholds 0, 10 and 30, which
// make 2 levels, 15 gives level 1 and position 1 + 5 / 20 = 1.25. A value equal to a threshold
// belongs to the level below it, and without a level table the call does nothing.
void FxInstanceData::SetLevelValue(float value)
{
    const std::uint32_t levelTable = ReadWord(m_definition, FxLevelTable);
    if (levelTable == NoLevelTable)
        return;
    PhaseChangeGuard guard(*this, true);
    const std::uint8_t* table = m_bank->At(levelTable);
    const std::uint32_t count = ReadWord(table, LevelTableCount);
    const auto threshold = [table](std::uint32_t k) { return ReadFloat(table + LevelTableThresholds + std::size_t(k) * 4); };
    // Unusable table data is reported, and the instance is put in range so that its timeline still
    // runs.
    if (count == 0 || threshold(0) < 0.0f) {
        RaiseRunningInconsistency();
        SetRangeState(InRange);
        return;
    }
    const std::uint32_t previous = m_level;
    m_level = 0;
    m_levelPosition = 0.0f;
    if (value <= threshold(0)) {
        SetRangeState(BelowRange);
    } else {
        std::uint32_t k = 1;
        // There is one threshold more than levels, so k may equal count here. A negative threshold
        // ends the climb early.
        while (m_level < count && threshold(k) >= 0.0f && value > threshold(k)) {
            ++m_level;
            m_levelPosition += 1.0f;
            ++k;
        }
        if (m_level < count) {
            SetRangeState(InRange);
            const float low = threshold(k - 1);
            const float high = threshold(k);
            // The fraction is added only for a real interval, which also keeps the division from
            // being by zero.
            if (high > 0.0f && high - low > 0.0f)
                m_levelPosition += (value - low) / (high - low);
        } else {
            SetRangeState(AboveRange);
            // Above the top the last level is kept. Scaling the position, here from 2 to just
            // under 2, keeps its whole part equal to that level.
            m_level = count - 1;
            m_levelPosition *= BelowOne;
        }
    }
    // Sent after the new level and range state are stored, with the old level as argument, so a
    // component can compare the two.
    if (m_level != previous) {
        for (ComponentSlot* slot = GetComponentsBegin(), *slotsEnd = GetComponentsEnd(); slot != slotsEnd; ++slot) {
            if (slot->component != nullptr && slot->active)
                slot->component->OnLevelChanged(static_cast<std::int32_t>(previous));
        }
    }
}

void FxInstanceData::SetRangeState(std::int32_t state)
{
    if (state == m_rangeState)
        return;
    if (m_rangeState == InRange) {
        // The new state is stored before the calls, so components that ask the instance already
        // see it.
        m_rangeState = state;
        for (ComponentSlot* slot = GetComponentsBegin(), *slotsEnd = GetComponentsEnd(); slot != slotsEnd; ++slot) {
            if (slot->component != nullptr && slot->active)
                slot->component->OnLeaveRange(state == AboveRange);
        }
        return;
    }
    const bool fromAbove = m_rangeState == AboveRange;
    m_rangeState = state;
    for (ComponentSlot* slot = GetComponentsBegin(), *slotsEnd = GetComponentsEnd(); slot != slotsEnd; ++slot) {
        if (slot->component != nullptr && slot->active)
            slot->component->OnEnterRange(fromAbove);
    }
}

void FxInstanceData::Render(std::int32_t context)
{
    for (ComponentSlot* slot = GetComponentsBegin(), *slotsEnd = GetComponentsEnd(); slot != slotsEnd; ++slot) {
        // Lingering components are drawn too, as they are still fading out of the Fx after their
        // stop.
        if (slot->component != nullptr && (slot->active || slot->lingering))
            slot->component->Render(context);
    }
}

void FxInstanceData::ReportInputType(const char* name, std::int32_t asked, std::int32_t actual)
{
    ErrorInfo error;
    error.category = ErrorCategory::FxUse;
    error.code = ErrorCode::InputWrongType;
    error.manager = GetManager();
    error.instance = &m_masterHandle;
    error.text1 = name;
    error.number1 = asked;
    error.number2 = actual;
    RaiseError(error);
}

// Names are compared without regard to case, and the first match decides: if its type differs,
// that is reported and the search ends. An unknown name returns null without a report, and
// typeMismatch tells the two cases apart.
InputSlot* FxInstanceData::FindInput(const char* name, std::int32_t typeCode, bool& typeMismatch)
{
    typeMismatch = false;
    if (name == nullptr)
        return nullptr;
    for (std::uint32_t i = 0; i < GetInputCount(); ++i) {
        InputSlot& slot = m_inputSlots[i];
        if (!EqualsNoCase(m_bank->GetString(ReadWord(slot.definition, InputName)), name))
            continue;
        const std::int32_t type = ReadInt(slot.definition + InputType);
        if (type != typeCode) {
            typeMismatch = true;
            ReportInputType(name, typeCode, type);
            return nullptr;
        }
        return &slot;
    }
    return nullptr;
}

bool FxInstanceData::SetInput(const char* name, std::int32_t value)
{
    bool mismatch = false;
    InputSlot* slot = FindInput(name, PropertyType::Integer, mismatch);
    if (slot == nullptr)
        return false;
    // The word holds the bits of either an Integer or a Float; the definition's type says which,
    // and FindInput has checked it.
    slot->word = static_cast<std::uint32_t>(value);
    return true;
}

bool FxInstanceData::SetInput(const char* name, float value)
{
    bool mismatch = false;
    InputSlot* slot = FindInput(name, PropertyType::Float, mismatch);
    if (slot == nullptr)
        return false;
    std::memcpy(&slot->word, &value, sizeof(value));
    return true;
}

// Keeps a private copy, so the caller's text need not outlive the call; null is stored as an empty
// text. The buffer is reused when it is large enough: one of 6 bytes holding "spark" takes "glow"
// (5 bytes), but "sparkle" (8 bytes) needs a new one. If that allocation fails, the old text stays
// in place.
bool FxInstanceData::StoreText(InputSlot& slot, const char* text)
{
    if (text == nullptr)
        text = "";
    const std::size_t length = std::strlen(text);
    // Leaves room for the closing zero within 32 bits.
    if (length >= 0xFFFFFFFFu)
        return false;
    const auto needed = static_cast<std::uint32_t>(length + 1);
    if (slot.ownedText == nullptr || slot.ownedCapacity < needed) {
        auto* copy = static_cast<char*>(AllocateMemory(needed, AllocationTag::InputValues));
        if (copy == nullptr) {
            RaiseOutOfMemory(GetManager(), needed, AllocationTag::InputValues);
            return false;
        }
        // The text may be the current copy itself (the cell's own text set again).
        std::memcpy(copy, text, needed);
        // Freed only after the copy is made. Text addresses read from the cell earlier are no
        // longer valid after this, while the cell itself stays where it is.
        FreeMemory(slot.ownedText, AllocationTag::InputValues);
        slot.ownedText = copy;
        slot.ownedCapacity = needed;
    } else {
        // The source may be part of this same buffer, such as the tail of the current text, so the
        // copy must allow overlap.
        std::memmove(slot.ownedText, text, needed);
    }
    StoreTextAddress(slot.place, slot.ownedText);
    return true;
}

bool FxInstanceData::SetInput(const char* name, const char* text)
{
    bool mismatch = false;
    InputSlot* slot = FindInput(name, PropertyType::String, mismatch);
    if (slot == nullptr)
        return false;
    return StoreText(*slot, text);
}

bool FxInstanceData::SetInput(const char* name, const Vector3& value)
{
    bool mismatch = false;
    InputSlot* slot = FindInput(name, PropertyType::Vector3, mismatch);
    if (slot == nullptr)
        return false;
    // The components are gathered into a plain array first, so the stored order is x, y, z however
    // Vector3 is laid out.
    const float floats[3] = {value.x, value.y, value.z};
    std::memcpy(slot->place, floats, sizeof(floats));
    return true;
}

// Returns the address of the live value, so writing through it changes the input directly. For a
// String this is the cell holding the text's address, not the text. Slots and value buffer are
// allocated once in Init, so the pointer holds until the instance is destroyed.
void* FxInstanceData::GetInput(const char* name, std::int32_t typeCode)
{
    bool mismatch = false;
    InputSlot* slot = FindInput(name, typeCode, mismatch);
    if (slot == nullptr)
        return nullptr;
    if (typeCode == PropertyType::Integer || typeCode == PropertyType::Float)
        return &slot->word;
    return slot->place;
}

// Compares addresses, not names: Init took each slot's definition from the same bank, so equal
// offsets give equal pointers. An offset that matches no slot is reported as inconsistent data.
InputSlot* FxInstanceData::FindInputSlotByDefinition(std::uint32_t definitionOffset)
{
    const std::uint8_t* definition = m_bank->At(definitionOffset);
    for (std::uint32_t i = 0; i < GetInputCount(); ++i) {
        if (m_inputSlots[i].definition == definition)
            return &m_inputSlots[i];
    }
    RaiseRunningInconsistency();
    return nullptr;
}

// The instance does not own the listener; its destructor detaches it and calls OnDestroyed, but
// does not delete it.
void FxInstanceData::AddListener(FxListener* listener)
{
    m_listeners.Attach(listener);
}

Manager* FxInstanceData::GetManager() const
{
    return &m_bank->GetManager();
}

const char* FxInstanceData::GetName() const
{
    return m_bank->GetString(ReadWord(m_definition, FxName));
}

std::int32_t FxInstanceData::GetId() const
{
    return ReadInt(m_definition + FxId);
}

float FxInstanceData::GetDuration() const
{
    return ReadFloat(m_definition, FxDuration);
}

const char* FxInstanceData::GetBankName() const
{
    return m_bank->GetName();
}

const void* FxInstanceData::GetBankImage() const
{
    return m_bank->GetImage();
}

float FxInstanceData::GetTime(bool clamped) const
{
    // The unclamped time can exceed the duration, because Update lets the clock run while
    // components linger.
    return clamped ? std::min(m_time, GetDuration()) : m_time;
}

std::uint32_t FxInstanceData::GetLevelCount() const
{
    return LevelCountOf(m_bank->At(0), m_definition);
}

const char* FxInstanceData::GetLevelName() const
{
    const std::uint32_t levelTable = ReadWord(m_definition, FxLevelTable);
    return levelTable == NoLevelTable ? "" : m_bank->GetString(ReadWord(m_bank->At(levelTable), LevelTableName));
}

const char* FxInstanceData::GetPhaseName() const
{
    // Behind the last phase m_currentPhase equals the phase count, so this and its two siblings
    // below fall into the neutral result of the indexed forms.
    return GetPhaseName(m_currentPhase);
}

float FxInstanceData::GetPhaseDuration() const
{
    return GetPhaseDuration(m_currentPhase);
}

std::int32_t FxInstanceData::GetPhaseRepeatLimit() const
{
    return GetPhaseRepeatLimit(m_currentPhase);
}

const char* FxInstanceData::GetPhaseName(std::uint32_t index) const
{
    return index < GetPhaseCount() ? m_bank->GetString(ReadWord(GetPhase(index), PhaseName)) : "";
}

float FxInstanceData::GetPhaseDuration(std::uint32_t index) const
{
    return index < GetPhaseCount() ? ReadFloat(GetPhase(index), PhaseDuration) : 0.0f;
}

std::int32_t FxInstanceData::GetPhaseRepeatLimit(std::uint32_t index) const
{
    // -1 stands for endless, so an index out of range gives 0 instead.
    return index < GetPhaseCount() ? ReadInt(GetPhase(index) + PhaseRepeatCount) : 0;
}

} // namespace Lumora
