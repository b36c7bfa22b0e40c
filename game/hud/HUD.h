#pragma once

#include "core/containers/Delegate.h"
#include "core/containers/Vector.h"
#include "core/math/Vector2D.h"
#include "core/text/String.h"
#include "engine/gui/Flash.h"
#include "engine/sound/SoundEvent.h"
#include "game/services/GameEffectServices.h"
#include "game/services/HUDGameState.h"
#include "game/progress/ScoreEntry.h"
#include "game/services/PlayerHUD.h"

#include <cstdint>
#include <string>

namespace Kestrum {

class GUIScreen;

// What the HUD's movie shows of one player slot, so that the movie is written only on change.
struct HUDPlayerState {
    // No fraction yet: the first report is always taken (a player first reported at 0 must not keep the full bar
    // the reset drew).
    float lastHealth = -1.0f;
    std::int32_t lastHealthItems = 2147483647;
    String lastName;
    std::int32_t lastLevel = -1;
    std::int32_t lastLevelUpBar = -1;
    bool localPanel = true;
    bool lowHealthShown = false;
    std::int32_t lowHealthPackFlag = 0;
    bool reviveShown = false;
    bool reviveInRange = false;
    bool levelUpPlaying = false;
};

// Sets "_alpha" on the root's members: every member but those of the no-alpha list, or only the score clips;
// in the tutorial "StarCount" stays at 0.
// The runtime's member walk (Value::VisitMembers) calls Visit for each member.
class ObjVisitorSetAlphaNoAlpha final {
public:
    ObjVisitorSetAlphaNoAlpha(double alpha, bool keepStarCountHidden, bool scoreClipsOnly)
        : m_alpha(alpha), m_keepStarCountHidden(keepStarCountHidden), m_scoreClipsOnly(scoreClipsOnly)
    {
    }
    void Visit(const std::string& name, const Movie::Value& value) const;

private:
    double m_alpha;
    bool m_keepStarCountHidden;
    bool m_scoreClipsOnly;
};

// The in-game HUD: drives the "HUD" screen's movie, which it pushes when it is made and which stays under every
// other screen. Players, robots, game modes and the application call its operations; the application feeds it
// every player's state each frame, then calls Update. Without the GUI manager or the movie every movie write is
// skipped; the calls the player and weapon code make are also recorded as lines of text (GetRecordedCalls).
class HUD : public GameHUD, public PlayerHUD {
public:
    static constexpr std::uint32_t PanelCount = 4;
    static constexpr std::uint32_t StarCount = 5;
    static constexpr std::uint32_t NutPlaces = 9;
    static constexpr std::uint32_t NutCounterSoundCount = 5;
    static constexpr std::uint32_t ObjectiveArrowCount = 10;

    HUD();
    HUD(const HUD&) = delete;
    HUD& operator=(const HUD&) = delete;
    // Queues the removal of its screen; lets go of the tutorial events it listens for.
    ~HUD() override;

    // The HUD movie's "_root"; undefined while the movie is not there.
    FlashValue GetRoot() const;
    GUIScreen* GetScreen() const { return m_screen; }
    // A slot's colour name; never "gray", which only the panels show for a dead player.
    const String& GetColourName(std::uint32_t slot) const;
    // "gray" while the slot's player is dead, else its colour name.
    const String& GetPlayerColorLabel(std::uint32_t slot) const;
    bool IsLocalPanel(std::uint32_t slot) const { return slot < PanelCount && m_playerStates[slot].localPanel; }
    const HUDPlayerState& GetPlayerState(std::uint32_t slot) const { return m_playerStates[slot]; }
    void SetGameState(const HUDGameState* state) { m_gameState = state; }

    // The names the fade leaves out, and the score clips a score-only fade acts on; filled once per process.
    static void InitAlphaExceptionLists();
    static const Vector<String>& GetNoAlphaList();
    static const Vector<String>& GetScoreClipList();

    void ReadSettings();
    // Back to the start state: panels hidden, markers parked, counters at 0, stars and fade reset.
    void Refresh();
    std::uint32_t GetRefreshCount() const { return m_refreshCount; }
    void Update(float frameSeconds);
    // The layout callback: the black bars' nub for a narrow display.
    void ApplyBlackBars();

    // Fades the whole HUD (or only the score clips) out or in over the seconds; 0 seconds at once.
    void StartFade(bool fadeOut, float seconds, bool scoreClipsOnly);
    void UpdateFade(float frameSeconds);
    void SetAlpha(double alpha);
    // The application's fade: hidden fades out.
    void SetHidden(bool hidden, float fadeSeconds, bool centreOnly) override;
    bool IsHidden() const { return m_fadeOut; }
    bool IsFading() const { return m_fadeSeconds > FadeEpsilon && m_fadeRemaining >= 0.0f; }
    float GetFadeRemaining() const { return m_fadeRemaining; }

    // Player panels and markers.
    void SetPlayerPanelVisible(std::uint32_t slot, bool visible, bool local);
    bool IsPlayerPanelShown(std::uint32_t slot) const { return slot < PanelCount && m_panelShown[slot]; }
    void UpdatePlayerPanel(std::uint32_t slot, const String& colourName) override;
    void SetPlayerDead(std::uint32_t slot, bool dead) override;
    void SetPlayerHealth(std::uint32_t slot, float fraction);
    void AnimateHealthBar(std::uint32_t slot, float frameSeconds);
    float GetShownHealth(std::uint32_t slot) const { return slot < PanelCount ? m_shownHealth[slot] : 0.0f; }
    float GetTargetHealth(std::uint32_t slot) const { return slot < PanelCount ? m_targetHealth[slot] : 0.0f; }
    void UpdateHealthItemCount(std::uint32_t slot, std::int32_t count);
    void PlayHealthItemUse(std::uint32_t slot) override;
    void UpdateSpeakerIcon(std::uint32_t slot, float level);
    void UpdatePlayerNameAndLevel(std::uint32_t slot, const String& name, std::int32_t level);
    void SetPlayerName(std::uint32_t slot, const String& name);
    void SetPlayerIndicator(std::uint32_t slot, std::uint32_t localUserIndex);
    void UpdateLevelUpBar(std::uint32_t slot, std::int32_t percent);
    void UpdateLowHealth(std::uint32_t slot, bool healthPackAvailable);
    void HideLowHealth(std::uint32_t slot, bool force);
    void UpdateReviveMarker(std::uint32_t slot, bool inRange);
    void HideReviveMarker(std::uint32_t slot, bool force) override;
    void HideIntroName(std::uint32_t slot);
    // x and y from 0 to 1 across the viewport clip.
    void UpdateIndicatorPositions(std::uint32_t slot, float x, float y);
    void SetWeapon(std::uint32_t slot, const String& weaponClassName) override;
    // A negative count is a weapon with unlimited rounds: "Infinity".
    void UpdateAmmo(std::uint32_t slot, std::int32_t count) override;
    void FlashAmmo(std::uint32_t slot) override;
    void ShowHitDamage(std::uint32_t slot, bool local) override;
    void ResetHitDamageEffect();
    void ShowLevelUp(std::uint32_t slot) override;

    // Counters and meters.
    void ShowNutsIntro();
    // A negative total shows 0.
    void SetNutTotal(std::int32_t total);
    std::int32_t GetNutTotal() const { return m_nutTotal; }
    void UpdateNutDigits();
    void ResetNutCounter(std::int32_t total);
    void SetNutsVisible(bool visible);
    void RequestBestScoreUpdate() override;
    bool IsBestScoreUpdatePending() const { return m_bestScorePending; }
    void UpdateBestScore();
    void ShowBestScore();
    const HUDBestScore& GetBestScore() const { return m_bestScore; }
    void SetBestScoreVisible(bool visible);
    void PlayPassedFriendScore();
    void PlayAchievedHighestFriendScore();
    void UpdateStars();
    std::int32_t GetShownStarCount() const { return m_shownStarCount; }
    void SetComboVisible(bool visible);
    // The meter's fill, held in [0, 1].
    void UpdateComboMeter(float progress) override;
    // Rising plays "Level%d_Intro" of the new level, falling "Level%d_Drop" of the old one.
    void ShowComboLevelChange(std::int32_t previousLevel, std::int32_t newLevel) override;
    // Once per process, from the first Update: every combo level animation up and down, one a second.
    void UpdateComboWarmUp();
    static bool IsComboWarmUpFinished();
    // The warm-up from its start again, or as run already (tests that read the combo clip).
    static void ResetComboWarmUp(bool finished, double (*clock)() = nullptr);
    void SetBossBarVisible(bool visible) override;
    void SetBossHealth(float fraction) override;
    bool IsBossBarVisible() const { return m_bossBarVisible; }
    float GetBossHealth() const { return m_bossHealth; }

    // The digit clip's frame: 1 to 9 at 3d - 2, 0 at 28.
    static std::uint32_t GetDigitFrame(std::uint32_t digit);

    const Vector<String, MemoryBudgets::Game>& GetRecordedCalls() const { return m_recordedCalls; }
    // The application's per-frame feed runs between these: its calls are not recorded, only the game's are.
    void BeginFeed() { m_feeding = true; }
    void EndFeed() { m_feeding = false; }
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
    static constexpr float FadeEpsilon = 1.1920929e-07f;

    // The clips the HUD writes every frame, resolved once the movie is there (undefined without it).
    struct SlotClips {
        FlashValue outer;
        FlashValue panel;
        FlashValue barlight;
        FlashValue bardark;
        FlashValue intro;
        FlashValue lvlup;
        FlashValue indicator;
        FlashValue healthInfo;
    };

    void RecordCall(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void ResolveClips();
    const SlotClips& Slot(std::uint32_t slot) const { return m_slotClips[slot]; }
    void OnLayoutApplied(GUIScreen& screen);
    // The panel's "player" clip (player<slot>.player), and the clip "<format>" of the slot at the root.
    FlashValue GetPanel(std::uint32_t slot) const;
    FlashValue GetSlotClip(const char* format, std::uint32_t slot) const;
    void StopBars(std::uint32_t slot, float light, float dark);
    void WriteNutDigits(std::int32_t total, bool withSound);
    void StartSound(SoundEvent& sound);
    // "NewBestScore" on the best-score clip, with the sound.
    void PlayNewBestScore(SoundEvent& sound);
    bool IsTutorialMission() const { return m_gameState && m_gameState->IsTutorialMission(); }
    bool IsInVan() const { return m_gameState && m_gameState->IsInVan(); }

    GUIScreen* m_screen = nullptr;
    const HUDGameState* m_gameState = nullptr;
    FlashValue m_root;
    FlashValue m_viewport;
    SlotClips m_slotClips[PanelCount];
    FlashValue m_nutDigits[NutPlaces];
    HUDPlayerState m_playerStates[PanelCount];
    String m_colourNames[PanelCount];
    bool m_dead[PanelCount] = {};
    bool m_panelShown[PanelCount] = {};
    std::int32_t m_nutTotal = 0;
    HUDBestScore m_bestScore;
    float m_healthAdjustRate = 1.0f;
    float m_targetHealth[PanelCount] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_shownHealth[PanelCount] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool m_bestScorePending = false;
    SoundEvent m_passedFriendScoreSound;
    SoundEvent m_achievedHighestFriendScoreSound;
    SoundEvent m_nutCounterSounds[NutCounterSoundCount];
    std::uint32_t m_nutCounterSoundCount = 0;
    float m_fadeRemaining = -1.0f;
    float m_fadeSeconds = -1.0f;
    bool m_fadeOut = false;
    bool m_fadeScoreClipsOnly = false;
    Vector2D m_reviveIconOffset;
    Vector2D m_localLowHealthIconOffset;
    Vector2D m_remoteLowHealthIconOffset;
    std::int32_t m_shownStarCount = -1;
    std::int32_t m_shownNutTotal = 2147483647;
    std::uint32_t m_updateCount = 0;
    std::uint32_t m_refreshCount = 0;
    bool m_recording = true;
    bool m_feeding = false;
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


    // ---- Mode panels, messages, robot health bars and arrows ----
    FlashValue GetModeRoot() const;
    SessionPlayerHandle GetModeSessionPlayer(std::int32_t index) const;
    void OnTutorialPopupEvent();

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
