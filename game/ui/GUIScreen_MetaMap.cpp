/*
 * Runs a map screen with two views: the world view picks an adventure of the current difficulty,
 * the mission view picks a mission node of that adventure. Opening the map assigns the user who
 * drives it and connects movie and button events to it. Advance sets up the opening view, then
 * carries out the steps that were queued since the last frame. The handlers and the drawing share
 * the view, the difficulty, the selected adventure and the selected node. Confirming leads from
 * the world view to the mission view and from there to a mission request, after which the map
 * closes.
 */
#include "game/ui/GUIScreen_MetaMap.h"

#include "core/events/GameEventManager.h"
#include "core/loc/LocManager.h"
#include "core/math/Vector3D.h"
#include "core/memory/MemoryManager.h"
#include "engine/gui/GUIManager.h"
#include "engine/input/InputDevice.h"
#include "game/hud/HUDMovie.h"
#include "game/progress/PlayerProfile.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIMetaMapWorld.h"
#include "game/ui/GUIScreenLookups.h"
#include "game/ui/GUISounds.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Kestrum {

namespace {

// Read only by the constructor, so it has to be set before a map is made; an existing map keeps
// the world it started with.
MetaMapWorld* s_worldForTests = nullptr;
// Raised by the constructor and lowered by the destructor, so it also counts a map that the GUI
// manager does not list yet.
std::uint32_t s_liveMaps = 0;

} // namespace

// A key's position is the sound index its reference is loaded under, so a new key must go in at
// the place of its index.
const char* const GUIScreen_MetaMap::SoundKeys[SoundCount] = {
    "WorldMapEngineStartEvent", "WorldMapAppearEvent",       "WorldMapSelectEvent",
    "WorldMapDifficultyEvent",  "WorldMapBackEvent",         "WorldMapRolloverEvent",
    "AdventureRolloverEvent",   "AdventureIconsAppearEvent", "AdventureSelectEvent",
    "AdventureDifficultyEvent", "AdventureBackEvent",        "AdventureLeaderboardEvent",
};

void GUIScreen_MetaMap::SetWorldForTests(MetaMapWorld* const world)
{
    s_worldForTests = world;
}

GUIScreen_MetaMap::GUIScreen_MetaMap()
    : m_world(s_worldForTests ? s_worldForTests : &GetGameMetaMapWorld())
{
    ++s_liveMaps;
    static const char* const DifficultyNameKeys[DifficultyCount] = {"difficulty_normal", "difficulty_hard",
                                                                    "difficulty_insane"};
    for (std::int32_t difficulty = 0; difficulty < DifficultyCount; ++difficulty)
        m_difficultyNames[difficulty] = Localize(HString(DifficultyNameKeys[difficulty]));
    // Difficulty 0 is only a starting point; RunFirstFrameSetup collects again when the driver's
    // adventure belongs to another difficulty.
    CollectAdventures(0);
    // The references have to be loaded before the first sound is played from them.
    LoadSoundEvents();
    PlaySoundEvent(AppearSound);
    // The engine sound bypasses PlaySoundEvent because its handle must stay in a member for
    // StopEngineSound, so its play is counted here by hand.
    ++m_soundPlays[EngineStartSound];
    if (BindSoundEventRef(EngineStartSound, m_soundRefs, m_engineSound))
        m_engineSound.Start(Vector3D(), Vector3D(), false);
}

GUIScreen_MetaMap::~GUIScreen_MetaMap()
{
    // Clears the driver's mark in the world and turns level select interaction back on; a map
    // destroyed without this would leave both behind.
    SetDriver(NoDriver);
    StopEngineSound();
    if (m_travelSound.IsActive())
        m_travelSound.Stop(false);
    --s_liveMaps;
}

std::uint32_t GUIScreen_MetaMap::GetLiveCount()
{
    return s_liveMaps;
}

void GUIScreen_MetaMap::Advance(const float seconds)
{
    GUIScreenModal::Advance(seconds);
    // Removal is only queued by Close, so a closing map can still be advanced; nothing below may
    // act on it any more.
    if (m_closing)
        return;
    // While m_initialised is false the set-up runs instead of the driver check, and the queued
    // steps below wait until it returns true.
    if (!m_initialised) {
        if (!RunFirstFrameSetup())
            return;
    } else if (!FindDriverProfile()) {
        // The driver's player left while the map was open.
        CloseForMissingDriver();
        return;
    }
    // The requests are flags, not counters: several made before this frame give a single step.
    if (m_pendingSelectPrevious) {
        SelectPrevious();
        m_pendingSelectPrevious = false;
    }
    if (m_pendingSelectNext) {
        SelectNext();
        m_pendingSelectNext = false;
    }
    // Drawn after both steps, so the path leads to the selection this frame ends with.
    if (m_pendingPathDraw) {
        DrawPathToSelection();
        m_pendingPathDraw = false;
    }
    // Back from the mission view only marks the tutorial as dismissed; the popup is taken down and
    // the profile updated here.
    if (m_tutorialRunning && m_tutorialDismissed) {
        HideTutorialPopup();
        EndTutorial();
    }
}

// Chooses the opening view from the driver's current mission. An unlocked adventure opens in its
// mission view, or in the world view on the adventure that follows if its last node was reached.
// Without an unlocked adventure the world view opens on the first enabled one. True lets Advance
// go on to the queued steps.
bool GUIScreen_MetaMap::RunFirstFrameSetup()
{
    const PlayerProfile* const profile = FindDriverProfile();
    if (!profile) {
        // A map told to wait keeps trying on later frames until the driver has a player; others
        // close at once.
        if (!m_waitForDriverPlayer)
            CloseForMissingDriver();
        return false;
    }
    // The tutorial needs a driver whose profile still asks for it and no more than two local
    // players.
    m_tutorialRunning = profile->GetShowTutorialInMetaMap() && m_world->GetNumLocalPlayers() <= 2;
    HUDMovie::SetAlpha(HUDMovie::Child(GetFlash().GetRoot(), "tutorial"), 0.0);

    const AdventureList* const list = m_world->GetAdventureList();
    const MissionKey key = GetDriverMissionKey();
    const Adventure* const adventure = FindAdventure(key.GetName());
    if (list && adventure && list->IsAdventureUnlocked(adventure->name, CollectProfiles())) {
        m_selectedAdventure = adventure->name;
        const std::uint32_t missions = adventure->missions.GetSize();
        // Mission indices start at 0 and nodes at 1, so index 3 selects node 4. An invalid key or
        // an index past the adventure's missions falls back to the first node.
        m_selectedMissionNode = key.IsValid() && key.GetMissionIndex() < missions
                                    ? static_cast<std::int32_t>(key.GetMissionIndex()) + 1
                                    : m_firstMissionNode;
        const std::int32_t number = GetAdventureNumber(adventure->name);
        const std::int32_t difficulty = GetDifficultyForAdventureNumber(number);
        // The collected list must be that of the adventure's own difficulty, because the positions
        // computed below index into it.
        if (difficulty >= 0) {
            m_difficulty = difficulty;
            CollectAdventures(difficulty);
        }
        if (m_selectedMissionNode == m_lastMissionNode && number >= 1) {
            // The adventure's last mission was played: the map opens on what follows it.
            const std::uint32_t position = static_cast<std::uint32_t>((number - 1) % AdventuresPerPath) + 1;
            // position is the zero-based place of the following adventure. With five adventures
            // per path, number 7 gives 6 % 5 + 1 = 2, the third entry, which is number 8. If that
            // entry is disabled, neither branch applies and the finished adventure's mission view
            // opens.
            if (position < m_adventures.GetSize() && !m_adventures[position].disabled) {
                m_selectedAdventure = m_adventures[position].name;
                m_selectedMissionNode = 0;
                DrawWorldMap();
                m_view = WorldView;
                ShowAdventureIcons(true);
                UpdateDifficultyAndLegend();
                return false;
            }
            // The path is finished, so the next difficulty is tried, going from the last one back
            // to the first.
            if (position >= m_adventures.GetSize()) {
                CollectAdventures((m_difficulty + 1) % DifficultyCount);
                if (!m_adventures.IsEmpty()) {
                    m_selectedAdventure = m_adventures[0].name;
                    m_selectedMissionNode = 0;
                    // The view must be set first, because ChangeDifficulty does nothing in the
                    // mission view. m_difficulty still holds the old value, so the call moves on
                    // to the difficulty just collected.
                    m_view = WorldView;
                    ChangeDifficulty(NextDifficulty);
                    return false;
                }
                // The next difficulty has no adventures, so the list of the current one is
                // restored.
                CollectAdventures(m_difficulty);
            }
        }
        DrawWorldMap();
        m_view = MissionView;
        ShowAdventureIcons(false);
        ShowMissionView(true);
    } else {
        m_selectedAdventure = GetFirstEnabledAdventure();
        DrawWorldMap();
        if (m_tutorialRunning) {
            ShowTutorialPopup("tutorial_metamap_map_welcome_header", "tutorial_metamap_map_welcome_message",
                              "point_to_first_adventure");
        }
    }
    UpdateDifficultyAndLegend();
    return true;
}

// Releases the old driver before taking the new one, so that only one user carries the mark. Any
// value outside 0 to NoDriver - 1, such as -1, is stored as NoDriver, and level select interaction
// then stays on.
void GUIScreen_MetaMap::SetDriver(const std::int32_t user)
{
    const auto isLocalUser = [](const std::int32_t id) { return id >= 0 && id < NoDriver; };
    if (isLocalUser(m_driver)) {
        m_world->SetDriverMark(m_driver, false);
        m_world->SetLevelSelectInteraction(true);
    }
    m_driver = isLocalUser(user) ? user : NoDriver;
    if (isLocalUser(m_driver)) {
        m_world->SetLevelSelectInteraction(false);
        m_world->SetDriverMark(m_driver, true);
    }
}

void GUIScreen_MetaMap::LoadSoundEvents()
{
    GUIManager* const gui = GetOwner() ? GetOwner() : GUIManager::GetInstance();
    const IniSection* const section = gui ? gui->GetSettingsSection(String(SettingsSection)) : nullptr;
    // Without settings every reference is reset, so none from an earlier load stays in use.
    if (!section) {
        for (SoundEventRef& reference : m_soundRefs)
            reference.Reset();
        return;
    }
    LoadSoundEventRefs(*section, SoundKeys, m_soundRefs, SoundCount);
}

// The play counter rises before the sound is bound, so it counts requests, including those for
// which no sound could be bound. The handle is local, so a sound started here cannot be stopped
// later through the map.
void GUIScreen_MetaMap::PlaySoundEvent(const std::int32_t index)
{
    if (index < 0 || index >= SoundCount)
        return;
    ++m_soundPlays[index];
    SoundEvent sound;
    if (BindSoundEventRef(static_cast<std::uint32_t>(index), m_soundRefs, sound))
        sound.Start(Vector3D(), Vector3D(), false);
}

// Works like PlaySoundEvent but keeps the handle in m_travelSound, so that StopTravelSound and the
// destructor can reach the running sound.
void GUIScreen_MetaMap::PlayTravelSound()
{
    ++m_soundPlays[WorldRolloverSound];
    if (BindSoundEventRef(WorldRolloverSound, m_soundRefs, m_travelSound))
        m_travelSound.Start(Vector3D(), Vector3D(), false);
}

void GUIScreen_MetaMap::StopTravelSound()
{
    // The travel sound is ended through a key-off of its "duration" parameter; only the destructor
    // calls Stop on it.
    if (m_travelSound.IsActive())
        m_travelSound.KeyOffParameter(HString("duration"));
}

void GUIScreen_MetaMap::StopEngineSound()
{
    if (m_engineSound.IsActive())
        m_engineSound.Stop(false);
}

// Does nothing when no tutorial runs, so Select can call it without asking. It works through the
// driver's profile and therefore has to run while the driver is still set.
void GUIScreen_MetaMap::EndTutorial()
{
    if (!m_tutorialRunning)
        return;
    if (PlayerProfile* const profile = FindDriverProfile()) {
        profile->SetShowTutorialInMetaMap(false);
        // If the save slot is not ready, the cleared flag stays in the profile but is not saved
        // here.
        if (m_world->IsSaveSlotReady(m_driver))
            m_world->SaveProfile(m_driver);
    }
    m_tutorialRunning = false;
    m_tutorialDismissed = true;
}

void GUIScreen_MetaMap::Close()
{
    // Set before the request is queued, because the map goes on receiving events until the manager
    // removes it; the handlers check this flag and ignore them.
    m_closing = true;
    // Only a manager that made the map removes (and deletes) it.
    if (GUIManager* const gui = GetOwner())
        gui->QueueScreenRequest(this);
}

// The driver is cleared last, because the message prints its number.
void GUIScreen_MetaMap::CloseForMissingDriver()
{
    std::printf("MetaMap: local user %d has no player; the map closes\n", static_cast<int>(m_driver));
    StopEngineSound();
    StopTravelSound();
    PlaySoundEvent(WorldBackSound);
    Close();
    SetDriver(NoDriver);
}

// An empty name confirms the current selection; any other name first tries to move the selection
// there. In the world view a name that matches no adventure leaves the selection alone, and the
// current adventure is confirmed.
void GUIScreen_MetaMap::Select(const HString name)
{
    if (m_closing)
        return;
    const AdventureList* const list = m_world->GetAdventureList();
    if (m_view == MissionView) {
        if (!name.IsEmpty()) {
            // A click counts only on a node that may hold the selection.
            const std::int32_t node = FindMissionNode(name);
            if (node == 0 || !IsMissionNodeSelectable(node))
                return;
            m_selectedMissionNode = node;
        }
        if (!FindDriverProfile()) {
            CloseForMissingDriver();
            return;
        }
        StopEngineSound();
        StopTravelSound();
        // This test is looser than IsMissionNodeSelectable: it accepts a dream sequence, which the
        // selection can rest on when set-up took it from the driver's mission.
        if (!CanConfirmMissionNode(m_selectedMissionNode))
            return;
        PlaySoundEvent(AdventureSelectSound);
        const MissionKey key = GetSelectedMissionKey();
        // The mission is requested before the map closes; with an invalid key the map simply stays
        // open.
        if (key.IsValid()) {
            EndTutorial();
            m_world->RequestMission(key);
            Close();
        }
        return;
    }
    if (!name.IsEmpty()) {
        if (const Adventure* const named = FindAdventure(name))
            m_selectedAdventure = named->name;
    }
    const PlayerProfile* const profile = FindDriverProfile();
    if (!profile) {
        CloseForMissingDriver();
        return;
    }
    const Adventure* const adventure = FindAdventure(m_selectedAdventure);
    if (!list || !adventure || !adventure->IsUnlockedFor(*profile))
        return;
    m_view = MissionView;
    PlaySoundEvent(WorldSelectSound);
    ShowAdventureIcons(false);
    ShowMissionView(true);
    UpdateDifficultyAndLegend();
}

// Goes one level up: from the mission view to the world view, and from the world view out of the
// map.
void GUIScreen_MetaMap::Back()
{
    if (m_closing)
        return;
    StopTravelSound();
    if (m_view == MissionView) {
        m_view = WorldView;
        PlaySoundEvent(AdventureBackSound);
        ShowMissionView(false);
        DrawWorldMap();
        // The popup is left to the next Advance, which is possible here because the map stays
        // open.
        m_tutorialDismissed = true;
    } else {
        StopEngineSound();
        PlaySoundEvent(WorldBackSound);
        // The map goes before another frame would end the tutorial.
        m_tutorialDismissed = true;
        if (m_tutorialRunning) {
            HideTutorialPopup();
            EndTutorial();
        }
        Close();
    }
}

// Acts only when the pointer reaches something other than the current selection, so resting on one
// item does not repeat the sound or the redraw.
void GUIScreen_MetaMap::OnMouseOver(const HString name)
{
    if (m_closing || name.IsEmpty())
        return;
    if (m_view == MissionView) {
        const std::int32_t node = FindMissionNode(name);
        if (node != 0 && node != m_selectedMissionNode && IsMissionNodeSelectable(node)) {
            m_selectedMissionNode = node;
            PlaySoundEvent(AdventureRolloverSound);
            UpdateMissionNodes();
        }
        return;
    }
    const Adventure* const adventure = FindCollectedAdventure(name);
    if (adventure && !adventure->disabled && !IsSameAdventure(adventure->name, m_selectedAdventure))
        SelectAdventure(adventure->name);
}

// Only queues a step, which Advance carries out. The number is cut to a whole one before the
// comparison, so 38.7 counts as 38. Input without a readable "dir" member is ignored.
void GUIScreen_MetaMap::OnAnalogStickNavigation(const FlashValue& value)
{
    if (!m_initialised || m_closing)
        return;
    FlashValue member;
    float direction = 0.0f;
    if (!ReadFlashMember(value, "dir", member) || !ReadFlashNumber(member, direction))
        return;
    // The key codes of left, up, right and down; anything else is not a direction.
    const double code = std::trunc(static_cast<double>(direction));
    if (code == 37.0 || code == 38.0)
        RequestSelectPrevious();
    else if (code == 39.0 || code == 40.0)
        RequestSelectNext();
}

void GUIScreen_MetaMap::OnPathNavigationComplete()
{
    StopTravelSound();
}

// Accepts a difficulty index or NextDifficulty, which cycles: from 2 it goes to (2 + 1) % 3 = 0.
// Choosing the current difficulty or an index out of range changes nothing.
void GUIScreen_MetaMap::ChangeDifficulty(std::int32_t difficulty)
{
    if (m_closing || m_view == MissionView)
        return;
    if (difficulty == NextDifficulty)
        difficulty = (m_difficulty + 1) % DifficultyCount;
    else if (difficulty < 0 || difficulty >= DifficultyCount || difficulty == m_difficulty)
        return;
    m_difficulty = difficulty;
    StopTravelSound();
    PlaySoundEvent(AdventureDifficultySound);
    CollectAdventures(difficulty);
    // Keeps the place on the path across difficulties. With five adventures per path, number 3 is
    // at position 2, which on the second difficulty holds number 8. If that place is missing or
    // disabled, the first enabled adventure is taken.
    const std::int32_t number = GetAdventureNumber(m_selectedAdventure);
    const std::int32_t position = number >= 1 ? (number - 1) % AdventuresPerPath : -1;
    if (position >= 0 && static_cast<std::uint32_t>(position) < m_adventures.GetSize() &&
        !m_adventures[static_cast<std::uint32_t>(position)].disabled)
        m_selectedAdventure = m_adventures[static_cast<std::uint32_t>(position)].name;
    else
        m_selectedAdventure = GetFirstEnabledAdventure();
    DrawWorldMap();
    UpdateDifficultyAndLegend();
}

void GUIScreen_MetaMap::ViewLeaderboard()
{
    if (m_closing || m_view != MissionView || m_driver == NoDriver)
        return;
    std::int32_t leaderboardId = -1;
    // A mission may have no leaderboard for this player count and difficulty; then neither the
    // sound nor the board appears.
    if (!m_world->GetLeaderboardIdForMission(GetSelectedMissionKey(), m_world->GetPlayerCount(),
                                             static_cast<std::uint32_t>(m_difficulty), leaderboardId))
        return;
    PlaySoundEvent(AdventureLeaderboardSound);
    m_world->ShowLeaderboard(m_driver, leaderboardId, 0);
}

void GUIScreen_MetaMap::SelectPrevious()
{
    SelectStep(false);
}

void GUIScreen_MetaMap::SelectNext()
{
    SelectStep(true);
}

// One step through the selectable nodes or the enabled adventures, wrapping round at most once; an empty name (a
// previous step through an empty list) selects nothing.
void GUIScreen_MetaMap::SelectStep(const bool forward)
{
    if (m_view == MissionView) {
        const std::int32_t start = m_selectedMissionNode;
        std::int32_t node = start;
        // The limit of one round ends the walk even when the start lies outside the node range,
        // such as 0 for no node, since the walk then never meets its start again.
        for (std::int32_t step = 0; step < m_lastMissionNode - m_firstMissionNode + 1; ++step) {
            if (forward)
                node = node >= m_lastMissionNode ? m_firstMissionNode : node + 1;
            else
                node = node <= m_firstMissionNode ? m_lastMissionNode : node - 1;
            if (node == start || IsMissionNodeSelectable(node))
                break;
        }
        // The walk can end on a node that may not be selected; the old selection is then kept.
        if (IsMissionNodeSelectable(node))
            m_selectedMissionNode = node;
        PlaySoundEvent(AdventureRolloverSound);
        UpdateMissionNodes();
        return;
    }
    const std::uint32_t count = m_adventures.GetSize();
    if (count == 0)
        return;
    const Adventure* const selected = FindCollectedAdventure(m_selectedAdventure);
    // Used when the selected adventure is not in the collected list, so that a step always starts
    // from an entry of the current difficulty.
    HString name = m_adventures[0].name;
    if (selected) {
        // The pointer refers to an element of m_adventures, so the subtraction gives its index;
        // the list must not be collected again in between.
        const std::uint32_t from = static_cast<std::uint32_t>(selected - m_adventures.GetData());
        name = selected->name;
        for (std::uint32_t step = 1; step < count; ++step) {
            // Adding count before subtracting keeps the unsigned value from going below zero: one
            // step back from 0 in a list of 5 gives (0 + 5 - 1) % 5 = 4.
            const Adventure& candidate = m_adventures[(forward ? from + step : from + count - step) % count];
            if (!candidate.disabled) {
                name = candidate.name;
                break;
            }
        }
    }
    if (!name.IsEmpty())
        SelectAdventure(name);
}

void GUIScreen_MetaMap::SelectAdventure(const HString name)
{
    m_selectedAdventure = name;
    DrawWorldMap();
}

// Uses the name as the adventure list spells it where the adventure is found. Node 4 becomes
// mission index 3; a node out of range gives a key without an index.
MissionKey GUIScreen_MetaMap::GetSelectedMissionKey() const
{
    const Adventure* const adventure = FindAdventure(m_selectedAdventure);
    const HString name = adventure ? adventure->name : m_selectedAdventure;
    const bool hasNode = m_selectedMissionNode >= m_firstMissionNode && m_selectedMissionNode <= m_lastMissionNode;
    return MissionKey(name, hasNode ? static_cast<std::uint16_t>(m_selectedMissionNode - 1) : MissionKey::NoIndex);
}

// If all are disabled the first one is returned anyway, so the name is empty only when the list is
// empty or its first name is.
HString GUIScreen_MetaMap::GetFirstEnabledAdventure() const
{
    for (const Adventure& adventure : m_adventures) {
        if (!adventure.disabled)
            return adventure.name;
    }
    return m_adventures.IsEmpty() ? HString() : m_adventures[0].name;
}

bool GUIScreen_MetaMap::DriverHasMissionStars(const MissionKey& key) const
{
    // Looks the player up by controlling device, not by m_driver; OpenMetaMapScreen sets both to
    // the same user.
    const PlayerProfile* const profile = m_world->FindPlayerProfile(GetControllingDevice());
    const AdventureList* const list = m_world->GetAdventureList();
    return profile && list && list->GetMissionStars(*profile, key) != 0;
}

// Decides where the selection may move, by pointer or by step: the node must exist, be confirmable
// and not be a dream sequence.
bool GUIScreen_MetaMap::IsMissionNodeSelectable(const std::int32_t node) const
{
    if (node < m_firstMissionNode || node > m_lastMissionNode)
        return false;
    const Adventure* const adventure = FindAdventure(m_selectedAdventure);
    if (!adventure || static_cast<std::uint32_t>(node) > adventure->missions.GetSize())
        return false;
    return !adventure->missions[static_cast<std::uint32_t>(node - 1)].IsDreamSequence() && CanConfirmMissionNode(node);
}

bool GUIScreen_MetaMap::CanConfirmMissionNode(const std::int32_t node) const
{
    const AdventureList* const list = m_world->GetAdventureList();
    const Adventure* const adventure = FindAdventure(m_selectedAdventure);
    if (!list || !adventure || node < m_firstMissionNode || node > m_lastMissionNode ||
        static_cast<std::uint32_t>(node) > adventure->missions.GetSize())
        return false;
    const MissionKey& key = adventure->missions[static_cast<std::uint32_t>(node - 1)].key;
    // A mission counts as open if it is unlocked for the collected profiles or if the driver
    // already has stars on it.
    return key.IsValid() && (list->IsMissionUnlocked(key, CollectProfiles()) || DriverHasMissionStars(key));
}

bool GUIScreen_MetaMap::IsDriverDevice(const InputDevice* const device) const
{
    return device && m_driver != NoDriver && device->GetDeviceId() == static_cast<std::uint32_t>(m_driver);
}

void GUIScreen_MetaMap::CollectAdventures(const std::int32_t difficulty)
{
    // Cleared before the checks, so a bad difficulty or a missing adventure list leaves no entries
    // of the old difficulty. Pointers into the old list become invalid.
    m_adventures.Clear();
    const AdventureList* const list = m_world->GetAdventureList();
    if (!list || difficulty < 0 || difficulty >= DifficultyCount)
        return;
    list->CollectAdventures(static_cast<std::uint32_t>(difficulty), m_adventures);
    // Runs from the back so that erasing does not shift entries still to be checked. Adventures
    // without a clip on the map are dropped.
    for (std::uint32_t index = m_adventures.GetSize(); index > 0; --index) {
        const std::int32_t number = GetAdventureNumber(m_adventures[index - 1].name);
        if (number < 1 || number > AdventureClipCount)
            m_adventures.Erase(m_adventures.begin() + (index - 1));
    }
}

AdventureList::ProfileList GUIScreen_MetaMap::CollectProfiles() const
{
    AdventureList::ProfileList profiles;
    m_world->CollectProfiles(profiles);
    return profiles;
}

// Null means either that no driver is set or that the driver has no player now; callers treat both
// as a missing driver.
PlayerProfile* GUIScreen_MetaMap::FindDriverProfile() const
{
    return m_driver == NoDriver ? nullptr : m_world->FindPlayerProfile(m_driver);
}

// The result points into the world's adventure list, not into m_adventures, so collecting again
// does not affect it.
const Adventure* GUIScreen_MetaMap::FindAdventure(const HString name) const
{
    const AdventureList* const list = m_world->GetAdventureList();
    if (!list || name.IsEmpty())
        return nullptr;
    // Only adventures with a clip on the map count ("Tutorial" has no number).
    const std::int32_t number = GetAdventureNumber(name);
    if (number < 1 || number > AdventureClipCount)
        return nullptr;
    const auto exact = list->FindAdventure(name);
    if (exact != list->GetAdventures().End())
        return &*exact;
    // With no exact match, the first adventure with the same number is taken, so differently
    // spelled names of one adventure still find it.
    for (const Adventure& adventure : list->GetAdventures()) {
        if (GetAdventureNumber(adventure.name) == number)
            return &adventure;
    }
    return nullptr;
}

bool GUIScreen_MetaMap::IsSameAdventure(const HString a, const HString b)
{
    if (a == b)
        return true;
    const std::int32_t number = GetAdventureNumber(a);
    // The lower limit matters: without it, two unrelated names that both lack a number would count
    // as the same adventure.
    return number >= 1 && number == GetAdventureNumber(b);
}

// The result points into m_adventures and is valid only until the list is collected again.
const Adventure* GUIScreen_MetaMap::FindCollectedAdventure(const HString name) const
{
    for (const Adventure& adventure : m_adventures) {
        if (IsSameAdventure(adventure.name, name))
            return &adventure;
    }
    return nullptr;
}

// Compares the whole name, so "node12" is not taken for node 1. Returns 0 for anything that is not
// a node, and callers must test for it.
std::int32_t GUIScreen_MetaMap::FindMissionNode(const HString name)
{
    for (std::int32_t node = FirstMissionNode; node <= LastMissionNode; ++node) {
        char nodeName[16];
        std::snprintf(nodeName, sizeof(nodeName), "node%d", static_cast<int>(node));
        if (std::strcmp(name.CStr(), nodeName) == 0)
            return node;
    }
    return 0;
}

MissionKey GUIScreen_MetaMap::GetDriverMissionKey() const
{
    const PlayerProfile* const profile = FindDriverProfile();
    const AdventureList* const list = m_world->GetAdventureList();
    if (!profile || !list)
        return MissionKey();
    return list->GetSelectedMissionKey(*profile, m_world->AreAllPlayersLocal(), m_world->GetSessionMission());
}

// The number is padded to two digits, so 7 gives "Adventure07"; a name without a clip gives an
// empty string.
String GUIScreen_MetaMap::GetAdventureClipName(const HString adventureName)
{
    const std::int32_t number = GetAdventureNumber(adventureName);
    String name;
    if (number >= 1 && number <= AdventureClipCount)
        name.Printf("Adventure%02d", number);
    return name;
}

// Numbers run on from one difficulty to the next. With five adventures per path, 1 to 5 give 0, 6
// to 10 give 1 and 11 gives 2.
std::int32_t GUIScreen_MetaMap::GetDifficultyForAdventureNumber(const std::int32_t number)
{
    if (number < 1 || number > AdventureClipCount)
        return -1;
    return (number - 1) / AdventuresPerPath;
}

const char* GUIScreen_MetaMap::GetDifficultyLabel(const std::int32_t difficulty)
{
    static const char* const Labels[DifficultyCount] = {"normal", "hard", "insane"};
    // An index out of range falls back to "normal", so the result is never null.
    return difficulty >= 0 && difficulty < DifficultyCount ? Labels[difficulty] : Labels[0];
}

GUIScreen_MetaMap* FindMetaMapScreen(GUIManager& gui)
{
    return dynamic_cast<GUIScreen_MetaMap*>(gui.FindScreen(String(GUIScreen_MetaMap::ScreenName)));
}

GUIScreen_MetaMap* FindMetaMapScreen()
{
    GUIManager* const gui = GUIManager::GetInstance();
    return gui ? FindMetaMapScreen(*gui) : nullptr;
}

namespace {

// The opened map; null when none opened.
GUIScreen_MetaMap* OpenMetaMapScreen(const std::int32_t user)
{
    GUIManager* const gui = GUIManager::GetInstance();
    if (!gui || user < 0 || user >= GUIScreen_MetaMap::NoDriver)
        return nullptr;
    // A map pushed this frame is not among the screens yet: any map that exists counts as open.
    if (gui->FindScreen(String(GUIScreen_MetaMap::ScreenName)) || GUIScreen_MetaMap::GetLiveCount() != 0)
        return nullptr;
    GUIScreen_MetaMap* const map = PushMetaMapScreen(*gui);
    if (!map)
        return nullptr;
    // Both must be set before the map is first advanced: set-up looks for the driver's profile
    // and, unless told to wait, closes the map when there is none.
    map->SetControllingDevice(user);
    map->SetDriver(user);
    struct Listener {
        const char* path;
        const char* type;
        const char* event;
    };
    // Each row ties an event of a movie object to the GUI event it raises.
    static const Listener Listeners[] = {
        {"$helpbar_back", "click", "GUI.MetaMap.MouseBack"},
        {"viewleaderboard.$metamap_view_leaderboard", "click", "GUI.MetaMap.MouseViewLeaderboard"},
        {"$difficulty_normal", "click", "GUI.MetaMap.ChangeDifficultyNormal"},
        {"$difficulty_hard", "click", "GUI.MetaMap.ChangeDifficultyHard"},
        {"$difficulty_insane", "click", "GUI.MetaMap.ChangeDifficultyInsane"},
        {"_root.goSelectionManager", "MouseOver", "GUI.MetaMap.MouseOver"},
        {"_root.goSelectionManager", "MouseSelect", "GUI.MetaMap.MouseSelect"},
        {"_root.goSelectionManager", "AnalogStickNavigation", "GUI.MetaMap.AnalogStickNavigation"},
        {"_root.oScreen", "PathNavigationComplete", "GUI.MetaMap.PathNavigationComplete"},
    };
    Flash flash = map->GetFlash();
    for (const Listener& listener : Listeners) {
        const std::int32_t eventId = FindGUIEvent(listener.event);
        // An event that is not registered is skipped alone; the other rows are still connected.
        if (flash.GetMovie() && eventId != GameEventManager::InvalidEventId)
            flash.AddEventListener(String(listener.path), String(listener.type), eventId);
    }
    // These button events reach the same actions without the movie, so the map can be used without
    // a pointer.
    RegisterGUIEventCallback(*map, "UI.Select", "GUI.MetaMap.Select");
    RegisterGUIEventCallback(*map, "UI.Back", "GUI.MetaMap.Back");
    RegisterGUIEventCallback(*map, "UI.Y", "GUI.MetaMap.ChangeDifficulty");
    RegisterGUIEventCallback(*map, "UI.BumperRight", "GUI.MetaMap.ViewLeaderboard");
    return map;
}

} // namespace

// False means that no map was opened by this call, which includes the case that one already
// exists.
bool ShowMetaMapScreen(const std::int32_t user)
{
    return OpenMetaMapScreen(user) != nullptr;
}

void ShowMetaMapScreenForFirstUser()
{
    // User 0 may not have a player yet, so the map is told to wait for one; this must happen
    // before its first Advance, which would otherwise close it.
    if (GUIScreen_MetaMap* const map = OpenMetaMapScreen(0))
        map->WaitForDriverPlayer();
}

} // namespace Kestrum
