/*
 * Runs a room-boss fight as a chain of timed sequences, with the host deciding and clients
 * reacting to what it sends. Loading fills a compact list of sequences, post-load resolves names
 * against the owner, and activation starts the first one. From then on each host tick either
 * advances the running sequence's clock, which hands due steps back through RunStep, or moves on
 * once both the steps and the paired spawn schedule are done. RunStep turns a step into a call on
 * a boss part or into a game event. The overlord-killed event sets a finished flag that stops
 * ticking and activation for good.
 */
#include "game/ai/RoomBossCoordinator.h"

#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/ai/RoomBossComponents.h"
#include "game/level/SpawnComponent.h"
#include "game/level/SpawnManager.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "game/services/GameServices.h"
#include "world/components/EventNames.h"
#include "world/components/LevelComponentFactory.h"

#include <cstdio>

namespace Kestrum {

RoomBossCoordinator::RoomBossCoordinator() : EventComponent(String("Unknown RoomBossCoordinator")) {}

RoomBossCoordinator::~RoomBossCoordinator()
{
    StopListeningToEvents();
    for (RoomBossSequence& sequence : m_sequences)
        sequence.ReleaseEventNames();
}

// Used for log text; without an owner it gives an empty string, so the "%s" formats never receive
// null.
const char* RoomBossCoordinator::GetOwnerName() const
{
    const Object* const owner = GetOwner();
    return owner ? owner->GetShortName().CStr() : "";
}

// Replaces the whole list, so event names held by the old sequences are released before the list
// is cleared. Numbers without usable files leave no gap: with only 1 and 3 valid, they become
// indices 0 and 1, and the tick log calls the second one "sequence 2 of 2".
void RoomBossCoordinator::LoadSettings(const IniSection& section)
{
    EventComponent::LoadSettings(section);
    for (RoomBossSequence& sequence : m_sequences)
        sequence.ReleaseEventNames();
    m_sequences.Clear();
    SpawnManager* const spawns = SpawnManager::GetInstance();
    char key[48];
    for (std::int32_t number = 1; number <= MaxSequences; ++number) {
        String stepName;
        String spawnName;
        std::snprintf(key, sizeof(key), "ScriptedOverlordSequence%d", number);
        section.GetValue(String(key), stepName);
        std::snprintf(key, sizeof(key), "ScriptedSpawnSequence%d", number);
        section.GetValue(String(key), spawnName);
        const FilePath stepFile = stepName.IsEmpty() ? FilePath() : FilePath::CreateConfigFilePath(stepName);
        const FilePath spawnFile = spawnName.IsEmpty() ? FilePath() : FilePath::CreateConfigFilePath(spawnName);
        if (!stepFile.IsValid() && !spawnFile.IsValid()) {
            // A number with neither key set is passed over silently; only a name that gives no
            // valid file is reported.
            if (!stepName.IsEmpty() || !spawnName.IsEmpty())
                std::fprintf(stderr, "Level: room boss \"%s\" sequence %d names no valid file\n", GetOwnerName(), number);
            continue;
        }
        RoomBossSequence sequence;
        // Either half is enough to keep a sequence: loaded steps, or a schedule the spawn manager
        // really has after adding it. A step file that fails to load therefore does not discard a
        // good schedule.
        bool ok = stepFile.IsValid() && sequence.Load(stepFile);
        if (spawnFile.IsValid() && spawns) {
            spawns->AddScheduledSpawns(spawnFile);
            if (spawns->HasSchedule(spawnFile)) {
                sequence.SetSpawnSchedule(spawnFile);
                ok = true;
            }
        }
        if (!ok) {
            std::fprintf(stderr, "Level: room boss \"%s\" sequence %d has neither steps nor a spawn schedule; left out\n",
                         GetOwnerName(), number);
            continue;
        }
        m_sequences.PushBack(sequence);
    }
    section.GetValue(String("SequenceLoops"), m_sequenceLoops);
    section.GetValue(String("HideParent"), m_hideParent);
    section.GetValue(String("KillNonRoomBossRobotsEventName"), m_killEventName);

    GameEventManager* const events = GameEventManager::GetInstance();
    // The flag keeps a second load from adding the callback twice.
    if (events && !m_listensToOverlordKilled) {
        const String overlordKilled(OverlordKilledEventName);
        if (!events->IsEventNameRegistered(overlordKilled))
            events->RegisterEvent(overlordKilled);
        // Held by name as well, so that a client takes the host's word for it.
        m_listensToOverlordKilled = ListenToEvent(overlordKilled, this, &RoomBossCoordinator::OnOverlordKilled);
    }
    std::fprintf(stderr, "Level: room boss \"%s\" loaded %u sequences\n", GetOwnerName(), m_sequences.GetSize());
}

void RoomBossCoordinator::OnPostLoad()
{
    EventComponent::OnPostLoad();
    Object* const owner = GetOwner();
    if (!m_killEventName.IsEmpty() && !m_listensToKillEvent) {
        // The qualified name overwrites the configured one because StopListeningToEvents must pass
        // the same name that was registered here.
        m_killEventName = QualifyEventName(m_killEventName, owner);
        m_listensToKillEvent = ListenToEvent(m_killEventName, this, &RoomBossCoordinator::OnKillNonRoomBossRobots);
    }
    if (!owner)
        return;
    for (RoomBossSequence& sequence : m_sequences)
        sequence.FindTargets(*owner);
    if (m_hideParent)
        owner->SetHidden(true);
}

// The index must be below the sequence count; nothing is checked here. Steps and clock are reset
// together, since Advance measures step times against this clock.
void RoomBossCoordinator::StartSequence(const std::uint32_t index)
{
    m_sequences[index].Start();
    m_sequenceTime = 0.0f;
}

void RoomBossCoordinator::ClientActivate()
{
    if (!GameServices::IsAuthority() || m_finished || m_sequences.IsEmpty())
        return;
    m_loopCount = 0;
    m_currentSequence = 0;
    RoomBossSequence& first = m_sequences.Front();
    // Activating again while the first sequence is running restarts neither its steps nor, below,
    // a schedule that is already current.
    if (!first.IsStarted()) {
        StartSequence(0);
        std::fprintf(stderr, "Level: room boss \"%s\" sequence 1 of %u starts\n", GetOwnerName(), m_sequences.GetSize());
    }
    SpawnManager* const spawns = SpawnManager::GetInstance();
    const FilePath& schedule = first.GetSpawnSchedule();
    if (spawns && schedule.IsValid() && !(spawns->GetCurrentSchedule() == schedule))
        spawns->StartSchedule(GetOwner(), schedule);
}

void RoomBossCoordinator::Tick(const float seconds)
{
    // Before the first activation the current index is all bits set, which is never below the
    // count, so the tick does nothing.
    if (!GameServices::IsAuthority() || m_finished || m_currentSequence >= m_sequences.GetSize())
        return;
    SpawnManager* const spawns = SpawnManager::GetInstance();
    RoomBossSequence& sequence = m_sequences[m_currentSequence];
    const FilePath& schedule = sequence.GetSpawnSchedule();
    // While the last sequence is held its schedule is not run, so it must not be waited for.
    // Otherwise the schedule has to be the manager's current one and done; if another is current,
    // this sequence keeps waiting.
    bool spawnsDone = m_holdingLast || !schedule.IsValid();
    if (!spawnsDone && spawns && spawns->GetCurrentSchedule() == schedule)
        spawnsDone = spawns->IsCurrentScheduleDone();
    const bool stepsDone = sequence.IsFinished() && sequence.IsStarted();
    // Completion is tested before advancing, so the change of sequence comes at the earliest one
    // tick after the last step.
    if (!spawnsDone || !stepsDone) {
        if (sequence.IsStarted()) {
            m_sequenceTime += seconds;
            sequence.Advance(m_sequenceTime, this);
        }
        return;
    }

    const bool wasHolding = m_holdingLast;
    ++m_currentSequence;
    if (m_currentSequence >= m_sequences.GetSize()) {
        // A negative loop setting repeats forever. With 2, the first pass ends at count 0, and 0 <
        // 1 starts another; the second ends at count 1, and 1 < 1 fails, so the last sequence is
        // held. Settings 0 and 1 both give a single pass.
        if (m_sequenceLoops < 0 || m_loopCount < m_sequenceLoops - 1) {
            m_currentSequence = 0;
            ++m_loopCount;
        } else {
            // Holding means replaying: each time the last sequence's steps finish, the index runs
            // past the end, returns here and the steps start again.
            m_currentSequence = m_sequences.GetSize() - 1;
            m_holdingLast = true;
        }
    }
    // Must come before the next StartSchedule, which it would otherwise undo; it also leaves no
    // old schedule current when the next sequence has none.
    if (spawns)
        spawns->ClearCurrentSchedule();
    StartSequence(m_currentSequence);
    RoomBossSequence& next = m_sequences[m_currentSequence];
    if (!m_holdingLast)
        std::fprintf(stderr, "Level: room boss \"%s\" sequence %u of %u starts\n", GetOwnerName(), m_currentSequence + 1,
                     m_sequences.GetSize());
    else if (!wasHolding)
        std::fprintf(stderr, "Level: room boss \"%s\" holds sequence %u of %u, without its spawns\n", GetOwnerName(),
                     m_currentSequence + 1, m_sequences.GetSize());
    if (spawns && next.GetSpawnSchedule().IsValid() && !m_holdingLast)
        spawns->StartSchedule(GetOwner(), next.GetSpawnSchedule());
}

// Called back from a sequence's Advance. Emerge, retract and animation steps are dropped without a
// log line when the target does not resolve or its game component is not a boss part.
void RoomBossCoordinator::RunStep(RoomBossStep& step)
{
    Object* const target = step.target.GetPtr();
    auto* const part = target ? dynamic_cast<RoomBossBaseComponent*>(target->GetGameComponent()) : nullptr;
    const char* const action = GetRoomBossActionName(step.action);
    switch (step.action) {
    case RoomBossStep::Emerge:
    case RoomBossStep::Retract:
        if (!part)
            return;
        std::fprintf(stderr, "Level: room boss \"%s\" step %d: \"%s\" \"%s\"\n", GetOwnerName(), step.row, action,
                     step.targetName.CStr());
        part->BeginEmergeOrRetract(step.action == RoomBossStep::Emerge);
        return;
    case RoomBossStep::Event: {
        GameEventManager* const events = GameEventManager::GetInstance();
        if (!events || !events->IsEventRegistered(step.eventId))
            return;
        std::fprintf(stderr, "Level: room boss \"%s\" step %d: \"%s\" \"%s\"\n", GetOwnerName(), step.row, action,
                     step.targetName.CStr());
        // The local trigger goes by the event id, while the message to the level service carries
        // the event's name.
        events->TriggerEvent(step.eventId);
        if (GameServices::IsAuthority()) {
            if (LevelService* const level = GameServices::Level())
                level->SendTriggerEvent(step.targetName);
        }
        return;
    }
    case RoomBossStep::AnimState:
        if (!part)
            return;
        std::fprintf(stderr, "Level: room boss \"%s\" step %d: \"%s\" \"%s\" \"%s\"\n", GetOwnerName(), step.row, action,
                     step.targetName.CStr(), step.animationParameter.CStr());
        part->ClientTurnOnScriptedAnimParam(step.animationParameter);
        return;
    default:
        return;
    }
}

void RoomBossCoordinator::OnOverlordKilled()
{
    if (m_finished)
        return;
    // Set on clients too, before the host check, and never reset, so a repeated event returns
    // early and the spawn cleanup runs once.
    m_finished = true;
    std::fprintf(stderr, "Level: room boss \"%s\" ends: the overlord was killed\n", GetOwnerName());
    if (!GameServices::IsAuthority())
        return;
    if (SpawnManager* const spawns = SpawnManager::GetInstance()) {
        spawns->ClearCurrentSchedule();
        spawns->DisableSpawnersAndKillRobots();
    }
}

// Does not look at the finished flag, so it also works after the fight has ended.
void RoomBossCoordinator::OnKillNonRoomBossRobots()
{
    if (!GameServices::IsAuthority())
        return;
    // Robots and spawners are collected first and acted on afterwards, so that destroying a robot
    // cannot disturb the walk over the live objects.
    Vector<Robot*, MemoryBudgets::Game> doomed;
    Vector<SpawnComponent*, MemoryBudgets::Game> spawners;
    for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
        if (object->IsPendingDeletion())
            continue;
        auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent());
        const RobotBehavior* const behavior = robot ? robot->GetBehavior() : nullptr;
        // A robot without a behaviour cannot be marked as a room-boss robot, so it is removed as
        // well.
        if (robot && !robot->IsDead() && (!behavior || !behavior->IsRoomBossRobot()))
            doomed.PushBack(robot);
        auto* const spawner = dynamic_cast<SpawnComponent*>(object->GetComponentByType(ComponentTypes::Spawn));
        if (spawner && spawner->GetType() != SpawnComponent::SpawnType::Scripted)
            spawners.PushBack(spawner);
    }
    std::fprintf(stderr, "Level: room boss \"%s\" removes %u robots and disables %u spawners\n", GetOwnerName(),
                 doomed.GetSize(), spawners.GetSize());
    for (Robot* const robot : doomed)
        robot->DestroyWithoutDeathEffects();
    for (SpawnComponent* const spawner : spawners)
        spawner->DisablePermanently();
}

// Clearing the flags makes a second call do nothing, which matters because both BeginShutdown and
// the destructor come through here.
void RoomBossCoordinator::StopListeningToEvents()
{
    if (m_listensToOverlordKilled)
        StopListeningToEvent(String(OverlordKilledEventName), this, &RoomBossCoordinator::OnOverlordKilled);
    if (m_listensToKillEvent)
        StopListeningToEvent(m_killEventName, this, &RoomBossCoordinator::OnKillNonRoomBossRobots);
    m_listensToOverlordKilled = false;
    m_listensToKillEvent = false;
}

void RoomBossCoordinator::BeginShutdown()
{
    // The callbacks are bound to this object, so they are removed before the base class shuts
    // down.
    StopListeningToEvents();
    for (RoomBossSequence& sequence : m_sequences)
        sequence.ReleaseEventNames();
    EventComponent::BeginShutdown();
}

Component* RoomBossCoordinator::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<RoomBossCoordinator>(object);
}

} // namespace Kestrum
