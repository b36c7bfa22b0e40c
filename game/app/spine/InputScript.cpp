/*
 * Turns a text script into a time-ordered list of input changes and replays it through the
 * platform's input injection. Parse builds the list, Begin switches injection on and rewinds, and
 * Advance moves the clock and hands due changes to Apply. Apply either injects a change at once or
 * leaves it pending until TakeTeleport or TakeShowFlow collects it. The static functions own one
 * process-wide script: StartActive creates it, AdvanceActive drives it and StopActive ends and
 * deletes it.
 */
#include "game/app/spine/InputScript.h"

#include "core/files/DiskSyncFile.h"
#include "core/memory/MemoryManager.h"
#include "engine/input/ButtonNames.h"
#include "platform/input/InputInjection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Kestrum {

namespace {

constexpr std::uint32_t PadSlot = 0;
// The width in the %63s conversions below must stay equal to this, since the buffers they fill
// hold MaxNameLength + 1 characters.
constexpr std::uint32_t MaxNameLength = 63;

struct NamedValue {
    const char* name;
    std::uint32_t value;
};

constexpr NamedValue PadButtons[] = {
    {"A", PlatformInput::PadA},
    {"B", PlatformInput::PadB},
    {"X", PlatformInput::PadX},
    {"Y", PlatformInput::PadY},
    {"Start", PlatformInput::PadStart},
    {"Back", PlatformInput::PadBack},
    {"LeftShoulder", PlatformInput::PadLeftShoulder},
    {"RightShoulder", PlatformInput::PadRightShoulder},
    {"LeftThumb", PlatformInput::PadLeftThumb},
    {"RightThumb", PlatformInput::PadRightThumb},
    {"DpadUp", PlatformInput::PadDpadUp},
    {"DpadDown", PlatformInput::PadDpadDown},
    {"DpadLeft", PlatformInput::PadDpadLeft},
    {"DpadRight", PlatformInput::PadDpadRight},
};

// The values index m_aPadAxes, and Apply reads the sticks from 0 to 3 and the triggers from 4 and
// 5, so both must change together.
constexpr NamedValue PadAxes[] = {
    {"LeftX", 0}, {"LeftY", 1}, {"RightX", 2}, {"RightY", 3}, {"LeftTrigger", 4}, {"RightTrigger", 5},
};

// Names are compared with their case, so "start" does not find "Start". On a miss the value is
// left as it was.
template <std::size_t Count>
bool FindNamed(const NamedValue (&table)[Count], const char* name, std::uint32_t& value)
{
    for (const NamedValue& entry : table) {
        if (std::strcmp(entry.name, name) == 0) {
            value = entry.value;
            return true;
        }
    }
    return false;
}

// The keyboard's key number of a button name as the bindings write it.
bool FindKeyNumber(const char* name, std::uint32_t& keyNumber)
{
    const ButtonCode code = GetKeyCodeFromName(String(name));
    if (code == ButtonUnknown)
        return false;
    // There is no direct way back from a code here, so the key numbers are tried in turn and the
    // lowest one that gives the code wins. Staying below 256 lets Apply narrow the number to eight
    // bits without loss.
    for (std::uint32_t key = 1; key < 256; ++key) {
        if (GetButtonCodeFromScanCode(key) == code) {
            keyNumber = key;
            return true;
        }
    }
    return false;
}

// Maps -1 to 1 onto -32767 to 32767, symmetric around zero. Values beyond are clamped first, which
// keeps the cast in range; 0.5 gives 16383.5 and rounds to 16384.
std::int16_t StickValue(const float value)
{
    return static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

// Maps 0 to 1 onto 0 to 255: 0.5 gives 127.5 and rounds to 128, and a negative value counts as
// released.
std::uint8_t TriggerValue(const float value)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// Returns a reference to the pointer, so that StartActive and StopActive can replace it through
// the same function that readers use.
InputScript*& ActiveScript()
{
    static InputScript* active = nullptr;
    return active;
}

} // namespace

void InputScript::Clear()
{
    m_aChanges.Clear();
    m_uNext = 0;
    m_sMissionAdventure = String();
    m_iMissionIndex = 0;
    m_uPlayersAwaited = 0;
    m_uPeersAwaited = 0;
}

// Reads the text line by line, trying the forms in turn: mission, players, peers, show, teleport,
// then the four input kinds. A form that does not fit falls through to the next, and a line that
// fits none is refused with its number. When a mission, players or peers line is repeated, the
// last one counts.
bool InputScript::Parse(const String& text, String& error)
{
    Clear();
    // A refused script keeps nothing: what the lines give is taken only once every line was read.
    Vector<Change, MemoryBudgets::Game> changes;
    String missionAdventure;
    std::int32_t missionIndex = 0;
    std::uint32_t playersAwaited = 0;
    std::uint32_t peersAwaited = 0;
    const char* cursor = text.CStr();
    std::uint32_t lineNumber = 0;
    while (*cursor) {
        const char* const end = std::strchr(cursor, '\n');
        const std::size_t length = end ? static_cast<std::size_t>(end - cursor) : std::strlen(cursor);
        ++lineNumber;
        // Zero-filled, so the copied characters are terminated without a further write. That is
        // why a line may have at most 255 characters.
        char line[256] = {};
        if (length >= sizeof(line)) {
            error.Printf("line %u: longer than %u characters", lineNumber, static_cast<unsigned>(sizeof(line) - 1));
            return false;
        }
        std::memcpy(line, cursor, length);
        cursor += length + (end ? 1 : 0);

        char kind[MaxNameLength + 1] = {};
        char name[MaxNameLength + 1] = {};
        // Catches trailing text: a surplus word raises the count sscanf returns by one, so the
        // exact comparisons below reject the line. A trailing carriage return is white space and
        // does not count.
        char extra[2] = {};
        float time = 0.0f;
        float value = 0.0f;
        const char* first = line;
        while (*first == ' ' || *first == '\t' || *first == '\r')
            ++first;
        if (*first == '\0' || *first == '#')
            continue;
        int lineMissionIndex = 0;
        // A negative index is not taken here; the line then reaches the general form, where
        // "mission" is no number, and is refused.
        if (std::sscanf(first, "mission %63s %d %1s", name, &lineMissionIndex, extra) == 2 && lineMissionIndex >= 0) {
            missionAdventure = String(name);
            missionIndex = lineMissionIndex;
            continue;
        }
        if (std::strncmp(first, "players", 7) == 0 && (first[7] == ' ' || first[7] == '\t')) {
            unsigned count = 0;
            // %u accepts a minus sign and wraps the number to a large one, which the upper limit
            // then refuses.
            if (std::sscanf(first, "players %u %1s", &count, extra) != 1 || count < 1 || count > 4) {
                error.Printf("line %u: expected \"players <1 to 4>\"", lineNumber);
                return false;
            }
            playersAwaited = count;
            continue;
        }
        if (std::strncmp(first, "peers", 5) == 0 && (first[5] == ' ' || first[5] == '\t')) {
            unsigned count = 0;
            if (std::sscanf(first, "peers %u %1s", &count, extra) != 1 || count < 1 || count > 3) {
                error.Printf("line %u: expected \"peers <1 to 3>\"", lineNumber);
                return false;
            }
            peersAwaited = count;
            continue;
        }
        Change show;
        show.kind = Kind::Show;
        char flow[64] = {};
        // On a line such as "1.5 key W 1" the time is read but the word "show" does not match, so
        // the result is 1 and the later forms get their turn.
        if (std::sscanf(first, "%f show %63s %1s", &show.time, flow, extra) == 2) {
            // %f also reads "inf" and "nan". A NaN time would break the ordering the sort needs,
            // and an infinite one would never come due.
            if (!std::isfinite(show.time) || show.time < 0.0f) {
                error.Printf("line %u: expected \"<seconds> show <flow>\"", lineNumber);
                return false;
            }
            show.flow = String(flow);
            changes.PushBack(show);
            continue;
        }
        Change teleport;
        teleport.kind = Kind::Teleport;
        if (std::sscanf(first, "%f teleport %f %f %f %1s", &teleport.time, &teleport.position[0], &teleport.position[1],
                        &teleport.position[2], extra) == 4) {
            if (!std::isfinite(teleport.time) || teleport.time < 0.0f || !std::isfinite(teleport.position[0]) ||
                !std::isfinite(teleport.position[1]) || !std::isfinite(teleport.position[2])) {
                error.Printf("line %u: expected \"<seconds> teleport <x> <y> <z>\" with finite numbers", lineNumber);
                return false;
            }
            changes.PushBack(teleport);
            continue;
        }
        const int read = std::sscanf(first, "%f %63s %63s %f %1s", &time, kind, name, &value, extra);
        Change change;
        change.time = time;
        change.value = value;
        // Once this is false every branch below is skipped down to the last, so a kind is looked
        // at only when all four fields were read and the numbers are finite.
        bool known = read == 4 && std::isfinite(time) && time >= 0.0f && std::isfinite(value);
        if (known && std::strcmp(kind, "key") == 0) {
            change.kind = Kind::Key;
            known = FindKeyNumber(name, change.target);
        } else if (known && std::strcmp(kind, "mouse") == 0) {
            change.kind = Kind::MouseButton;
            unsigned button = 0;
            known = std::sscanf(name, "%u", &button) == 1 && button < PlatformInput::MouseButtonCount;
            change.target = button;
        } else if (known && std::strcmp(kind, "button") == 0) {
            change.kind = Kind::PadButton;
            known = FindNamed(PadButtons, name, change.target);
        } else if (known && std::strcmp(kind, "axis") == 0) {
            // The value's range is not checked here; Apply clamps it when it builds the pad state.
            change.kind = Kind::PadAxis;
            known = FindNamed(PadAxes, name, change.target);
        } else {
            known = false;
        }
        if (!known) {
            error.Printf("line %u: expected \"<seconds> key|mouse|button|axis <name> <value>\"", lineNumber);
            return false;
        }
        changes.PushBack(change);
    }
    // Advance stops at the first change not yet due, so the list must be in time order. The stable
    // sort keeps changes with equal times in the order of their lines.
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.time < b.time; });
    m_aChanges = changes;
    m_sMissionAdventure = missionAdventure;
    m_iMissionIndex = missionIndex;
    m_uPlayersAwaited = playersAwaited;
    m_uPeersAwaited = peersAwaited;
    return true;
}

// A file that cannot be opened also drops whatever was parsed before, as a refused script does.
// Otherwise the lines are joined with newlines again so that Parse can count them.
bool InputScript::Load(const String& path, String& error)
{
    DiskSyncFile file(path, OpenMode::Read);
    if (!file.Open()) {
        Clear();
        error.Printf("cannot open %s", path.CStr());
        return false;
    }
    String text;
    String line;
    while (file.ReadLine(line)) {
        text += line;
        text += String("\n");
    }
    return Parse(text, error);
}

// Rewinds the clock and the list but keeps the parsed changes, so a script can be run again. Call
// it after Parse or Load; until then Advance does nothing.
void InputScript::Begin()
{
    PlatformInput::BeginInjection();
    PlatformInput::InjectPadState(PadSlot, PlatformInput::PadState());
    m_uPadButtons = 0;
    std::fill(std::begin(m_aPadAxes), std::end(m_aPadAxes), 0.0f);
    m_fTime = 0.0f;
    m_uNext = 0;
    m_bTeleportPending = false;
    m_sPendingShowFlow.Clear();
    m_bStarted = true;
}

// Keys and mouse buttons are injected one by one, but a pad is injected as a whole state. The held
// buttons and axes are therefore remembered here and sent again with each pad change: with A held,
// an axis line "LeftX 0.5" sends the A bit together with thumbLX 16384.
void InputScript::Apply(const Change& change)
{
    switch (change.kind) {
    case Kind::Key:
        PlatformInput::InjectKey(static_cast<std::uint8_t>(change.target), change.value != 0.0f);
        return;
    case Kind::MouseButton:
        PlatformInput::InjectMouseButton(change.target, change.value != 0.0f);
        return;
    case Kind::PadButton:
        m_uPadButtons = change.value != 0.0f ? static_cast<std::uint16_t>(m_uPadButtons | change.target)
                                             : static_cast<std::uint16_t>(m_uPadButtons & ~change.target);
        break;
    case Kind::PadAxis:
        m_aPadAxes[change.target] = change.value;
        break;
    case Kind::Teleport:
        // One slot only: a second teleport that comes due before the first is taken replaces it.
        // The same holds for a flow.
        std::copy(std::begin(change.position), std::end(change.position), std::begin(m_aTeleport));
        m_bTeleportPending = true;
        return;
    case Kind::Show:
        m_sPendingShowFlow = change.flow;
        return;
    }
    PlatformInput::PadState pad;
    pad.buttons = m_uPadButtons;
    pad.thumbLX = StickValue(m_aPadAxes[0]);
    pad.thumbLY = StickValue(m_aPadAxes[1]);
    pad.thumbRX = StickValue(m_aPadAxes[2]);
    pad.thumbRY = StickValue(m_aPadAxes[3]);
    pad.leftTrigger = TriggerValue(m_aPadAxes[4]);
    pad.rightTrigger = TriggerValue(m_aPadAxes[5]);
    PlatformInput::InjectPadState(PadSlot, pad);
}

std::uint32_t InputScript::Advance(const float dt)
{
    if (!m_bStarted)
        return 0;
    // A negative or non-finite step leaves the clock alone, so it cannot run backwards or turn
    // into NaN. Changes already due are still applied.
    if (std::isfinite(dt) && dt > 0.0f)
        m_fTime += dt;
    // A long frame can bring a press and its release due together: the release waits for the next frame, so the
    // game reads every press for at least one frame (the changes after it wait with it, in order).
    std::uint32_t applied = 0;
    // Marks where this call began, so the inner loop compares with the changes applied in this
    // call and not with older ones. With a press at 1.0 and a release at 1.02, a step from 0.9 to
    // 1.1 applies the press and returns 1; the next call applies the release.
    const std::uint32_t first = m_uNext;
    while (m_uNext < m_aChanges.GetSize() && m_aChanges[m_uNext].time <= m_fTime) {
        const Change& change = m_aChanges[m_uNext];
        for (std::uint32_t earlier = first; earlier < m_uNext; ++earlier)
            if (m_aChanges[earlier].kind == change.kind && m_aChanges[earlier].target == change.target &&
                change.kind != Kind::Teleport && change.kind != Kind::Show)
                return applied;
        Apply(change);
        ++m_uNext;
        ++applied;
    }
    return applied;
}

// An empty name means that nothing is pending, which works because a parsed flow has at least one
// character. On false the argument is left unchanged.
bool InputScript::TakeShowFlow(String& flow)
{
    if (m_sPendingShowFlow.IsEmpty())
        return false;
    flow = m_sPendingShowFlow;
    m_sPendingShowFlow.Clear();
    return true;
}

bool InputScript::TakeTeleport(float (&position)[3])
{
    // A separate flag is needed because every position, the origin included, is a valid target.
    if (!m_bTeleportPending)
        return false;
    m_bTeleportPending = false;
    std::copy(std::begin(m_aTeleport), std::end(m_aTeleport), std::begin(position));
    return true;
}

// Does nothing unless Begin ran, so injection is ended once for each start even when this is
// called twice.
void InputScript::End()
{
    if (!m_bStarted)
        return;
    m_bStarted = false;
    PlatformInput::EndInjection();
}

InputScript* InputScript::GetActive()
{
    return ActiveScript();
}

// The previous script is stopped first, even if the new one then fails to load, so a failure
// leaves none active. Pointers obtained from GetActive before this call are no longer valid.
bool InputScript::StartActive(const String& path)
{
    StopActive();
    InputScript* const script = new (MemoryBudgets::Game) InputScript();
    String error;
    // The engine works in its own folder by now: a relative path is taken from where the run started.
    String full = path;
    const char* const startFolder = std::getenv("PWD");
    // With PWD set to "/run", "walk.txt" becomes "/run/walk.txt". An absolute path, or an unset or
    // empty PWD, leaves the path as given.
    if (!path.StartsWith(String("/")) && startFolder && *startFolder)
        full.Printf("%s/%s", startFolder, path.CStr());
    if (!script->Load(full, error)) {
        std::fprintf(stderr, "Corvane: the input script is not used: %s\n", error.CStr());
        delete script;
        return false;
    }
    // The script is made active only after it has loaded and begun, so GetActive hands out a
    // running one.
    script->Begin();
    ActiveScript() = script;
    std::fprintf(stderr, "Corvane: input script %s: %u changes\n", path.CStr(), script->GetChangeCount());
    return true;
}

void InputScript::AdvanceActive(const float dt)
{
    if (InputScript* const script = ActiveScript())
        script->Advance(dt);
}

void InputScript::StopActive()
{
    InputScript*& script = ActiveScript();
    if (!script)
        return;
    // The class has no destructor that ends injection, so this must come before the delete.
    script->End();
    delete script;
    script = nullptr;
}

} // namespace Kestrum
