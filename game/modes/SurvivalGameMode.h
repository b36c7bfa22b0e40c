#pragma once

#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/objects/ObjectHandle.h"
#include "game/modes/GameMode.h"

#include <cstdint>

namespace Kestrum {

class KillboxWaveEventComponent;
class Object;

// A wave's scripted spawn schedule as the level's settings name it ("Wave<n>Sequence").
struct WaveSequenceEntry {
    std::int32_t wave = 0;
    FilePath schedule;
};

// Levels held against numbered robot waves, counted by the killbox on the level object "SurvivalMode". A party
// wipe after the mission target wave wins the level; before it the level is lost and restarts (or, in a quick
// match over its wipe limit, the game goes back to the lobby). Ranks and shares nuts as traversal does.
class SurvivalGameMode : public TraversalGameMode {
public:
    using WaveSequenceList = Vector<WaveSequenceEntry, MemoryBudgets::Game>;
    static constexpr std::int32_t MaxWaveSequences = 25;

    // Registers "SurvivalModeStart" unless it is registered already.
    SurvivalGameMode();

    const String& GetName() const override;
    // The nut table, then the level section's "Wave1Sequence".."Wave25Sequence", each merged into the spawn
    // manager's schedules.
    void LoadTables(const IniSection* section) override;
    HString GetTallyHeadline() const override;
    HString GetTallySubtext() const override;
    // Finds "SurvivalMode", fires "SurvivalModeStart" and hands its killbox the wave schedules.
    void OnLevelStarted() override;
    std::int32_t GetProgressPercent() const override { return m_progressPercent; }
    void Update(float frameSeconds) override;
    void OnWipeTimerExpired() override;
    void OnPeerJoined(std::uint64_t peer) override;
    // The base's: a checkpoint does not forgive the wipes of a survival arena.
    void OnCheckpointChanged() override;
    bool LimitsLiveRobotsWhenCongested() const override { return true; }

    // max(wave - 1, 0) * 100 / waves within 0..100; 0 without waves.
    static std::int32_t ComputeWaveProgress(std::int32_t currentWave, std::int32_t numWaves);
    // The tally's headline: congratulations while someone stands, else the bonus waves over once the party reached
    // the target wave, else the robots' win.
    static HString TallyHeadlineFor(bool partyDown, const KillboxWaveEventComponent* killbox);
    // The killbox on the object, null without one.
    static KillboxWaveEventComponent* FindKillboxComponent(const Object* object);

    const WaveSequenceList& GetWaveSequences() const { return m_waveSequences; }
    const ObjectHandle& GetSurvivalModeObject() const { return m_survivalModeObject; }
    std::int32_t GetNumWaves() const { return m_numWaves; }
    float GetLostGameEndTimer() const { return m_lostGameEndTimer; }

private:
    KillboxWaveEventComponent* FindLevelKillbox() const;

    ObjectHandle m_survivalModeObject;
    std::int32_t m_numWaves = 0;
    WaveSequenceList m_waveSequences;
    std::int32_t m_progressPercent = 0;
    float m_lostGameEndTimer = -1.0f;
};

} // namespace Kestrum
