// The world map's display: what the screen writes into its movie after each change of selection, view or
// difficulty.
#include "core/loc/LocManager.h"
#include "game/hud/HUDMovie.h"
#include "game/progress/MissionKey.h"
#include "game/progress/PlayerProfile.h"
#include "game/ui/GUIMetaMapWorld.h"
#include "game/ui/GUIScreen_MetaMap.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace Kestrum {

namespace {

// This table, DifficultyButtonNames and MissionPathNames are indexed by difficulty 0 to 2, in the
// order normal, hard, insane. The initialisers must keep that order, since the same index also
// picks the label and the name shown on the vehicle.
constexpr const char* PathGroupNames[GUIScreen_MetaMap::DifficultyCount] = {"paths_normal", "paths_hard",
                                                                            "paths_insane"};
constexpr const char* DifficultyButtonNames[GUIScreen_MetaMap::DifficultyCount] = {
    "$difficulty_normal", "$difficulty_hard", "$difficulty_insane"};
constexpr const char* MissionPathNames[GUIScreen_MetaMap::DifficultyCount] = {
    "mission_path_normal", "mission_path_hard", "mission_path_insane"};

// A member the movie must have; a miss is reported once (as GetFlashMember reports it) and gives undefined, which
// takes every write without effect.
FlashValue Member(const FlashValue& parent, const std::string_view name)
{
    // A parent that is not an object skips the lookup. In a nested call such as
    // Member(Member(root, "legend"), "gamertag") a missing outer clip is therefore reported by its
    // own lookup, and not again for the parts inside it.
    FlashValue member;
    if (parent.IsObject())
        parent.GetMemberReportingMiss(name, &member);
    return member;
}

// A member the movie may lack (an adventure or node clip, a clip's optional part): undefined, without a report.
FlashValue Optional(const FlashValue& parent, const std::string_view name)
{
    return HUDMovie::Child(parent, name);
}

// "%u" and "%u / %u".
void SetNumberText(const FlashValue& field, const std::uint32_t value)
{
    // The largest 32-bit value, 4294967295, has ten digits, so with the terminator it needs 11 of
    // the 16 characters.
    char text[16];
    std::snprintf(text, sizeof(text), "%u", value);
    HUDMovie::SetText(field, text);
}

void SetRatioText(const FlashValue& field, const std::uint32_t part, const std::uint32_t whole)
{
    // Two ten-digit numbers, the three characters between them and the terminator need 24 of the
    // 32 characters.
    char text[32];
    std::snprintf(text, sizeof(text), "%u / %u", part, whole);
    HUDMovie::SetText(field, text);
}

void SetText(const FlashValue& field, const String& text)
{
    HUDMovie::SetText(field, std::string_view(text.CStr(), text.GetSize()));
}

std::string_view View(const String& text)
{
    // The view points into the String's own buffer, so the String must outlive it. A temporary
    // passed in the same full expression lives long enough; a view kept after that statement would
    // dangle.
    return std::string_view(text.CStr(), text.GetSize());
}

MissionKey KeyOf(const Adventure& adventure, const std::uint32_t missionIndex)
{
    // The mission index counts from 0 while the movie's nodes count from 1, so node3 is index 2.
    // The narrowing to 16 bits loses nothing, because the callers here pass 5 at most.
    return MissionKey(adventure.name, static_cast<std::uint16_t>(missionIndex));
}

} // namespace

// Redraws the world view in two passes. The first sorts the numbered clips into on and off the
// current path, whether or not an adventure stands behind them; the second gives the clips of the
// collected adventures their state from the list and the driver's profile. The second pass may
// hide a clip that the first has shown, so their order matters.
void GUIScreen_MetaMap::DrawWorldMap()
{
    const FlashValue root = GetFlash().GetRoot();
    const std::int32_t difficulty = std::clamp(m_difficulty, 0, DifficultyCount - 1);
    // Difficulty 1 gives first = 1 * 6 + 1 = 7 and last = 12, the hard path. The clamp above keeps
    // the range within 1 to 18.
    const std::int32_t first = difficulty * AdventuresPerPath + 1;
    const std::int32_t last = first + AdventuresPerPath - 1;
    for (std::int32_t number = 1; number <= AdventureClipCount; ++number) {
        char name[16];
        std::snprintf(name, sizeof(name), "Adventure%02d", number);
        const FlashValue clip = Optional(root, name);
        if (!clip.IsObject())
            continue;
        // Both states are written for clips on and off the path, so a change of difficulty undoes
        // what the former path left behind: its clips are hidden and their buttons disabled, and
        // the new path's are turned back on.
        const bool onPath = number >= first && number <= last;
        HUDMovie::SetVisible(clip, onPath);
        const FlashValue button = Member(clip, "adv_btn");
        if (button.IsObject())
            button.SetMember("_disabled", FlashValue::MakeBool(!onPath));
    }
    // The leaderboard button belongs to the mission view; ShowMissionView(true) brings it back.
    HUDMovie::SetVisible(Member(root, "viewleaderboard"), false);

    const AdventureList* const list = GetWorld().GetAdventureList();
    const PlayerProfile* const profile = FindDriverProfile();
    if (list && profile) {
        // Stars, newness and the unlock test use the driver's profile alone, while completion is
        // asked of all the collected profiles.
        AdventureList::ProfileList profiles;
        GetWorld().CollectProfiles(profiles);
        const std::string_view label = GetDifficultyLabel(difficulty);
        for (const Adventure& adventure : m_adventures) {
            const String clipName = GetAdventureClipName(adventure.name);
            const FlashValue clip = clipName.IsEmpty() ? FlashValue() : Optional(root, View(clipName));
            if (!clip.IsObject())
                continue;
            const std::uint32_t requiredLevel = adventure.GetMinimumPlayerLevel();
            const FlashValue levelText = Optional(clip, "level_text_container");
            if (levelText.IsObject())
                SetNumberText(Member(levelText, "textfield"), requiredLevel);
            const bool selected = IsSameAdventure(adventure.name, m_selectedAdventure);
            // A disabled adventure loses the visibility the first pass gave its clip, so its place
            // on the path stays empty.
            if (adventure.disabled) {
                HUDMovie::SetVisible(clip, false);
            } else if (adventure.IsUnlockedFor(*profile)) {
                SetRatioText(Member(Member(clip, "star_count"), "star_label"),
                             list->GetEarnedStars(*profile, adventure.name), list->GetAvailableStars(adventure));
                // The first match wins: new goes before beaten, and beaten before plain unlocked.
                // A selected adventure that is both new and completed therefore plays
                // "newselected".
                const char* state;
                if (list->IsAdventureNew(adventure.name, *profile))
                    state = selected ? "newselected" : "new";
                else if (list->IsAdventureCompleted(adventure.name, profiles))
                    state = selected ? "beaten_selected" : "beaten";
                else
                    state = selected ? "selected" : "unlocked";
                HUDMovie::Play(clip, state);
                if (selected)
                    HUDMovie::Play(Optional(clip, "factory_difficulty_bg"), label);
            } else {
                HUDMovie::Play(clip, selected ? "lockedselected" : "locked");
                const FlashValue lock = Member(clip, "adventure_lock_icon");
                HUDMovie::StopAt(lock, label);
                SetNumberText(Member(lock, "star_lock"), requiredLevel);
            }
            HUDMovie::StopAt(Member(clip, "factory_x_icon"), label);
        }
    }
    // The path is not drawn here but left as a pending step, which Advance takes up after the base
    // has advanced.
    m_pendingPathDraw = true;
    UpdateDifficultyAndLegend();
    // This is set even when the list or the driver's profile is missing. The clips then have only
    // the visibility and button state of the first pass.
    m_initialised = true;
}

// Plays the drawing of one path, the one leading to the selected adventure, and sends the other
// five of the group to "invisible". In the world view it also turns the group's paths visible
// first and starts the travel sound; in the mission view neither happens.
void GUIScreen_MetaMap::DrawPathToSelection()
{
    const std::int32_t number = GetAdventureNumber(m_selectedAdventure);
    const Adventure* const adventure = FindAdventure(m_selectedAdventure);
    // An adventure that is not in the list gives an empty name, so the path's label is cleared and
    // does not keep an older text.
    const std::string_view name = adventure ? std::string_view(adventure->displayName.CStr()) : std::string_view();
    if (m_view == WorldView)
        ShowPaths(true);
    const FlashValue group = Member(GetFlash().GetRoot(), PathGroupNames[std::clamp(m_difficulty, 0, 2)]);
    if (number >= 1 && number <= AdventureClipCount) {
        // The path clips are numbered 1 to 6 within each group, so the adventure's number is
        // reduced to its place on its own path: adventure 9 gives (9 - 1) % 6 + 1 = 3, and
        // adventure 18 gives 17 % 6 + 1 = 6.
        const std::int32_t place = (number - 1) % AdventuresPerPath + 1;
        for (std::int32_t k = 1; k <= AdventuresPerPath; ++k) {
            char pathName[16];
            std::snprintf(pathName, sizeof(pathName), "path_%d", k);
            const FlashValue path = Member(group, pathName);
            if (k == place) {
                HUDMovie::SetText(Member(Member(path, "label"), "adventure_name"), name);
                HUDMovie::Play(path, "draw");
            } else {
                HUDMovie::Play(path, "invisible");
            }
        }
    }
    if (m_view == WorldView)
        PlayTravelSound();
}

void GUIScreen_MetaMap::ShowPaths(const bool show)
{
    const FlashValue root = GetFlash().GetRoot();
    for (std::int32_t difficulty = 0; difficulty < DifficultyCount; ++difficulty) {
        const FlashValue group = Member(root, PathGroupNames[difficulty]);
        for (std::int32_t k = 1; k <= AdventuresPerPath; ++k) {
            char pathName[16];
            std::snprintf(pathName, sizeof(pathName), "path_%d", k);
            // Showing also hides the paths of the other two difficulties, so a change of
            // difficulty needs no separate clearing. The comparison uses m_difficulty unclamped: a
            // value outside 0 to 2 shows no path at all.
            HUDMovie::SetVisible(Member(group, pathName), show && difficulty == m_difficulty);
        }
    }
}

void GUIScreen_MetaMap::ShowAdventureIcons(const bool show)
{
    if (show)
        PlaySoundEvent(AdventureIconsAppearSound);
    const FlashValue root = GetFlash().GetRoot();
    for (const Adventure& adventure : m_adventures) {
        const String clipName = GetAdventureClipName(adventure.name);
        if (!clipName.IsEmpty())
            HUDMovie::SetVisible(Optional(root, View(clipName)), show);
    }
    // The paths are hidden whether the icons come or go. They return when DrawPathToSelection runs
    // in the world view.
    ShowPaths(false);
}

// Puts the vehicle and the difficulty display back to "normal" and clears the three splats before
// applying the current difficulty, so nothing of the former choice remains. The legend comes last,
// because it is skipped when the world has no player data for the driver.
void GUIScreen_MetaMap::UpdateDifficultyAndLegend()
{
    const FlashValue root = GetFlash().GetRoot();
    const FlashValue vehicle = Member(root, "theRV");
    const FlashValue difficulties = Member(root, "map_difficulties");
    HUDMovie::SetVisible(vehicle, m_view == WorldView);
    HUDMovie::StopAt(vehicle, "normal");
    HUDMovie::StopAt(difficulties, "normal");
    for (const char* button : DifficultyButtonNames)
        HUDMovie::SetVisible(Member(Member(root, button), "splat"), false);
    const std::int32_t difficulty = std::clamp(m_difficulty, 0, DifficultyCount - 1);
    const char* const label = GetDifficultyLabel(difficulty);
    HUDMovie::Play(vehicle, label);
    SetText(Member(vehicle, "difficulty_text"), m_difficultyNames[difficulty]);
    HUDMovie::Play(difficulties, label);
    HUDMovie::SetVisible(Member(Member(root, DifficultyButtonNames[difficulty]), "splat"), true);
    // The labels' frames show at once; the view only catches up with them.
    if (Movie::MovieView* const movie = GetMovie())
        movie->Advance(0.0f);

    String name;
    std::uint32_t level = 0;
    std::int32_t sessionIndex = 0;
    // Without a player for the driver the legend keeps its last contents; the difficulty display
    // above is already up to date by then.
    if (!GetWorld().GetPlayerLegend(m_driver, name, level, sessionIndex))
        return;
    const FlashValue legend = Member(root, "legend");
    SetText(Member(legend, "gamertag"), name);
    SetNumberText(Member(legend, "player_level_text"), level);
    const AdventureList* const list = GetWorld().GetAdventureList();
    const PlayerProfile* const profile = FindDriverProfile();
    if (list && profile) {
        std::uint32_t earned = 0;
        std::uint32_t available = 0;
        // The legend's ratio sums all three paths, whatever difficulty is shown, so switching the
        // path does not change it.
        for (std::uint32_t path = 0; path < DifficultyCount; ++path) {
            earned += list->GetEarnedStars(*profile, path);
            available += list->GetTotalAvailableStars(path);
        }
        SetRatioText(Member(legend, "star_progress_text"), earned, available);
    }
    HUDMovie::Play(Member(legend, "PlayerIcon"), View(GetWorld().GetPlayerColorLabel(sessionIndex)));
}

// Switches the movie between the world and the mission view, but leaves m_view alone. Hiding ends
// early, after the nodes have been reset. Showing fills the nodes from the selected adventure,
// picks the node to start on, opens the tutorial while it is running, and only then lets
// UpdateMissionNodes draw the states.
void GUIScreen_MetaMap::ShowMissionView(const bool show)
{
    const FlashValue root = GetFlash().GetRoot();
    const FlashValue icons = Member(root, "mission_mode_icons");
    HUDMovie::SetAlpha(Member(root, "legend"), show ? 0.0 : 100.0);
    for (const char* button : DifficultyButtonNames)
        HUDMovie::SetVisible(Member(root, button), !show);
    HUDMovie::Play(Member(root, "mission_mask"), show ? "visible" : "invisible");
    HUDMovie::SetAlpha(icons, show ? 100.0 : 0.0);
    HUDMovie::SetVisible(Member(root, "viewleaderboard"), show);
    HUDMovie::SetAlpha(Member(Member(root, "theRV"), "icon"), show ? 0.0 : 100.0);

    char nodeName[16];
    if (!show) {
        // The loop stops before the last node, which is hidden through its alpha instead. That
        // alpha stays at 0 until the showing branch sets it back to 100.
        for (std::int32_t node = FirstMissionNode; node < LastMissionNode; ++node) {
            std::snprintf(nodeName, sizeof(nodeName), "node%d", node);
            HUDMovie::Play(Member(icons, nodeName), "invisible");
        }
        std::snprintf(nodeName, sizeof(nodeName), "node%d", LastMissionNode);
        HUDMovie::SetAlpha(Member(icons, nodeName), 0.0);
        UpdateMissionNodes();
        return;
    }

    ShowPaths(false);
    const AdventureList* const list = GetWorld().GetAdventureList();
    const Adventure* const adventure = FindAdventure(m_selectedAdventure);
    PlayerProfile* const profile = FindDriverProfile();
    // The list is used here without a test of its own: an adventure that was found came from the
    // list, so the code relies on the list being there.
    if (adventure && profile)
        list->MarkAdventureSeen(adventure->name, *profile);
    const std::int32_t difficulty = std::clamp(m_difficulty, 0, DifficultyCount - 1);
    for (std::int32_t path = 0; path < DifficultyCount; ++path)
        HUDMovie::Play(Member(icons, MissionPathNames[path]), path == difficulty ? "show" : "invisible");

    // An adventure that is not in the list counts as having no missions, so the loop below plays
    // "invisible" on the nodes and never reads through the null pointer.
    const std::uint32_t missions = adventure ? adventure->missions.GetSize() : 0u;
    for (std::int32_t node = FirstMissionNode; node <= LastMissionNode; ++node) {
        std::snprintf(nodeName, sizeof(nodeName), "node%d", node);
        const FlashValue clip = Optional(icons, nodeName);
        if (!clip.IsObject())
            continue;
        const std::uint32_t index = static_cast<std::uint32_t>(node - 1);
        if (index < missions) {
            SetText(Member(clip, "map_name"), adventure->missions[index].displayName);
            HUDMovie::Play(clip, "intro");
        } else {
            // A node without a mission must not go on showing another adventure's.
            HUDMovie::Play(clip, "invisible");
        }
    }
    std::snprintf(nodeName, sizeof(nodeName), "node%d", LastMissionNode);
    HUDMovie::SetAlpha(Optional(icons, nodeName), 100.0);

    // The first node, or the one after the driver's last mission of this adventure when that one is open.
    std::int32_t node = FirstMissionNode;
    const MissionKey key = GetDriverMissionKey();
    if (adventure && key.IsValid() && IsSameAdventure(key.GetAdventureName(), adventure->name) &&
        key.GetMissionIndex() < missions) {
        // With five missions and a last mission of index 2, node starts at 3 and next is 3; if
        // that mission is unlocked, node becomes 4, otherwise it stays at 3. After index 4 there
        // is no next mission, so node stays at 5.
        node = key.GetMissionIndex() + 1;
        AdventureList::ProfileList profiles;
        GetWorld().CollectProfiles(profiles);
        const std::uint32_t next = key.GetMissionIndex() + 1u;
        if (next < missions && next < static_cast<std::uint32_t>(LastMissionNode) &&
            list->IsMissionUnlocked(KeyOf(*adventure, next), profiles))
            ++node;
    }
    // UpdateMissionNodes hides dream sequences, so a selection left on one would have no visible
    // node. It moves to the nearest later mission that is not one, and only failing that to the
    // nearest earlier one. If node 3 is a dream sequence and node 4 is not, it moves to 4; if 4
    // and 5 are as well, it tries 2, then 1.
    if (adventure && static_cast<std::uint32_t>(node - 1) < missions &&
        adventure->missions[static_cast<std::uint32_t>(node - 1)].IsDreamSequence()) {
        const std::int32_t count = static_cast<std::int32_t>(std::min<std::uint32_t>(missions, LastMissionNode));
        std::int32_t moved = node;
        for (std::int32_t later = node + 1; later <= count && moved == node; ++later)
            if (!adventure->missions[static_cast<std::uint32_t>(later - 1)].IsDreamSequence())
                moved = later;
        for (std::int32_t earlier = node - 1; earlier >= FirstMissionNode && moved == node; --earlier)
            if (!adventure->missions[static_cast<std::uint32_t>(earlier - 1)].IsDreamSequence())
                moved = earlier;
        // When the adventure holds nothing but dream sequences, neither loop changes moved and the
        // node stays where it was.
        node = moved;
    }
    // This must be stored before UpdateMissionNodes runs, which compares each node with it to
    // choose the selected labels.
    m_selectedMissionNode = node;
    if (m_tutorialRunning)
        ShowTutorialPopup("tutorial_metamap_missions_header", "tutorial_metamap_missions_message",
                          "point_to_first_mission");
    UpdateMissionNodes();
}

// Redraws the nodes' states for the current selection, and can be called again without rebuilding
// the mission view. Nodes beyond the adventure's missions are not touched; ShowMissionView has
// already played "invisible" on them.
void GUIScreen_MetaMap::UpdateMissionNodes()
{
    const AdventureList* const list = GetWorld().GetAdventureList();
    const Adventure* const adventure = FindAdventure(m_selectedAdventure);
    if (!adventure)
        return;
    const FlashValue icons = Member(GetFlash().GetRoot(), "mission_mode_icons");
    const PlayerProfile* const profile = FindDriverProfile();
    AdventureList::ProfileList profiles;
    GetWorld().CollectProfiles(profiles);
    const std::uint32_t nodes = std::min<std::uint32_t>(adventure->missions.GetSize(), LastMissionNode);
    for (std::uint32_t index = 0; index < nodes; ++index) {
        char nodeName[16];
        std::snprintf(nodeName, sizeof(nodeName), "node%u", index + 1);
        const FlashValue clip = Optional(icons, nodeName);
        if (!clip.IsObject())
            continue;
        const MissionDefinition& mission = adventure->missions[index];
        if (mission.IsDreamSequence()) {
            HUDMovie::SetVisible(clip, false);
            continue;
        }
        HUDMovie::SetVisible(clip, true);
        const MissionKey key = KeyOf(*adventure, index);
        // Without a driver profile the stars count as 0 and no mission is new, so the node's state
        // depends on the unlock test alone.
        const std::uint32_t stars = profile ? list->GetMissionStars(*profile, key) : 0u;
        const FlashValue starsClip = Member(clip, "stars");
        // A mission on which the driver has earned stars is never drawn as locked, even when the
        // unlock test for the collected profiles fails.
        if (!list->IsMissionUnlocked(key, profiles) && stars == 0) {
            HUDMovie::Play(clip, "locked");
            // The first frame shows no star; there is no frame before it.
            HUDMovie::StopAt(starsClip, 1u);
            continue;
        }
        const bool selected = static_cast<std::int32_t>(index) + 1 == m_selectedMissionNode;
        const bool isNew = profile && list->IsMissionNew(key, *profile);
        HUDMovie::Play(clip, selected ? (isNew ? "newselected" : "selected") : (isNew ? "new" : "unlocked"));
        // One frame more than the stars, no further than the clip's last frame.
        const double frames = HUDMovie::GetNumber(starsClip, "_totalframes");
        std::uint32_t frame = stars + 1u;
        // Three stars ask for frame 4; on a clip of only three frames that becomes 3. A frame
        // count below 1 sets no limit.
        if (frames >= 1.0 && frame > static_cast<std::uint32_t>(frames))
            frame = static_cast<std::uint32_t>(frames);
        HUDMovie::StopAt(starsClip, frame);
    }
}

// Fills and shows the tutorial box. As long as the player has no progress beyond the first
// mission, it also shows the arrow and turns navigation off, which stays off until
// HideTutorialPopup turns it on again. With progress the text still appears, but without the arrow
// and without holding the player.
void GUIScreen_MetaMap::ShowTutorialPopup(const char* const headerKey, const char* const messageKey,
                                          const char* const arrowLabel)
{
    const bool progressed = HasProgressBeyondFirstMission();
    const FlashValue tutorial = Member(GetFlash().GetRoot(), "tutorial");
    HUDMovie::Play(tutorial, "intro");
    const FlashValue text = Member(tutorial, "text");
    SetText(Member(text, "header"), headerKey ? Localize(HString(headerKey)) : String());
    SetText(Member(text, "tutorial_text"), messageKey ? Localize(HString(messageKey)) : String());
    const FlashValue arrow = Member(tutorial, "arrow");
    // A string_view must not be built from a null pointer, so a null label becomes an empty view,
    // which the test below treats as no arrow.
    const std::string_view label = arrowLabel ? std::string_view(arrowLabel) : std::string_view();
    // Only the first four characters are compared, so a longer label that begins with "none" hides
    // the arrow too. For labels shorter than four characters substr simply returns what there is.
    if (label.substr(0, 4) == "none" || label.empty() || progressed) {
        HUDMovie::SetAlpha(arrow, 0.0);
    } else {
        HUDMovie::Play(arrow, label);
        HUDMovie::SetAlpha(arrow, 100.0);
    }
    HUDMovie::SetAlpha(tutorial, 100.0);
    if (!progressed)
        EnableNavigation(false);
}

void GUIScreen_MetaMap::HideTutorialPopup()
{
    // The box is made transparent rather than moved to another frame; ShowTutorialPopup starts it
    // again from "intro" and restores the alpha.
    HUDMovie::SetAlpha(Member(GetFlash().GetRoot(), "tutorial"), 0.0);
    EnableNavigation(true);
}

void GUIScreen_MetaMap::EnableNavigation(const bool enabled)
{
    const FlashValue manager = Member(GetFlash().GetRoot(), "goSelectionManager");
    if (!manager.IsObject())
        return;
    const FlashValue argument = FlashValue::MakeBool(enabled);
    // The movie's own selection manager receives the flag as its single argument, and the call's
    // result is not wanted, hence the null pointer.
    manager.Invoke("EnableNavigation", nullptr, &argument, 1);
}

bool GUIScreen_MetaMap::HasProgressBeyondFirstMission() const
{
    // Any selected adventure whose number is not 1 counts as progress without asking the profiles.
    // Only adventure 1 needs the look at its missions.
    if (GetAdventureNumber(m_selectedAdventure) != 1)
        return true;
    const AdventureList* const list = GetWorld().GetAdventureList();
    const Adventure* const adventure = FindAdventure(m_selectedAdventure);
    if (!adventure)
        return false;
    AdventureList::ProfileList profiles;
    GetWorld().CollectProfiles(profiles);
    const std::uint32_t missions = adventure->missions.GetSize();
    // The search starts at index 1, because an open first mission proves no progress. One later
    // mission unlocked for the collected profiles is enough, and an adventure with a single
    // mission gives false.
    for (std::uint32_t index = 1; index <= 5 && index < missions; ++index)
        if (list->IsMissionUnlocked(KeyOf(*adventure, index), profiles))
            return true;
    return false;
}

} // namespace Kestrum
