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
    const DamageNumberSettings& GetDamageNumberSettings() const override { return m_damageNumberSettings; }
    void SetDamageNumberSettings(const DamageNumberSettings& settings) { m_damageNumberSettings = settings; }
    // Recorded as "AddDamageNumber <amount> <colour> <scale> at (x, z)"; an amount of 0 without showZero is
    // not shown.
    void AddDamageNumber(const Vector3D& position, std::int32_t amount, std::uint32_t color, float scale,
                         bool showZero) override;
    std::uint32_t GetDamageNumberCount() const { return m_damageNumbers; }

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
    // The movie these panels write into: the HUD's own, unless another view of the HUD movie was given (a tool's
    // or a test's); an undefined value goes back to the HUD's own.
    void SetModeMovieRoot(const FlashValue& root) { m_modeRoot = root; }
    // The session whose players the banner and the waiting list name: the engine's unless another is given.
    void SetModeSession(const SessionInterface* session) { m_modeSession = session; }

    // Robot health bars: one entry per robot handle (a second call for a queued robot changes nothing), at most
    // four brought up to date a frame, in turn. An entry's clip is "hpbar<handle>".
    struct RobotHealthBarEntry {
        ObjectHandle robot;
        Vector3D offset;
        Vector2D scale;
        bool created = false;
        float lastFraction = 0.0f;
    };
    static constexpr std::uint32_t RobotHealthBarsPerFrame = 4;
    void AddRobotHealthBar(ObjectHandle robot, const Vector3D& offset, const Vector2D& scale) override;
    std::uint32_t GetRobotHealthBarCount() const { return m_robotHealthBars.GetSize(); }
    void UpdateRobotHealthBars();
    // Over the character's health bar point on screen; hidden when the point is behind the camera or off the view.
    void PlaceClipOverCharacter(const FlashValue& clip, const Character& character, const Vector3D& offset);

    // Off-screen arrows "arr<O|C|D><slot>" of kinds 0 to 2, pointing along (x, y) from the viewport's centre; a
    // slot outside 0 to 3 or another kind is refused. The objective arrows "oarr_0" to "oarr_9", grey.
    static constexpr std::uint32_t ObjectiveArrowCount = 10;
    void ShowArrow(std::uint32_t slot, std::uint32_t kind, float x, float y, float alpha) override;
    void HideArrows(std::uint32_t slot) override;
    // Whether the slot's arrow of that kind was the last shown and has not been hidden since.
    bool IsArrowShown(std::uint32_t slot, std::uint32_t kind) const;
    void PlaceArrow(const FlashValue& clip, float x, float y, float alpha);
    void SetObjectiveArrows(const Vector<Vector2D, MemoryBudgets::Game>& directions) override;
    void HideObjectiveArrows();

    // The van and the quick match's panels, every frame from the feed.
    void UpdateVanPanels(bool inVan);
    void SetMapListVisible(bool visible);
    void SetMapStartTimerVisible(bool visible);
    void SetMapNamesVisible(bool visible);
    void SetMapList(const Vector<String, MemoryBudgets::Game>& names);
    void SetAdventureName(const String& name);
    void SetNextMapName(const String& name);
    // "m:ss" of the seconds.
    void SetMapStartTimer(std::int32_t seconds);
    static String FormatMapStartTimer(std::int32_t seconds);
    std::int32_t GetMapStartTimer() const { return m_mapStartTimer; }
    const String& GetAdventureName() const { return m_adventureName; }
    const String& GetNextMapName() const { return m_nextMapName; }

    // Survival: the lost banner plays once until the next wave is shown.
    void ShowSurvivalWave(std::int32_t wave, std::int32_t targetWave) override;
    void ShowSurvivalNextWave(std::int32_t wave, std::int32_t total, const String& textKey, bool bonus) override;
    void ShowSurvivalWaveComplete(const String& textKey) override;
    void ShowSurvivalLost(bool matchmaking) override;
    void ShowSurvivalOutro() override;
    void HideSurvivalMode();

    // The objective panel: "objective1" to "objective4", cleared by the movie after the seconds.
    static constexpr std::uint32_t ObjectiveLineCount = 4;
    void SetObjectives(const Vector<ObjectiveEntry, MemoryBudgets::Game>& objectives, float seconds,
                       bool animate) override;
    void HideObjectiveMode() override;
    bool IsObjectivePanelShown() const { return m_objectivePanelShown; }

    // The caravan panel from the seconds left and the percent travelled; its texts are not localised.
    void ShowCaravanMode(std::int32_t seconds, std::int32_t percent) override;
    void UpdateCaravanMode(std::int32_t seconds, std::int32_t percent) override;
    void ShowCaravanOutro() override;
    void HideCaravanMode() override;
    bool IsCaravanPanelShown() const { return m_caravanPanelShown; }
    static String FormatCaravanTime(std::int32_t seconds);
    static String FormatCaravanProgress(std::int32_t percent);

    // Tutorial text by localisation keys; the same keys again change nothing.
    void ShowTutorialText(const String& headerKey, const String& textKey) override;
    void HideTutorialText() override;
    bool IsTutorialTextShown() const { return m_tutorialTextShown; }
    // The pop-up hand-shake: while open and ready, each listen event raises the answer event.
    void OpenTutorialPopup(const String& listenEvent, const String& answerEvent) override;
    void CloseTutorialPopup() override;
    void SetTutorialPopupReadyForInput() { m_tutorialPopupReady = true; }
    bool IsTutorialPopupOpen() const { return m_tutorialPopupOpen; }
    bool IsTutorialPopupReady() const { return m_tutorialPopupReady; }
    // The destructor's name for closing the pop-up.
    void ClearTutorialReplyEvents() { CloseTutorialPopup(); }

    // The world map's driver (a session player index, or -1) and queued messages, shown in "metamap_driver";
    // each message stays 5 s. Peers' names reach the banner's HTML escaped.
    static constexpr double MessageMilliseconds = 5000.0;
    using MessageClock = double (*)();
    static void SetMessageClock(MessageClock clock);
    void SetMetaMapDriver(std::int32_t sessionSlot);
    std::int32_t GetMetaMapDriver() const { return m_driverSlot; }
    void ShowPlayerLeft(const String& playerName);
    void ClearMessages();
    std::uint32_t GetMessageCount() const { return m_messages.GetSize(); }
    void RefreshDriverBanner();

    // The players of the session still waiting for a player in the game, and the loading icon.
    void SetSpectatorEntry(const FlashValue& content, std::uint32_t line, bool shown, std::int32_t sessionSlot);
    void ShowLoadingIcon();
    void HideLoadingIcon();
    void SetStatusText(const String&) {}

    // What the HUD's update and refresh run of these panels.
    void UpdateWaitingToJoin();
    void UpdateMetaMapDriver();
    void UpdateMessages();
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

    // Damage numbers.
    DamageNumberSettings m_damageNumberSettings;
    std::uint32_t m_damageNumbers = 0;

    std::uint32_t m_earnedStars = 0;
    bool m_scoreToBeatRefresh = false;
    bool m_scoreToBeatAsked = false;
    std::uint32_t m_scoreToBeatShownScore = 0;
    ScoreEntry m_scoreToBeat;

    // ---- Mode panels, messages, robot health bars and arrows ----
    FlashValue GetModeRoot() const;
    SessionPlayerHandle GetModeSessionPlayer(std::int32_t index) const;
    void OnTutorialPopupEvent();
    bool IsTutorialMission() const;

    FlashValue m_modeRoot;
    const SessionInterface* m_modeSession = nullptr;
    // The bar queue as a ring: the front is at m_robotHealthBarNext.
    Vector<RobotHealthBarEntry, MemoryBudgets::Game> m_robotHealthBars;
    std::uint32_t m_robotHealthBarNext = 0;
    // Arrows: per slot the flag that one may be visible and the kind shown last.
    bool m_arrowShown[PanelCount] = {};
    std::uint32_t m_arrowKind[PanelCount] = {};
    bool m_vanFlag = false;
    std::int32_t m_mapStartTimer = 0;
    String m_adventureName;
    String m_nextMapName;
    bool m_survivalLostShown = false;
    bool m_objectivePanelShown = false;
    bool m_caravanPanelShown = false;
    String m_tutorialHeader;
    String m_tutorialText;
    bool m_tutorialTextShown = false;
    String m_tutorialListenEvent;
    String m_tutorialAnswerEvent;
    std::int32_t m_tutorialListenId = -1;
    bool m_tutorialPopupOpen = false;
    bool m_tutorialPopupReady = false;
    bool m_tutorialAnswering = false;
    std::int32_t m_driverSlot = -1;
    String m_driverText;
    Vector<String, MemoryBudgets::Game> m_messages;
    double m_messageStart = 0.0;
    // ---- end of mode panels, messages, robot health bars and arrows ----
};

} // namespace Kestrum
