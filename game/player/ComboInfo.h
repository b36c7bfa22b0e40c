#pragma once

#include "core/containers/Vector.h"
#include "core/text/HString.h"
#include "engine/sound/SoundEvent.h"
#include "game/settings/SettingsSectionReader.h"
#include "platform/net/NetworkIDObject.h"

#include <cstdint>
#include <memory>

namespace Kestrum {

class ContentLoadManager;
class PlayerHUD;
class IniSection;
class NetworkManager;
class ReplicatedVariableSet;
class SoundManager;

// The combo meter all players share. Robots killed add points; enough points raise the combo level (1 to the
// level cap, at most 5); points drain over time and an empty meter drops the level after a delay. Every
// threshold and rate has a row per player count (one to four). The host owns the truth and tells the clients:
// the level changes by remote calls, the point total as the replicated "ComboPoints". Level changes play
// sounds, drive the HUD's combo clip and can push the level music's intensity. Main thread only.
class ComboInfo : public SettingsSectionReader {
public:
    static constexpr std::uint64_t NetworkId = 20;
    static constexpr std::uint32_t MaxLevel = 5;
    static constexpr std::uint32_t PlayerCountRows = 4;
    static constexpr std::uint32_t SoundCount = 4;
    static constexpr float PointsSendInterval = 0.25f;

    using PlayerCountFunction = std::uint32_t (*)();

    ComboInfo();
    ~ComboInfo();
    ComboInfo(const ComboInfo&) = delete;
    ComboInfo& operator=(const ComboInfo&) = delete;

    // Joins the network manager's ids under the fixed id 20, binds the three calls' handlers there (once per
    // manager) and replicates through it; null leaves the network.
    void AttachToNetwork(NetworkManager* network);
    const Net::NetworkIDObject& GetNetworkObject() const { return m_networkObject; }

    // The keys of section "Combos". A list with fewer than five values is padded with its last value (0 when
    // it has none) and reported; values past the fifth are reported and dropped.
    void LoadSettings(const IniSection& section) override;
    // Once while inactive: binds the eight sounds and makes the meter active.
    void LoadSoundEvents(SoundManager* sound, ContentLoadManager* content);
    void ResetSoundEvents();
    bool IsActive() const { return m_bActive; }
    // The meter runs without its sounds (tests, a level whose sounds did not load).
    void SetActive(bool active) { m_bActive = active; }

    // Level 1, no points (host), timers 0.
    void Reset();

    std::uint32_t GetComboLevel() const { return m_uLevel; }
    std::uint32_t GetLevelCap() const { return m_uLevelCap; }
    float GetPoints() const { return m_fPoints; }
    // The points of the level as a part of its requirement, 0 to 1.
    float GetProgress() const;
    float GetRequiredPoints() const;
    float GetDecayRate() const;
    float GetDecayDelay() const;
    float GetLevelDropDelay() const { return m_fLevelDropDelay; }
    // How long the points have waited since the last kill, level change or hit; they drain once it reaches the
    // decay delay.
    float GetDecayDelayTimer() const { return m_fDecayDelayTimer; }
    bool HasLevelDropped() const { return m_bLevelDropped; }
    HString GetGlobalMusicCue() const { return m_globalMusicCue; }
    HString GetMusicParameter() const { return m_musicParameter; }

    // Host only; nothing on a client.
    void SetPoints(float points);
    // At most 5.
    void SetLevelCap(std::uint32_t cap);

    // Also the handlers of "ComboInfo::AddComboPoints", "ComboInfo::IncrementComboLevel" and
    // "ComboInfo::DecrementComboLevel", which run only on a client and only from the host.
    void AddComboPoints(std::int32_t points);
    void IncrementComboLevel();
    void DecrementComboLevel();
    // A robot took a hit on the host: the points wait the full delay again before they start to drain.
    void ResetDecayDelay();

    // Decay and level drop; nothing while inactive or while the game is paused.
    void Tick(float seconds);
    // The music cue kept under the global music cue name takes the value.
    void SetMusicIntensity(float value);

    // Where the HUD changes go; none by default.
    void SetHUD(PlayerHUD* hud) { m_pHUD = hud; }
    // The number of players the tuning rows follow; the listed players by default.
    void SetPlayerCountFunction(PlayerCountFunction function) { m_playerCount = function; }
    // A new "ComboPoints" arrived: nothing more to do.
    void HandleEvent(HString) {}
    // How many sounds LoadSoundEvents bound.
    std::uint32_t CountBoundSounds() const;

private:
    std::uint32_t GetRow() const;
    std::uint32_t GetColumn() const;
    bool IsHost() const;
    NetworkManager* GetNetwork() const;
    void Broadcast(std::uint32_t call, std::int32_t points, bool withPoints) const;

    using Row = Vector<float, MemoryBudgets::Game>;
    using Table = Vector<Row, MemoryBudgets::Game>;

    std::uint32_t m_uLevelCap = 0;
    Table m_aRequiredPoints;
    Table m_aDecayRates;
    Vector<float, MemoryBudgets::Game> m_aDecayDelays;
    float m_fDecayDelayTimer = 0.0f;
    float m_fLevelDropDelay = 0.0f;
    float m_fLevelDropTimer = 0.0f;
    float m_fPoints = 0.0f;
    std::uint32_t m_uLevel = 1;
    SoundEventRef* m_pLevelUpSoundRefs = nullptr;
    SoundEventRef* m_pLevelDownSoundRefs = nullptr;
    SoundEvent* m_pLevelUpSounds = nullptr;
    SoundEvent* m_pLevelDownSounds = nullptr;
    std::unique_ptr<ReplicatedVariableSet> m_pVariables;
    Net::NetworkIDObject m_networkObject;
    bool m_bActive = false;
    bool m_bLevelDropped = false;
    HString m_globalMusicCue;
    HString m_musicParameter;
    std::uint32_t m_uAdjustUpLevel = 0;
    float m_fAdjustUpTarget = 0.0f;
    std::uint32_t m_uAdjustDownLevel = 0;
    float m_fAdjustDownTarget = 0.0f;

    PlayerHUD* m_pHUD = nullptr;
    PlayerCountFunction m_playerCount = nullptr;
    NetworkManager* m_pNetwork = nullptr;
};

} // namespace Kestrum
