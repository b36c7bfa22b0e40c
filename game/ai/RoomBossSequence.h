#pragma once

#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/HString.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class Object;

// One timed step of a room-boss sequence: a row of its step file.
struct RoomBossStep {
    enum Action : std::int32_t { Emerge = 0, Retract = 1, Event = 2, AnimState = 3, UnknownAction = 4 };

    // "TargetName"; for an event step the full event name once the targets are found.
    String targetName;
    ObjectHandle target;
    // Seconds from the start of the sequence.
    float time = 0.0f;
    std::int32_t action = UnknownAction;
    std::int32_t eventId = -1;
    // The row key, 1 to MaxRows.
    std::int32_t row = 0;
    // "AnimParam" of an "AnimState" row.
    HString animationParameter;
};

// "Emerge", "Retract", "Event", "AnimState", "Unknown Action".
const char* GetRoomBossActionName(std::int32_t action);

// Runs the steps a sequence's advance reaches.
class RoomBossStepRunner {
public:
    virtual ~RoomBossStepRunner() = default;
    virtual void RunStep(RoomBossStep& step) = 0;
};

// The timed steps of one step file, sorted by time and then by row, and how far they have run. The file is a CSV
// table keyed by the row numbers "1" to "2000" with the columns "TargetName", "Time", "Action" ("Emerge",
// "Retract", "Event" or "AnimState", in any letter case) and, for "AnimState", "AnimParam". Every row left out is
// logged with the file and its row, and the other rows still load.
class RoomBossSequence {
public:
    static constexpr std::int32_t MaxRows = 2000;
    // A larger step file is not read.
    static constexpr std::uint32_t MaxFileSize = 1u << 20;

    // False, logged, when the file cannot be read, is larger than MaxFileSize, does not parse or holds no valid
    // step. Forgets the previous steps and the play either way.
    bool Load(const FilePath& file);
    // The same for the file's text; sourceName names it in messages.
    bool LoadText(const char* text, std::uint32_t size, const String& sourceName);

    // Plays the steps again from the beginning.
    void Start();
    // Runs, in order, every step not run yet whose time is at most now (seconds since the start); the first
    // advance after Start also runs the steps at 0 seconds and before. Nothing once finished; a null runner only
    // counts the steps as run.
    void Advance(float now, RoomBossStepRunner* runner);

    // Event steps take their full event name and hold it (registering it when the table does not have it, so
    // that a client takes the host's word for it); the other steps find their object by its name relative to the
    // context path (an "AnimState" step's part registers its parameter). A name that finds nothing leaves the
    // step without a target.
    void FindTargets(const Object& context);
    // Lets go of the event names FindTargets held.
    void ReleaseEventNames();

    std::uint32_t GetStepCount() const { return m_steps.GetSize(); }
    const RoomBossStep& GetStep(std::uint32_t index) const { return m_steps[index]; }
    // The steps that have run in this play.
    std::uint32_t GetStepsRun() const { return m_nextStep; }
    bool IsFinished() const { return m_finished; }
    bool IsStarted() const { return m_started; }
    float GetElapsed() const { return m_elapsed; }
    const FilePath& GetStepFile() const { return m_stepFile; }
    const FilePath& GetSpawnSchedule() const { return m_spawnSchedule; }
    void SetSpawnSchedule(const FilePath& schedule) { m_spawnSchedule = schedule; }

private:
    Vector<RoomBossStep, MemoryBudgets::Game> m_steps;
    bool m_finished = false;
    bool m_started = false;
    FilePath m_stepFile;
    float m_elapsed = 0.0f;
    FilePath m_spawnSchedule;
    // The first step not run yet in this play.
    std::uint32_t m_nextStep = 0;
    // The event names FindTargets holds.
    Vector<String, MemoryBudgets::Game> m_heldEventNames;
};

} // namespace Kestrum
