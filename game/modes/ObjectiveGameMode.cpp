/*
 * Runs levels that end when a list of objectives is met. Loading reads two tables and joins two
 * events; a level start then turns the level's table row into objectives that hold those event
 * ids, so loading has to come first. Each of the two events rebuilds the panel from the
 * objectives' own state, which also decides whether the level is complete. The per-frame update is
 * separate: it counts down to the respawn after a wipe and sends arrows for targets out of view.
 * Requests to complete the level are left to the host.
 */
#include "game/modes/ObjectiveGameMode.h"

#include "core/events/GameEventManager.h"
#include "core/files/FilePath.h"
#include "core/loc/LocManager.h"
#include "core/math/Frustum.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/CSVFile.h"
#include "game/characters/PlayerCharacter.h"
#include "game/level/SpawnManager.h"
#include "game/player/Player.h"
#include "game/progress/AdventureList.h"
#include "game/services/GameServices.h"
#include "game/services/PlayerHUD.h"
#include "game/settings/GameSettings.h"
#include "render/draw/Camera.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

PlayerHUD* ObjectiveModeHUD()
{
    ViewService* const view = GameServices::View();
    return view ? view->GetGameHUD() : nullptr;
}

// Cell order matters: the row's key columns come first and the column name last. A lookup in
// "LevelObjectives.csv" takes four cells (level, difficulty, players, column), one in
// "ObjectiveDefinitions.csv" two (name, column), in line with the key column counts 3 and 1 that
// LoadTables passes.
CSVTableKey ObjectiveTableKey(std::initializer_list<String> cells)
{
    CSVTableKey key;
    for (const String& cell : cells)
        key.Add(cell);
    return key;
}

// A text cell; the empty text when the cell is missing or a number.
String ObjectiveTableText(const CSVTable& table, const CSVTableKey& key)
{
    String text;
    return table.GetString(key, text) ? text : String();
}

bool ReadObjectiveTable(CSVTable& table, const char* const fileName, const std::uint32_t keyColumns)
{
    // Cleared before anything can fail, so that an unusable path does not leave the rows of an
    // earlier load in place.
    table.Clear();
    const String path = String("GameModes\\Objective\\") + String(fileName);
    const FilePath file = FilePath::CreateConfigFilePath(path);
    CSVFile reader;
    if (file.IsValid() && reader.Parse(table, file, keyColumns, 0))
        return true;
    std::fprintf(stderr, "Objective: \"%s\" could not be read\n", path.CStr());
    return false;
}

// A negative distance means the point lies behind a plane, and being behind a single plane is
// enough to be out of view. The small tolerance keeps points lying on a plane inside.
bool IsOutsideView(const Frustum& frustum, const Vector3D& point)
{
    for (std::uint32_t plane = 0; plane < Frustum::PlaneCount; ++plane) {
        if (frustum.GetPlane(plane).DistanceTo(point) < -FLT_EPSILON)
            return true;
    }
    return false;
}

} // namespace

ObjectiveGameMode::~ObjectiveGameMode()
{
    // The callbacks go first, so that no event can reach this object while its list is being
    // deleted.
    StopListening();
    DestroyObjectives();
}

const String& ObjectiveGameMode::GetName() const
{
    static String name;
    return StaticName("Objective", name);
}

void ObjectiveGameMode::LoadTables(const IniSection* const section)
{
    TraversalGameMode::LoadTables(section);
    // A failed read does not stop the load: CreateObjectives copes with missing rows and with an
    // empty definitions table when the level starts.
    ReadObjectiveTable(m_objectiveDefinitions, "ObjectiveDefinitions.csv", 1);
    ReadObjectiveTable(m_levelObjectives, "LevelObjectives.csv", 3);
    ListenForObjectives();
}

void ObjectiveGameMode::ListenForObjectives()
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events || m_listening)
        return;
    const auto findOrRegister = [events](const char* const name, auto registerEvent) {
        // An id alone is not enough, since the name may be known while its event is not
        // registered; in that case it is registered here with the argument types the listeners
        // expect.
        const std::int32_t found = events->FindEvent(String(name));
        return found >= 0 && events->IsEventRegistered(found) ? found : registerEvent(String(name));
    };
    m_objectiveMetEventId = findOrRegister(
        "ObjectiveMet", [events](const String& name) { return events->RegisterTypedEvent<HString>(name); });
    m_objectiveProgressEventId = findOrRegister("ObjectiveProgress", [events](const String& name) {
        return events->RegisterTypedEvent<HString, std::uint32_t, std::uint32_t>(name);
    });
    // AddCallback joins only an event whose signature is the listener's.
    const bool met = events->AddCallback(m_objectiveMetEventId, this, &ObjectiveGameMode::OnObjectiveMet);
    const bool progress =
        events->AddCallback(m_objectiveProgressEventId, this, &ObjectiveGameMode::OnObjectiveProgress);
    if (!met || !progress)
        std::fprintf(stderr, "Objective: \"ObjectiveMet\" or \"ObjectiveProgress\" carries other arguments; the "
                             "panel does not follow them\n");
    // Set even when a listener was refused: a second call then does nothing, and StopListening
    // still cleans up both events.
    m_listening = true;
}

void ObjectiveGameMode::StopListening()
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!m_listening || !events)
        return;
    // The listeners leave while the ids still name live events; unregistering and resetting the
    // ids to -1 come after. With the flag cleared as well, ListenForObjectives can start afresh.
    events->RemoveCallback(m_objectiveMetEventId, this, &ObjectiveGameMode::OnObjectiveMet);
    events->RemoveCallback(m_objectiveProgressEventId, this, &ObjectiveGameMode::OnObjectiveProgress);
    // The events go with the mode: the objectives' ids would name entries another mode registers anew.
    if (m_objectiveMetEventId >= 0)
        events->UnregisterEvent(m_objectiveMetEventId);
    if (m_objectiveProgressEventId >= 0)
        events->UnregisterEvent(m_objectiveProgressEventId);
    m_objectiveMetEventId = -1;
    m_objectiveProgressEventId = -1;
    m_listening = false;
}

// The list owns its objectives. Each is deactivated while it still exists, and the list is cleared
// last so that no dangling pointers stay behind.
void ObjectiveGameMode::DestroyObjectives()
{
    for (Objective* const objective : m_objectives) {
        objective->Deactivate();
        delete objective;
    }
    m_objectives.Clear();
}

const char* ObjectiveGameMode::GetDifficultyName(const std::int32_t difficulty)
{
    switch (ClampDifficulty(difficulty)) {
    case GameSettings::Hard:
        return "Hard";
    case GameSettings::Insane:
        return "Insane";
    default:
        return "Normal";
    }
}

// Pieces are not trimmed and empty ones are kept: "Smash;Grab" gives "smash" and "grab", "Smash;"
// gives "smash" and an empty name, and an empty text gives one empty name.
void ObjectiveGameMode::SplitObjectiveNames(const String& text, Vector<String, MemoryBudgets::Game>& out)
{
    out.Clear();
    const char* const begin = text.CStr();
    const char* start = begin;
    // The loop has no end condition because the terminator must first close the last piece like a
    // separator; only then does it break.
    for (const char* cursor = begin;; ++cursor) {
        if (*cursor == ';' || *cursor == '\0') {
            out.PushBack(String(start, static_cast<std::uint32_t>(cursor - start)).ToLowerASCII());
            if (*cursor == '\0')
                break;
            start = cursor + 1;
        }
    }
}

void ObjectiveGameMode::OnLevelStarted()
{
    // Names GameMode's version directly, which passes over the traversal mode's.
    GameMode::OnLevelStarted();
    String levelName;
    const LevelService* const level = GameServices::Level();
    // The adventure list's current mission names the level; the level service's mission key is
    // asked only when that gives no name.
    if (const AdventureList* const adventures = level ? level->GetAdventureList() : nullptr)
        levelName = String(adventures->GetCurrentMission().GetLevelName().CStr());
    if (levelName.IsEmpty() && level)
        levelName = String(level->GetCurrentMissionKey().GetLevelName().CStr());
    // The player count is part of the table key, so it must not be 0: the level service's count is
    // tried first, then the number of players present, then 1.
    std::uint32_t players = level ? level->GetPlayerCountForGameplay() : 0u;
    if (players == 0)
        players = Player::GetPlayerCount() > 0 ? Player::GetPlayerCount() : 1u;
    CreateObjectives(levelName, GameSettings::GetCurrentDifficulty(), players);
    RefreshObjectives(LevelStartSeconds, true);
}

void ObjectiveGameMode::CreateObjectives(const String& levelName, const std::int32_t difficulty,
                                         const std::uint32_t playerCount)
{
    // A second start of the same mode begins the list again.
    DestroyObjectives();
    // Both are reset so that the new list can complete the level again; a leftover request count
    // would block the call in RefreshObjectives.
    m_allObjectivesMet = false;
    m_completionRequests = 0;
    String players;
    players.Printf("%u", static_cast<unsigned>(playerCount));
    // For a level "Harbor" on Hard with 2 players the key is "harbor", "Hard", "2", "Objectives":
    // the level name is lower-cased, the difficulty name is not. A missing row reads as empty
    // text, which splits into one empty name, so the list still gets one objective that has no
    // definition.
    const String row = ObjectiveTableText(m_levelObjectives,
                                          ObjectiveTableKey({levelName.ToLowerASCII(), String(GetDifficultyName(difficulty)),
                                                             players, String("Objectives")}));
    Vector<String, MemoryBudgets::Game> names;
    SplitObjectiveNames(row, names);
    if (m_objectiveDefinitions.GetEntryCount() == 0) {
        std::fprintf(stderr, "Objective: no objective definitions; \"%s\" has no objectives\n", levelName.CStr());
        return;
    }
    for (const String& name : names) {
        if (Objective* const objective = CreateObjective(name))
            m_objectives.PushBack(objective);
    }
    std::fprintf(stderr, "Objective: \"%s\" (%s, %u players) has %u objectives\n", levelName.CStr(),
                 GetDifficultyName(difficulty), static_cast<unsigned>(playerCount), m_objectives.GetSize());
}

// Builds one objective from its definition row and hands ownership to the caller. A name without a
// definition is reported but still yields an objective.
Objective* ObjectiveGameMode::CreateObjective(const String& name) const
{
    const auto text = [this, &name](const char* const column) {
        return ObjectiveTableText(m_objectiveDefinitions, ObjectiveTableKey({name, String(column)}));
    };
    float quantity = 0.0f;
    // A row without a number needs no kills: the first counted kill meets it.
    if (!m_objectiveDefinitions.GetFloat(ObjectiveTableKey({name, String("Quantity")}), quantity) ||
        !std::isfinite(quantity) || quantity < 0.0f)
        quantity = 0.0f;
    // Rounds to the nearest whole number, halves upwards: 2.4 becomes 2 and 2.5 becomes 3. As a
    // float the limit is 4294967296, one past the largest 32-bit count, so anything from there on
    // is capped before the cast, which would be undefined for it.
    const float rounded = std::trunc(quantity + 0.5f);
    const std::uint32_t count = rounded >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<std::uint32_t>(rounded);
    auto* const objective = new (MemoryBudgets::OperatorNew) Objective();
    if (name.IsEmpty() || ObjectiveTableText(m_objectiveDefinitions, ObjectiveTableKey({name, String("Verb")})).IsEmpty())
        std::fprintf(stderr, "Objective: \"%s\" has no definition; it cannot be met\n", name.CStr());
    objective->Initialize(HString(name), ObjectiveVerb::ValueForName(text("Verb")),
                          ObjectiveType::ValueForName(text("Type")), HString(text("Noun")), count);
    // Only "Yes", in any case, turns the flag on; a missing cell reads as empty and leaves it off.
    objective->SetTexts(HString(text("HowTo")), HString(text("Failure")), HString(text("Success")),
                        text("StringsReferToQuantity").CompareASCIICaseInsensitive("Yes") == 0);
    // The event ids are set before Activate, so the objective is never active without them.
    objective->SetObjectiveMetEvent(m_objectiveMetEventId);
    objective->SetObjectiveProgressEvent(m_objectiveProgressEventId);
    objective->Activate();
    return objective;
}

void ObjectiveGameMode::GetObjectiveEntries(EntryList& out) const
{
    out.Clear();
    for (const Objective* const objective : m_objectives) {
        ObjectiveEntry entry;
        entry.met = objective->IsMet();
        entry.text = Localize(entry.met ? objective->GetSuccessText() : objective->GetHowToText());
        out.PushBack(entry);
    }
}

// Rebuilds every line from the objectives instead of patching the one that changed, so it can be
// called at any time. An unmet Kill objective shows its count, such as "Smash robots (3/10)". The
// all-met flag starts true and one unmet objective clears it, so an empty list counts as met.
void ObjectiveGameMode::RefreshObjectives(const float seconds, const bool intro)
{
    EntryList entries;
    bool allMet = true;
    for (const Objective* const objective : m_objectives) {
        ObjectiveEntry entry;
        entry.met = objective->IsMet();
        allMet = allMet && entry.met;
        if (entry.met) {
            entry.text = Localize(objective->GetSuccessText());
        } else if (objective->GetVerb() == ObjectiveVerb::Kill) {
            entry.text.Printf("%s (%u/%u)", Localize(objective->GetHowToText()).CStr(), objective->GetKillCount(),
                              objective->GetQuantity());
        } else {
            entry.text = Localize(objective->GetHowToText());
        }
        entries.PushBack(entry);
    }
    m_allObjectivesMet = allMet;
    PlayerHUD* const hud = ObjectiveModeHUD();
    if (!allMet) {
        if (hud)
            hud->SetObjectives(entries, seconds, intro);
        return;
    }
    if (hud)
        hud->HideObjectiveMode();
    // Later events can find the list still met; the count lets only the first of them through
    // until CreateObjectives resets it. It also rises on machines that are not the host, which log
    // the completion but do not request it.
    if (m_completionRequests > 0)
        return;
    ++m_completionRequests;
    std::fprintf(stderr, "Objective: every objective is met\n");
    GameModeHost* const host = GetHost();
    if (host && GameServices::IsAuthority())
        host->RequestLevelComplete();
}

void ObjectiveGameMode::OnObjectiveMet(HString)
{
    // The event's name is not needed, because the refresh reads all objectives; their state must
    // be up to date when the event fires.
    RefreshObjectives(MetSeconds, true);
}

void ObjectiveGameMode::OnObjectiveProgress(HString, std::uint32_t, std::uint32_t)
{
    RefreshObjectives(ProgressSeconds, false);
}

void ObjectiveGameMode::Update(const float frameSeconds)
{
    // A negative, infinite or NaN frame time counts as 0 and leaves the timer where it is.
    const float seconds = std::isfinite(frameSeconds) && frameSeconds > 0.0f ? frameSeconds : 0.0f;
    const bool host = GameServices::IsAuthority();
    // A negative timer means idle, so a running countdown is not restarted while the party stays
    // down. Only the host arms it.
    if (host && m_respawnTimer < 0.0f && Player::GetPlayerCount() > 0 && AreAllPlayersDown()) {
        m_respawnTimer = GetResetOnDeathDelay();
        std::fprintf(stderr, "Objective: the party fell; it respawns in place in %g s\n",
                     static_cast<double>(m_respawnTimer));
    }
    // The arming frame already counts, and the timer must drop below 0, not just reach it. A delay
    // of 3 s at 0.5 s a frame stands at 0 after six frames and respawns the party on the seventh.
    if (m_respawnTimer >= 0.0f) {
        m_respawnTimer -= seconds;
        if (m_respawnTimer < 0.0f) {
            m_respawnTimer = -1.0f;
            if (host)
                RespawnAllPlayers();
        }
    }
    const ViewService* const view = GameServices::View();
    const Camera* const camera = view ? view->GetCamera() : nullptr;
    if (camera)
        UpdateObjectiveArrows(camera->GetFrustum(), camera->GetCameraPosition(), camera->GetRightVector(),
                              camera->GetUpVector());
}

void ObjectiveGameMode::RespawnAllPlayers()
{
    const LevelService* const level = GameServices::Level();
    const SpawnManager* const spawns = level ? level->GetSpawnManager() : nullptr;
    ++m_respawns;
    for (Player* const* entry = Player::GetAllPlayersBegin(); entry != Player::GetAllPlayersEnd(); ++entry) {
        Player* const player = *entry;
        const std::int32_t index = player->GetSessionPlayerIndex();
        // Falls back to spawn point 0 when the index is negative or has no point of its own. With
        // no spawn point at all the player is skipped and stays down.
        const Object* spawn = spawns && index >= 0 ? spawns->GetPlayerSpawnObject(index) : nullptr;
        if (!spawn && spawns)
            spawn = spawns->GetPlayerSpawnObject(0);
        if (!spawn)
            continue;
        // The move comes before the revival, so players come back at the spawn point and not where
        // they fell. Players still standing are moved too.
        player->TeleportToPosition(spawn->GetPosition(), true, false);
        if (player->IsDead())
            player->Revived(false);
    }
    std::fprintf(stderr, "Objective: the party respawns in place\n");
}

// Height is dropped, so the arrow follows the ground direction. From (0, 5, 0) to (3, 0, 4) that
// is (0.6, 0, 0.8); with right (1, 0, 0) and up (0, 0, 1), a camera looking straight down, the
// result is (0.6, 0.8). It is not normalized again, so other camera tilts can give a length below
// 1.
Vector2D ObjectiveGameMode::ComputeArrowDirection(const Vector3D& cameraPosition, const Vector3D& target,
                                                  const Vector3D& right, const Vector3D& up)
{
    Vector3D direction = target - cameraPosition;
    direction.y = 0.0f;
    direction.Normalize(NormalizeEpsilon);
    return Vector2D(direction.Dot(right.Normalized()), direction.Dot(up.Normalized()));
}

void ObjectiveGameMode::UpdateObjectiveArrows(const Frustum& frustum, const Vector3D& cameraPosition,
                                              const Vector3D& right, const Vector3D& up)
{
    PlayerHUD* const hud = ObjectiveModeHUD();
    if (!hud)
        return;
    Objective::PositionList targets;
    ArrowLists arrows;
    for (const Objective* const objective : m_objectives) {
        if (objective->IsMet())
            continue;
        objective->GetTargetPositions(targets);
        DirectionList directions;
        for (const Vector3D& target : targets) {
            if (IsOutsideView(frustum, target))
                directions.PushBack(ComputeArrowDirection(cameraPosition, target, right, up));
        }
        // Added even when empty: an unmet objective with all its targets in view still gets its
        // HUD call, and the lists keep their objectives' order.
        arrows.PushBack(directions);
    }
    // A frame that would show the arrows of the last one tells the HUD nothing new.
    if (SameArrows(arrows, m_shownArrows))
        return;
    for (const DirectionList& directions : arrows)
        hud->SetObjectiveArrows(directions);
    m_shownArrows = arrows;
}

// Sizes are compared first, which keeps the indexing in range. Values are compared exactly, so the
// slightest change in direction counts as new arrows.
bool ObjectiveGameMode::SameArrows(const ArrowLists& a, const ArrowLists& b)
{
    if (a.GetSize() != b.GetSize())
        return false;
    for (std::uint32_t list = 0; list < a.GetSize(); ++list) {
        if (a[list].GetSize() != b[list].GetSize())
            return false;
        for (std::uint32_t index = 0; index < a[list].GetSize(); ++index) {
            if (a[list][index].x != b[list][index].x || a[list][index].y != b[list][index].y)
                return false;
        }
    }
    return true;
}

} // namespace Kestrum
