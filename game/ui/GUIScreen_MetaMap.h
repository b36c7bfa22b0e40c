#pragma once

#include "core/text/HString.h"
#include "core/text/String.h"
#include "engine/gui/Flash.h"
#include "engine/gui/GUIScreenModal.h"
#include "engine/sound/SoundEvent.h"
#include "game/progress/AdventureList.h"
#include "game/progress/MissionKey.h"

#include <cstdint>

namespace Kestrum {

class GUIManager;
class InputDevice;
class MetaMapWorld;
class PlayerProfile;

// The world map ("MetaMap"): the driver, one local user, picks the next mission. The world view shows the six
// adventures of one difficulty path (normal 1-6, hard 7-12, insane 13-18, matched to the movie's "Adventure%02d"
// clips by their number), the mission view the five mission nodes of the selected adventure. Only the driver's
// device moves it. While it is open the driver's session record carries the driver mark and the van's terminal
// is switched off.
class GUIScreen_MetaMap : public GUIScreenModal {
public:
    static constexpr const char* ScreenName = "MetaMap";
    static constexpr const char* SettingsSection = "MetaMap";
    static constexpr std::int32_t NoDriver = 4;
    static constexpr std::int32_t WorldView = 0;
    static constexpr std::int32_t MissionView = 1;
    static constexpr std::int32_t FirstMissionNode = 1;
    static constexpr std::int32_t LastMissionNode = 5;
    static constexpr std::int32_t AdventuresPerPath = 6;
    static constexpr std::int32_t AdventureClipCount = 18;
    static constexpr std::int32_t DifficultyCount = 3;
    // ChangeDifficulty's "the next path in turn".
    static constexpr std::int32_t NextDifficulty = 3;

    // The sound references of the "MetaMap" section, in order.
    enum SoundIndex : std::int32_t {
        EngineStartSound,
        AppearSound,
        WorldSelectSound,
        WorldDifficultySound,
        WorldBackSound,
        WorldRolloverSound,
        AdventureRolloverSound,
        AdventureIconsAppearSound,
        AdventureSelectSound,
        AdventureDifficultySound,
        AdventureBackSound,
        AdventureLeaderboardSound,
        SoundCount
    };
    static const char* const SoundKeys[SoundCount];

    // The world the next constructed map uses; null goes back to the running game's. Tests only.
    static void SetWorldForTests(MetaMapWorld* world);

    GUIScreen_MetaMap();
    // Clears the driver mark first (SetDriver(NoDriver)).
    ~GUIScreen_MetaMap() override;

    // The base, then the first-frame setup until the screen is initialised, the pending steps and the tutorial's
    // end.
    void Advance(float seconds) override;

    // ---- Opening, driver, sounds and tutorial ----
    void SetDriver(std::int32_t user);
    void LoadSoundEvents();
    void PlaySoundEvent(std::int32_t index);
    void PlayTravelSound();
    void StopTravelSound();
    void EndTutorial();
    // The first frame waits for the driver's player instead of closing a map without one (the developer flow, which
    // may run before the player has spawned).
    void WaitForDriverPlayer() { m_waitForDriverPlayer = true; }

    // ---- Navigation and selection ----
    // An empty name selects what is selected.
    void Select(HString name);
    void Back();
    void OnMouseOver(HString name);
    void OnAnalogStickNavigation(const FlashValue& value);
    void OnPathNavigationComplete();
    // 0, 1, 2, or NextDifficulty.
    void ChangeDifficulty(std::int32_t difficulty);
    void ViewLeaderboard();
    void RequestSelectPrevious() { m_pendingSelectPrevious = true; }
    void RequestSelectNext() { m_pendingSelectNext = true; }
    void SelectPrevious();
    void SelectNext();
    void SelectAdventure(HString name);
    MissionKey GetSelectedMissionKey() const;
    // The first collected adventure that is not disabled; the first one when all are; empty without any.
    HString GetFirstEnabledAdventure() const;
    bool DriverHasMissionStars(const MissionKey& key) const;
    // The node's mission may hold the selection / may be confirmed.
    bool IsMissionNodeSelectable(std::int32_t node) const;
    bool CanConfirmMissionNode(std::int32_t node) const;
    // The device's user drives the map (a device event from anyone else is ignored).
    bool IsDriverDevice(const InputDevice* device) const;
    // The map has queued its own removal (closed by Back, a confirmed mission or a driver without a player) and
    // takes no further input.
    bool IsClosing() const { return m_closing; }

    // ---- Display ----
    void DrawWorldMap();
    void DrawPathToSelection();
    void ShowPaths(bool show);
    void ShowAdventureIcons(bool show);
    void UpdateDifficultyAndLegend();
    void ShowMissionView(bool show);
    void UpdateMissionNodes();
    void ShowTutorialPopup(const char* headerKey, const char* messageKey, const char* arrowLabel);
    void HideTutorialPopup();
    void EnableNavigation(bool enabled);
    bool HasProgressBeyondFirstMission() const;

    // ---- State ----
    const AdventureList::Adventures& GetCollectedAdventures() const { return m_adventures; }
    bool IsInitialised() const { return m_initialised; }
    HString GetSelectedAdventure() const { return m_selectedAdventure; }
    std::int32_t GetView() const { return m_view; }
    std::int32_t GetSelectedMissionNode() const { return m_selectedMissionNode; }
    std::int32_t GetDifficulty() const { return m_difficulty; }
    std::int32_t GetDriver() const { return m_driver; }
    bool IsTutorialRunning() const { return m_tutorialRunning; }
    bool IsTutorialDismissed() const { return m_tutorialDismissed; }
    bool IsPathDrawPending() const { return m_pendingPathDraw; }
    const SoundEventRef& GetSoundRef(std::int32_t index) const { return m_soundRefs[index]; }
    const SoundEvent& GetTravelSound() const { return m_travelSound; }
    const SoundEvent& GetEngineSound() const { return m_engineSound; }
    // How many times each sound was started (PlaySoundEvent, the travel and the engine sound), bound or not.
    std::uint32_t GetSoundPlayCount(std::int32_t index) const { return m_soundPlays[index]; }
    MetaMapWorld& GetWorld() const { return *m_world; }

    // The adventure's clip name ("Adventure%02d" of its number); empty for a number outside 1 to 18.
    static String GetAdventureClipName(HString adventureName);
    // 0 for 1-6, 1 for 7-12, 2 for 13-18; -1 otherwise.
    static std::int32_t GetDifficultyForAdventureNumber(std::int32_t number);
    // "normal", "hard", "insane"; "normal" outside 0 to 2.
    static const char* GetDifficultyLabel(std::int32_t difficulty);

    // One adventure under either name: the list's and the clip's names differ in their digits ("Adventure1",
    // "Adventure01").
    static bool IsSameAdventure(HString a, HString b);
    // The map's adventure of that name, matched by number ("Adventure1" is "Adventure01"): in the list / among
    // the collected adventures; null when there is none.
    const Adventure* FindCollectedAdventure(HString name) const;
    // The node ("node1" ... "node5") of that name; 0 for none.
    static std::int32_t FindMissionNode(HString name);
    // Maps that exist, opened or constructed; at most one is opened at a time.
    static std::uint32_t GetLiveCount();

private:
    void SelectStep(bool forward);
    // False when this frame's Advance ends with it.
    bool RunFirstFrameSetup();
    // The list's adventures of the difficulty that have a clip on the map (numbers 1 to 18).
    void CollectAdventures(std::int32_t difficulty);
    AdventureList::ProfileList CollectProfiles() const;
    void StopEngineSound();
    // Queues the removal of the map; no input is taken from then on.
    void Close();
    // The driver has no player: the back sound, the removal, and the driver mark cleared.
    void CloseForMissingDriver();
    // The driver's player profile; null without one.
    PlayerProfile* FindDriverProfile() const;
    // The adventure of that name in the list; null when it is not there.
    const Adventure* FindAdventure(HString name) const;
    // The mission key the map opens on for the driver (the last local mission or the session's).
    MissionKey GetDriverMissionKey() const;

    MetaMapWorld* m_world;
    AdventureList::Adventures m_adventures;
    bool m_initialised = false;
    HString m_selectedAdventure;
    std::int32_t m_view = WorldView;
    std::int32_t m_lastMissionNode = LastMissionNode;
    std::int32_t m_firstMissionNode = FirstMissionNode;
    std::int32_t m_selectedMissionNode = FirstMissionNode;
    bool m_pendingSelectPrevious = false;
    bool m_pendingSelectNext = false;
    bool m_pendingPathDraw = false;
    std::int32_t m_difficulty = 0;
    String m_difficultyNames[DifficultyCount];
    std::int32_t m_driver = NoDriver;
    SoundEventRef m_soundRefs[SoundCount];
    SoundEvent m_travelSound;
    SoundEvent m_engineSound;
    bool m_tutorialRunning = true;
    bool m_tutorialDismissed = false;
    std::uint32_t m_soundPlays[SoundCount] = {};
    bool m_closing = false;
    bool m_waitForDriverPlayer = false;

private:
    // ---- display helpers ----
    friend class MetaMapDisplayTestAccess;
};

// The open world map; null when there is none.
GUIScreen_MetaMap* FindMetaMapScreen(GUIManager& gui);
GUIScreen_MetaMap* FindMetaMapScreen();
// Opens the world map for the local user (0 to 3) when none is open; true when it opened.
bool ShowMetaMapScreen(std::int32_t user);
// The developer flow: the map for local user 0, which waits for that user's player.
void ShowMetaMapScreenForFirstUser();

} // namespace Kestrum
