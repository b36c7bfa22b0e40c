#pragma once

#include "core/containers/Vector.h"
#include "game/ai/RoomBossSequence.h"
#include "world/components/EventComponent.h"

#include <cstdint>

namespace Kestrum {

class Component;
class Object;

// The level component that plays a room-boss fight: activated by its event, it runs up to 25 sequences of timed
// steps (emerge, retract, events, animation states), each optionally paired with a spawn schedule, until the
// overlord is killed. Host only; clients follow the parts it drives.
class RoomBossCoordinator : public EventComponent, private RoomBossStepRunner {
public:
    static constexpr std::int32_t MaxSequences = 25;
    // Raised when the overlord dies; ends the fight.
    static constexpr const char* OverlordKilledEventName = "global.Const_OverlordKilled";

    RoomBossCoordinator();
    ~RoomBossCoordinator() override;

    // The event keys, then "ScriptedOverlordSequence<n>" (step files) and "ScriptedSpawnSequence<n>" (spawn
    // schedules) for n = 1 to 25, "SequenceLoops", "HideParent" and "KillNonRoomBossRobotsEventName"; listens to
    // the overlord-killed event.
    void LoadSettings(const IniSection& section) override;
    // Listens to the kill event (scoped by the owner's path), finds the steps' targets relative to the owner's
    // path and, with "HideParent", hides the owner.
    void OnPostLoad() override;
    void ClientActivate() override;
    bool NeedsTick() const override { return true; }
    void Tick(float seconds) override;
    void BeginShutdown() override;

    // The overlord-killed callback: the fight is over; on the host the spawn manager's schedule is cleared and
    // its fight ended.
    void OnOverlordKilled();
    // The kill event's callback (host): every living robot that is not a room-boss robot goes without death
    // effects, and every spawner but the scripted ones is disabled.
    void OnKillNonRoomBossRobots();

    std::uint32_t GetSequenceCount() const { return m_sequences.GetSize(); }
    const RoomBossSequence& GetSequence(std::uint32_t index) const { return m_sequences[index]; }
    // -1 (all bits) before the first activation.
    std::uint32_t GetCurrentSequence() const { return m_currentSequence; }
    std::int32_t GetLoopCount() const { return m_loopCount; }
    std::int32_t GetSequenceLoops() const { return m_sequenceLoops; }
    float GetSequenceTime() const { return m_sequenceTime; }
    bool IsHoldingLast() const { return m_holdingLast; }
    bool IsFinished() const { return m_finished; }
    bool HidesParent() const { return m_hideParent; }
    const String& GetKillEventName() const { return m_killEventName; }
    // Appends a sequence loaded elsewhere (tests, tools), as the settings' next number would.
    void AddSequence(const RoomBossSequence& sequence) { m_sequences.PushBack(sequence); }

    // The factory's creator: a further component of the object.
    static Component* CreateForLevelObject(Object& object);
    // "RoomBoss" for the level-object factory.

private:
    void RunStep(RoomBossStep& step) override;
    // Starts sequence index: its steps from the beginning and the sequence clock from 0.
    void StartSequence(std::uint32_t index);
    void StopListeningToEvents();
    const char* GetOwnerName() const;

    float m_sequenceTime = 0.0f;
    std::int32_t m_sequenceLoops = -1;
    std::int32_t m_loopCount = -1;
    std::uint32_t m_currentSequence = static_cast<std::uint32_t>(-1);
    bool m_holdingLast = false;
    Vector<RoomBossSequence, MemoryBudgets::Game> m_sequences;
    bool m_hideParent = false;
    bool m_finished = false;
    String m_killEventName;
    bool m_listensToOverlordKilled = false;
    bool m_listensToKillEvent = false;
};

} // namespace Kestrum
