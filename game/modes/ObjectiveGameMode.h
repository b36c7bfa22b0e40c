#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/settings/CSVTable.h"
#include "game/modes/GameMode.h"
#include "game/modes/Objective.h"
#include "game/services/PlayerHUD.h"

#include <cstdint>

namespace Kestrum {

class Frustum;

// Levels won by meeting every objective of the level's list. The list comes from "LevelObjectives.csv" (level,
// difficulty, player count), the objectives from "ObjectiveDefinitions.csv"; the HUD's panel and arrows follow
// them. A party wipe respawns the players at their spawn points instead of reloading the level. Ranking and the
// nut share-out are the traversal mode's, on this mode's own table.
class ObjectiveGameMode : public TraversalGameMode {
public:
    using ObjectiveList = Vector<Objective*, MemoryBudgets::Game>;
    using EntryList = Vector<ObjectiveEntry, MemoryBudgets::Game>;
    using DirectionList = Vector<Vector2D, MemoryBudgets::Game>;
    using ArrowLists = Vector<DirectionList, MemoryBudgets::Game>;

    static constexpr float LevelStartSeconds = 6.0f;
    static constexpr float MetSeconds = 3.0f;
    static constexpr float ProgressSeconds = 1.5f;

    ObjectiveGameMode() : TraversalGameMode(Kind::Objective) {}
    ObjectiveGameMode(const ObjectiveGameMode&) = delete;
    ObjectiveGameMode& operator=(const ObjectiveGameMode&) = delete;
    // Leaves the two events, then deletes the objectives.
    ~ObjectiveGameMode() override;

    const String& GetName() const override;
    // The nut table, "ObjectiveDefinitions.csv" and "LevelObjectives.csv" from "GameModes\Objective\", then the
    // two events "ObjectiveMet" (name) and "ObjectiveProgress" (name, count, quantity) with their listeners.
    void LoadTables(const IniSection* section) override;
    // The base's start, then the level's objectives and the panel for 6 s with its intro.
    void OnLevelStarted() override;
    // The respawn after a wipe and the arrows; no leaderboard reading and no wipe counting.
    void Update(float frameSeconds) override;
    // What the base mode does, not the traversal's: progress 50, a reload on an expired wipe timer (which this
    // mode's update never lets expire), checkpoints that leave the wipe count alone.
    std::int32_t GetProgressPercent() const override { return GameMode::GetProgressPercent(); }
    void OnWipeTimerExpired() override { GameMode::OnWipeTimerExpired(); }
    void OnCheckpointChanged() override { GameMode::OnCheckpointChanged(); }

    // One entry per objective in list order: met ones show their success text, the others their how-to text.
    void GetObjectiveEntries(EntryList& out) const;
    // The panel's lines from the objectives (an unmet Kill one as "%s (%u/%u)"). When every objective is met the
    // panel hides and the host completes the level; otherwise the HUD shows the lines for the seconds.
    void RefreshObjectives(float seconds, bool intro);
    // Host: every player at the spawn point of its session index (index 0's without one), revived when down.
    void RespawnAllPlayers();
    // Every unmet objective's targets outside the frustum as directions on the camera's right and up axes, one
    // HUD call per unmet objective; nothing when the lists are those the HUD shows already.
    void UpdateObjectiveArrows(const Frustum& frustum, const Vector3D& cameraPosition, const Vector3D& right,
                               const Vector3D& up);
    // The direction the HUD shows for a target outside the view.
    static Vector2D ComputeArrowDirection(const Vector3D& cameraPosition, const Vector3D& target,
                                          const Vector3D& right, const Vector3D& up);

    // The names of the level's objectives as its row lists them, lower-cased, split at ";" (the piece after the
    // last ";" is always taken).
    static void SplitObjectiveNames(const String& text, Vector<String, MemoryBudgets::Game>& out);
    // The row key's difficulty name: "Normal", "Hard", "Insane".
    static const char* GetDifficultyName(std::int32_t difficulty);

    CSVTable& GetObjectiveDefinitionsTable() { return m_objectiveDefinitions; }
    CSVTable& GetLevelObjectivesTable() { return m_levelObjectives; }
    const ObjectiveList& GetObjectives() const { return m_objectives; }
    std::int32_t GetObjectiveMetEventId() const { return m_objectiveMetEventId; }
    std::int32_t GetObjectiveProgressEventId() const { return m_objectiveProgressEventId; }
    bool AreAllObjectivesMet() const { return m_allObjectivesMet; }
    float GetRespawnTimer() const { return m_respawnTimer; }
    std::uint32_t GetRespawnCount() const { return m_respawns; }

    // Builds the list for a level, difficulty and player count (OnLevelStarted's second step).
    void CreateObjectives(const String& levelName, std::int32_t difficulty, std::uint32_t playerCount);
    // The events and their listeners (LoadTables' last steps).
    void ListenForObjectives();

private:
    void OnObjectiveMet(HString name);
    void OnObjectiveProgress(HString name, std::uint32_t count, std::uint32_t quantity);
    Objective* CreateObjective(const String& name) const;
    void DestroyObjectives();
    static bool SameArrows(const ArrowLists& a, const ArrowLists& b);
    void StopListening();

    CSVTable m_objectiveDefinitions;
    CSVTable m_levelObjectives;
    ObjectiveList m_objectives;
    std::int32_t m_objectiveMetEventId = -1;
    std::int32_t m_objectiveProgressEventId = -1;
    bool m_allObjectivesMet = false;
    bool m_listening = false;
    // The base's wipe timer is private to its own update; this mode keeps its respawn timer here.
    float m_respawnTimer = -1.0f;
    std::uint32_t m_respawns = 0;
    std::uint32_t m_completionRequests = 0;
    ArrowLists m_shownArrows;
};

} // namespace Kestrum
