/*
 * Runs a piston or a smelting pot on a repeating cycle driven by the synced time. LoadSettings
 * reads names and times, OnPostLoad turns the names into object handles and animation ids, and
 * each ApplyTime then feeds the synced time to RunCycle, which advances the phase and starts
 * whatever is due. A piston alternates between two animation states and switches floor lights; a
 * smelter pours, triggers fire events and switches a collision body. Parts or ids that were not
 * found are skipped, so a partly configured machine still keeps its cycle.
 */
#include "game/level/PistonSmeltingPotComponent.h"

#include "core/events/GameEventManager.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "engine/sound/SoundManager.h"
#include "game/level/LevelEventLists.h"
#include "game/settings/GameSettings.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/EventNames.h"
#include "world/components/LevelComponentFactory.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/scene/SceneManager.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// Times at or below this count as not set: the cycle does not run, the red light does not change
// and the smelter action is left out. A time of 0 therefore turns an action off; it does not run
// it at the start of the cycle.
constexpr float PistonSmeltingPotMinTime = 1.1920929e-7f;

// A time the data gives, or the default where it is no finite number.
void ReadMachineTime(const IniSection& section, const char* const key, float& value)
{
    // Read into a local so that a NaN or an infinity never reaches the setting, where it would
    // upset the phase comparisons and the fmod in RunCycle.
    float read = value;
    if (section.GetValue(String(key), read) && std::isfinite(read))
        value = read;
}

// Null covers a handle without an object, an object without an animation component and a component
// of another kind. Callers go through the handle at each use and do not store the pointer.
AnimationComponent* MachineAnimationOf(const ObjectHandle handle)
{
    const Object* const object = handle.GetPtr();
    return object ? dynamic_cast<AnimationComponent*>(object->GetAnimationComponent()) : nullptr;
}

std::uint16_t MachineNodeId(AnimationComponent& animation, const String& name)
{
    return animation.GetNodeIDByName(name.CStr());
}

ObjectHandle FindMachinePart(const Object* const owner, const String& name)
{
    // An unnamed part is not searched for; it becomes an empty handle, which later steps treat as
    // an absent part.
    const Object* const part = owner && !name.IsEmpty() ? SceneManager::FindObjectNear(*owner, name) : nullptr;
    return part ? part->GetHandle() : ObjectHandle();
}

} // namespace

PistonSmeltingPotComponent::PistonSmeltingPotComponent()
    : NetworkAnimSyncComponent(String("Unknown PistonSmeltingPotComponent"))
{
}

PistonSmeltingPotComponent::~PistonSmeltingPotComponent()
{
    // Gives back the event names that ResolveSmelter registered; for a piston the held flag was
    // never set and nothing happens.
    ReleaseFireEvents();
}

// Copies the settings and the prepared sound, but no handles, animation ids or fire events: the
// copy gets those in its own OnPostLoad. ResetPhase has to follow the settings, because it builds
// the phase from their cycle time.
Component* PistonSmeltingPotComponent::Clone() const
{
    auto* const copy = new (MemoryBudgets::Game) PistonSmeltingPotComponent();
    copy->m_settings = m_settings;
    copy->m_cycleSound = m_cycleSound;
    copy->SetNetworkManager(GetNetworkManager());
    copy->ResetPhase();
    return copy;
}

bool PistonSmeltingPotComponent::HasCycle() const
{
    return m_settings.cycleTime > PistonSmeltingPotMinTime;
}

void PistonSmeltingPotComponent::ResetPhase()
{
    // Stands in for the previous elapsed time on the first step. With a delay of 2 and a cycle of
    // 5 the phase starts at 6; a first step at 2.1 gives an elapsed time of 0.1 and a phase of
    // 7.1, which starts a cycle and brings the phase to 0.1.
    m_fElapsed = -1.0f;
    // Above the cycle time, so that the first step past the delay starts a cycle.
    m_fPhase = HasCycle() ? m_settings.cycleTime + 1.0f : -1.0f;
}

void PistonSmeltingPotComponent::LoadSettings(const IniSection& section)
{
    NetworkAnimSyncComponent::LoadSettings(section);
    String type;
    // Without the key the current type stays. An unrecognised one becomes Unknown, for which the
    // cycles are still counted but no machine acts.
    if (section.GetValue(String("Type"), type)) {
        if (type.CompareASCIICaseInsensitive("Piston") == 0)
            m_settings.type = Piston;
        else if (type.CompareASCIICaseInsensitive("SmeltingPot") == 0)
            m_settings.type = SmeltingPot;
        else
            m_settings.type = Unknown;
    }
    ReadMachineTime(section, "InitialDelay", m_settings.initialDelay);
    ReadMachineTime(section, "CycleTime", m_settings.cycleTime);
    // Must come after CycleTime has been read, since the starting phase depends on it.
    ResetPhase();
    section.GetValue(String("HideParent"), m_settings.hideParent);
    SoundEventRef sound;
    if (GetValue(section, String("StartCycleSoundEvent"), sound) && sound.IsValid()) {
        m_settings.cycleSound = sound;
        // Cleared before the new sound is prepared, so that an earlier one does not go on playing
        // when the manager is missing.
        m_cycleSound.Reset();
        const SoundManager* const manager = SoundManager::GetInstance();
        if (!manager || !manager->PrepareSoundEvent(sound, m_cycleSound))
            std::fprintf(stderr, "Machinery: \"%s\" StartCycleSoundEvent \"%s\" is not a known sound; it stays silent\n",
                         GetFullName().CStr(), sound.eventName.CStr());
    }
    if (m_settings.type == Piston)
        LoadPistonSettings(section);
    else if (m_settings.type == SmeltingPot)
        LoadSmelterSettings(section);
    if (!HasCycle())
        std::fprintf(stderr, "Machinery: \"%s\" has no positive CycleTime; it runs no cycle\n", GetFullName().CStr());
}

void PistonSmeltingPotComponent::LoadPistonSettings(const IniSection& section)
{
    section.GetValue(String("PistonObjectName"), m_settings.pistonObjectName);
    // The piston alternates between these two states. ResolvePiston looks up ids only when both of
    // them and the parent state are named, so a single missing name leaves the piston without its
    // slam.
    section.GetValue(String("PistonActiveStateName1"), m_settings.pistonActiveStateNames[0]);
    section.GetValue(String("PistonActiveStateName2"), m_settings.pistonActiveStateNames[1]);
    section.GetValue(String("PistonActiveParentStateName"), m_settings.pistonActiveParentStateName);
    ReadLevelNameList(section, String("PistonFloorPlateObjects"), m_settings.floorPlateNames);
    ReadMachineTime(section, "PistonRedLightTime", m_settings.redLightTime);
    section.GetValue(String("PistonRedLightStopStateName"), m_settings.redLightStopStateName);
    section.GetValue(String("PistonRedLightGoStateName"), m_settings.redLightGoStateName);
    section.GetValue(String("PistonRedLightParentStateName"), m_settings.redLightParentStateName);
}

void PistonSmeltingPotComponent::LoadSmelterSettings(const IniSection& section)
{
    section.GetValue(String("SmelterObjectName"), m_settings.smelterObjectName);
    section.GetValue(String("SmelterCollisionObjectName"), m_settings.smelterCollisionObjectName);
    section.GetValue(String("SmelterInitialStateName"), m_settings.smelterInitialStateName);
    section.GetValue(String("SmelterInitialStateParentName"), m_settings.smelterInitialStateParentName);
    section.GetValue(String("SmelterPourRequestName"), m_settings.smelterPourRequestName);
    section.GetValue(String("StartFireEventName"), m_settings.startFireEventName);
    section.GetValue(String("StopFireEventName"), m_settings.stopFireEventName);
    // These four times are phases counted from the start of each cycle, not from the start of the
    // level. The phase stays below CycleTime, so with a cycle of 5 an action set to 6 never comes.
    ReadMachineTime(section, "StartFireTime", m_settings.startFireTime);
    ReadMachineTime(section, "StopFireTime", m_settings.stopFireTime);
    ReadMachineTime(section, "CollisionOffTime", m_settings.collisionOffTime);
    ReadMachineTime(section, "CollisionOnTime", m_settings.collisionOnTime);
}

void PistonSmeltingPotComponent::OnPostLoad()
{
    NetworkAnimSyncComponent::OnPostLoad();
    if (m_settings.type == Piston)
        ResolvePiston();
    else if (m_settings.type == SmeltingPot)
        ResolveSmelter();
}

void PistonSmeltingPotComponent::ResolvePiston()
{
    const Object* const owner = GetOwner();
    m_hPiston = FindMachinePart(owner, m_settings.pistonObjectName);
    const String* const states = m_settings.pistonActiveStateNames;
    if (AnimationComponent* const animation = MachineAnimationOf(m_hPiston);
        animation && !states[0].IsEmpty() && !states[1].IsEmpty() && !m_settings.pistonActiveParentStateName.IsEmpty()) {
        m_uPistonStateIds[0] = MachineNodeId(*animation, states[0]);
        m_uPistonStateIds[1] = MachineNodeId(*animation, states[1]);
        m_uPistonParentId = MachineNodeId(*animation, m_settings.pistonActiveParentStateName);
    }
    m_floorPlates.Clear();
    for (const String& name : m_settings.floorPlateNames) {
        const ObjectHandle plate = FindMachinePart(owner, name);
        // Kept even when the plate has no animation; SetFloorPlates passes over such plates.
        m_floorPlates.PushBack(plate);
        AnimationComponent* const animation = MachineAnimationOf(plate);
        if (!animation || m_settings.redLightStopStateName.IsEmpty() || m_settings.redLightGoStateName.IsEmpty() ||
            m_settings.redLightParentStateName.IsEmpty())
            continue;
        // One set of ids serves all the plates and is written anew for each plate with an
        // animation, so the plates must share the same node ids.
        m_uRedLightStopId = MachineNodeId(*animation, m_settings.redLightStopStateName);
        m_uRedLightGoId = MachineNodeId(*animation, m_settings.redLightGoStateName);
        m_uRedLightParentId = MachineNodeId(*animation, m_settings.redLightParentStateName);
    }
}

void PistonSmeltingPotComponent::ResolveSmelter()
{
    const Object* const owner = GetOwner();
    m_hSmelter = FindMachinePart(owner, m_settings.smelterObjectName);
    if (AnimationComponent* const animation = MachineAnimationOf(m_hSmelter);
        animation && !m_settings.smelterInitialStateName.IsEmpty() &&
        !m_settings.smelterInitialStateParentName.IsEmpty() && !m_settings.smelterPourRequestName.IsEmpty()) {
        m_uSmelterInitialStateId = MachineNodeId(*animation, m_settings.smelterInitialStateName);
        m_uSmelterInitialParentId = MachineNodeId(*animation, m_settings.smelterInitialStateParentName);
        m_uSmelterPourRequestId = animation->GetMessageIDByName(m_settings.smelterPourRequestName.CStr());
        // Sets the pot's starting state as soon as it is resolved. The pour request id plays no
        // part here; StartSmelterCycle checks it before sending.
        if (m_uSmelterInitialStateId != NoAnimId && m_uSmelterInitialParentId != NoAnimId)
            animation->SetActiveState(m_uSmelterInitialParentId, m_uSmelterInitialStateId);
    }
    m_hSmelterCollision = FindMachinePart(owner, m_settings.smelterCollisionObjectName);
    // The collision starts off and comes on when CollisionOnTime is reached; if that time is not
    // set, it stays off.
    SetSmelterCollision(false);

    // Has to happen before the two names are replaced, because the release builds its list from
    // them. Afterwards the names registered earlier would be lost and could not be released.
    ReleaseFireEvents();
    m_startFireEvent = m_settings.startFireEventName.IsEmpty()
                           ? String()
                           : QualifyEventName(m_settings.startFireEventName, owner);
    m_stopFireEvent =
        m_settings.stopFireEventName.IsEmpty() ? String() : QualifyEventName(m_settings.stopFireEventName, owner);
    EventNameList names;
    for (const String* const name : {&m_startFireEvent, &m_stopFireEvent}) {
        if (!name->IsEmpty())
            names.PushBack(*name);
    }
    RegisterEventNames(names);
    m_bFireEventsHeld = true;
}

// Builds the same list that was registered, so the two names must not change while the flag is
// set. The flag lets both ResolveSmelter and the destructor call this without releasing the names
// twice.
void PistonSmeltingPotComponent::ReleaseFireEvents()
{
    if (!m_bFireEventsHeld)
        return;
    EventNameList names;
    for (const String* const name : {&m_startFireEvent, &m_stopFireEvent}) {
        if (!name->IsEmpty())
            names.PushBack(*name);
    }
    ReleaseEventNames(names);
    m_bFireEventsHeld = false;
}

void PistonSmeltingPotComponent::ApplyTime()
{
    RunCycle(GetSyncedTime());
    NetworkAnimSyncComponent::ApplyTime();
}

bool PistonSmeltingPotComponent::RunCycle(const float t)
{
    // Without a positive cycle time every step would count as a new cycle.
    if (!HasCycle() || t <= m_settings.initialDelay)
        return false;
    const float previousElapsed = m_fElapsed;
    m_fElapsed = t - m_settings.initialDelay;
    const float previousPhase = m_fPhase;
    // The phase moves by the difference in elapsed time and not by a fixed step, so it follows the
    // synced time however uneven the calls are.
    m_fPhase += m_fElapsed - previousElapsed;
    const bool newCycle = m_settings.cycleTime <= m_fPhase;
    if (newCycle) {
        // Taken from the whole elapsed time, so rounding errors do not add up from cycle to cycle
        // and a long step still lands correctly. With a cycle of 5 and elapsed going from 4 to 16,
        // the phase becomes 1 and the counter rises by one, although three boundaries were passed.
        m_fPhase = std::fmod(m_fElapsed, m_settings.cycleTime);
        ++m_uCycles;
    }
    if (m_settings.type == Piston) {
        // The step that starts a cycle sets the lights to stop, and go can follow from the next
        // step at the earliest. With a cycle of 5 and a red light time of 3, the plates show stop
        // up to phase 3 and go from there to the next cycle.
        if (newCycle) {
            StartPistonCycle();
        } else if (m_settings.redLightTime > PistonSmeltingPotMinTime && m_settings.redLightTime <= m_fPhase &&
                   m_uRedLightGoId != NoAnimId && m_uRedLightParentId != NoAnimId) {
            SetFloorPlates(m_uRedLightGoId, "go");
        }
    } else if (m_settings.type == SmeltingPot) {
        if (newCycle)
            StartSmelterCycle();
        // The previous phase still belongs to the cycle before when a new one has just begun, so
        // newCycle is passed along to tell the two cases apart.
        RunSmelterActions(previousPhase, newCycle);
    }
    return newCycle;
}

void PistonSmeltingPotComponent::StartPistonCycle()
{
    Object* const piston = m_hPiston.GetPtr();
    AnimationComponent* const animation = MachineAnimationOf(m_hPiston);
    if (piston && animation && m_uPistonParentId != NoAnimId && m_uPistonStateIds[0] != NoAnimId &&
        m_uPistonStateIds[1] != NoAnimId) {
        // The flag flips only when a state was really set, so cycles that pass without a usable
        // animation do not disturb the alternation.
        const std::int32_t slot = m_bNextPistonStateFirst ? 0 : 1;
        animation->SetActiveState(m_uPistonParentId, m_uPistonStateIds[slot]);
        m_bNextPistonStateFirst = !m_bNextPistonStateFirst;
        PlayCycleSound(*piston);
        std::fprintf(stderr, "Machinery: piston \"%s\" slams (%s) at %.3f\n", GetOwnerName(),
                     m_settings.pistonActiveStateNames[slot].CStr(), static_cast<double>(GetSyncedTime()));
    } else {
        std::fprintf(stderr, "Machinery: piston \"%s\" cycle %u at %.3f\n", GetOwnerName(),
                     static_cast<unsigned>(m_uCycles), static_cast<double>(GetSyncedTime()));
    }
    // Cleared here and not only in SetFloorPlates, so that the next change to go is logged even
    // when the stop state was not found.
    m_bPlatesShowGo = false;
    if (m_uRedLightStopId != NoAnimId && m_uRedLightParentId != NoAnimId)
        SetFloorPlates(m_uRedLightStopId, "stop");
}

void PistonSmeltingPotComponent::SetFloorPlates(const std::uint16_t state, const char* const light)
{
    for (const ObjectHandle plate : m_floorPlates) {
        if (AnimationComponent* const animation = MachineAnimationOf(plate))
            animation->SetActiveState(m_uRedLightParentId, state);
    }
    // Tested after the plates are set: RunCycle asks for go on each step past the red light time,
    // so the state is applied again each time and only the repeated message is held back.
    const bool go = state == m_uRedLightGoId;
    if (go && m_bPlatesShowGo)
        return;
    m_bPlatesShowGo = go;
    std::fprintf(stderr, "Machinery: piston \"%s\" floor lights %s at %.3f\n", GetOwnerName(), light,
                 static_cast<double>(GetSyncedTime()));
}

void PistonSmeltingPotComponent::StartSmelterCycle()
{
    Object* const smelter = m_hSmelter.GetPtr();
    AnimationComponent* const animation = MachineAnimationOf(m_hSmelter);
    // Without the pot, its animation or the ids the cycle is only logged and no sound plays.
    // RunSmelterActions still follows, so fire events and collision work without an animated pot.
    if (!smelter || !animation || m_uSmelterInitialStateId == NoAnimId || m_uSmelterPourRequestId == NoAnimId) {
        std::fprintf(stderr, "Machinery: smelter \"%s\" cycle %u at %.3f\n", GetOwnerName(),
                     static_cast<unsigned>(m_uCycles), static_cast<double>(GetSyncedTime()));
        return;
    }
    animation->SendRequest(m_uSmelterInitialStateId, m_uSmelterPourRequestId);
    PlayCycleSound(*smelter);
    std::fprintf(stderr, "Machinery: smelter \"%s\" pours at %.3f\n", GetOwnerName(),
                 static_cast<double>(GetSyncedTime()));
}

void PistonSmeltingPotComponent::RunSmelterActions(const float previousPhase, const bool newCycle)
{
    const auto crossed = [&](const float time) {
        // True on the step in which the phase passes the time. For a time of 2, a step from 1.8 to
        // 2.1 counts and the next, from 2.1 to 2.4, does not. After a wrap from 4.9 to 0.1 the old
        // phase is above a time of 0.05, so newCycle takes the place of that comparison.
        return time > PistonSmeltingPotMinTime && time <= m_fPhase && (newCycle || previousPhase < time);
    };
    if (crossed(m_settings.startFireTime))
        FireEvent(m_startFireEvent, "starts fire");
    if (crossed(m_settings.stopFireTime))
        FireEvent(m_stopFireEvent, "stops fire");
    // Off is handled before on, so when one long step passes both times the collision ends up on,
    // whichever time is the earlier.
    if (crossed(m_settings.collisionOffTime))
        SetSmelterCollision(false);
    if (crossed(m_settings.collisionOnTime))
        SetSmelterCollision(true);
}

void PistonSmeltingPotComponent::FireEvent(const String& name, const char* const what)
{
    std::fprintf(stderr, "Machinery: smelter \"%s\" %s at %.3f\n", GetOwnerName(), what,
                 static_cast<double>(GetSyncedTime()));
    GameEventManager* const events = GameEventManager::GetInstance();
    // Without an event manager the id stays invalid, and the test below then stops before it uses
    // the null pointer. An empty name takes the same way out, so the action is logged but triggers
    // nothing.
    const std::int32_t id = events && !name.IsEmpty() ? events->FindEvent(name) : GameEventManager::InvalidEventId;
    if (id != GameEventManager::InvalidEventId && events->IsEventRegistered(id))
        events->TriggerEvent(id);
}

void PistonSmeltingPotComponent::SetSmelterCollision(const bool enabled)
{
    Object* const object = m_hSmelterCollision.GetPtr();
    auto* const actor = object ? dynamic_cast<PhysXActorComponent*>(object->GetPhysXActorComponent()) : nullptr;
    // A pot without a collision object, or whose object has no PhysX actor, is passed over without
    // a message.
    if (!actor)
        return;
    actor->SetCollisionEnabled(enabled);
    std::fprintf(stderr, "Machinery: smelter \"%s\" collision %s at %.3f\n", GetOwnerName(), enabled ? "on" : "off",
                 static_cast<double>(GetSyncedTime()));
}

void PistonSmeltingPotComponent::PlayCycleSound(const Object& at)
{
    // There is no event when the settings name no sound. The sound is placed at the moving part
    // that was passed in, not at this component's owner, and is given a zero velocity.
    if (m_cycleSound.HasEvent())
        StartSoundEventInRange(m_cycleSound, at.GetPosition(), Vector3D(), false);
}

Component* PistonSmeltingPotComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<PistonSmeltingPotComponent>(object);
}

} // namespace Kestrum
