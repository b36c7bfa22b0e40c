#pragma once

#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "world/components/TriggerComponentBase.h"

#include <cstdint>

namespace Kestrum {

class Component;
class IniSection;
class Object;
class Robot;
class SpawnComponent;

// A trigger that fires when a group of robots is dealt with ("KilledRobotsTrigger"): every watched tag has
// lost its living robots (or the required number of its robots was killed), every watched spawner is done
// and the watched spawn schedule is complete. It is asked whenever a robot is killed, and fires once unless
// its data says otherwise.
class KilledRobotsTrigger : public TriggerComponentBase {
public:
    // A tag's required kills: EveryRobot waits until no living robot carries the tag.
    static constexpr std::int32_t EveryRobot = -1;
    // Required counts are capped here; more tags than MaxTags are dropped.
    static constexpr std::int32_t MaxRequiredKills = 100000;
    static constexpr std::uint32_t MaxTags = 64;

    struct TagRecord {
        HString tag;
        std::int32_t required = EveryRobot;
        std::int32_t killed = 0;
    };
    // A spawner is used only while its object lives.
    struct WatchedSpawner {
        ObjectHandle owner;
        SpawnComponent* spawner = nullptr;
    };

    KilledRobotsTrigger();
    ~KilledRobotsTrigger() override;

    // The base's keys (the limit defaults to 1), "RobotTags", "Spawners" and "ScriptedSpawnSequence"; listens to
    // "RobotKilled" and "RobotTagUpdated" when both carry exactly one robot.
    void LoadSettings(const IniSection& section) override;
    // Finds the named spawners and watches the tags they give their robots.
    void OnPostLoad() override;

    // In order: the base's conditions; a watched robot has appeared; the watched schedule is current and
    // finished; each tag's kills are done (or no living robot carries it); no watched spawner can still spawn.
    bool CanTrigger() const override;
    void ClientActivate() override;

    // The event handlers: a killed robot counts for each of its watched tags, then the trigger is asked; a
    // newly tagged robot with a watched tag is noted as seen.
    void OnRobotKilled(Robot* robot);
    void OnRobotTagUpdated(Robot* robot);

    // One piece of "RobotTags": "Tag" watches every robot with the tag; "(Tag, 2)" asks for two kills. A piece
    // with parentheses but no count after a comma is taken whole as its tag; a count that is not a number is
    // EveryRobot. False for a piece that names no tag.
    static bool ParseRobotTag(const String& piece, String& tag, std::int32_t& required);

    const Vector<TagRecord, MemoryBudgets::Game>& GetTags() const { return m_tags; }
    const TagRecord* FindTag(HString tag) const;
    const Vector<WatchedSpawner, MemoryBudgets::Game>& GetSpawners() const { return m_spawners; }
    const FilePath& GetSpawnSchedule() const { return m_spawnSchedule; }
    bool HasSeenTaggedRobot() const { return m_seenTaggedRobot; }
    bool IsListeningToRobots() const { return m_killedEventId >= 0 && m_tagUpdatedEventId >= 0; }

    static Component* CreateForLevelObject(Object& object);

private:
    // The table keeps a tag's first record.
    void AddTag(const String& tag, std::int32_t required);
    void ListenToRobots();
    void StopListeningToRobots();

    Vector<TagRecord, MemoryBudgets::Game> m_tags;
    Vector<WatchedSpawner, MemoryBudgets::Game> m_spawners;
    Vector<String, MemoryBudgets::Game> m_spawnerNames;
    bool m_seenTaggedRobot = false;
    FilePath m_spawnSchedule;
    std::int32_t m_killedEventId = -1;
    std::int32_t m_tagUpdatedEventId = -1;
};

} // namespace Kestrum
