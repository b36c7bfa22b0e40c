#pragma once

#include "core/containers/Delegate.h"
#include "core/containers/Vector.h"
#include "core/text/String.h"
#include "engine/gui/Flash.h"
#include "game/services/GameEffectServices.h"
#include "game/progress/ScoreEntry.h"
#include "game/services/PlayerHUD.h"

#include <cstdint>

namespace Kestrum {

// The in-game HUD. The least the game application needs: shown and hidden with a fade, and the player
// panels that the level's start shows; the movie behind it comes with its owner.
class HUD : public GameHUD, public PlayerHUD {
public:
    static constexpr std::uint32_t PanelCount = 4;
    static constexpr std::uint32_t StarCount = 5;

    HUD() = default;
    HUD(const HUD&) = delete;
    HUD& operator=(const HUD&) = delete;
    // Lets go of the tutorial events it listens for.
    ~HUD() override;

    // The HUD movie's "_root"; undefined while the movie is not there.
    FlashValue GetRoot() const;
    // A slot's colour name; never "gray", which only the panels show for a dead player.
    const String& GetColourName(std::uint32_t slot) const;

    void SetHidden(bool hidden, float fadeSeconds, bool centreOnly) override;
    bool IsHidden() const { return m_hidden; }
    float GetFadeSeconds() const { return m_fadeSeconds; }

    void ShowPlayerPanel(std::uint32_t slot, bool shown);
    bool IsPlayerPanelShown(std::uint32_t slot) const { return slot < PanelCount && m_panels[slot]; }
    void SetInVan(bool inVan) { m_inVan = inVan; }
    bool IsInVan() const { return m_inVan; }
    void Tick(float) {}
    // A level has loaded: the HUD shows its state afresh (the survival lost banner may play again).
    void Refresh()
    {
        ++m_refreshCount;
        m_survivalLostShown = false;
    }
    std::uint32_t GetRefreshCount() const { return m_refreshCount; }

    // The player panels and the combo meter, as the player and the combo meter ask for them. Until the movie
    // is there each call is recorded as one line of text: the call's name and its arguments; a slot outside
    // 0 to 3 is refused and not recorded.
    void UpdatePlayerPanel(std::uint32_t slot, const String& colourName) override;
    void SetBossBarVisible(bool visible) override;
    void SetBossHealth(float fraction) override;
    bool IsBossBarVisible() const { return m_bossBarVisible; }
    float GetBossHealth() const { return m_bossHealth; }
    void RefreshPlayerPanel(std::uint32_t slot, bool downed) override;
    void HidePlayerHealthInfo(std::uint32_t slot) override;
    void SetHealthItemBottle(std::uint32_t slot, std::int32_t count) override;
    void SetWeapon(std::uint32_t slot, const String& weaponClassName) override;
    // A negative count is a weapon with unlimited rounds: "Infinity".
    void UpdateAmmo(std::uint32_t slot, std::int32_t count) override;
    void FlashAmmo(std::uint32_t slot) override;
    void ShowHitDamage(std::uint32_t slot, bool local) override;
    void ShowLevelUp(std::uint32_t slot) override;
    // The meter's fill, held in [0, 1].
    void UpdateComboMeter(float progress) override;
    // Rising plays "Level%d_Intro" of the new level, falling "Level%d_Drop" of the old one.
    void ShowComboLevelChange(std::int32_t previousLevel, std::int32_t newLevel) override;

    // Lights "star_1" up to "star_<stars>", at most five.
    void ShowEarnedStars(std::uint32_t stars) override;
    std::uint32_t GetEarnedStars() const { return m_earnedStars; }
    // The score to beat: the game mode's answer for a score (GetNextScoreToBeat), asked again when a refresh
    // was requested or the shown score changed.
    using NextScoreToBeat = Delegate<bool(std::uint32_t score, ScoreEntry& entry)>;
    void RequestScoreToBeatRefresh() override;
    bool IsScoreToBeatRefreshRequested() const { return m_scoreToBeatRefresh; }
    void UpdateScoreToBeat(std::uint32_t shownScore, const NextScoreToBeat& nextScoreToBeat);
    // Whether a score to beat is shown, and which.
    bool HasScoreToBeat() const { return m_scoreToBeat.Found; }
    const ScoreEntry& GetScoreToBeat() const { return m_scoreToBeat; }

    const Vector<String, MemoryBudgets::Game>& GetRecordedCalls() const { return m_recordedCalls; }
    void ClearRecordedCalls() { m_recordedCalls.Clear(); }
    std::int32_t GetShownAmmo(std::int32_t playerIndex) const;
    const String& GetShownWeapon(std::int32_t playerIndex) const;
    // What the combo meter, level-ups and ammunition flashes were last asked to show.
    const char* GetLastComboClip() const { return m_comboClip; }
    std::uint32_t GetComboChangeCount() const { return m_comboChanges; }
    float GetComboMeterProgress() const { return m_comboProgress; }
    std::uint32_t GetLevelUpCount(std::uint32_t slot) const { return slot < PanelCount ? m_levelUps[slot] : 0u; }
    std::uint32_t GetAmmoFlashCount(std::uint32_t slot) const { return slot < PanelCount ? m_ammoFlashes[slot] : 0u; }

    // ---- Mode panels, messages, robot health bars and arrows (HUDModePanels.cpp, HUDMarkers.cpp) ----
    // Robot health bars, one per robot handle (a second call for a queued robot changes nothing), and the
    // boss bar, its fill held in [0, 1].
    void AddRobotHealthBar(ObjectHandle robot, const Vector3D& offset, const Vector2D& scale) override;
    std::uint32_t GetRobotHealthBarCount() const { return m_robotHealthBars.GetSize(); }
    // Game modes, objectives, tutorials, the caravan, stars and the score to beat: each recorded as a line
    // too. Arrows: a player index outside 0 to 3 or a kind other than 0 or 2 is refused; the clip of kind k
    // of player i is "arr<k><i>".
    void HideArrow(std::uint32_t playerIndex) override;
    void SetArrowColor(std::uint32_t playerIndex, std::uint32_t kind, float horizontal, float vertical,
                       bool visible) override;
    bool IsArrowShown(std::uint32_t playerIndex, std::uint32_t kind) const;
    // "oarr_<n>" per direction.
    void SetObjectiveArrow(const Vector<Vector2D, MemoryBudgets::Game>& directions) override;
    // The "objective<n>" lines, numbered from 1; the panel clears itself after the seconds (a negative or
    // non-finite time clears at once).
    void SetObjectives(const Vector<ObjectiveEntry, MemoryBudgets::Game>& entries, float seconds, bool intro) override;
    void HideObjectivePanel() override;
    bool IsObjectivePanelShown() const { return m_objectivePanelShown; }
    void ShowSurvivalLost(bool quickMatch) override;
    void ShowSurvivalWave(std::int32_t wave, std::int32_t targetWave) override;
    void ShowSurvivalNextWave(std::int32_t wave, std::int32_t count, const String& textKey, bool bonus) override;
    void ShowSurvivalWaveComplete(const String& textKey) override;
    void ShowSurvivalOutro() override;
    void ShowTutorialText(const String& headerKey, const String& messageKey) override;
    void HideTutorialText() override;
    bool IsTutorialTextShown() const { return m_tutorialTextShown; }
    // Listens for the listened-for event (registered when the event table does not hold it yet) and fires
    // the reply event each time it comes, until cleared or set again. Refused when either name is empty, both
    // are the same event, the listened-for event takes arguments, or without an event manager.
    void SetTutorialReplyEvents(const String& replyEvent, const String& listenedEvent) override;
    void ClearTutorialReplyEvents() override;
    bool HasTutorialReplyEvents() const { return m_tutorialListenedEvent >= 0; }
    // The caravan panel's texts: remaining seconds (negative or non-finite as 0) and percent (held in 0 to 100).
    void StartCaravanPanel(float remainingSeconds, float percent) override;
    void UpdateCaravanPanel(float remainingSeconds, float percent) override;
    void EndCaravanPanel(float remainingSeconds, float percent) override;
    void HideCaravanPanel() override;
    bool IsCaravanPanelShown() const { return m_caravanPanelShown; }
    const String& GetCaravanTimerText() const { return m_caravanTimerText; }
    const String& GetCaravanProgressText() const { return m_caravanProgressText; }
    static String FormatCaravanTime(float remainingSeconds);
    static String FormatCaravanProgress(float percent);
    // Quick match.
    void SetMapStartTimer(std::int32_t seconds) { m_mapStartTimer = seconds; }
    std::int32_t GetMapStartTimer() const { return m_mapStartTimer; }
    void SetAdventureName(const String& name) { m_adventureName = name; }
    const String& GetAdventureName() const { return m_adventureName; }
    void SetNextMapName(const String& name) { m_nextMapName = name; }
    const String& GetNextMapName() const { return m_nextMapName; }
    // What the HUD's update and refresh run of these panels.
    void UpdateRobotHealthBars();
    void UpdateWaitingToJoin();
    void UpdateMetaMapDriver();
    void UpdateMessages();
    void HideArrows(std::uint32_t slot);
    void HideObjectiveArrows();
    void HideSurvivalMode();
    void HideObjectiveMode();
    void HideWaitingToJoin();
    void HideMetaMapDriver();
    // ---- end of mode panels, messages, robot health bars and arrows ----

private:
    void RecordCall(const char* format, ...) __attribute__((format(printf, 2, 3)));

    bool m_hidden = false;
    float m_fadeSeconds = 0.0f;
    bool m_panels[PanelCount] = {false, false, false, false};
    bool m_inVan = false;
    std::uint32_t m_refreshCount = 0;
    Vector<String, MemoryBudgets::Game> m_recordedCalls;

    // The boss bar.
    bool m_bossBarVisible = false;
    float m_bossHealth = 0.0f;

    // Weapons and ammunition.
    String m_weaponNames[PanelCount];
    std::int32_t m_ammo[PanelCount] = {0, 0, 0, 0};

    // Combo meter, level-ups and ammunition flashes.
    char m_comboClip[24] = {};
    std::uint32_t m_comboChanges = 0;
    float m_comboProgress = 0.0f;
    std::uint32_t m_levelUps[PanelCount] = {};
    std::uint32_t m_ammoFlashes[PanelCount] = {};

    std::uint32_t m_earnedStars = 0;
    bool m_scoreToBeatRefresh = false;
    bool m_scoreToBeatAsked = false;
    std::uint32_t m_scoreToBeatShownScore = 0;
    ScoreEntry m_scoreToBeat;

    // ---- Mode panels, messages, robot health bars and arrows ----
    void SetCaravanTexts(float remainingSeconds, float percent);
    void OnTutorialListenedEvent();
    // Robot health bars and the boss bar.
    Vector<ObjectHandle, MemoryBudgets::Game> m_robotHealthBars;
    // Quick match.
    std::int32_t m_mapStartTimer = 0;
    String m_adventureName;
    String m_nextMapName;
    // Arrows (kinds 0 and 2 per player), objectives, survival, tutorials, caravan, stars, score to beat.
    bool m_arrowShown[PanelCount][2] = {};
    bool m_objectivePanelShown = false;
    bool m_survivalLostShown = false;
    bool m_tutorialTextShown = false;
    String m_tutorialHeader;
    String m_tutorialMessage;
    std::int32_t m_tutorialListenedEvent = -1;
    std::int32_t m_tutorialReplyEvent = -1;
    bool m_tutorialReplying = false;
    bool m_caravanPanelShown = false;
    String m_caravanTimerText;
    String m_caravanProgressText;
    // ---- end of mode panels, messages, robot health bars and arrows ----
};

} // namespace Kestrum
