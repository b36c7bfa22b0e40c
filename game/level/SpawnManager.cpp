/*
 * Keeps the level's spawning state behind one shared instance: where players start and respawn,
 * which robots are alive and what they cost, which robot types are swapped, and which timed
 * schedule runs. Spawn points, checkpoints and robots are registered first; OnLevelLoaded then
 * sorts and completes the lists. Reaching a checkpoint records a spawn name and state per player,
 * and ClearLevelLists leaves those records alone so that they outlive a reload. Listed robots add
 * their cost to a total, which the scripted step reads to decide whether waiting time can be cut.
 * Objects are held by handle, so an entry can outlast its object.
 */
#include "game/level/SpawnManager.h"

#include "core/files/FileManager.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "game/level/CheckpointComponent.h"
#include "game/level/SpawnComponent.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/DropLists.h"
#include "online/NetworkManager.h"
#include "world/scene/DottedNames.h"
#include "world/scene/SceneManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace Kestrum {

namespace {

// The first manager built holds this until it is destroyed. A second one built meanwhile neither
// replaces it nor takes over later, because only the constructor sets the pointer.
SpawnManager* g_spawnManager = nullptr;

// The current mission's drop list: its loot sequence restarts with the level and repeats from a checkpoint.
RPGDropList* GetSpawnManagerMissionDropList()
{
    LevelService* const level = GameServices::Level();
    return level ? level->GetMissionDropList() : nullptr;
}

} // namespace

SpawnManager::SpawnManager()
{
    if (!g_spawnManager)
        g_spawnManager = this;
}

SpawnManager::~SpawnManager()
{
    // Destroying a manager that was never registered must leave the shared instance in place.
    if (g_spawnManager == this)
        g_spawnManager = nullptr;
}

SpawnManager* SpawnManager::GetInstance()
{
    // Null before the first manager is built and after it is destroyed.
    return g_spawnManager;
}

// Goes further than Reset, which keeps the swap lists. The lists and the flag that says the
// settings were taken go together: with the flag left set, the settings' lists would not be taken
// again, and with the lists left in place, AddSwapList would refuse new ones of the same names.
void SpawnManager::Shutdown()
{
    Reset();
    ClearLevelLists();
    m_respawnRecords.Clear();
    m_activeCheckpoint = ObjectHandle();
    m_earlyDestroyedIds.Clear();
    m_swapLists.Clear();
    m_settingsSwapListsTaken = false;
    m_initialized = false;
}

// Level lifecycle.

void SpawnManager::ClearLevelLists()
{
    // The respawn records, the active checkpoint, the loaded schedules and the swap lists stay, so
    // that a level loaded again can put the players back at the last checkpoint.
    ClearCurrentSchedule();
    m_scriptedSpawnersThisFrame.Clear();
    m_checkpoints.Clear();
    m_playerSpawns.Clear();
    for (PlayerSnapshotRecord& record : m_playerSnapshots)
        record = PlayerSnapshotRecord();
    ClearLiveRobots();
}

// The live list is not emptied here, unlike the cost at a level's start: robots that the level's own objects
// made while it loaded are alive and listed already (ClearLevelLists emptied both before the level loaded).
void SpawnManager::OnLevelLoaded()
{
    // Has to come before GetStartCheckpoint below, which falls back to the first checkpoint in
    // list order.
    SortCheckpoints();
    CollectPlayerSpawnObjects();
    // Taken before the loop, so that lists added just now go through the same cursor restore as
    // the older ones.
    TakeSettingsSwapLists();
    for (RobotSpawnSwapList& list : m_swapLists)
        list.RestoreCursor();
    // Also drops m_robotSpawned, which robots made during loading have set; the scripted step
    // would otherwise take them as the sign that spawning has begun.
    ClearCurrentSchedule();
    if (RPGDropList* const drops = GetSpawnManagerMissionDropList())
        drops->ResetRandom();
    const CheckpointComponent* const start = GetStartCheckpoint();
    std::fprintf(stderr, "Level: %u player spawn points, %u checkpoints (start \"%s\")%s\n", m_playerSpawns.GetSize(),
                 m_checkpoints.GetSize(), start && start->GetOwner() ? start->GetOwner()->GetName().CStr() : "",
                 m_respawnRecords.IsEmpty() ? "" : "; players respawn at the last checkpoint reached");
}

// Forgets the players' progress along with the level: unlike ClearLevelLists, it drops the respawn
// records and the active checkpoint and unloads the schedules. The swap lists stay.
void SpawnManager::Reset()
{
    for (PlayerSnapshotRecord& record : m_playerSnapshots)
        record = PlayerSnapshotRecord();
    m_checkpoints.Clear();
    m_respawnRecords.Clear();
    m_activeCheckpoint = ObjectHandle();
    m_playerSpawns.Clear();
    m_schedules.Clear();
    ClearCurrentSchedule();
    ClearLiveRobots();
}

// Player spawn points.

void SpawnManager::AddPlayerSpawn(const ObjectHandle object)
{
    // Handles of dead objects and repeats are ignored, so an object added explicitly may be found
    // again by CollectPlayerSpawnObjects. The order of the list matters, since
    // GetListedPlayerSpawnObject indexes it.
    if (object.GetPtr() && !m_playerSpawns.Contains(object))
        m_playerSpawns.PushBack(object);
}

void SpawnManager::AddPlayerSpawnObject(const Object& object)
{
    AddPlayerSpawn(object.GetHandle());
}

void SpawnManager::CollectPlayerSpawnObjects()
{
    static const String prefix("Spawn_Player");
    for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
        // Matches the start of the short name, so both "Spawn_Player" and "Spawn_Player01"
        // qualify. Objects about to be deleted are left out, as their handles would soon lead
        // nowhere.
        if (object->IsPendingDeletion() || !object->GetShortName().StartsWith(prefix))
            continue;
        object->SetHidden(true);
        AddPlayerSpawn(object->GetHandle());
    }
}

Object* SpawnManager::FindPlayerSpawnObjectByName(const String& name) const
{
    if (name.IsEmpty())
        return nullptr;
    // Two passes over the list, so that a full-name match anywhere wins over a short-name match
    // that stands earlier. Several objects may share a short name; the first listed is then
    // returned.
    for (const ObjectHandle handle : m_playerSpawns) {
        Object* const object = handle.GetPtr();
        if (object && object->GetName() == name)
            return object;
    }
    for (const ObjectHandle handle : m_playerSpawns) {
        Object* const object = handle.GetPtr();
        if (object && object->GetShortName() == name)
            return object;
    }
    return nullptr;
}

Object* SpawnManager::FindPlayerSpawnObject(const std::int32_t playerIndex) const
{
    // The choice narrows down in three steps: the name the start checkpoint gives this player,
    // then the numbered point, then the plain "Spawn_Player". A negative index goes straight to
    // the last step, and the result is null if that one is missing too.
    if (const CheckpointComponent* const start = GetStartCheckpoint(); start && playerIndex >= 0) {
        if (Object* const object = FindPlayerSpawnObjectByName(start->GetSpawnName(static_cast<std::uint32_t>(playerIndex))))
            return object;
    }
    if (playerIndex >= 0 && playerIndex < static_cast<std::int32_t>(MaxPlayers)) {
        char numbered[32];
        // Player 2 looks for "Spawn_Player02"; the zero is a fixed character, not padding.
        std::snprintf(numbered, sizeof(numbered), "%s0%d", "Spawn_Player", playerIndex);
        if (Object* const object = FindPlayerSpawnObjectByName(String(numbered)))
            return object;
    }
    return FindPlayerSpawnObjectByName(String("Spawn_Player"));
}

Object* SpawnManager::GetPlayerSpawnObject(const std::int32_t playerIndex) const
{
    // Respawn records exist only once a checkpoint has been activated, and they win over the
    // level's start points. Without a record for this player, or when no recorded name leads to a
    // live object, the search falls through to FindPlayerSpawnObject.
    if (const RespawnRecord* const record = FindRespawnRecord(playerIndex)) {
        if (Object* const object = FindPlayerSpawnObjectByName(record->spawnName))
            return object;
        // The checkpoint names no point of this player's own: it starts at one of the others', by the checkpoint.
        for (const RespawnRecord& other : m_respawnRecords) {
            if (Object* const object = FindPlayerSpawnObjectByName(other.spawnName))
                return object;
        }
    }
    return FindPlayerSpawnObject(playerIndex);
}

Object* SpawnManager::GetListedPlayerSpawnObject(const std::int32_t playerIndex) const
{
    // Goes by position in the list and ignores names, unlike FindPlayerSpawnObject. If the
    // player's own slot is out of range or its object is gone, the first entry still alive serves,
    // so several players can get the same object.
    if (playerIndex >= 0 && static_cast<std::uint32_t>(playerIndex) < m_playerSpawns.GetSize()) {
        if (Object* const own = m_playerSpawns[static_cast<std::uint32_t>(playerIndex)].GetPtr())
            return own;
    }
    for (const ObjectHandle handle : m_playerSpawns) {
        if (Object* const object = handle.GetPtr())
            return object;
    }
    return nullptr;
}

// Checkpoints.

void SpawnManager::AddCheckpoint(CheckpointComponent& checkpoint)
{
    const Object* const owner = checkpoint.GetOwner();
    if (owner && !m_checkpoints.Contains(owner->GetHandle()))
        m_checkpoints.PushBack(owner->GetHandle());
}

CheckpointComponent* SpawnManager::GetCheckpoint(const std::uint32_t index) const
{
    // Null has three causes: an index past the end, an object that no longer exists, or an object
    // whose game component is not a checkpoint. Callers that loop over the list have to skip such
    // entries.
    const Object* const object = index < m_checkpoints.GetSize() ? m_checkpoints[index].GetPtr() : nullptr;
    return object ? dynamic_cast<CheckpointComponent*>(object->GetGameComponent()) : nullptr;
}

SpawnManager::CheckpointOrderKey SpawnManager::GetCheckpointOrderKey(const Object* const object)
{
    CheckpointOrderKey key;
    const auto* const checkpoint = object ? dynamic_cast<const CheckpointComponent*>(object->GetGameComponent()) : nullptr;
    // A missing object or one without a checkpoint component keeps the default key, which
    // CheckpointOrder places after the real checkpoints.
    if (!checkpoint)
        return key;
    key.isCheckpoint = true;
    key.orderOverride = checkpoint->GetOrderOverride();
    // A position that is no number sorts last rather than breaking the order.
    const float x = object->GetPosition().x;
    key.x = std::isfinite(x) ? x : std::numeric_limits<float>::max();
    return key;
}

bool SpawnManager::CheckpointOrder(const CheckpointOrderKey& a, const CheckpointOrderKey& b)
{
    // Real checkpoints come first, then those with an order override (anything but -1) by that
    // number, then the rest by x. Overrides 5 and 2 with plain checkpoints at x = 10 and x = -3
    // give the order 2, 5, -3, 10. Two equal keys must compare false both ways, as the sort
    // requires.
    if (!a.isCheckpoint || !b.isCheckpoint)
        return a.isCheckpoint && !b.isCheckpoint;
    const bool aOverrides = a.orderOverride != -1;
    const bool bOverrides = b.orderOverride != -1;
    if (aOverrides != bOverrides)
        return aOverrides;
    if (aOverrides)
        return a.orderOverride < b.orderOverride;
    return a.x < b.x;
}

void SpawnManager::SortCheckpoints()
{
    // Each key is computed once here instead of in every comparison. The stable sort keeps
    // checkpoints with equal keys, such as two at the same x, in the order they were registered.
    Vector<std::pair<CheckpointOrderKey, ObjectHandle>, MemoryBudgets::Game> keyed;
    keyed.Reserve(m_checkpoints.GetSize());
    for (const ObjectHandle handle : m_checkpoints)
        keyed.PushBack({GetCheckpointOrderKey(handle.GetPtr()), handle});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return CheckpointOrder(a.first, b.first); });
    // There is one keyed entry per checkpoint, so writing back by index replaces the whole list
    // without changing its size.
    for (std::uint32_t index = 0; index < keyed.GetSize(); ++index)
        m_checkpoints[index] = keyed[index].second;
}

CheckpointComponent* SpawnManager::GetStartCheckpoint() const
{
    // The first checkpoint marked as the level's beginning wins wherever it stands; without one,
    // the first usable entry does. That fallback is the leftmost or lowest override only after
    // SortCheckpoints has run.
    CheckpointComponent* first = nullptr;
    for (std::uint32_t index = 0; index < m_checkpoints.GetSize(); ++index) {
        CheckpointComponent* const checkpoint = GetCheckpoint(index);
        if (!checkpoint)
            continue;
        if (checkpoint->IsBeginLevel())
            return checkpoint;
        if (!first)
            first = checkpoint;
    }
    return first;
}

// Passing null forgets the checkpoint and counts as a change each time. Passing a checkpoint
// rebuilds the records and takes the players' state again even if nothing changed; the return
// value only tells whether a spawn name differs from the recorded one or had no record.
bool SpawnManager::SetActiveCheckpoint(CheckpointComponent* const checkpoint)
{
    bool changed = checkpoint == nullptr;
    // Compares against the old records, so it must run before they are cleared below. The loop
    // stops at the first difference. Two checkpoints with the same spawn names for all players
    // count as no change.
    for (std::uint32_t index = 0; checkpoint && !changed && index < MaxPlayers; ++index) {
        const RespawnRecord* const record = FindRespawnRecord(static_cast<std::int32_t>(index));
        changed = !record || record->spawnName != checkpoint->GetSpawnName(index);
    }
    m_respawnRecords.Clear();
    const Object* const owner = checkpoint ? checkpoint->GetOwner() : nullptr;
    // Has to be worked out before m_activeCheckpoint is overwritten on the next line, or it would
    // always be false.
    const bool newlyActive = owner && !(owner->GetHandle() == m_activeCheckpoint);
    m_activeCheckpoint = owner ? owner->GetHandle() : ObjectHandle();
    // Leaving checkpoints behind gives the drop list a new seed. Activating the checkpoint that is
    // already active does not save the random position again, so the point from which loot repeats
    // does not move on.
    if (RPGDropList* const drops = GetSpawnManagerMissionDropList(); drops && !checkpoint)
        drops->Reseed();
    else if (drops && newlyActive)
        drops->SaveRandomPosition();
    std::uint32_t snapshots = 0;
    // A record is made for every player slot, even when no such player is present, so that one who
    // joins later still has a spawn name. Only players found now get a snapshot, and hasSnapshot
    // tells the two cases apart.
    for (std::uint32_t index = 0; checkpoint && index < MaxPlayers; ++index) {
        RespawnRecord record;
        record.playerIndex = static_cast<std::int32_t>(index);
        record.spawnName = checkpoint->GetSpawnName(index);
        // The player has no inventory of kept items nor further item lists yet: its lists stay empty.
        if (const Player* const player = Player::FindPlayerByID(record.playerIndex)) {
            record.snapshot = player->TakeStateSnapshot();
            record.hasSnapshot = true;
            ++snapshots;
        }
        m_respawnRecords.PushBack(record);
    }
    // A restart from this checkpoint repeats the swaps that follow it; a fresh start picks the rows again.
    for (RobotSpawnSwapList& list : m_swapLists) {
        if (checkpoint)
            list.SaveCursor();
        else
            list.Reset();
    }
    if (checkpoint && changed) {
        std::fprintf(stderr, "Level: checkpoint \"%s\" reached; respawn records for %u players (%u with their state)\n",
                     owner ? owner->GetName().CStr() : "", MaxPlayers, snapshots);
    }
    // Told last, when the records, the handle and the cursors already describe the new checkpoint,
    // so that the level service can read them back.
    if (LevelService* const level = GameServices::Level(); changed && level)
        level->OnActiveCheckpointChanged();
    return changed;
}

const SpawnManager::RespawnRecord* SpawnManager::FindRespawnRecord(const std::int32_t playerIndex) const
{
    // The pointer leads into m_respawnRecords and must not be kept across SetActiveCheckpoint or
    // Reset, which clear that list.
    for (const RespawnRecord& record : m_respawnRecords) {
        if (record.playerIndex == playerIndex)
            return &record;
    }
    return nullptr;
}

const SpawnManager::RespawnRecord* SpawnManager::GetRespawnRecord(const std::int32_t playerIndex) const
{
    return FindRespawnRecord(playerIndex);
}

bool SpawnManager::GetRespawnSnapshot(const std::int32_t playerIndex, PlayerStateSnapshot& snapshot) const
{
    const RespawnRecord* const record = FindRespawnRecord(playerIndex);
    // On false the caller's snapshot is left untouched. That covers a missing record as well as a
    // player who was absent when the checkpoint was activated.
    if (!record || !record->hasSnapshot)
        return false;
    snapshot = record->snapshot;
    return true;
}

bool SpawnManager::GetRespawnLists(const std::int32_t playerIndex, RespawnLists& lists) const
{
    const RespawnRecord* const record = FindRespawnRecord(playerIndex);
    if (!record)
        return false;
    lists = record->lists;
    return true;
}

void SpawnManager::StorePlayerSnapshot(const std::int32_t playerIndex, const PlayerStateSnapshot& snapshot)
{
    // An index outside the player slots is dropped without notice, which keeps the array access
    // below in bounds.
    if (playerIndex < 0 || playerIndex >= static_cast<std::int32_t>(MaxPlayers))
        return;
    m_playerSnapshots[playerIndex].playerIndex = playerIndex;
    m_playerSnapshots[playerIndex].snapshot = snapshot;
}

bool SpawnManager::GetPlayerSnapshot(const std::int32_t playerIndex, PlayerStateSnapshot& snapshot) const
{
    // The index stored inside the slot doubles as its mark of being filled: it has to equal the
    // slot's own number. ClearLevelLists and Reset overwrite the slots with default records.
    if (playerIndex < 0 || playerIndex >= static_cast<std::int32_t>(MaxPlayers) ||
        m_playerSnapshots[playerIndex].playerIndex != playerIndex)
        return false;
    snapshot = m_playerSnapshots[playerIndex].snapshot;
    return true;
}

// Live robots and the hard cap.

SpawnManager::LiveRobotList::Iterator SpawnManager::FindLiveRobot(LiveRobotList& list, const ObjectHandle object)
{
    return std::find_if(list.begin(), list.end(), [object](const LiveRobot& entry) { return entry.object == object; });
}

void SpawnManager::ClearLiveRobots()
{
    // Both lists and the total go together: m_liveCost is the sum of the costs in the two lists.
    m_liveRobots.Clear();
    m_countedRobots.Clear();
    m_liveCost = 0;
}

void SpawnManager::AddLiveRobot(Robot& robot)
{
    const Object* const object = robot.GetOwner();
    if (!object)
        return;
    const ObjectHandle handle = object->GetHandle();
    // A robot already in either list is left alone, so adding it twice does not count its cost
    // twice.
    if (FindLiveRobot(m_liveRobots, handle) != m_liveRobots.end() ||
        FindLiveRobot(m_countedRobots, handle) != m_countedRobots.end())
        return;
    // The weight is stored with the entry, so that removal subtracts exactly what was added even
    // if the robot's weight has changed since.
    const LiveRobot entry{handle, robot.GetSpawnWeight()};
    m_liveCost += entry.cost;
    // Goes up on any machine and stays set when the robot dies; only starting or clearing a
    // schedule drops it. The scripted step uses it to tell "all robots are gone" from "none has
    // come yet".
    m_robotSpawned = true;
    (GameServices::IsAuthority() ? m_liveRobots : m_countedRobots).PushBack(entry);
}

void SpawnManager::RemoveLiveRobot(Robot& robot)
{
    const Object* const object = robot.GetOwner();
    if (!object)
        return;
    // Searches both lists instead of asking for authority again, so the entry is found wherever it
    // was put. A robot in neither list changes nothing, which makes a second removal harmless.
    for (LiveRobotList* const list : {&m_liveRobots, &m_countedRobots}) {
        const auto found = FindLiveRobot(*list, object->GetHandle());
        if (found != list->end()) {
            m_liveCost -= found->cost;
            list->Erase(found);
            return;
        }
    }
}

std::uint32_t SpawnManager::ComputeLiveRobotCap(const std::uint32_t configured, const bool congested,
                                                const bool limitsWhenCongested)
{
    // Both conditions are needed for the congested cap, which then replaces the configured one
    // outright, even if the configured one is lower.
    return congested && limitsWhenCongested ? CongestedLiveRobotCap : configured;
}

std::uint32_t SpawnManager::GetLiveRobotCap() const
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    return ComputeLiveRobotCap(m_liveRobotCap, network && network->IsCongested(), m_limitsWhenCongested);
}

std::uint32_t SpawnManager::CountHardCapRobots() const
{
    std::uint32_t count = 0;
    for (const LiveRobot& entry : m_liveRobots) {
        const Object* const object = entry.object.GetPtr();
        const auto* const robot = object ? dynamic_cast<const Robot*>(object->GetGameComponent()) : nullptr;
        // Entries whose robot can no longer be found are counted too; only a robot that is present
        // and exempt from the hard cap is left out.
        count += !robot || robot->CanBeKilledByHardCap() ? 1u : 0u;
    }
    return count;
}

// Picks the robot whose nearest player is farthest away. With two players, a robot at distances 3
// and 50 scores 9 and one at 10 and 12 scores 100 (squares compare the same as distances), so the
// second is chosen.
Robot* SpawnManager::FindHardCapVictim(const Vector3D* const players, const std::uint32_t playerCount) const
{
    Robot* victim = nullptr;
    float farthest = 0.0f;
    for (const LiveRobot& entry : m_liveRobots) {
        const Object* const object = entry.object.GetPtr();
        auto* const robot = object ? dynamic_cast<Robot*>(object->GetGameComponent()) : nullptr;
        if (!robot || !robot->CanBeKilledByHardCap())
            continue;
        const Vector3D position = object->GetPosition();
        // With no players this value stands, so the first robot that may be killed is chosen. A
        // robot exactly at a player's position scores 0 and is never picked.
        float nearest = std::numeric_limits<float>::max();
        for (std::uint32_t index = 0; index < playerCount; ++index)
            nearest = std::min(nearest, (players[index] - position).LengthSquared());
        if (nearest > farthest) {
            farthest = nearest;
            victim = robot;
        }
    }
    return victim;
}

// Takes out at most one entry per call, so a surplus shrinks over several calls. With a cap of 10
// and 12 entries, one of them dead, the first call drops the dead entry, the second kills the
// farthest robot, and the third does nothing.
void SpawnManager::EnforceHardCap()
{
    if (!GameServices::IsAuthority())
        return;
    const std::uint32_t cap = GetLiveRobotCap();
    if (m_liveRobots.GetSize() <= cap)
        return;
    for (auto entry = m_liveRobots.begin(); entry != m_liveRobots.end(); ++entry) {
        const Object* const object = entry->object.GetPtr();
        const auto* const robot = object ? dynamic_cast<const Robot*>(object->GetGameComponent()) : nullptr;
        // Entries that no longer stand for a living robot go first, so that no live robot dies for
        // a place already free. Returning right after the erase matters, since the iterator is no
        // longer good for the loop.
        if (!robot || robot->IsDead() || robot->IsShuttingDown() || object->IsPendingDeletion()) {
            m_liveCost -= entry->cost;
            m_liveRobots.Erase(entry);
            return;
        }
    }
    Vector3D players[MaxPlayers];
    std::uint32_t playerCount = 0;
    for (PlayerCharacter* const* player = PlayerCharacter::GetAllPlayerCharactersBegin();
         player != PlayerCharacter::GetAllPlayerCharactersEnd() && playerCount < MaxPlayers; ++player) {
        if (const Object* const object = (*player)->GetOwner())
            players[playerCount++] = object->GetPosition();
    }
    Robot* const victim = FindHardCapVictim(players, playerCount);
    if (!victim)
        return;
    std::fprintf(stderr, "Robots: %u live robots pass the cap of %u; \"%s\", farthest from the players, dies\n",
                 m_liveRobots.GetSize(), cap, victim->GetOwner()->GetName().CStr());
    // Set before Died, so that the robot already has the setting when its death is handled.
    victim->SetDropsNuts(false);
    victim->SetHealth(0.0f);
    victim->Died();
    // Frees the place at once. If the death has already led to the robot's removal, this finds no
    // entry and the cost is not subtracted twice.
    RemoveLiveRobot(*victim);
}

// Early-destroyed network ids.

void SpawnManager::RememberEarlyDestroyedNetworkId(const std::uint64_t networkId)
{
    if (GameServices::IsAuthority())
        return;
    // An id remembered again moves to the end with the new time. This keeps ids unique and the
    // list in order of remembering, so that the first entry is the oldest when room has to be
    // made.
    for (auto entry = m_earlyDestroyedIds.begin(); entry != m_earlyDestroyedIds.end(); ++entry) {
        if (entry->networkId == networkId) {
            m_earlyDestroyedIds.Erase(entry);
            break;
        }
    }
    if (m_earlyDestroyedIds.GetSize() >= MaxEarlyDestroyedIds)
        m_earlyDestroyedIds.Erase(m_earlyDestroyedIds.begin());
    m_earlyDestroyedIds.PushBack({networkId, m_playTime});
}

bool SpawnManager::IsEarlyDestroyedNetworkId(const std::uint64_t networkId)
{
    for (auto entry = m_earlyDestroyedIds.begin(); entry != m_earlyDestroyedIds.end(); ++entry) {
        if (entry->networkId != networkId)
            continue;
        // Asking uses the entry up: a second question about the same id gets false unless it is
        // remembered again. An entry that is too old is removed as well, but answers false.
        const bool current = m_playTime - entry->playTime < EarlyDestroyedIdSeconds;
        m_earlyDestroyedIds.Erase(entry);
        return current;
    }
    return false;
}

void SpawnManager::ForgetOldNetworkIds(const float playTime)
{
    // A time that is not finite leaves the clock where it was; taken over, it would spoil every
    // age comparison.
    if (std::isfinite(playTime))
        m_playTime = playTime;
    // Entries are in the order they were remembered; one from a later time than now (the clock went back) goes.
    auto kept = m_earlyDestroyedIds.begin();
    // Compacts the list in place and keeps its order. If ids lasted 10 seconds, then at time 100
    // entries from 85, 95 and 105 would leave only the one from 95.
    for (auto entry = m_earlyDestroyedIds.begin(); entry != m_earlyDestroyedIds.end(); ++entry) {
        if (m_playTime - entry->playTime < EarlyDestroyedIdSeconds && entry->playTime <= m_playTime)
            *kept++ = *entry;
    }
    m_earlyDestroyedIds.Erase(kept, m_earlyDestroyedIds.end());
}

// Robot swaps.

bool SpawnManager::AddSwapList(const String& name, const CSVTable& table)
{
    // The first list for a robot name stays and later ones are refused; names compare without
    // regard to ASCII case. Replacing a list is left to SetRobotSwap.
    if (FindSwapList(name))
        return false;
    m_swapLists.PushBack(RobotSpawnSwapList(name.ToLowerASCII(), table));
    return true;
}

bool SpawnManager::AddSwapList(const RobotSpawnSwapList& list)
{
    if (FindSwapList(list.GetRobotName()))
        return false;
    m_swapLists.PushBack(list);
    return true;
}

void SpawnManager::AddSwapLists(const LevelSettings& settings)
{
    for (const RobotSpawnSwapList* const list : settings.GetRobotSpawnSwapLists())
        AddSwapList(*list);
}

void SpawnManager::TakeSettingsSwapLists()
{
    if (m_settingsSwapListsTaken)
        return;
    // The flag is set only when a level service exists, so a call that comes too early changes
    // nothing and a later one tries again.
    if (const LevelService* const level = GameServices::Level()) {
        m_settingsSwapListsTaken = true;
        AddSwapLists(level->GetLevelSettings());
    }
}

void SpawnManager::SetRobotSwap(const String& robotName, const String& substitute)
{
    // The settings' lists come in first, so that the substitute replaces the one for this robot
    // instead of standing beside it. A table with a single cell makes that substitute its only
    // entry.
    TakeSettingsSwapLists();
    CSVTable table;
    CSVTableKey key;
    key.Add(String("1"));
    key.Add(String("Robot_1"));
    table.SetString(key, substitute);
    const RobotSpawnSwapList list(robotName.ToLowerASCII(), table);
    if (RobotSpawnSwapList* const found = FindSwapList(robotName))
        *found = list;
    else
        m_swapLists.PushBack(list);
}

const RobotSpawnSwapList* SpawnManager::FindSwapList(const String& robotName) const
{
    for (const RobotSpawnSwapList& list : m_swapLists) {
        if (list.GetRobotName().CompareASCIICaseInsensitive(robotName) == 0)
            return &list;
    }
    return nullptr;
}

RobotSpawnSwapList* SpawnManager::FindSwapList(const String& robotName)
{
    // Shares the const search. Dropping const is valid because this overload runs on a non-const
    // manager, whose lists are therefore not const either.
    return const_cast<RobotSpawnSwapList*>(static_cast<const SpawnManager*>(this)->FindSwapList(robotName));
}

std::int32_t SpawnManager::GetSwapDifficultyRating()
{
    const LevelService* const level = GameServices::Level();
    const std::uint32_t rating = level ? level->GetDifficultyRating() : 0;
    // Limited before the conversion, as a larger unsigned value would not fit the signed type:
    // 3000000000 becomes 2147483647. Without a level service the rating is 0.
    return static_cast<std::int32_t>(std::min<std::uint32_t>(rating, std::numeric_limits<std::int32_t>::max()));
}

// Draws the next swap from the robot's list, so each call can give a different result;
// PeekSwappedRobotName looks without drawing. A type without a list keeps its name with a count of
// 1, and a count of zero or less from the table becomes 1. The second name is ignored.
String SpawnManager::GetSwappedRobotName(const String& robotType, const String&, std::uint32_t& count)
{
    count = 1;
    TakeSettingsSwapLists();
    RobotSpawnSwapList* const list = FindSwapList(robotType);
    if (!list)
        return robotType;
    std::int32_t copies = 1;
    const RobotSwapPair pair = list->GetNextSwap(GetSwapDifficultyRating(), copies);
    count = copies > 0 ? static_cast<std::uint32_t>(copies) : 1u;
    return pair.robotName;
}

String SpawnManager::GetRobotSwap(const String& robotName)
{
    std::uint32_t count = 1;
    // Draws a swap like any other call, but the number of copies is lost.
    return GetSwappedRobotName(robotName, String(), count);
}

bool SpawnManager::PeekSwappedRobotName(const String& robotType, String& name, std::uint32_t& count) const
{
    // Being const, it cannot take the settings' lists itself, so before they are taken it finds
    // only lists added by hand. On false, name and count keep the caller's values.
    const RobotSpawnSwapList* const list = FindSwapList(robotType);
    if (!list)
        return false;
    std::int32_t copies = 1;
    name = list->PeekNextSwap(GetSwapDifficultyRating(), copies).robotName;
    count = copies > 0 ? static_cast<std::uint32_t>(copies) : 1u;
    return true;
}

bool SpawnManager::CollectSwapAlternatives(const String& robotType, Vector<String, MemoryBudgets::Game>& names) const
{
    const RobotSpawnSwapList* const list = FindSwapList(robotType);
    if (!list)
        return false;
    list->CollectRobotNames(GetSwapDifficultyRating(), names);
    return true;
}

void SpawnManager::FindSpawners(const Vector<String, MemoryBudgets::Game>& names, const Object* const context,
                                Vector<SpawnComponent*, MemoryBudgets::Game>& out) const
{
    for (const String& name : names)
        FindSpawnersByName(name, context, out);
}

void SpawnManager::FindSpawnersByName(const String& name, const Object* const context,
                                      Vector<SpawnComponent*, MemoryBudgets::Game>& out) const
{
    if (name.IsEmpty())
        return;
    // The name is taken relative to the context's path, or as a full path without a context. Only
    // the first live object with that name is used: all its spawners are appended, and the search
    // ends there even if it has none.
    const String path = JoinDottedName(context ? context->GetPath() : String(), name);
    for (const Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
        if (object->GetName() != path)
            continue;
        for (std::uint32_t index = 0; index < object->GetAttachmentCount(); ++index) {
            if (auto* const spawner = dynamic_cast<SpawnComponent*>(object->GetAttachment(index)))
                out.PushBack(spawner);
        }
        return;
    }
}

void SpawnManager::DisableSpawnersAndKillRobots()
{
    // Robots are gathered first and killed after the walk, because a death can change the live
    // object list being walked. By then every spawner is disabled as well.
    Vector<Robot*, MemoryBudgets::Game> living;
    std::uint32_t spawners = 0;
    for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
        for (std::uint32_t index = 0; index < object->GetAttachmentCount(); ++index) {
            if (auto* const spawner = dynamic_cast<SpawnComponent*>(object->GetAttachment(index))) {
                spawner->DisablePermanently();
                ++spawners;
            }
        }
        auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent());
        if (robot && !robot->IsDead() && !object->IsPendingDeletion())
            living.PushBack(robot);
    }
    std::fprintf(stderr, "Level: %u spawners are disabled for good and %u robots die\n", spawners, living.GetSize());
    // Spawners are disabled on every machine, but only the one with authority kills the robots.
    if (!GameServices::IsAuthority())
        return;
    for (Robot* const robot : living) {
        robot->SetHealth(0.0f);
        robot->Died();
    }
}

std::uint32_t SpawnManager::SendSpawnedRobotsTo(const Net::NetworkGuid machine) const
{
    if (!GameServices::IsAuthority() || !machine.IsAssigned())
        return 0;
    Vector<SpawnComponent*, MemoryBudgets::Game> waiting;
    for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
        for (std::uint32_t index = 0; index < object->GetAttachmentCount(); ++index) {
            if (auto* const spawner = dynamic_cast<SpawnComponent*>(object->GetAttachment(index)))
                waiting.PushBack(spawner);
        }
    }
    // A spawner on a robot is reached through that robot's object: the machine must have made the robot first.
    Vector<const Object*, MemoryBudgets::Game> announced;
    // A spawner whose owner is not a robot can be sent at any time; one on a robot has to wait
    // until that robot is in the announced list, which SendLiveRobotsTo is handed on each send.
    const auto isReachable = [&announced](const SpawnComponent& spawner) {
        const Object* const owner = spawner.GetOwner();
        return owner && (!dynamic_cast<const Robot*>(owner->GetGameComponent()) ||
                         announced.Find(owner) != announced.End());
    };
    std::uint32_t sent = 0;
    std::uint32_t spawners = 0;
    // Repeats until a pass sends nothing. Say spawner B sits on a robot made by spawner A and
    // comes first: pass one skips B and handles A, and pass two handles B once its robot is
    // announced. Each pass with progress shortens the list, so the loop ends; spawners whose robot
    // is never announced are left out.
    for (bool progress = true; progress && !waiting.IsEmpty();) {
        progress = false;
        for (std::uint32_t index = 0; index < waiting.GetSize();) {
            SpawnComponent& spawner = *waiting[index];
            if (!isReachable(spawner)) {
                ++index;
                continue;
            }
            const std::uint32_t count = spawner.SendLiveRobotsTo(machine, &announced);
            sent += count;
            spawners += count > 0 ? 1u : 0u;
            // The next spawner moves into this index, so the index is not raised here.
            waiting.Erase(waiting.Begin() + index);
            progress = true;
        }
    }
    std::fprintf(stderr, "Robots: %u living robots of %u spawners sent to machine %016llx\n", sent, spawners,
                 static_cast<unsigned long long>(machine.g));
    return sent;
}

// Scripted spawn schedules.

namespace {

// Values at or below this count as zero (2^-23).
constexpr float ScriptedSkipEpsilon = 1.1920929e-7f;

SpawnComponent* FindScriptedStepSpawner(const Object& object)
{
    // Only the first spawner attached to an object takes part in the scripted step;
    // FindSpawnersByName, in contrast, returns them all.
    for (std::uint32_t index = 0; index < object.GetAttachmentCount(); ++index) {
        if (auto* const spawner = dynamic_cast<SpawnComponent*>(object.GetAttachment(index)))
            return spawner;
    }
    return nullptr;
}

} // namespace

ScriptedSpawnSchedule* SpawnManager::FindSchedule(const FilePath& file)
{
    for (ScriptedSpawnSchedule& schedule : m_schedules) {
        if (schedule.GetFile() == file)
            return &schedule;
    }
    return nullptr;
}

const ScriptedSpawnSchedule* SpawnManager::FindSchedule(const FilePath& file) const
{
    for (const ScriptedSpawnSchedule& schedule : m_schedules) {
        if (schedule.GetFile() == file)
            return &schedule;
    }
    return nullptr;
}

bool SpawnManager::HasSchedule(const FilePath& file) const
{
    return file.IsValid() && FindSchedule(file) != nullptr;
}

// A path is registered once: a later registration of it (a game mode merging the same table again) changes
// nothing, so the running schedule keeps the table and the spawners keep their queues.
void SpawnManager::AddScheduledSpawns(const FilePath& file)
{
    if (!file.IsValid() || HasSchedule(file))
        return;
    ScriptedSpawnSchedule schedule;
    // A schedule that fails to load is not listed, so the same path can be tried again later.
    if (schedule.Load(file))
        m_schedules.PushBack(schedule);
}

bool SpawnManager::AddScheduledSpawnsFromText(const FilePath& file, const char* const text, const std::uint32_t size)
{
    if (!file.IsValid() || HasSchedule(file))
        return false;
    ScriptedSpawnSchedule schedule;
    if (!schedule.LoadText(file, text, size))
        return false;
    m_schedules.PushBack(schedule);
    return true;
}

void SpawnManager::StartSchedule(Object* const context, const FilePath& file)
{
    // Dropped for every start, so that robots of an earlier schedule do not allow the new one's
    // first wait to be cut.
    m_robotSpawned = false;
    ScriptedSpawnSchedule* const schedule = file.IsValid() ? FindSchedule(file) : nullptr;
    if (!schedule) {
        // An unknown file leaves no schedule current, which IsScheduleFinished and
        // IsScheduleGroupReady both answer with true, so nothing waits for a schedule that cannot
        // run.
        ClearCurrentSchedule();
        return;
    }
    // Kept as a path and looked up at each use, so that adding schedules to the list cannot leave
    // a stale pointer behind.
    m_currentSchedule = file;
    schedule->Start(context);
}

bool SpawnManager::IsScheduleFinished() const
{
    if (!m_currentSchedule.IsValid())
        return true;
    const ScriptedSpawnSchedule* const schedule = FindSchedule(m_currentSchedule);
    return !schedule || schedule->IsFinished();
}

void SpawnManager::ClearCurrentSchedule()
{
    m_robotSpawned = false;
    m_currentSchedule = FilePath();
}

bool SpawnManager::IsScheduleGroupReady(const HString group)
{
    if (!m_currentSchedule.IsValid())
        return true;
    ScriptedSpawnSchedule* const schedule = FindSchedule(m_currentSchedule);
    // A group is held back only by a current schedule that is loaded and refuses it.
    return !schedule || schedule->CanSpawnGroup(group);
}

// A spawner registered twice in a frame is stepped once (the step drops the repeats once they are sorted).
void SpawnManager::RegisterScriptedSpawner(const Object& spawner)
{
    m_scriptedSpawnersThisFrame.PushBack(spawner.GetHandle());
}

SpawnManager::ScriptedSpawnerKey SpawnManager::GetScriptedSpawnerKey(const ObjectHandle handle)
{
    ScriptedSpawnerKey key;
    // The handle's value is kept even if the object is gone; the spawner then stays null, which
    // sorts the key last and has it skipped.
    key.handle = handle.GetValue();
    if (Object* const object = handle.GetPtr()) {
        key.spawner = FindScriptedStepSpawner(*object);
        if (key.spawner) {
            key.clock = key.spawner->GetScriptedClock();
            key.nextTime = key.spawner->GetNextScheduledTime();
        }
    }
    return key;
}

bool SpawnManager::ScriptedSpawnerOrder(const ScriptedSpawnerKey& a, const ScriptedSpawnerKey& b)
{
    if (!a.spawner || !b.spawner)
        return a.spawner != nullptr && b.spawner == nullptr;
    // The spawner whose clock is furthest behind goes first, and equal clocks are settled by the
    // higher handle. That tie-break also puts repeats of one spawner side by side, which dropping
    // them after the sort relies on.
    if (a.clock != b.clock)
        return a.clock < b.clock;
    return a.handle > b.handle;
}

bool SpawnManager::ScriptedSpawnerOrder(const ObjectHandle a, const ObjectHandle b)
{
    return ScriptedSpawnerOrder(GetScriptedSpawnerKey(a), GetScriptedSpawnerKey(b));
}

// Finds how far all clocks can jump so that the next spawn is still ScriptedSkipLeadSeconds away.
// If the lead were 1 second, waits of 5 and 8 would give a skip of 4, while waits of 0.5 and 8
// would give none.
float SpawnManager::ComputeScriptedSkip(const ScriptedSpawnerKey* const keys, const std::uint32_t count)
{
    bool counted = false;
    float smallest = 0.0f;
    for (std::uint32_t index = 0; index < count; ++index) {
        const ScriptedSpawnerKey& key = keys[index];
        // A spawner with no next time above zero has nothing to wait for and must not shorten the
        // skip. Written as a negated comparison, the test also passes over a time that is not a
        // number.
        if (!key.spawner || !(key.nextTime > ScriptedSkipEpsilon))
            continue;
        const float wait = key.nextTime - key.clock;
        if (!counted || wait < smallest) {
            smallest = wait;
            counted = true;
        }
        // A single wait within the lead rules out any skip, so the remaining keys need no look.
        if (smallest <= ScriptedSkipLeadSeconds)
            return 0.0f;
    }
    return counted && smallest > ScriptedSkipLeadSeconds ? smallest - ScriptedSkipLeadSeconds : 0.0f;
}

void SpawnManager::StepScriptedSpawners()
{
    if (m_scriptedSpawnersThisFrame.IsEmpty())
        return;
    // The keys are taken once, so that the sort does not look the spawners up again.
    m_scriptedStep.Clear();
    for (const ObjectHandle handle : m_scriptedSpawnersThisFrame)
        m_scriptedStep.PushBack(GetScriptedSpawnerKey(handle));
    // Emptied before any spawner steps, so that spawners registered during the steps are kept for
    // the next call.
    m_scriptedSpawnersThisFrame.Clear();
    std::sort(m_scriptedStep.begin(), m_scriptedStep.end(),
              [](const ScriptedSpawnerKey& a, const ScriptedSpawnerKey& b) { return ScriptedSpawnerOrder(a, b); });
    // Equal handles are neighbours after the sort wherever a spawner was found. Repeats without a
    // spawner may stay apart, but the loop below skips them.
    const auto repeats = std::unique(m_scriptedStep.begin(), m_scriptedStep.end(),
                                     [](const ScriptedSpawnerKey& a, const ScriptedSpawnerKey& b) {
                                         return a.handle == b.handle;
                                     });
    m_scriptedStep.Erase(repeats, m_scriptedStep.end());
    // Time is cut only when a robot has spawned since the schedule started and no live cost is
    // left. The first wait of a schedule therefore runs in full.
    const float skip = m_liveCost == 0 && m_robotSpawned
                           ? ComputeScriptedSkip(m_scriptedStep.begin(), m_scriptedStep.GetSize())
                           : 0.0f;
    // A spawn may end objects: a spawner whose object is gone by its turn is passed over.
    for (const ScriptedSpawnerKey& key : m_scriptedStep) {
        // The spawner pointer was taken before the steps began, so the handle must be checked
        // before the pointer is used.
        if (!key.spawner || !ObjectHandle(key.handle).IsValid())
            continue;
        // Every spawner gets the same skip, so the gaps between their spawns stay as they were.
        // The clock moves before the step, so that the step already sees the new time.
        if (skip > ScriptedSkipEpsilon)
            key.spawner->AdvanceScriptedClock(skip);
        key.spawner->StepSchedule();
    }
}

} // namespace Kestrum
