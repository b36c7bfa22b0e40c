/*
 * Turns the text of a step file into a list of timed steps and plays them against a clock. Load
 * reads the file and hands its text to LoadText, which parses the table, lets ScanRowKeys find the
 * usable row numbers, keeps the valid rows and sorts them. Start rewinds the play, and Advance
 * moves m_nextStep through the sorted list, handing the steps it passes to the runner. FindTargets
 * belongs after loading, since it fills in targets and event ids in the loaded steps, and
 * ReleaseEventNames gives back the event names it acquired.
 */
#include "game/ai/RoomBossSequence.h"

#include "core/events/GameEventManager.h"
#include "core/files/FileManager.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "game/ai/RoomBossComponents.h"
#include "world/components/EventNames.h"
#include "world/scene/SceneManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// Indexed by the RoomBossStep::Action values, so a new action needs its name at the same position.
// The last entry is the fallback of GetRoomBossActionName.
const char* const ActionNames[] = {"Emerge", "Retract", "Event", "AnimState", "Unknown Action"};

CSVTableKey MakeCellKey(const String& rowText, const char* column)
{
    CSVTableKey key;
    key.Add(rowText);
    key.Add(String(column));
    return key;
}

bool IsLineEnd(const char c) { return c == '\n' || c == '\f'; }

bool IsBlank(const char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The row keys of the file's data lines as the CSV reader sees them (lines end at a line feed or form feed; text
// after the last is not read; the first cell is the key). Keys that are not row numbers 1 to MaxRows are logged
// here, since the table is read by those numbers only; seen[r] tells whether row r is in the file.
void ScanRowKeys(const char* text, const std::uint32_t size, const String& sourceName, Vector<bool, MemoryBudgets::Game>& seen)
{
    seen.Clear();
    seen.Resize(RoomBossSequence::MaxRows + 1, false);
    const char* const end = text + size;
    const char* line = text;
    std::uint32_t lineNumber = 0;
    for (const char* cursor = text; cursor < end; ++cursor) {
        if (!IsLineEnd(*cursor))
            continue;
        const char* first = line;
        const char* const lineEnd = cursor;
        line = cursor + 1;
        if (lineNumber++ == 0)
            continue;
        const char* keyEnd = first;
        while (keyEnd < lineEnd && *keyEnd != ',')
            ++keyEnd;
        while (first < keyEnd && IsBlank(*first))
            ++first;
        const char* last = keyEnd;
        while (last > first && IsBlank(*(last - 1)))
            --last;
        // A line of only blanks and commas is passed over silently, while ",,Emerge" is logged
        // because it holds data that no key can reach.
        if (first == last) {
            const char* rest = keyEnd;
            while (rest < lineEnd && (IsBlank(*rest) || *rest == ','))
                ++rest;
            if (rest < lineEnd)
                std::fprintf(stderr, "Level: room boss step file \"%s\" line %u has no row key; not read\n",
                             sourceName.CStr(), lineNumber);
            continue;
        }
        std::uint32_t row = 0;
        // A leading zero is refused because LoadText looks rows up by the text that %d prints: row
        // 7 is read as "7", and "07" is a different key.
        bool number = *first != '0';
        for (const char* c = first; number && c < last; ++c) {
            number = *c >= '0' && *c <= '9';
            // Digits stop being added once row is above MaxRows, which keeps a long key from
            // overflowing: "99999999" stops at 9999 and is still reported as too high. The digit
            // test goes on, so "9999x" is reported as not a row number.
            if (number && row <= static_cast<std::uint32_t>(RoomBossSequence::MaxRows))
                row = row * 10 + static_cast<std::uint32_t>(*c - '0');
        }
        const String key(first, static_cast<std::uint32_t>(last - first));
        if (!number) {
            std::fprintf(stderr, "Level: room boss step file \"%s\" line %u: row key \"%s\" is not a row number; not read\n",
                         sourceName.CStr(), lineNumber, key.CStr());
        } else if (row > static_cast<std::uint32_t>(RoomBossSequence::MaxRows)) {
            std::fprintf(stderr, "Level: room boss step file \"%s\" row %s is above %d; not read\n", sourceName.CStr(),
                         key.CStr(), RoomBossSequence::MaxRows);
        } else if (seen[row]) {
            std::fprintf(stderr, "Level: room boss step file \"%s\" row %u appears again on line %u; the first is kept\n",
                         sourceName.CStr(), row, lineNumber);
        } else {
            seen[row] = true;
        }
    }
}

// Leaves action as it was on false. The loop ends at AnimState, so the text "Unknown Action" is
// not accepted as an action.
bool ParseAction(const String& text, std::int32_t& action)
{
    for (std::int32_t index = RoomBossStep::Emerge; index <= RoomBossStep::AnimState; ++index) {
        if (text.CompareASCIICaseInsensitive(ActionNames[index]) == 0) {
            action = index;
            return true;
        }
    }
    return false;
}

} // namespace

const char* GetRoomBossActionName(const std::int32_t action)
{
    return action >= RoomBossStep::Emerge && action <= RoomBossStep::UnknownAction ? ActionNames[action]
                                                                                   : ActionNames[RoomBossStep::UnknownAction];
}

bool RoomBossSequence::Load(const FilePath& file)
{
    m_steps.Clear();
    m_finished = false;
    m_started = false;
    m_nextStep = 0;
    m_stepFile = file;
    const String name = file.IsValid() ? String(file.GetPathCStr()) + FileType::GetExtension(file.GetFileType()) : String();
    const FileManager* const files = FileManager::GetInstance();
    if (!file.IsValid() || !files || !files->Exists(file)) {
        std::fprintf(stderr, "Level: room boss step file \"%s\" cannot be read\n", name.CStr());
        return false;
    }
    const std::uint64_t fileSize = files->GetFileSize(file);
    if (fileSize > MaxFileSize) {
        std::fprintf(stderr, "Level: room boss step file \"%s\" holds %llu bytes, more than %u; not read\n",
                     name.CStr(), static_cast<unsigned long long>(fileSize), MaxFileSize);
        return false;
    }
    void* buffer = nullptr;
    std::uint32_t size = 0;
    if (!files->ReadAll(file, buffer, size, 4, MemoryBudgets::Game, MaxFileSize)) {
        std::fprintf(stderr, "Level: room boss step file \"%s\" cannot be read\n", name.CStr());
        return false;
    }
    const bool loaded = LoadText(static_cast<const char*>(buffer), size, name);
    // The buffer is freed whatever LoadText returned, so the steps must not keep pointers into its
    // text.
    MemoryManager::Deallocate(buffer);
    // LoadText has cleared m_stepFile, as text alone has no file, so the path is set again here,
    // also after a failed load.
    m_stepFile = file;
    return loaded;
}

bool RoomBossSequence::LoadText(const char* const text, const std::uint32_t size, const String& sourceName)
{
    m_steps.Clear();
    m_finished = false;
    m_started = false;
    m_nextStep = 0;
    m_elapsed = 0.0f;
    m_stepFile = FilePath();
    if (size > MaxFileSize) {
        std::fprintf(stderr, "Level: room boss step file \"%s\" holds %u bytes, more than %u; not read\n",
                     sourceName.CStr(), size, MaxFileSize);
        return false;
    }
    CSVTable table;
    CSVFile reader;
    // The null test comes first, so neither the parser nor ScanRowKeys, which walks the raw
    // pointer, gets a null text.
    if (!text || !reader.ParseText(table, text, size, 1, 0, sourceName)) {
        std::fprintf(stderr, "Level: room boss step file \"%s\" does not parse\n", sourceName.CStr());
        return false;
    }
    Vector<bool, MemoryBudgets::Game> seen;
    ScanRowKeys(text, size, sourceName, seen);
    char rowText[16];
    for (std::int32_t row = 1; row <= MaxRows; ++row) {
        if (!seen[static_cast<std::uint32_t>(row)])
            continue;
        std::snprintf(rowText, sizeof(rowText), "%d", row);
        const String key(rowText);
        const auto dropped = [&](const char* why) {
            std::fprintf(stderr, "Level: room boss step file \"%s\" row %d %s; the row is left out\n",
                         sourceName.CStr(), row, why);
        };
        RoomBossStep step;
        step.row = row;
        String action;
        if (!table.GetString(MakeCellKey(key, "TargetName"), step.targetName) || step.targetName.IsEmpty()) {
            dropped("has no \"TargetName\"");
            continue;
        }
        if (!table.GetFloat(MakeCellKey(key, "Time"), step.time)) {
            dropped("has no number in \"Time\"");
            continue;
        }
        // A NaN is neither less than nor equal to another time, which would break the ordering
        // std::sort relies on, and in Advance it would hold up every step behind it. A positive
        // infinite time could not be reached by a finite clock.
        if (!std::isfinite(step.time)) {
            dropped("has a \"Time\" that is not finite");
            continue;
        }
        if (!table.GetString(MakeCellKey(key, "Action"), action) || action.IsEmpty()) {
            dropped("has no \"Action\"");
            continue;
        }
        if (!ParseAction(action, step.action)) {
            std::fprintf(stderr, "Level: room boss step file \"%s\" row %d has the unknown action \"%s\"; the row is left out\n",
                         sourceName.CStr(), row, action.CStr());
            continue;
        }
        // Only "AnimState" rows need "AnimParam"; in other rows the column is not read.
        if (step.action == RoomBossStep::AnimState) {
            String parameter;
            if (!table.GetString(MakeCellKey(key, "AnimParam"), parameter) || parameter.IsEmpty()) {
                dropped("is an \"AnimState\" without \"AnimParam\"");
                continue;
            }
            step.animationParameter = HString(parameter);
        }
        m_steps.PushBack(step);
    }
    // Equal times keep the order of their rows, whatever the sort does.
    std::sort(m_steps.begin(), m_steps.end(), [](const RoomBossStep& left, const RoomBossStep& right) {
        return left.time < right.time || (left.time == right.time && left.row < right.row);
    });
    if (m_steps.IsEmpty()) {
        std::fprintf(stderr, "Level: room boss step file \"%s\" holds no valid step\n", sourceName.CStr());
        return false;
    }
    return true;
}

void RoomBossSequence::Start()
{
    m_finished = false;
    m_started = true;
    m_elapsed = 0.0f;
    m_nextStep = 0;
}

void RoomBossSequence::Advance(const float now, RoomBossStepRunner* const runner)
{
    if (m_finished)
        return;
    m_elapsed = now;
    // With steps at 0, 1.5, 1.5 and 4 seconds, an advance to 2 runs the first three and leaves
    // m_nextStep at 3; an advance to 4 or later runs the last and finishes. A long gap between
    // calls therefore runs all the due steps in one call.
    while (m_nextStep < m_steps.GetSize() && m_steps[m_nextStep].time <= now) {
        // The index moves on before the call, so the runner already sees this step counted by
        // GetStepsRun. It gets a reference into m_steps and must not load the sequence again from
        // inside RunStep.
        RoomBossStep& step = m_steps[m_nextStep++];
        if (runner)
            runner->RunStep(step);
    }
    // An empty list finishes at the first advance.
    m_finished = m_nextStep >= m_steps.GetSize();
}

void RoomBossSequence::FindTargets(const Object& context)
{
    GameEventManager* const events = GameEventManager::GetInstance();
    // If the context's owner is not a scene manager, scene is null and each non-event step is
    // logged as naming no object.
    const auto* const scene = dynamic_cast<const SceneManager*>(context.GetOwner());
    for (RoomBossStep& step : m_steps) {
        step.target = ObjectHandle();
        if (step.action == RoomBossStep::Event) {
            // A step that already has its id is left alone. A second call would otherwise qualify
            // the full name again and acquire it once more.
            if (step.eventId != GameEventManager::InvalidEventId)
                continue;
            step.targetName = QualifyEventName(step.targetName, &context);
            step.eventId = events ? events->AcquireEventName(step.targetName) : GameEventManager::InvalidEventId;
            // One entry is kept per successful acquire, so two steps with the same event name are
            // released twice.
            if (step.eventId != GameEventManager::InvalidEventId)
                m_heldEventNames.PushBack(step.targetName);
            continue;
        }
        const Object* const target = scene ? scene->FindObjectByPath(step.targetName, context.GetPath()) : nullptr;
        if (!target) {
            std::fprintf(stderr, "Level: room boss \"%s\" step file row %d: \"%s\" names no object\n",
                         context.GetShortName().CStr(), step.row, step.targetName.CStr());
            continue;
        }
        step.target = target->GetHandle();
        auto* const part = dynamic_cast<RoomBossBaseComponent*>(target->GetGameComponent());
        if (step.action == RoomBossStep::AnimState && part)
            part->RegisterScriptedAnimParam(step.animationParameter);
    }
}

// Works from its own list of names and not from m_steps, because Load clears the steps but not
// that list, so names held for an earlier file are still let go.
void RoomBossSequence::ReleaseEventNames()
{
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        for (const String& name : m_heldEventNames)
            events->ReleaseEventName(name);
    }
    m_heldEventNames.Clear();
}

} // namespace Kestrum
