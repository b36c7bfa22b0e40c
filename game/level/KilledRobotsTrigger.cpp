/*
 * Decides when a group of robots named by tags and spawners in the level data is dealt with.
 * Loading fills the tag table and hooks two global robot events; the post-load step resolves the
 * spawner names and adds the tags those spawners give, so it has to follow loading. After that the
 * events drive everything: a tag update can mark a watched robot as seen, while a kill raises the
 * counts and then asks CanTrigger whether to activate. The destructor unhooks the events.
 */
#include "game/level/KilledRobotsTrigger.h"

#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/level/SpawnComponent.h"
#include "game/level/SpawnManager.h"
#include "game/robots/Robot.h"
#include "world/components/LevelComponentFactory.h"

#include <cstdio>

namespace Kestrum {

namespace {

// Finds the robot event, registering it with one robot argument when the table does not hold it yet.
std::int32_t FindOrRegisterRobotEvent(GameEventManager& events, const char* const name)
{
    const std::int32_t found = events.FindEvent(String(name));
    // A known id is not enough: an entry can be found without being registered, and then it is
    // registered here.
    if (found >= 0 && events.IsEventRegistered(found))
        return found;
    return events.RegisterTypedEvent<Robot*>(String(name));
}

// Exactly one argument, a robot.
bool CarriesOneRobot(const GameEventManager& events, const std::int32_t id)
{
    // An event of this name may already be registered with other arguments. The handlers take one
    // Robot*, so a mismatched entry must not be hooked.
    const GameEventManager::EventEntry* const entry = events.GetEntry(id);
    return entry && entry->state == GameEventManager::Registered && entry->argumentCount == 1 &&
           entry->argumentTypes[0] == EventArgumentCode<Robot*>;
}

// A signed decimal number from the start of the text, capped at the bound; false when it does not begin with one.
bool ReadLeadingCount(const String& text, const std::int32_t bound, std::int32_t& count)
{
    const char* cursor = text.CStr();
    const bool negative = *cursor == '-';
    if (*cursor == '-' || *cursor == '+')
        ++cursor;
    if (*cursor < '0' || *cursor > '9')
        return false;
    std::int64_t value = 0;
    for (; *cursor >= '0' && *cursor <= '9'; ++cursor) {
        // Digits past the bound are read but no longer added, so a long number cannot overflow.
        // With a bound of 100000, "1234567" stops growing at 123456 and is then cut to 100000.
        if (value <= bound)
            value = value * 10 + (*cursor - '0');
    }
    if (value > bound)
        value = bound;
    count = static_cast<std::int32_t>(negative ? -value : value);
    return true;
}

} // namespace

KilledRobotsTrigger::KilledRobotsTrigger()
    : TriggerComponentBase(ComponentTypes::KilledRobotsTrigger, String("KilledRobotsTrigger"))
{
    SetMaxTriggerCount(1);
}

KilledRobotsTrigger::~KilledRobotsTrigger()
{
    // The event table was given this object's address, so the callbacks must go before the object
    // does.
    StopListeningToRobots();
}

bool KilledRobotsTrigger::ParseRobotTag(const String& piece, String& tag, std::int32_t& required)
{
    required = EveryRobot;
    if (piece.Find('(') == String::NotFound) {
        tag = piece;
        return !tag.IsEmpty();
    }
    String rest;
    // Blanks go everywhere, also inside the name: "(Big Bot, 2)" becomes "BigBot,2", giving the
    // tag "BigBot" and a count of 2.
    for (const char* cursor = piece.CStr(); *cursor; ++cursor) {
        if (*cursor != '(' && *cursor != ')' && *cursor != ' ' && *cursor != '\t')
            rest += String(cursor, 1);
    }
    const std::uint32_t comma = rest.Find(',');
    // A comma at the very end does not split: "(Tag,)" leaves "Tag,", where the comma is at 3 and
    // the size is 4, so the piece is taken whole.
    if (comma != String::NotFound && comma + 1 < rest.GetSize()) {
        tag = rest.Substring(0, comma);
        std::int32_t count = EveryRobot;
        // A count of 0 stays 0, yet CanTrigger handles it like EveryRobot because it tests for
        // counts above zero.
        if (ReadLeadingCount(rest.Substring(comma + 1), MaxRequiredKills, count))
            required = count < 0 ? EveryRobot : count;
    } else {
        tag = piece;
    }
    return !tag.IsEmpty();
}

void KilledRobotsTrigger::LoadSettings(const IniSection& section)
{
    TriggerComponentBase::LoadSettings(section);
    Vector<String, MemoryBudgets::Game> pieces;
    if (section.GetValue(String("RobotTags"), pieces)) {
        for (const String& piece : pieces) {
            String tag;
            std::int32_t required = EveryRobot;
            if (ParseRobotTag(piece, tag, required))
                AddTag(tag, required);
        }
    }
    section.GetValue(String("Spawners"), m_spawnerNames);
    String schedule;
    if (section.GetValue(String("ScriptedSpawnSequence"), schedule))
        m_spawnSchedule = schedule.IsEmpty() ? FilePath() : FilePath::CreateConfigFilePath(schedule);
    ListenToRobots();
}

void KilledRobotsTrigger::OnPostLoad()
{
    TriggerComponentBase::OnPostLoad();
    // Emptied first, so a repeated call does not list a spawner twice; repeated tags are dropped
    // by AddTag.
    m_spawners.Clear();
    const SpawnManager* const spawns = SpawnManager::GetInstance();
    if (!spawns || m_spawnerNames.IsEmpty())
        return;
    Vector<SpawnComponent*, MemoryBudgets::Game> found;
    spawns->FindSpawners(m_spawnerNames, GetOwner(), found);
    for (SpawnComponent* const spawner : found) {
        const Object* const owner = spawner ? spawner->GetOwner() : nullptr;
        if (!owner)
            continue;
        m_spawners.PushBack(WatchedSpawner{owner->GetHandle(), spawner});
        // A tag already read from "RobotTags" keeps its own required count, since AddTag ignores a
        // second record.
        for (const String& tag : spawner->GetRobotTags())
            AddTag(tag, EveryRobot);
    }
}

void KilledRobotsTrigger::AddTag(const String& tag, const std::int32_t required)
{
    if (tag.IsEmpty())
        return;
    const HString name(tag);
    // Tested before the limit, so a repeated tag on a full table is dropped without a message.
    if (FindTag(name))
        return;
    if (m_tags.GetSize() >= MaxTags) {
        const Object* const owner = GetOwner();
        std::fprintf(stderr, "Level: killed-robots trigger \"%s\" watches at most %u tags; \"%s\" is left out\n",
                     owner ? owner->GetShortName().CStr() : "", MaxTags, tag.CStr());
        return;
    }
    m_tags.PushBack(TagRecord{name, required, 0});
}

const KilledRobotsTrigger::TagRecord* KilledRobotsTrigger::FindTag(const HString tag) const
{
    for (const TagRecord& record : m_tags) {
        if (record.tag == tag)
            return &record;
    }
    return nullptr;
}

void KilledRobotsTrigger::ListenToRobots()
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events || IsListeningToRobots())
        return;
    const std::int32_t killed = FindOrRegisterRobotEvent(*events, "RobotKilled");
    const std::int32_t updated = FindOrRegisterRobotEvent(*events, "RobotTagUpdated");
    // The id is stored after the callback was accepted, so StopListeningToRobots removes just what
    // was added.
    if (CarriesOneRobot(*events, killed) && events->AddCallback(killed, this, &KilledRobotsTrigger::OnRobotKilled))
        m_killedEventId = killed;
    if (CarriesOneRobot(*events, updated) &&
        events->AddCallback(updated, this, &KilledRobotsTrigger::OnRobotTagUpdated))
        m_tagUpdatedEventId = updated;
}

void KilledRobotsTrigger::StopListeningToRobots()
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (events && m_killedEventId >= 0)
        events->RemoveCallback(m_killedEventId, this, &KilledRobotsTrigger::OnRobotKilled);
    if (events && m_tagUpdatedEventId >= 0)
        events->RemoveCallback(m_tagUpdatedEventId, this, &KilledRobotsTrigger::OnRobotTagUpdated);
    m_killedEventId = -1;
    m_tagUpdatedEventId = -1;
}

void KilledRobotsTrigger::OnRobotKilled(Robot* const robot)
{
    if (robot) {
        for (TagRecord& record : m_tags) {
            // The count stops at the same cap that required counts have, so it can still reach any
            // of them without overflowing.
            if (robot->HasTag(record.tag) && record.killed < MaxRequiredKills)
                ++record.killed;
        }
    }
    // Asked even when the robot is null or has no watched tag, because the schedule and spawner
    // conditions do not depend on the counts.
    if (CanTrigger())
        ClientActivate();
}

void KilledRobotsTrigger::OnRobotTagUpdated(Robot* const robot)
{
    if (!robot || m_seenTaggedRobot)
        return;
    for (const TagRecord& record : m_tags) {
        if (robot->HasTag(record.tag)) {
            m_seenTaggedRobot = true;
            return;
        }
    }
}

bool KilledRobotsTrigger::CanTrigger() const
{
    if (!TriggerComponentBase::CanTrigger())
        return false;
    // Without this, a kill before the watched robots appear could fire the trigger, since a tag
    // with no living robots passes the test below. A trigger without tags skips it.
    if (!m_tags.IsEmpty() && !m_seenTaggedRobot)
        return false;
    if (m_spawnSchedule.IsValid()) {
        const SpawnManager* const spawns = SpawnManager::GetInstance();
        if (!spawns || !(spawns->GetCurrentSchedule() == m_spawnSchedule) || !spawns->IsScheduleFinished())
            return false;
    }
    Vector<Robot*, MemoryBudgets::Game> living;
    for (const TagRecord& record : m_tags) {
        // A counted tag looks at kills alone: with 2 required, one kill holds the trigger back and
        // two pass, even while other robots with the tag live.
        if (record.required > 0) {
            if (record.killed < record.required)
                return false;
            continue;
        }
        Robot::GetRobotsWithTag(record.tag, living);
        for (const Robot* const robot : living) {
            // Dead robots may still be listed under the tag, so being in the list does not hold
            // the trigger.
            if (!robot->IsDead())
                return false;
        }
    }
    for (const WatchedSpawner& watched : m_spawners) {
        // The handle is tested first so that the raw spawner pointer is not touched once its
        // object is gone; such a spawner counts as done.
        if (watched.owner.IsValid() && watched.spawner->CanStillSpawn())
            return false;
    }
    return true;
}

void KilledRobotsTrigger::ClientActivate()
{
    TriggerComponentBase::ClientActivate();
    const Object* const owner = GetOwner();
    std::fprintf(stderr, "Level: trigger \"%s\" fired\n", owner ? owner->GetShortName().CStr() : "");
}

Component* KilledRobotsTrigger::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<KilledRobotsTrigger>(object);
}

} // namespace Kestrum
