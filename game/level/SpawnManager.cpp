#include "game/level/SpawnManager.h"

#include "core/files/FileManager.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "game/level/CheckpointComponent.h"
#include "game/level/SpawnComponent.h"
#include "game/robots/Robot.h"
#include "game/services/GameServices.h"
#include "world/scene/SceneManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

SpawnManager* g_spawnManager = nullptr;

String GetScheduleName(const FilePath& file)
{
    return String(file.GetPathCStr()) + FileType::GetExtension(file.GetFileType());
}

// A schedule's rows: at most this many, read by their keys "1" to "2000".
constexpr std::uint32_t MaxScheduleRows = 2000;
// A larger schedule file is not read.
constexpr std::uint32_t MaxScheduleFileSize = 1u << 20;

bool ReadScheduleCell(const CSVTable& table, const String& row, const char* column, String& text)
{
    CSVTableKey key;
    key.Add(row);
    key.Add(String(column));
    return table.GetString(key, text) && !text.IsEmpty();
}

bool ReadScheduleTime(const CSVTable& table, const String& row, float& seconds)
{
    for (const char* const column : {"SpawnTime", "Time"}) {
        CSVTableKey key;
        key.Add(row);
        key.Add(String(column));
        if (table.GetFloat(key, seconds))
            return std::isfinite(seconds);
    }
    return false;
}

} // namespace

SpawnManager::SpawnManager()
{
    if (!g_spawnManager)
        g_spawnManager = this;
}

SpawnManager::~SpawnManager()
{
    if (g_spawnManager == this)
        g_spawnManager = nullptr;
}

SpawnManager* SpawnManager::GetInstance()
{
    return g_spawnManager;
}

void SpawnManager::ClearLevelLists()
{
    ClearCurrentSchedule();
    m_startedSpawners.Clear();
    m_scriptedSpawnersThisFrame.Clear();
    m_playerSpawns.Clear();
    m_liveRobots.Clear();
    m_liveRobotWeight = 0;
    m_activeCheckpoint = ObjectHandle();
}

void SpawnManager::AddPlayerSpawnObject(const Object& object)
{
    m_playerSpawns.PushBack(object.GetHandle());
}

Object* SpawnManager::GetPlayerSpawnObject(const std::uint32_t slot) const
{
    if (m_playerSpawns.IsEmpty())
        return nullptr;
    if (slot < m_playerSpawns.GetSize()) {
        if (Object* const own = m_playerSpawns[slot].GetPtr())
            return own;
    }
    return m_playerSpawns.Front().GetPtr();
}

void SpawnManager::AddPlayerSpawn(const ObjectHandle object)
{
    if (object.GetPtr() && m_playerSpawns.Find(object) == m_playerSpawns.End())
        m_playerSpawns.PushBack(object);
}

void SpawnManager::AddCheckpoint(CheckpointComponent& checkpoint)
{
    const Object* const owner = checkpoint.GetOwner();
    if (owner && m_checkpoints.Find(owner->GetHandle()) == m_checkpoints.End())
        m_checkpoints.PushBack(owner->GetHandle());
}

CheckpointComponent* SpawnManager::GetStartCheckpoint() const
{
    return nullptr;
}

bool SpawnManager::SetActiveCheckpoint(CheckpointComponent* const checkpoint)
{
    m_activeCheckpoint = checkpoint && checkpoint->GetOwner() ? checkpoint->GetOwner()->GetHandle() : ObjectHandle();
    return true;
}

String SpawnManager::GetSwappedRobotName(const String& robotType, const String&, std::uint32_t& count)
{
    count = 1;
    return GetRobotSwap(robotType);
}

void SpawnManager::RememberEarlyDestroyedNetworkId(const std::uint64_t networkId)
{
    RememberMissingTarget(networkId);
}

bool SpawnManager::IsEarlyDestroyedNetworkId(const std::uint64_t networkId)
{
    return ConsumeMissingTarget(networkId);
}

void SpawnManager::FindSpawners(const Vector<String, MemoryBudgets::Game>& names, const Object* const context,
                                Vector<SpawnComponent*, MemoryBudgets::Game>& out) const
{
    for (const String& name : names)
        FindSpawnersByName(name, context, out);
}

void SpawnManager::FindSpawnersByName(const String&, const Object*, Vector<SpawnComponent*, MemoryBudgets::Game>&) const
{
}

void SpawnManager::AddRobot(Robot& robot)
{
    Object* const object = robot.GetOwner();
    if (!object || m_liveRobots.Find(object->GetHandle()) != m_liveRobots.End())
        return;
    m_liveRobots.PushBack(object->GetHandle());
    m_liveRobotWeight += robot.GetSpawnWeight();
}

void SpawnManager::RemoveRobot(Robot& robot)
{
    Object* const object = robot.GetOwner();
    const auto found = object ? m_liveRobots.Find(object->GetHandle()) : m_liveRobots.End();
    if (found == m_liveRobots.End())
        return;
    m_liveRobots.Erase(found);
    m_liveRobotWeight -= robot.GetSpawnWeight();
}

String SpawnManager::GetRobotSwap(const String& robotName) const
{
    for (const RobotSwap& swap : m_robotSwaps) {
        if (swap.name.CompareASCIICaseInsensitive(robotName) == 0)
            return swap.substitute;
    }
    return robotName;
}

void SpawnManager::SetRobotSwap(const String& robotName, const String& substitute)
{
    for (RobotSwap& swap : m_robotSwaps) {
        if (swap.name.CompareASCIICaseInsensitive(robotName) == 0) {
            swap.substitute = substitute;
            return;
        }
    }
    m_robotSwaps.PushBack({robotName, substitute});
}

// Scripted spawn schedules.

const SpawnManager::SpawnSchedule* SpawnManager::FindSchedule(const FilePath& file) const
{
    for (const SpawnSchedule& schedule : m_schedules) {
        if (schedule.file == file)
            return &schedule;
    }
    return nullptr;
}

bool SpawnManager::HasSchedule(const FilePath& file) const
{
    return file.IsValid() && FindSchedule(file) != nullptr;
}

void SpawnManager::AddScheduledSpawns(const FilePath& file)
{
    if (!file.IsValid() || HasSchedule(file))
        return;
    const String name = GetScheduleName(file);
    const FileManager* const files = FileManager::GetInstance();
    void* buffer = nullptr;
    std::uint32_t size = 0;
    if (!files || !files->Exists(file) || files->GetFileSize(file) > MaxScheduleFileSize ||
        !files->ReadAll(file, buffer, size, 4, MemoryBudgets::Game, MaxScheduleFileSize)) {
        std::fprintf(stderr, "Level: spawn schedule \"%s\" cannot be read (at most %u bytes)\n", name.CStr(),
                     MaxScheduleFileSize);
        return;
    }
    AddScheduledSpawnsFromText(file, static_cast<const char*>(buffer), size);
    MemoryManager::Deallocate(buffer);
}

bool SpawnManager::AddScheduledSpawnsFromText(const FilePath& file, const char* const text, const std::uint32_t size)
{
    if (!file.IsValid() || HasSchedule(file))
        return false;
    const String name = GetScheduleName(file);
    CSVTable table;
    CSVFile reader;
    if (!text || size > MaxScheduleFileSize || !reader.ParseText(table, text, size, 1, 0, name)) {
        std::fprintf(stderr, "Level: spawn schedule \"%s\" does not parse\n", name.CStr());
        return false;
    }
    SpawnSchedule schedule;
    schedule.file = file;
    std::uint32_t rows = 0;
    char rowText[16];
    for (std::uint32_t row = 1; row <= MaxScheduleRows; ++row) {
        std::snprintf(rowText, sizeof(rowText), "%u", row);
        const String key(rowText);
        ScheduledSpawn spawn;
        String spawnerName;
        if (!ReadScheduleCell(table, key, "RobotType", spawn.robotType) || !ReadScheduleTime(table, key, spawn.time) ||
            !ReadScheduleCell(table, key, "SpawnerName", spawnerName))
            continue;
        spawn.row = row;
        SpawnerRows* rowsOfSpawner = nullptr;
        for (SpawnerRows& spawner : schedule.spawners) {
            if (spawner.spawnerName == spawnerName)
                rowsOfSpawner = &spawner;
        }
        if (!rowsOfSpawner) {
            schedule.spawners.PushBack(SpawnerRows{spawnerName, {}});
            rowsOfSpawner = &schedule.spawners.Back();
        }
        rowsOfSpawner->spawns.PushBack(spawn);
        ++rows;
    }
    for (SpawnerRows& spawner : schedule.spawners) {
        std::sort(spawner.spawns.begin(), spawner.spawns.end(), [](const ScheduledSpawn& left, const ScheduledSpawn& right) {
            return left.time < right.time || (left.time == right.time && left.row < right.row);
        });
    }
    m_schedules.PushBack(schedule);
    std::fprintf(stderr, "Level: spawn schedule \"%s\" holds %u rows for %u spawners\n", name.CStr(), rows,
                 schedule.spawners.GetSize());
    return true;
}

void SpawnManager::StartSchedule(Object* const context, const FilePath& file)
{
    const SpawnSchedule* const schedule = FindSchedule(file);
    if (!file.IsValid() || !schedule) {
        ClearCurrentSchedule();
        return;
    }
    m_currentSchedule = file;
    m_startedSpawners.Clear();
    const auto* const scene = context ? dynamic_cast<const SceneManager*>(context->GetOwner()) : nullptr;
    const String path = context ? context->GetPath() : String();
    for (const SpawnerRows& rows : schedule->spawners) {
        Object* const object = scene ? scene->FindObjectByPath(rows.spawnerName, path) : nullptr;
        auto* const spawner =
            object ? dynamic_cast<SpawnComponent*>(object->GetComponentByType(ComponentTypes::Spawn)) : nullptr;
        if (!spawner || spawner->GetType() != SpawnComponent::SpawnType::Scripted) {
            std::fprintf(stderr, "Level: spawn schedule \"%s\" names \"%s\", which is no scripted spawner here\n",
                         GetScheduleName(file).CStr(), rows.spawnerName.CStr());
            continue;
        }
        for (const ScheduledSpawn& spawn : rows.spawns)
            spawner->AddScheduledSpawn(spawn.robotType, spawn.time);
        m_startedSpawners.PushBack(object->GetHandle());
    }
    std::fprintf(stderr, "Level: spawn schedule \"%s\" starts on %u spawners\n", GetScheduleName(file).CStr(),
                 m_startedSpawners.GetSize());
}

bool SpawnManager::IsCurrentScheduleDone() const
{
    if (!m_currentSchedule.IsValid())
        return true;
    for (const ObjectHandle handle : m_startedSpawners) {
        const Object* const object = handle.GetPtr();
        const auto* const spawner =
            object ? dynamic_cast<const SpawnComponent*>(object->GetComponentByType(ComponentTypes::Spawn)) : nullptr;
        if (spawner && (spawner->CanStillSpawn() || spawner->GetAliveCount() > 0))
            return false;
    }
    return true;
}

void SpawnManager::ClearCurrentSchedule()
{
    m_currentSchedule = FilePath();
}

void SpawnManager::EndScriptedFight()
{
    Vector<Robot*, MemoryBudgets::Game> living;
    for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
        if (auto* const spawner = dynamic_cast<SpawnComponent*>(object->GetComponentByType(ComponentTypes::Spawn)))
            spawner->DisablePermanently();
        auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent());
        if (robot && !robot->IsDead() && !object->IsPendingDeletion())
            living.PushBack(robot);
    }
    std::fprintf(stderr, "Level: the scripted fight ends: %u robots die\n", living.GetSize());
    if (!GameServices::IsAuthority())
        return;
    for (Robot* const robot : living) {
        robot->SetHealth(0.0f);
        robot->Died();
    }
}

void SpawnManager::RegisterScriptedSpawner(const Object& spawner)
{
    if (m_scriptedSpawnersThisFrame.Find(spawner.GetHandle()) == m_scriptedSpawnersThisFrame.End())
        m_scriptedSpawnersThisFrame.PushBack(spawner.GetHandle());
}

void SpawnManager::StepScriptedSpawners()
{
    if (m_scriptedSpawnersThisFrame.IsEmpty())
        return;
    const auto spawnerOf = [](const ObjectHandle handle) -> SpawnComponent* {
        Object* const object = handle.GetPtr();
        return object ? dynamic_cast<SpawnComponent*>(object->GetComponentByType(ComponentTypes::Spawn)) : nullptr;
    };
    // The spawner that has waited least steps first; those that are gone last.
    std::stable_sort(m_scriptedSpawnersThisFrame.begin(), m_scriptedSpawnersThisFrame.end(),
                     [&](const ObjectHandle left, const ObjectHandle right) {
                         const SpawnComponent* const a = spawnerOf(left);
                         const SpawnComponent* const b = spawnerOf(right);
                         if (!a || !b)
                             return a != nullptr && b == nullptr;
                         return a->GetScriptedClock() < b->GetScriptedClock();
                     });
    const Vector<ObjectHandle, MemoryBudgets::Game> spawners = m_scriptedSpawnersThisFrame;
    m_scriptedSpawnersThisFrame.Clear();
    for (const ObjectHandle handle : spawners) {
        if (SpawnComponent* const spawner = spawnerOf(handle))
            spawner->StepSchedule();
    }
}

} // namespace Kestrum
