#pragma once

#include "core/containers/Vector.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "engine/gui/Flash.h"
#include "engine/sound/SoundEvent.h"
#include "game/hud/LeaderboardMenu.h"
#include "game/progress/MissionKey.h"
#include "game/services/TallyScreenHost.h"

#include <cstdint>
#include <functional>

namespace Kestrum {

class GameMode;
class IniSection;
class Player;
class GUIScreen;
class LeaderboardEntry;
struct MissionDefinition;

// The end-of-mission tally: it drives the modal screen "TallyScreen" through seven phases (completion banner, robots
// killed, total nuts and stars, nut shares, bonus nuts, pickup icons, leaderboard), rolling counters digit by digit
// with a sound per place. The application owns it: Initialize, Begin, then Update every frame and Advance on the
// players' request until it is done, then deletes it. Main thread only.
class TallyScreen {
public:
    static constexpr const char* ScreenName = "TallyScreen";
    static constexpr const char* SettingsSection = "TallyScreen";
    static constexpr std::uint32_t PlayerClipCount = 4;
    static constexpr std::uint32_t DigitSoundCount = 5;
    static constexpr std::uint32_t StarCount = 5;
    static constexpr std::int32_t LargestPlace = 100000000;
    static constexpr std::uint32_t DigitPlaceCount = 9;
    static constexpr std::int32_t CounterMaximum = 100000000;
    static constexpr std::uint32_t LeaderboardRows = 10;
    static constexpr std::int32_t NoLeaderboard = -1;
    // Seconds a leaderboard wait polls before it starts over.
    static constexpr float LeaderboardWait = 1.0f;

    enum Phase : std::uint32_t {
        PhaseCompletion = 0,
        PhaseRobotsKilled = 1,
        PhaseTotalNuts = 2,
        PhaseNutShares = 3,
        PhaseBonusNuts = 4,
        PhaseInventoryUnlocks = 5,
        PhaseLeaderboard = 6,
        PhaseCount = 7,
    };

    // A value rolling toward a target, shown as digits or a frame number.
    struct Counter {
        // -1: never set.
        std::int32_t current = -1;
        std::int32_t target = 0;
        // Units a second; 0 jumps at the next step.
        float rate = 0.0f;

        void SetTarget(std::int32_t newTarget, float duration);
        void Set(std::int32_t newCurrent, std::int32_t newTarget, float duration);
        // False when the value is on its target; else one step of at least 1 toward it (a jump without a rate), the
        // value kept within 0 to CounterMaximum.
        bool Step(float frameSeconds);
    };

    struct PlayerRow {
        String name;
        std::int32_t slot = -1;
        std::uint32_t nutsCollected = 0;
        std::uint32_t bonusNuts = 0;
        std::uint32_t robotsKilled = 0;
        bool isLocal = false;
        // 0 (best) to 3, after the mapping.
        std::int32_t rank = 0;
        Vector<HString, MemoryBudgets::UI> pickedUpItems;
        Vector<HString, MemoryBudgets::UI> pickedUpWeapons;
    };

    explicit TallyScreen(TallyScreenHost& host);
    virtual ~TallyScreen();
    TallyScreen(const TallyScreen&) = delete;
    TallyScreen& operator=(const TallyScreen&) = delete;

    // Rows go by ascending slot, so that row i shows on the movie's player clip i + 1.
    static bool ComparePlayerRowSlots(const PlayerRow& a, const PlayerRow& b) { return a.slot < b.slot; }
    // Player a is strictly better: more kills, more nuts, fewer deaths, or damage more by at least 1.
    static bool IsStrictlyBetter(const TallyPlayer& a, const TallyPlayer& b);
    // Ranks of players listed best first, ties shared, then spread so that the icons show first and last places: two
    // players 0 and 3, three 0, 2 and 3.
    static void ComputeRanks(const TallyScreenHost::PlayerList& ranked, Vector<std::int32_t, MemoryBudgets::UI>& out);
    static std::int32_t MapRank(std::int32_t rank, std::uint32_t playerCount);
    // The rank icon's label for a rank number (1 to 4) and a colour name: "Rank%d%s".
    static String MakeRankLabel(std::int32_t rankNumber, const String& colour);
    // 1 to 101: the share of all kills as a bar frame.
    static std::int32_t GetKillGraphFrame(std::uint32_t kills, std::uint32_t totalKills);
    // The digit clip frame of a digit: 28 for 0, 3 * digit - 2 for the others.
    static std::uint32_t GetDigitFrame(std::uint32_t digit);

    // The settings, the rows and everything the phases need; the game's sound categories go silent.
    void Initialize();
    // The same with these settings in place of the section of "gui.ini"; null: the defaults.
    void Initialize(const IniSection* settings);
    // Pushes the screen and runs the first phase; without a screen the tally finishes.
    void Begin();
    // The next phase, unless the level change wait or the rank reveal holds it.
    void Advance();
    void Update(float frameSeconds);
    // Once: the music stops, the sound comes back and the screen goes.
    void Finish();

    // Every machine has flushed its leaderboard work: the board is asked for.
    void OnLeaderboardFlushesComplete();
    // The download runs or rows have arrived.
    bool HasLeaderboardActivity() const;
    bool IsWaitingForFlush() const { return m_flushWait > 0.0f; }

    // The item-unlock sound, one for the whole program; played by the movie's icon animations.
    static void PlayItemUnlockSound();
    static bool HasItemUnlockSound();
    static void ResetItemUnlockSound();

    // Milliseconds for the rank reveal's wait; the game timer unless set.
    void SetClock(std::function<double()> clock) { m_clock = std::move(clock); }

    bool IsDone() const { return m_done; }
    bool IsInitialized() const { return m_initialized; }
    bool IsStarted() const { return m_started; }
    std::uint32_t GetPhase() const { return m_phase; }
    std::uint32_t GetStars() const { return m_stars; }
    std::int32_t GetTotalNuts() const { return m_totalNuts; }
    std::int32_t GetLeaderboardId() const { return m_leaderboardId; }
    std::uint64_t GetLocalUserId() const { return m_localUserId; }
    bool IsRankRevealPending() const { return m_rankRevealPending; }
    bool ShowsEndGame() const { return m_showsEndGame; }
    const Vector<PlayerRow, MemoryBudgets::UI>& GetRows() const { return m_rows; }
    const Vector<LeaderboardMenuEntry, MemoryBudgets::UI>& GetLeaderboardEntries() const { return m_entries; }
    const Counter& GetMissionCounter() const { return m_missionCounter; }
    const Counter& GetPlayerNutCounter(std::uint32_t row) const { return m_playerNutCounters[row % PlayerClipCount]; }
    const Counter& GetKillNumberCounter(std::uint32_t row) const { return m_killNumberCounters[row % PlayerClipCount]; }
    const Counter& GetKillGraphCounter(std::uint32_t row) const { return m_killGraphCounters[row % PlayerClipCount]; }
    const String& GetSubtext() const { return m_subtext; }
    const String& GetMissionName() const { return m_missionName; }
    // How often a digit place's sound started.
    std::uint32_t GetDigitSoundStarts(std::uint32_t place) const { return m_digitSoundStarts[place % DigitSoundCount]; }

    // Shows the value on a clip with "digits" holding "d1", "d10", ... up to the largest place; each place that moves
    // to another frame starts its sound while the tally screen has the focus.
    void SetDigits(const FlashValue& clip, std::int32_t value, bool withSounds);

private:
    void ReadSettings(const IniSection* section);
    void BuildRows();
    void ReadMission();
    void SilenceGameSound();
    void RunPhase(GUIScreen* screen);
    bool MayRunPhase() const;
    void FinishFromPhase();
    void BindContinue(GUIScreen& screen) const;
    void StartSound(SoundEvent& sound);
    const String& GetRankColour(std::int32_t slot) const;
    double Now() const;
    GUIScreen* FindScreen() const;

    // The movie writes of each phase.
    void ShowCompletion(const FlashValue& root);
    void ShowMissionPanel(const FlashValue& root);
    void ShowPlayerRows(const FlashValue& root);
    void RevealRanks(const FlashValue& root);
    void ShowTotalNuts(const FlashValue& root);
    void ShowStars(const FlashValue& stats);
    void ShowNutShares(const FlashValue& root);
    bool HasBonusNuts() const;
    void ShowBonusNuts(const FlashValue& root);
    bool ShowInventoryUnlocks(GUIScreen& screen);
    void ScheduleIconAnim(GUIScreen& screen, std::uint32_t row, const HString& name, const String& displayName);
    bool ShowLeaderboard(GUIScreen& screen);
    // The places "d1" to "d100000000" of a digit counter's "digits"; undefined where the movie lacks one.
    struct DigitPlaces {
        FlashValue counter;
        FlashValue places[DigitPlaceCount];
    };
    struct CounterClips {
        const void* movie = nullptr;
        DigitPlaces mission;
        DigitPlaces kills[PlayerClipCount];
        DigitPlaces nuts[PlayerClipCount];
        FlashValue killGraphs[PlayerClipCount];
    };
    static void ResolveDigitPlaces(const FlashValue& clip, DigitPlaces& out);
    void ShowDigits(const DigitPlaces& places, std::int32_t value, bool withSounds);
    void ResolveCounterClips(const GUIScreen& screen, const FlashValue& stats);
    void UpdateCounters(const GUIScreen& screen, const FlashValue& root, float frameSeconds);

    // The leaderboard exchange.
    void ResetLeaderboard();
    void RequestLeaderboard();
    void UpdateLeaderboardWaits(float frameSeconds);
    void AddLeaderboardEntry(const LeaderboardEntry& row);
    void SortLeaderboardEntries();

    TallyScreenHost& m_host;
    Vector<PlayerRow, MemoryBudgets::UI> m_rows;
    std::uint32_t m_phase = PhaseCompletion;
    std::int32_t m_totalNuts = 0;
    std::uint32_t m_stars = 0;
    bool m_done = false;
    bool m_initialized = false;
    bool m_started = false;
    float m_flushWait = 0.0f;
    float m_downloadWait = 0.0f;
    MissionKey m_missionKey;
    std::uint32_t m_missionIndex = 0;
    std::uint32_t m_difficulty = 0;
    Counter m_missionCounter;
    Counter m_killNumberCounters[PlayerClipCount];
    Counter m_killGraphCounters[PlayerClipCount];
    Counter m_playerNutCounters[PlayerClipCount];
    float m_missionNutDuration = 0.5f;
    float m_playerNutDuration = 0.5f;
    float m_killsDuration = 0.0f;
    float m_killsDelay = 0.0f;
    float m_killsDelayTimer = 0.0f;
    float m_levelChangeDelay = 0.0f;
    float m_levelChangeTimer = 0.0f;
    std::int32_t m_leaderboardId = NoLeaderboard;
    std::uint64_t m_localUserId = 0;
    Vector<LeaderboardMenuEntry, MemoryBudgets::UI> m_entries;
    Vector<String, MemoryBudgets::UI> m_rankColourNames;
    std::uint32_t m_iconCount = 0;
    String m_headline;
    String m_subtext;
    String m_missionName;
    SoundEvent m_enterSound;
    SoundEvent m_continueSound;
    SoundEvent m_digitSounds[DigitSoundCount];
    SoundEvent m_bonusNutsSound;
    SoundEvent m_totalNutsSound;
    SoundEvent m_starSounds[StarCount];
    float m_savedSoundVolume = 0.0f;
    float m_savedMusicVolume = 0.0f;
    std::uint32_t m_unlockAnimationMilliseconds = 750;
    bool m_rankRevealPending = false;
    double m_rankRevealStart = 0.0;
    double m_rankRevealDelay = 3250.0;
    bool m_showsEndGame = false;
    float m_autoAdvancePeriod = 2.0f;
    float m_autoAdvanceTimer = 2.0f;
    std::uint32_t m_digitSoundStarts[DigitSoundCount] = {};
    std::function<double()> m_clock;
    CounterClips m_counterClips;
};

// The tally's players from the game mode: its ranked players, best first, each copied from its player, named by the
// caller (the session knows the names); a session index outside 0 to 3 gives slot -1.
void CollectTallyPlayers(
    const GameMode* mode, const std::function<String(const Player&)>& nameOf, TallyScreenHost::PlayerList& out);

} // namespace Kestrum
