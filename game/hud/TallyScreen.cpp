/*
 * Runs the end-of-level tally as numbered phases, from the completion banner through kills, nuts,
 * bonus nuts and unlocks to a friends leaderboard. Initialize takes one copy of the players,
 * totals and mission and silences the game's sound; Begin pushes the screen and runs the first
 * phase. Advance then steps m_phase and RunPhase fills the movie's clips and sets counter targets,
 * while Update, called once a frame, moves the counters, runs the timers and polls the leaderboard
 * download. The phases read the stored rows, not the live players. Finish ends it once, restoring
 * the saved volumes, so an initialized tally has to reach it.
 */
#include "game/hud/TallyScreen.h"

#include "core/events/GameEventManager.h"
#include "core/loc/LocManager.h"
#include "core/settings/IniSection.h"
#include "core/threads/GameTimer.h"
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "engine/sound/SoundManager.h"
#include "game/hud/HUDMovie.h"
#include "game/modes/GameMode.h"
#include "game/player/Player.h"
#include "game/progress/AdventureList.h"
#include "game/services/GUIFormatKeys.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RPGItemManager.h"
#include "game/settings/WeaponSettings.h"
#include "online/LeaderboardManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace Kestrum {

namespace {

// The machine epsilon of float. A duration or rate at or below it counts as none, and the counter
// then jumps straight to its target.
constexpr float TallyEpsilon = 1.1920929e-7f;
constexpr std::int32_t TallyPlaying = 0;
constexpr std::int32_t TallyHost = 1;
constexpr std::int32_t TallyClient = 2;
constexpr std::uint32_t TallyJoinState = 3;
// Stands in the rank icon's label for each row until RevealRanks replaces it, so the icons show
// the same number while the kills are still counting and give nothing away.
constexpr std::int32_t TallyRankBeforeReveal = 3;
// Also the cap in AddLeaderboardEntry, so m_entries holds at most this many rows however many the
// download hands over.
constexpr std::int32_t TallyLeaderboardRowsRequested = 100;
constexpr std::int32_t TallyFriendsFilter = 0;
constexpr const char* TallyLeaderboardScreen = "LeaderboardMain";

// The index is the decimal place: entry 0 belongs to the ones, entry 1 to the tens. ShowDigits
// uses the last entry for the places above it as well, so the order of the keys matters.
constexpr const char* TallyDigitSoundKeys[TallyScreen::DigitSoundCount] = {"NutCounter1SoundEvent",
    "NutCounter10SoundEvent", "NutCounter100SoundEvent", "NutCounter1000SoundEvent", "NutCounter10000SoundEvent"};

// The program's one item-unlock sound, kept as its reference: each play binds it into an event of its own, so nothing
// of the sound system outlives the sound manager.
SoundEventRef& TallyItemUnlockSound()
{
    static SoundEventRef reference;
    return reference;
}

const HString& TallySoundCategory()
{
    static const HString category("sound/rvsound");
    return category;
}

const HString& TallyMusicCategory()
{
    static const HString category("music/rvmusic");
    return category;
}

// A sound key of the section bound into the event; an absent key or unknown event leaves it empty.
bool BindTallySound(const IniSection& section, const char* key, SoundEvent& sound)
{
    // The reset comes before the tests so that each early return leaves no earlier binding behind.
    // StartSound then passes over the event and the tally goes on without that sound.
    sound.Reset();
    SoundManager* const sounds = SoundManager::GetInstance();
    SoundEventRef reference;
    if (!sounds || !GetValue(section, String(key), reference) || !reference.IsValid())
        return false;
    return sounds->PrepareSoundEvent(reference, sound);
}

void SetTallyText(const FlashValue& field, const String& text)
{
    HUDMovie::SetText(field, std::string_view(text.CStr(), text.GetSize()));
}

// The member "text" of the clip, as a string made in the movie.
void SetTallyTextMember(const FlashValue& clip, const String& text)
{
    if (clip.IsObject())
        clip.SetMember("text", FlashValue::MakeString(std::string_view(text.CStr(), text.GetSize())));
}

String LocalizeTallyKey(const char* key)
{
    return Localize(HString(key));
}

FlashValue TallyPlayerClip(const FlashValue& stats, const std::uint32_t number)
{
    char name[16];
    std::snprintf(name, sizeof(name), "Player%u", static_cast<unsigned>(number));
    return HUDMovie::Child(stats, name);
}

// The player clips of the rows shown, each with its row's index (clip i + 1 for row i); the clips beyond the rows are
// hidden.
template <typename Visit>
void VisitTallyRowClips(const FlashValue& stats, const std::uint32_t rowCount, Visit&& visit)
{
    // A missing clip is skipped without moving later rows up: with three rows and no Player2, rows
    // 0 and 2 are visited on Player1 and Player3. The index handed over is below both rowCount and
    // PlayerClipCount, which the callers rely on when they index m_rows and the per-row counters.
    // Rows beyond the last clip are not visited.
    for (std::uint32_t number = 1; number <= TallyScreen::PlayerClipCount; ++number) {
        const FlashValue clip = TallyPlayerClip(stats, number);
        if (!clip.IsObject())
            continue;
        if (number > rowCount) {
            HUDMovie::SetVisible(clip, false);
            continue;
        }
        HUDMovie::SetVisible(clip, true);
        visit(clip, number - 1);
    }
}

// The 64-bit parameter lets callers pass unsigned counts and sums unchanged. A value too large for
// the counters is cut to CounterMaximum before the cast instead of wrapping to a negative number,
// and a negative one becomes 0.
std::int32_t ClampTallyValue(const std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, TallyScreen::CounterMaximum));
}

String LowerCaseAscii(const String& text)
{
    // Only the bytes A to Z change, so the other bytes of a UTF-8 name stay as they are. The
    // caller's string is left alone because the work is done on a copy.
    String lower(text);
    char* const characters = const_cast<char*>(lower.CStr());
    for (std::uint32_t index = 0; index < lower.GetSize(); ++index)
        if (characters[index] >= 'A' && characters[index] <= 'Z')
            characters[index] = static_cast<char>(characters[index] - 'A' + 'a');
    return lower;
}

} // namespace

// ---- Counters ----

void TallyScreen::Counter::SetTarget(const std::int32_t newTarget, const float duration)
{
    // The current value stays, so a counter that is still moving heads for the new target from
    // where it stands.
    target = ClampTallyValue(newTarget);
    // The rate is in units per second and spreads the whole distance over the duration: from 0 to
    // 600 in 2 seconds gives 300. Without a usable duration, or from a negative current value, the
    // rate is 0, which Step takes as a jump to the target.
    if (duration > TallyEpsilon && current >= 0)
        rate = static_cast<float>(std::abs(static_cast<std::int64_t>(target) - current)) / duration;
    else
        rate = 0.0f;
}

// The current value has to be stored before SetTarget, which derives the rate from the distance
// between the two.
void TallyScreen::Counter::Set(const std::int32_t newCurrent, const std::int32_t newTarget, const float duration)
{
    current = newCurrent;
    SetTarget(newTarget, duration);
}

// Moves one frame's share towards the target and tells whether the value changed, so callers touch
// the movie only when there is something new to show.
bool TallyScreen::Counter::Step(const float frameSeconds)
{
    if (current == target)
        return false;
    std::int64_t next = target;
    if (rate > TallyEpsilon && current >= 0) {
        const std::int64_t distance = std::abs(static_cast<std::int64_t>(target) - current);
        // Rounding up, with a minimum of 1, keeps slow counters moving, and the cap at the
        // distance stops them on the target. At 300 per second a frame of 0.016 seconds wants 4.8
        // and steps 5. Small counts arrive early: 0 to 5 over 2 seconds wants 0.04 a frame, steps
        // 1 and is done after five frames.
        const double wanted = std::ceil(static_cast<double>(rate) * std::max(0.0f, frameSeconds));
        const std::int64_t step = std::max<std::int64_t>(
            1, wanted >= static_cast<double>(distance) ? distance : static_cast<std::int64_t>(wanted));
        next = target > current ? current + step : current - step;
    }
    current = ClampTallyValue(next);
    return true;
}

// ---- Rules ----

bool TallyScreen::IsStrictlyBetter(const TallyPlayer& a, const TallyPlayer& b)
{
    // The first value that differs decides: more robots, then more nuts, then fewer deaths, then
    // more damage. Two players who match in all four are each not better than the other, which
    // ComputeRanks reads as a tie.
    if (a.robotsKilled != b.robotsKilled)
        return a.robotsKilled > b.robotsKilled;
    if (a.nutsCollected != b.nutsCollected)
        return a.nutsCollected > b.nutsCollected;
    if (a.deaths != b.deaths)
        return a.deaths < b.deaths;
    // Damage that is not finite counts as 0, and only a lead of at least one whole point counts:
    // 101 beats 100, but 100.9 ties with 100. Such ties do not carry over: 1.2 ties with 0.6 and
    // 0.6 with 0, yet 1.2 beats 0. The function is therefore unfit as a sort's comparison.
    const auto damage = [](const float value) { return std::isfinite(value) ? static_cast<double>(value) : 0.0; };
    return std::trunc(damage(a.damageDealt) - damage(b.damageDealt)) > 0.0;
}

// Stretches the ranks of small groups so that the last place is still 3. Two players get 0 and 3,
// three get 0, 2 and 3, and other counts keep their rank. Tied leaders both keep 0.
std::int32_t TallyScreen::MapRank(const std::int32_t rank, const std::uint32_t playerCount)
{
    if (playerCount == 2)
        return rank == 0 ? 0 : 3;
    if (playerCount == 3)
        return rank == 0 ? 0 : rank == 1 ? 2 : 3;
    return rank;
}

// Expects the list best first, since each player is compared only with the one before. Ties share
// a rank and the next rank follows without a gap: four players with 9, 7, 7 and 2 robots get 0, 1,
// 1 and 2.
void TallyScreen::ComputeRanks(const TallyScreenHost::PlayerList& ranked, Vector<std::int32_t, MemoryBudgets::UI>& out)
{
    out.Clear();
    for (std::uint32_t index = 0; index < ranked.GetSize(); ++index) {
        std::int32_t rank = 0;
        if (index > 0)
            rank = out[index - 1] + (IsStrictlyBetter(ranked[index - 1], ranked[index]) ? 1 : 0);
        out.PushBack(rank);
    }
    // Mapping waits until all ranks are counted, because each one builds on the unmapped rank
    // before it. With three players of whom two tie for second, mapping on the way would turn the
    // last one's 2 into 3.
    for (std::int32_t& rank : out)
        rank = MapRank(rank, ranked.GetSize());
}

// Builds the frame label of a rank icon: number 3 with the colour name "Red" gives "Rank3Red". An
// empty colour leaves just "Rank3".
String TallyScreen::MakeRankLabel(const std::int32_t rankNumber, const String& colour)
{
    String label;
    label.Printf("Rank%d%s", static_cast<int>(rankNumber), colour.CStr());
    return label;
}

// Turns a share of the kills into a frame from 1 to 101, one frame per percent: 5 of 20 kills give
// 25 + 1 = 26, and all of them give 101. The 64-bit product keeps large kill counts from
// overflowing, and no kills at all would otherwise divide by zero.
std::int32_t TallyScreen::GetKillGraphFrame(const std::uint32_t kills, const std::uint32_t totalKills)
{
    if (totalKills == 0)
        return 1;
    const std::uint64_t share = 100ull * kills / totalKills + 1;
    return static_cast<std::int32_t>(std::clamp<std::uint64_t>(share, 1, 101));
}

// The digits stand three frames apart with 0 after 9: 1 is on frame 1, 2 on frame 4, 9 on frame 25
// and 0 on frame 28. The argument has to be a single digit.
std::uint32_t TallyScreen::GetDigitFrame(const std::uint32_t digit)
{
    return digit == 0 ? 28 : 3 * digit - 2;
}

// ---- Life ----

TallyScreen::TallyScreen(TallyScreenHost& host)
    : m_host(host)
{
}

TallyScreen::~TallyScreen() = default;

double TallyScreen::Now() const
{
    // The rank reveal compares differences of this value with m_rankRevealDelay, so a clock put in
    // m_clock has to count milliseconds like the timer it replaces.
    return m_clock ? m_clock() : GameTimer::GetInstance().GetMillisecondsSinceStart();
}

// The screen is looked up by name on each use rather than kept as a pointer, since it can go away
// between frames. Null tells Update and RunPhase that the tally has lost its screen.
GUIScreen* TallyScreen::FindScreen() const
{
    const GUIManager* const gui = GUIManager::GetInstance();
    return gui ? gui->FindGUIScreen(String(ScreenName)) : nullptr;
}

void TallyScreen::ReadSettings(const IniSection* const section)
{
    if (!section)
        return;
    // A key that is absent, negative or not finite leaves the member's value in place, so the
    // counters and timers are not given a duration they cannot work with.
    const auto readDuration = [section](const char* key, float& value) {
        float read = value;
        if (section->GetValue(String(key), read) && std::isfinite(read) && read >= 0.0f)
            value = read;
    };
    readDuration("MissionStatsNutCounterChangeDuration", m_missionNutDuration);
    readDuration("PlayerNutCounterChangeDuration", m_playerNutDuration);
    section->GetValue(String("PlayerRankColorNames"), m_rankColourNames);
    readDuration("RobotsKilledChangeDuration", m_killsDuration);
    readDuration("RobotsKilledChangeDelay", m_killsDelay);
    readDuration("LevelChangeDelay", m_levelChangeDelay);
    section->GetValue(String("UnlockAnimationTimeinMS"), m_unlockAnimationMilliseconds);
    BindTallySound(*section, "EnterSoundEvent", m_enterSound);
    BindTallySound(*section, "ContinueSoundEvent", m_continueSound);
    for (std::uint32_t place = 0; place < DigitSoundCount; ++place)
        BindTallySound(*section, TallyDigitSoundKeys[place], m_digitSounds[place]);
    BindTallySound(*section, "BonusNutsEvent", m_bonusNutsSound);
    BindTallySound(*section, "TotalNutsCollectedEvent", m_totalNutsSound);
    for (std::uint32_t star = 0; star < StarCount; ++star) {
        char key[32];
        std::snprintf(key, sizeof(key), "StarRatingSoundEvent%u", static_cast<unsigned>(star + 1));
        BindTallySound(*section, key, m_starSounds[star]);
    }
    // This reference is shared by the whole program, so once valid it is kept and later sections
    // do not replace it until ResetItemUnlockSound clears it. A failed read is reset, so
    // HasItemUnlockSound answers false.
    SoundEventRef& unlock = TallyItemUnlockSound();
    if (!unlock.IsValid() && (!GetValue(*section, String("ItemUnlockEvent"), unlock) || !unlock.IsValid()))
        unlock.Reset();
}

void TallyScreen::BuildRows()
{
    m_rows.Clear();
    TallyScreenHost::PlayerList ranked;
    m_host.GetRankedPlayers(ranked);
    Vector<std::int32_t, MemoryBudgets::UI> ranks;
    // The ranks have to be worked out while the list is still best first, and ranks[index] belongs
    // to ranked[index] only until the rows are sorted below.
    ComputeRanks(ranked, ranks);
    for (std::uint32_t index = 0; index < ranked.GetSize(); ++index) {
        const TallyPlayer& player = ranked[index];
        PlayerRow row;
        row.name = player.name;
        row.slot = player.slot;
        row.nutsCollected = player.nutsCollected;
        row.bonusNuts = player.bonusNuts;
        row.robotsKilled = player.robotsKilled;
        row.isLocal = player.isLocal;
        row.rank = ranks[index];
        row.pickedUpItems = player.pickedUpItems;
        row.pickedUpWeapons = player.pickedUpWeapons;
        m_rows.PushBack(row);
    }
    // From here a row's position decides its clip and its counters, while its place in the tally
    // lives on in row.rank. The stable sort keeps rows that compare as equal in their ranked
    // order.
    std::stable_sort(m_rows.begin(), m_rows.end(), &ComparePlayerRowSlots);
}

void TallyScreen::ReadMission()
{
    const AdventureList* const adventures = AdventureList::GetInstance();
    m_missionKey = adventures ? adventures->GetCurrentMission() : MissionKey();
    // The star count depends on m_totalNuts, so the team total has to be stored before this method
    // runs.
    const std::uint32_t total = static_cast<std::uint32_t>(std::max(0, m_totalNuts));
    const std::uint32_t stars =
        adventures ? adventures->GetStarsForCurrentMission(m_host.GetStarPlayerCount(), total) : 0;
    // At least one star is given, even without an adventure list. The range also makes m_stars - 1
    // a usable index into the star sounds.
    m_stars = std::clamp<std::uint32_t>(stars, 1, StarCount);
    // These are cleared first so that a mission missing from the adventure list does not inherit
    // the end game, difficulty or icon of the one before. In that case the level's name serves as
    // the mission name.
    m_showsEndGame = false;
    m_difficulty = 0;
    m_missionIndex = 0;
    if (adventures && m_missionKey.IsValid() && adventures->IsMissionIndexValid(m_missionKey)) {
        const MissionDefinition& mission = adventures->GetMission(m_missionKey);
        m_missionName = mission.displayName;
        m_showsEndGame = mission.showEndGame;
        m_difficulty = mission.difficultyLevel;
        m_missionIndex = m_missionKey.GetMissionIndex();
    } else {
        m_missionName = String(m_missionKey.GetLevelName().CStr());
    }
}

void TallyScreen::SilenceGameSound()
{
    SoundManager* const sounds = SoundManager::GetInstance();
    if (!sounds)
        return;
    // The volumes are read before they are set to 0 so that Finish can put them back. Two calls
    // without a Finish between them would save the zeros in place of the player's volumes.
    m_savedSoundVolume = sounds->GetCategoryVolume(TallySoundCategory());
    m_savedMusicVolume = sounds->GetCategoryVolume(TallyMusicCategory());
    sounds->SetCategoryVolume(TallySoundCategory(), 0.0f);
    sounds->SetCategoryVolume(TallyMusicCategory(), 0.0f);
}

void TallyScreen::Initialize()
{
    const GUIManager* const gui = GUIManager::GetInstance();
    Initialize(gui ? gui->GetSettingsSection(String(SettingsSection)) : nullptr);
}

// The order matters: the total is needed by ReadMission, the mission name by the subtext, and the
// board's id by ResetLeaderboard. Null settings keep the values the members already have.
void TallyScreen::Initialize(const IniSection* const settings)
{
    ReadSettings(settings);
    BuildRows();
    m_totalNuts = std::max(0, m_host.GetTeamTotal());
    ReadMission();
    m_leaderboardId = m_host.GetLeaderboardIdForCurrentGame();
    // The other methods compare only with NoLeaderboard, so every negative id is brought to that
    // one value.
    if (m_leaderboardId < 0)
        m_leaderboardId = NoLeaderboard;
    // ResetLeaderboard sets the id only when there is a board and a local user. Clearing it here
    // keeps an earlier user's row from being highlighted.
    m_localUserId = 0;
    ResetLeaderboard();
    m_headline = Localize(m_host.GetTallyHeadline());
    m_subtext = FormatGUIText(HString("tally_level_cleared"), m_missionName);
    SilenceGameSound();
    m_initialized = true;
    // Until Begin has pushed the screen, Update must not take its absence for a closed tally.
    m_started = false;
    m_autoAdvanceTimer = m_autoAdvancePeriod;
}

void TallyScreen::Begin()
{
    m_phase = PhaseCompletion;
    GUIManager* const gui = GUIManager::GetInstance();
    GUIScreen* const screen = gui ? dynamic_cast<GUIScreen*>(gui->PushScreen(String(ScreenName))) : nullptr;
    if (!screen) {
        // Without a screen no phase can run, so the host is told at once and Finish gives back the
        // volumes that Initialize took away.
        m_host.FinishTally();
        if (!m_done)
            Finish();
        return;
    }
    // Both flags are set before the first phase runs: Advance refuses to work while m_done is set,
    // and RunPhase binds the continue input only when it is clear.
    m_done = false;
    m_started = true;
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        const std::int32_t id = events->FindEvent(String("GUI.Tally.ItemUnlock"));
        // Links the movie's "startIconAnim" event to the game's item-unlock event. The listener is
        // in place before any phase runs, so it is ready when ShowInventoryUnlocks schedules the
        // icons.
        if (id != GameEventManager::InvalidEventId)
            screen->GetFlash().AddEventListener(String("_root.oScreen"), String("startIconAnim"), id);
    }
    RunPhase(screen);
}

void TallyScreen::Advance()
{
    // Requests are dropped, not stored, while the completion banner's timer runs and while the
    // ranks are still hidden. A player pressing continue early therefore cannot skip the banner or
    // the reveal.
    if (m_done || m_levelChangeTimer > 0.0f || m_rankRevealPending)
        return;
    ++m_phase;
    RunPhase(FindScreen());
    StartSound(m_continueSound);
}

void TallyScreen::Finish()
{
    // Several paths lead here, among them a closed screen, a failed push and the last phase. The
    // flag makes sure that the music is stopped and the volumes restored only once.
    if (m_done)
        return;
    m_host.StopTallyMusic();
    if (SoundManager* const sounds = SoundManager::GetInstance()) {
        sounds->SetCategoryVolume(TallySoundCategory(), m_savedSoundVolume);
        sounds->SetCategoryVolume(TallyMusicCategory(), m_savedMusicVolume);
    }
    m_done = true;
    // Dropping the looked-up clips keeps the tally from holding on to values of a movie that is
    // about to go.
    m_counterClips = CounterClips();
    GUIManager* const gui = GUIManager::GetInstance();
    if (GUIScreenBase* const screen = gui ? gui->FindScreen(String(ScreenName)) : nullptr)
        gui->QueueScreenRequest(screen);
}

void TallyScreen::PlayItemUnlockSound()
{
    const SoundManager* const sounds = SoundManager::GetInstance();
    SoundEvent sound;
    if (sounds && TallyItemUnlockSound().IsValid() && sounds->PrepareSoundEvent(TallyItemUnlockSound(), sound))
        sound.Start(Vector3D(), Vector3D(), false);
}

bool TallyScreen::HasItemUnlockSound()
{
    return TallyItemUnlockSound().IsValid();
}

void TallyScreen::ResetItemUnlockSound()
{
    TallyItemUnlockSound().Reset();
}

void TallyScreen::StartSound(SoundEvent& sound)
{
    if (sound.HasEvent())
        sound.Start(Vector3D(), Vector3D(), false);
}

// Hands out a reference, so a slot without a colour, such as the -1 that CollectTallyPlayers
// gives, needs a string that outlives the call. The static empty one serves for that.
const String& TallyScreen::GetRankColour(const std::int32_t slot) const
{
    static const String none;
    if (slot < 0 || static_cast<std::uint32_t>(slot) >= m_rankColourNames.GetSize())
        return none;
    return m_rankColourNames[static_cast<std::uint32_t>(slot)];
}

// ---- Phases ----

bool TallyScreen::MayRunPhase() const
{
    // Refuses only a client that is neither in the van nor playing the level and whose mission has
    // no end game. Hosts and single players pass on the network mode alone.
    return m_host.IsInVan() || m_host.IsPlayingLevel() || m_showsEndGame || m_host.GetNetworkMode() != TallyClient;
}

void TallyScreen::FinishFromPhase()
{
    // The host is told before the screen is closed, and the end-game notice comes last, once the
    // tally is out of the way.
    m_host.FinishTally();
    if (!m_done)
        Finish();
    if (m_showsEndGame)
        m_host.ShowMoreToCome(m_difficulty);
}

void TallyScreen::BindContinue(GUIScreen& screen) const
{
    GameEventManager* const events = GameEventManager::GetInstance();
    const std::int32_t id = events ? events->FindEvent(String("GUI.TallyAdvance")) : GameEventManager::InvalidEventId;
    if (id != GameEventManager::InvalidEventId)
        screen.RegisterCallback(String("UI.Continue"), id);
}

void TallyScreen::RunPhase(GUIScreen* const screen)
{
    // This is also the normal end: the Advance after the last phase raises m_phase to PhaseCount
    // and arrives here.
    if (!screen || m_phase >= PhaseCount) {
        FinishFromPhase();
        return;
    }
    if (!MayRunPhase()) {
        // A client that leaves early still reports its flush, because once Finish has set m_done,
        // Update returns before UpdateLeaderboardWaits could send it.
        m_host.SendServerLeaderboardFlushComplete();
        FinishFromPhase();
        return;
    }
    const FlashValue root = screen->GetFlash().GetRoot();
    const FlashValue tally = HUDMovie::Child(root, ScreenName);
    switch (m_phase) {
    case PhaseCompletion:
        m_host.PauseWithoutMenu();
        ShowCompletion(root);
        // Update counts this down and then calls Advance, which refuses to run before that. A
        // delay of 0 starts no countdown, so the phase then ends by an Advance from elsewhere.
        m_levelChangeTimer = m_levelChangeDelay;
        break;
    case PhaseRobotsKilled:
        StartSound(m_enterSound);
        m_host.StartTallyMusic();
        if (m_host.GetNetworkMode() != TallyClient)
            m_host.SetPlayerJoinState(TallyJoinState);
        if (m_showsEndGame)
            m_host.SetEndGameRequest(1, static_cast<std::int32_t>(m_difficulty));
        HUDMovie::Play(tally, "intro");
        ShowMissionPanel(root);
        ShowPlayerRows(root);
        break;
    case PhaseTotalNuts:
        ShowTotalNuts(root);
        if (!m_totalNutsSound.IsActive())
            StartSound(m_totalNutsSound);
        HUDMovie::Play(tally, "transition");
        break;
    case PhaseNutShares: ShowNutShares(root); break;
    case PhaseBonusNuts:
        if (HasBonusNuts()) {
            ShowBonusNuts(root);
            break;
        }
        // With no bonus to show, the unlocks run within the same call. The phase number has to
        // move along, or the next Advance would only reach the unlocks a second time.
        m_phase = PhaseInventoryUnlocks;
        [[fallthrough]];
    case PhaseInventoryUnlocks:
        if (!ShowInventoryUnlocks(*screen)) {
            // Nothing was unlocked, so the next phase runs at once. The return is needed because
            // that nested call has already bound the continue input or ended the tally.
            Advance();
            return;
        }
        break;
    case PhaseLeaderboard:
        // A board without rows ends the tally here. An end-game mission does not ask for the board
        // and stays in this phase until the next Advance.
        if (!m_showsEndGame && !ShowLeaderboard(*screen)) {
            FinishFromPhase();
            return;
        }
        break;
    default: break;
    }
    // An end-game mission gets no continue input, as Update advances it by a timer. A tally that
    // has finished meanwhile must not have its screen bound again.
    if (!m_done && !m_showsEndGame)
        BindContinue(*screen);
}

void TallyScreen::ShowCompletion(const FlashValue& root)
{
    const FlashValue tally = HUDMovie::Child(root, ScreenName);
    const FlashValue banner = HUDMovie::Child(tally, "completion");
    if (!m_host.IsPlayingLevel()) {
        HUDMovie::SetVisible(banner, false);
        return;
    }
    SetTallyText(HUDMovie::Child(banner, "message"), m_headline);
    SetTallyText(HUDMovie::Child(banner, "submessage"), m_subtext);
    HUDMovie::Play(tally, "youwin");
}

void TallyScreen::ShowMissionPanel(const FlashValue& root)
{
    const FlashValue tally = HUDMovie::Child(root, ScreenName);
    const FlashValue stats = HUDMovie::Child(tally, "TallyStats");
    HUDMovie::SetAlpha(HUDMovie::Child(tally, "RobotMurderMC"), 0.0);
    if (m_showsEndGame) {
        const FlashValue button = HUDMovie::Child(stats, "AButton");
        HUDMovie::SetVisible(button, false);
        HUDMovie::SetAlpha(button, 0.0);
    }
    const FlashValue icon = HUDMovie::Child(stats, "MissionIconMC");
    HUDMovie::SetAlpha(HUDMovie::Child(icon, "StarIcon"), 0.0);
    HUDMovie::SetAlpha(HUDMovie::Child(stats, "Counter_Control"), 0.0);
    SetTallyText(HUDMovie::Path(stats, "LevelName.text"), m_missionName);
    SetTallyText(HUDMovie::Path(stats, "Headline1.text"), LocalizeTallyKey("tally_headline_robots_murdered"));
    // Movie frames count from 1, so mission index 0 shows frame 1.
    HUDMovie::StopAt(icon, m_missionIndex + 1);
    // With no duration the next Step puts the counter on the total in one go. ShowTotalNuts later
    // restarts it from 0 to let it count.
    m_missionCounter.SetTarget(m_totalNuts, 0.0f);
}

void TallyScreen::ShowPlayerRows(const FlashValue& root)
{
    // UpdateCounters holds back the kill numbers and graphs until this has run out. The nut
    // counters do not wait for it.
    m_killsDelayTimer = m_killsDelay;
    const FlashValue tally = HUDMovie::Child(root, ScreenName);
    const FlashValue stats = HUDMovie::Child(tally, "TallyStats");
    if (m_leaderboardId != NoLeaderboard && HUDMovie::Has(tally, "MissionStats"))
        HUDMovie::Play(HUDMovie::Path(tally, "MissionStats.LeaderboardMC"), "Hide");
    HUDMovie::Play(stats, "PlayerStatIntro");
    std::uint32_t totalKills = 0;
    for (const PlayerRow& row : m_rows)
        totalKills += row.robotsKilled;
    HUDMovie::SetAlpha(HUDMovie::Child(stats, "LeaderboardMC"), 0.0);
    HUDMovie::SetAlpha(HUDMovie::Child(stats, "XButton"), 0.0);
    VisitTallyRowClips(stats, m_rows.GetSize(), [&](const FlashValue& clip, const std::uint32_t index) {
        const PlayerRow& row = m_rows[index];
        const String& colour = GetRankColour(row.slot);
        const FlashValue playerStats = HUDMovie::Child(clip, "PlayerStats");
        if (playerStats.IsObject()) {
            SetTallyText(HUDMovie::Child(playerStats, "Gamertag"), row.name);
            const FlashValue rankIcon = HUDMovie::Child(playerStats, "PlayerRankIcon");
            const String label = MakeRankLabel(TallyRankBeforeReveal, colour);
            HUDMovie::StopAt(rankIcon, std::string_view(label.CStr(), label.GetSize()));
            HUDMovie::StopAt(HUDMovie::Child(rankIcon, "BGColor"), std::string_view(colour.CStr(), colour.GetSize()));
            // Set only when a row has a "PlayerStats" clip. Without one there is no icon to
            // reveal, and Advance would be held up for nothing.
            m_rankRevealPending = true;
            m_rankRevealStart = Now();
        }
        HUDMovie::SetAlpha(HUDMovie::Child(clip, "PlayerLevelLabel"), 0.0);
        HUDMovie::SetAlpha(HUDMovie::Child(clip, "Counter_Control"), 0.0);
        const FlashValue levelBar = HUDMovie::Child(clip, "LevelBar");
        const FlashValue levelBarClip = HUDMovie::Child(levelBar, "LevelBarMC");
        // The bar's colour frames are named in lower case, while the rank icon and its background
        // take the colour name as the settings spell it.
        const String lowerColour = LowerCaseAscii(colour);
        HUDMovie::Play(HUDMovie::Child(levelBarClip, "LevelBarColor"),
            std::string_view(lowerColour.CStr(), lowerColour.GetSize()));
        HUDMovie::SetAlpha(HUDMovie::Child(levelBar, "LevelUp"), 0.0);
        HUDMovie::SetAlpha(HUDMovie::Child(levelBarClip, "XPAnim"), 0.0);
        HUDMovie::SetAlpha(HUDMovie::Child(levelBarClip, "XPStatic"), 0.0);
        const std::int32_t kills = ClampTallyValue(row.robotsKilled);
        // The digits count up from 0, while the text field below gets the final number straight
        // away.
        m_killNumberCounters[index].Set(0, kills, m_killsDuration);
        String killText;
        killText.Printf("%d", static_cast<int>(kills));
        SetTallyText(HUDMovie::Path(clip, "BotKillNumber.text"), killText);
        HUDMovie::Play(clip, "ShowBotKills");
        // The graph's counter holds frames, not kills, so it starts at frame 1 like the clip
        // itself. For 5 of 20 kills it runs from 1 to 26 in the same time as the number.
        m_killGraphCounters[index].Set(1, GetKillGraphFrame(row.robotsKilled, totalKills), m_killsDuration);
        HUDMovie::StopAt(HUDMovie::Child(clip, "BotKillGraph"), 1u);
    });
}

// Each row's icon on the row's own clip, the one the player rows filled: slots may leave gaps.
void TallyScreen::RevealRanks(const FlashValue& root)
{
    const FlashValue stats = HUDMovie::Path(root, "TallyScreen.TallyStats");
    const std::uint32_t count = std::min<std::uint32_t>(m_rows.GetSize(), PlayerClipCount);
    for (std::uint32_t index = 0; index < count; ++index) {
        const PlayerRow& row = m_rows[index];
        const FlashValue icon = HUDMovie::Path(TallyPlayerClip(stats, index + 1), "PlayerStats.PlayerRankIcon");
        // Stored ranks start at 0 and labels at 1. The second of two players has the mapped rank 3
        // and gets the label "Rank4" followed by the colour.
        const String label = MakeRankLabel(row.rank + 1, GetRankColour(row.slot));
        HUDMovie::StopAt(icon, std::string_view(label.CStr(), label.GetSize()));
    }
}

void TallyScreen::ShowTotalNuts(const FlashValue& root)
{
    const FlashValue stats = HUDMovie::Path(root, "TallyScreen.TallyStats");
    const FlashValue counter = HUDMovie::Child(stats, "Counter_Control");
    HUDMovie::SetAlpha(counter, 100.0);
    HUDMovie::Play(counter, "FadeIn");
    m_missionCounter.Set(0, m_totalNuts, m_missionNutDuration);
    for (std::uint32_t number = 1; number <= PlayerClipCount && number <= m_rows.GetSize(); ++number) {
        const FlashValue clip = TallyPlayerClip(stats, number);
        if (!clip.IsObject())
            continue;
        HUDMovie::SetVisible(clip, true);
        // The kill number fades out of the way before the nut counter of the same row is shown in
        // its stead.
        HUDMovie::SetAlpha(HUDMovie::Child(clip, "BotKillNumber"), 0.0);
        const FlashValue nuts = HUDMovie::Child(clip, "Counter_Control");
        HUDMovie::SetAlpha(nuts, 100.0);
        HUDMovie::Play(nuts, "FadeIn");
    }
    SetTallyText(HUDMovie::Path(stats, "Headline1.text"), LocalizeTallyKey("tally_headline_total_nuts_collected"));
    ShowStars(stats);
}

void TallyScreen::ShowStars(const FlashValue& stats)
{
    const FlashValue icon = HUDMovie::Child(stats, "MissionIconMC");
    if (!icon.IsObject())
        return;
    const FlashValue starIcon = HUDMovie::Child(icon, "StarIcon");
    HUDMovie::SetAlpha(starIcon, 100.0);
    // Stars up to m_stars are lit and the rest dimmed. With m_stars at 2, Star1 and Star2 become
    // "active" and the clip plays "StarUnlock2".
    for (std::uint32_t star = 1; star <= StarCount; ++star) {
        char name[16];
        std::snprintf(name, sizeof(name), "Star%u", static_cast<unsigned>(star));
        HUDMovie::StopAt(HUDMovie::Child(starIcon, name), star <= m_stars ? "active" : "inactive");
    }
    char label[24];
    std::snprintf(label, sizeof(label), "StarUnlock%u", static_cast<unsigned>(m_stars));
    HUDMovie::Play(starIcon, label);
    StartSound(m_starSounds[std::clamp<std::uint32_t>(m_stars, 1, StarCount) - 1]);
}

void TallyScreen::ShowNutShares(const FlashValue& root)
{
    const FlashValue stats = HUDMovie::Path(root, "TallyScreen.TallyStats");
    // The team's counter runs down to 0 while the players' counters run up, so the total seems to
    // be dealt out. The two have separate durations and need not end together.
    m_missionCounter.SetTarget(0, m_missionNutDuration);
    VisitTallyRowClips(stats, m_rows.GetSize(), [&](const FlashValue&, const std::uint32_t index) {
        m_playerNutCounters[index].SetTarget(ClampTallyValue(m_rows[index].nutsCollected), m_playerNutDuration);
    });
}

bool TallyScreen::HasBonusNuts() const
{
    for (const PlayerRow& row : m_rows)
        if (row.bonusNuts > 0)
            return true;
    return false;
}

void TallyScreen::ShowBonusNuts(const FlashValue& root)
{
    StartSound(m_bonusNutsSound);
    const FlashValue stats = HUDMovie::Path(root, "TallyScreen.TallyStats");
    const HString formatKey("tally_bonus_nuts_format");
    VisitTallyRowClips(stats, m_rows.GetSize(), [&](const FlashValue& clip, const std::uint32_t index) {
        const PlayerRow& row = m_rows[index];
        // The sum is formed in 64 bits because two large 32-bit counts could wrap. The counter
        // goes on from the player's own nuts: 120 with a bonus of 30 counts from 120 to 150.
        const std::int64_t withBonus = static_cast<std::int64_t>(row.nutsCollected) + row.bonusNuts;
        m_playerNutCounters[index].SetTarget(ClampTallyValue(withBonus), m_playerNutDuration);
        const FlashValue bonus = HUDMovie::Child(clip, "BonusNutsMC");
        // Leaves only this row's visit; the other rows still follow. The target is set before this
        // test, so it is right even where the bonus clip is missing.
        if (row.bonusNuts == 0 || !bonus.IsObject())
            return;
        HUDMovie::Play(bonus, "ShowBonus");
        const FlashValue label = HUDMovie::Path(bonus, "BonusNuts.BonusNutsLabel");
        SetTallyTextMember(label, FormatGUIText(formatKey, ClampTallyValue(row.bonusNuts)));
    });
    SetTallyText(HUDMovie::Path(stats, "Headline1.text"), LocalizeTallyKey("tally_headline_bonus_nuts"));
}

bool TallyScreen::ShowInventoryUnlocks(GUIScreen& screen)
{
    const FlashValue stats = HUDMovie::Path(screen.GetFlash().GetRoot(), "TallyScreen.TallyStats");
    const LevelService* const level = GameServices::Level();
    const LevelSettings* const settings = level ? &level->GetLevelSettings() : nullptr;
    const RPGItemManager& items = RPGItemManager::Get();
    bool scheduled = false;
    for (std::uint32_t number = 1; number <= PlayerClipCount; ++number) {
        const FlashValue clip = TallyPlayerClip(stats, number);
        if (!clip.IsObject())
            continue;
        HUDMovie::SetAlpha(HUDMovie::Child(clip, "Counter_Control"), 0.0);
        HUDMovie::SetAlpha(HUDMovie::Child(clip, "BotKillGraph"), 0.0);
        HUDMovie::SetAlpha(HUDMovie::Path(clip, "LevelBar.LevelUp"), 0.0);
        // Delays are counted per player, so each player's first icon starts at once instead of
        // waiting for the icons of the row before.
        m_iconCount = 0;
        // Only players on this machine get icons. The other rows still have their counters and
        // graphs hidden above.
        if (number <= m_rows.GetSize() && m_rows[number - 1].isLocal) {
            const PlayerRow& row = m_rows[number - 1];
            for (const HString& weapon : row.pickedUpWeapons) {
                const WeaponSettings* const found = settings ? settings->GetWeaponSettings(weapon) : nullptr;
                if (found)
                    ScheduleIconAnim(screen, number - 1, weapon, found->GetDisplayName());
            }
            for (const HString& name : row.pickedUpItems) {
                const RPGItem& item = items.FindItem(name);
                if (item.HasValidSlot())
                    ScheduleIconAnim(screen, number - 1, name, item.GetDisplayName());
            }
        }
        // Remembers a hit from an earlier row, since m_iconCount starts anew for each clip. The
        // result tells RunPhase whether the phase has anything to show.
        scheduled = scheduled || m_iconCount > 0;
    }
    if (scheduled)
        SetTallyText(HUDMovie::Path(stats, "Headline1.text"), LocalizeTallyKey("tally_headline_inventory_unlocks"));
    return scheduled;
}

void TallyScreen::ScheduleIconAnim(
    GUIScreen& screen, const std::uint32_t row, const HString& name, const String& displayName)
{
    const FlashValue args[5] = {
        FlashValue::MakeNumber(static_cast<double>(row + 1)),
        FlashValue::MakeNumber(static_cast<double>(m_iconCount) * m_unlockAnimationMilliseconds),
        FlashValue::MakeNumber(1.0),
        FlashValue::MakeString(std::string_view(name.CStr())),
        FlashValue::MakeString(std::string_view(displayName.CStr(), displayName.GetSize())),
    };
    ++m_iconCount;
    HUDMovie::Call(HUDMovie::Child(screen.GetFlash().GetRoot(), "oScreen"), "ScheduleIconAnim", args, 5);
}

bool TallyScreen::ShowLeaderboard(GUIScreen& screen)
{
    // The rows are read once, when the phase starts. A download that has not delivered any by then
    // leaves the list empty, and RunPhase ends the tally instead of waiting.
    if (m_leaderboardId == NoLeaderboard || m_entries.IsEmpty())
        return false;
    const FlashValue stats = HUDMovie::Path(screen.GetFlash().GetRoot(), "TallyScreen.TallyStats");
    SetTallyText(HUDMovie::Path(stats, "Headline1.text"), LocalizeTallyKey("tally_headline_leaderboard"));
    for (std::uint32_t number = 1; number <= PlayerClipCount; ++number)
        HUDMovie::SetAlpha(TallyPlayerClip(stats, number), 0.0);
    const FlashValue board = HUDMovie::Child(stats, "LeaderboardMC");
    if (board.IsObject()) {
        HUDMovie::SetAlpha(board, 100.0);
        HUDMovie::StopAt(board, "Default");
        const FlashValue button = HUDMovie::Child(board, "XButton");
        HUDMovie::SetVisible(button, true);
        HUDMovie::SetAlpha(button, 100.0);
    }
    const FlashValue header = HUDMovie::Child(board, "LeaderboardHeader");
    if (header.IsObject()) {
        // The header is filled only when all three columns exist, and hidden otherwise, so no
        // partly labelled header appears.
        const bool complete =
            HUDMovie::Has(header, "Rank") && HUDMovie::Has(header, "Gamertag") && HUDMovie::Has(header, "Nuts");
        HUDMovie::SetVisible(header, complete);
        if (complete) {
            SetTallyTextMember(HUDMovie::Child(header, "Rank"), LocalizeTallyKey("leaderboard_rank"));
            SetTallyTextMember(HUDMovie::Child(header, "Gamertag"), LocalizeTallyKey("gamertag"));
            SetTallyTextMember(HUDMovie::Child(header, "Nuts"), LocalizeTallyKey("leaderboard_nuts"));
        }
    }
    // The rows shown, for the log: "rank name nuts", separated by "; ".
    String shown;
    std::uint32_t shownCount = 0;
    for (std::uint32_t index = 0; index < LeaderboardRows; ++index) {
        char name[24];
        std::snprintf(name, sizeof(name), "LeaderboardData%u", static_cast<unsigned>(index));
        const FlashValue clip = HUDMovie::Child(board, name);
        // Row clips are numbered without gaps from 0, so the first missing one ends the list.
        // Clips beyond the entries are hidden instead, because the movie may have more clips than
        // there are rows.
        if (!clip.IsObject())
            break;
        if (index >= m_entries.GetSize()) {
            HUDMovie::SetVisible(clip, false);
            continue;
        }
        const LeaderboardMenuEntry& entry = m_entries[index];
        HUDMovie::SetVisible(clip, true);
        HUDMovie::SetAlpha(clip, 100.0);
        // These stay for an entry of rank 0, which has no place on the board, and its clip goes to
        // "NoScore".
        String rankText("--");
        String nutsText("--");
        if (entry.rank > 0) {
            rankText.Printf("%d", static_cast<int>(entry.rank));
            nutsText.Printf("%d", static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(entry.nuts))));
            // An id of 0 means that the local user is unknown. Without the first test, an entry
            // whose id is also 0 would be highlighted as the player's own.
            const bool own = m_localUserId != 0 && entry.platformUserId == m_localUserId;
            HUDMovie::StopAt(clip, own ? "Highlight" : "Default");
        } else {
            HUDMovie::StopAt(clip, "NoScore");
        }
        if (HUDMovie::Has(clip, "Rank") && HUDMovie::Has(clip, "Gamertag") && HUDMovie::Has(clip, "Nuts")) {
            SetTallyText(HUDMovie::Child(clip, "Gamertag"), entry.name);
            SetTallyText(HUDMovie::Child(clip, "Rank"), rankText);
            SetTallyText(HUDMovie::Child(clip, "Nuts"), nutsText);
        }
        // The first row is joined with a colon and later ones with a semicolon, so the log reads
        // like "shows 2 rows: 1 Ann 50; 2 Bob 40" and ends after "rows" when none is shown.
        shown += shownCount++ == 0 ? ": " : "; ";
        shown += rankText;
        shown += " ";
        shown += entry.name;
        shown += " ";
        shown += nutsText;
    }
    const LeaderboardManager* const manager = LeaderboardManager::GetInstance();
    const LeaderboardInfo* const info = manager ? manager->GetLeaderboardInfo(m_leaderboardId) : nullptr;
    std::fprintf(stderr, "Tally: leaderboard %d \"%s\" shows %u rows%s\n", static_cast<int>(m_leaderboardId),
                 info ? info->GetDisplayName().CStr() : "", static_cast<unsigned>(shownCount), shown.CStr());
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        const std::int32_t id = events->FindEvent(String("GUI.TallyShowLeaderboardMouse"));
        if (id != GameEventManager::InvalidEventId)
            screen.GetFlash().AddEventListener(String("TallyScreen.TallyStats.LeaderboardMC.XButton.$tally_view_"
                                                      "full_leaderboard"),
                String("click"), id);
    }
    return true;
}

// ---- Update ----

void TallyScreen::ResolveDigitPlaces(const FlashValue& clip, DigitPlaces& out)
{
    // Cleared first, so a clip without "digits" leaves the places empty and ShowDigits passes over
    // them.
    out = DigitPlaces();
    const FlashValue digits = HUDMovie::Child(clip, "digits");
    if (!digits.IsObject())
        return;
    out.counter = clip;
    std::uint32_t place = 0;
    // Index and unit move together: places[0] is "d1" and places[2] is "d100". LargestPlace has to
    // match the length of the places array, or the loop would leave some places empty or run past
    // its end.
    for (std::int32_t unit = 1; unit <= LargestPlace; unit *= 10, ++place) {
        char name[16];
        std::snprintf(name, sizeof(name), "d%d", static_cast<int>(unit));
        out.places[place] = HUDMovie::Child(digits, name);
    }
}

void TallyScreen::ShowDigits(const DigitPlaces& places, const std::int32_t value, const bool withSounds)
{
    const std::int32_t shown = std::max(0, value);
    std::int32_t unit = 1;
    // For 305 the ones show 5 on frame 13, the tens 0 on frame 28 and the hundreds 3 on frame 7;
    // higher places show 0. The unit grows in the loop's header so that skipping a missing digit
    // does not shift the places after it.
    for (std::uint32_t place = 0; place < DigitPlaceCount; ++place, unit *= 10) {
        const FlashValue& digit = places.places[place];
        if (!digit.IsDisplayObject())
            continue;
        const std::uint32_t frame = GetDigitFrame(static_cast<std::uint32_t>(shown / unit % 10));
        // A place already on its frame stays there untouched.
        if (HUDMovie::GetNumber(digit, "_currentframe") == static_cast<double>(frame))
            continue;
        HUDMovie::StopAt(digit, frame);
        if (withSounds) {
            // Reached only for a digit that changed, so the ones tick more often than the tens.
            // Places above the last sound share it.
            const std::uint32_t sound = std::min(place, DigitSoundCount - 1);
            ++m_digitSoundStarts[sound];
            StartSound(m_digitSounds[sound]);
        }
    }
}

void TallyScreen::SetDigits(const FlashValue& clip, const std::int32_t value, const bool withSounds)
{
    DigitPlaces places;
    ResolveDigitPlaces(clip, places);
    ShowDigits(places, value, withSounds);
}

// The counters' clips are looked up once for each movie the tally screen shows.
void TallyScreen::ResolveCounterClips(const GUIScreen& screen, const FlashValue& stats)
{
    m_counterClips = CounterClips();
    // UpdateCounters compares this with the screen's movie and looks the clips up again when they
    // differ, because clips of an old movie are of no use in a new one.
    m_counterClips.movie = screen.GetMovie();
    ResolveDigitPlaces(HUDMovie::Child(stats, "Counter_Control"), m_counterClips.mission);
    for (std::uint32_t index = 0; index < PlayerClipCount; ++index) {
        const FlashValue clip = TallyPlayerClip(stats, index + 1);
        m_counterClips.killGraphs[index] = HUDMovie::Child(clip, "BotKillGraph");
        ResolveDigitPlaces(HUDMovie::Child(clip, "Counter_Value"), m_counterClips.kills[index]);
        ResolveDigitPlaces(HUDMovie::Child(clip, "Counter_Control"), m_counterClips.nuts[index]);
    }
}

void TallyScreen::UpdateCounters(const GUIScreen& screen, const FlashValue& root, const float frameSeconds)
{
    const FlashValue tally = HUDMovie::Child(root, ScreenName);
    if (!tally.IsObject())
        return;
    // Digits move in silence while the screen lacks focus; the counting itself goes on.
    const bool withSounds = screen.HasFocus();
    const FlashValue stats = HUDMovie::Child(tally, "TallyStats");
    if (stats.IsObject() && m_counterClips.movie != screen.GetMovie())
        ResolveCounterClips(screen, stats);
    // The step comes first in the condition, so the team's counter moves even in a frame where the
    // stats clip is missing. It then shows its later value once the clip is there.
    if (m_missionCounter.Step(frameSeconds) && stats.IsObject()) {
        HUDMovie::SetAlpha(m_counterClips.mission.counter, 100.0);
        ShowDigits(m_counterClips.mission, m_missionCounter.current, withSounds);
    }
    if (!stats.IsObject())
        return;
    const std::uint32_t count = std::min<std::uint32_t>(m_rows.GetSize(), PlayerClipCount);
    for (std::uint32_t index = 0; index < count; ++index) {
        if (m_killsDelayTimer <= 0.0f) {
            if (m_killGraphCounters[index].Step(frameSeconds))
                HUDMovie::StopAt(m_counterClips.killGraphs[index],
                    static_cast<std::uint32_t>(std::max(1, m_killGraphCounters[index].current)));
            if (m_killNumberCounters[index].Step(frameSeconds))
                ShowDigits(m_counterClips.kills[index], m_killNumberCounters[index].current, withSounds);
        }
        if (m_playerNutCounters[index].Step(frameSeconds))
            ShowDigits(m_counterClips.nuts[index], m_playerNutCounters[index].current, withSounds);
    }
}

void TallyScreen::Update(const float frameSeconds)
{
    if (m_done)
        return;
    GUIManager* const gui = GUIManager::GetInstance();
    GUIScreen* const screen = FindScreen();
    // After Begin a missing screen means that something else closed it, and Finish is still needed
    // to restore the volumes.
    if (!screen && m_started) {
        Finish();
        return;
    }
    if (screen) {
        const bool leaderboardOpen = gui->FindScreen(String(TallyLeaderboardScreen)) != nullptr;
        const GUIScreenBase* const top = gui->GetTopScreen();
        if (leaderboardOpen) {
            if (!top || top->GetName() != String(TallyLeaderboardScreen)) {
                // The tally goes to the top first and the full leaderboard after it, which leaves
                // the tally directly beneath. The test on the top screen avoids reordering in
                // frames where the order is already right.
                gui->MoveScreenToTop(screen);
                gui->MoveScreenToTopByName(String(TallyLeaderboardScreen));
            }
        } else if (top != screen) {
            gui->MoveScreenToTop(screen);
        }
        if (m_killsDelayTimer > 0.0f)
            m_killsDelayTimer -= frameSeconds;
        if (m_levelChangeTimer > 0.0f) {
            m_levelChangeTimer -= frameSeconds;
            // Advance refuses while this timer is above 0, so it can only be called once the
            // countdown has passed it.
            if (m_levelChangeTimer <= 0.0f)
                Advance();
        }
        // The Advance above may have ended the tally, and its screen must not be used after that.
        if (m_done)
            return;
        UpdateLeaderboardWaits(frameSeconds);
        const FlashValue root = screen->GetFlash().GetRoot();
        UpdateCounters(*screen, root, frameSeconds);
        // Clearing the pending flag is what lets Advance through again, so the players can
        // continue only once the ranks are in view.
        if (m_phase == PhaseRobotsKilled && m_rankRevealPending && Now() - m_rankRevealStart > m_rankRevealDelay) {
            RevealRanks(root);
            m_rankRevealPending = false;
        }
    }
    if (m_showsEndGame) {
        m_autoAdvanceTimer -= frameSeconds;
        if (m_autoAdvanceTimer <= 0.0f) {
            // Wound up again before the call, so each period brings at most one step. If Advance
            // refuses, the next try comes a full period later.
            m_autoAdvanceTimer = m_autoAdvancePeriod;
            Advance();
        }
    }
}

// ---- Leaderboard exchange ----

void TallyScreen::ResetLeaderboard()
{
    m_entries.Clear();
    const std::uint32_t user = m_host.GetLocalSessionPlayer();
    if (m_leaderboardId != NoLeaderboard && user < TallyScreenHost::NoUser)
        m_localUserId = m_host.GetPlatformUserId(user);
    // Starts the exchange: UpdateLeaderboardWaits first lets pending work of the leaderboard
    // manager end, and only then asks for rows, so that the new scores can be in them.
    m_flushWait = LeaderboardWait;
    m_downloadWait = 0.0f;
}

void TallyScreen::OnLeaderboardFlushesComplete()
{
    // A repeated call does not start a second download.
    if (!HasLeaderboardActivity())
        RequestLeaderboard();
}

bool TallyScreen::HasLeaderboardActivity() const
{
    // Counts a running download as well as rows already held. A download that failed or brought no
    // rows leaves neither, so a later call may ask again.
    return m_downloadWait > 0.0f || !m_entries.IsEmpty();
}

void TallyScreen::RequestLeaderboard()
{
    LeaderboardManager* const manager = LeaderboardManager::GetInstance();
    const std::uint32_t user = m_host.GetLocalSessionPlayer();
    if (!manager || user >= TallyScreenHost::NoUser || m_leaderboardId == NoLeaderboard)
        return;
    // The wait is set only when the request has started, so a refused one is not polled and does
    // not block another attempt.
    if (manager->RequestScores(user, m_leaderboardId, 1, TallyFriendsFilter, TallyLeaderboardRowsRequested) ==
        LeaderboardManager::RequestStarted)
        m_downloadWait = LeaderboardWait;
}

void TallyScreen::UpdateLeaderboardWaits(const float frameSeconds)
{
    LeaderboardManager* const manager = LeaderboardManager::GetInstance();
    const bool busy = manager && manager->IsBusy();
    if (m_flushWait > 0.0f) {
        if (busy) {
            m_flushWait -= frameSeconds;
            // The wait is wound up again instead of giving up, so this stage lasts until the
            // manager is idle. The download stage below does the same.
            if (m_flushWait <= 0.0f)
                m_flushWait = LeaderboardWait;
            return;
        }
        // Cleared before the branches so that the step after the flush happens once. A host checks
        // on the flushes, a client reports its own, and a single player asks for the rows
        // directly.
        m_flushWait = 0.0f;
        const std::int32_t mode = m_host.GetNetworkMode();
        if (mode == TallyHost)
            m_host.CheckLeaderboardFlushes();
        else if (mode == TallyClient)
            m_host.SendServerLeaderboardFlushComplete();
        else
            OnLeaderboardFlushesComplete();
        return;
    }
    if (m_downloadWait <= 0.0f)
        return;
    if (busy) {
        m_downloadWait -= frameSeconds;
        if (m_downloadWait <= 0.0f)
            m_downloadWait = LeaderboardWait;
        return;
    }
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t total = 0;
    // The rows arrive through AddLeaderboardEntry, and the board's size comes back in total. A
    // missing manager counts as a failed read, so the wait still ends.
    const std::int32_t result =
        manager
            ? manager->ReadScores(LeaderboardManager::RowCallback::FromMember<&TallyScreen::AddLeaderboardEntry>(this),
                  first, last, total)
            : LeaderboardManager::ReadFailed;
    if (result == LeaderboardManager::ReadDone) {
        // As in the leaderboard menu, a rank beyond the board's size (when it is known) is no rank the board has.
        for (LeaderboardMenuEntry& entry : m_entries)
            if (total > 0 && entry.rank > total)
                entry.rank = 0;
        // Sorting follows the correction because entries without a rank belong behind the ranked
        // ones. On a board of 50, a row of rank 60 has become 0, moves to the end and is shown
        // with dashes.
        SortLeaderboardEntries();
    }
    // Cleared for every result, so each request is read once and a failure is not polled for ever.
    m_downloadWait = 0.0f;
}

void TallyScreen::AddLeaderboardEntry(const LeaderboardEntry& row)
{
    if (m_entries.GetSize() >= static_cast<std::uint32_t>(TallyLeaderboardRowsRequested))
        return;
    LeaderboardMenuEntry entry;
    // A row without a usable platform id is no entry and is left out, as ReadFromRow then returns
    // false.
    if (entry.ReadFromRow(row))
        m_entries.PushBack(entry);
}

void TallyScreen::SortLeaderboardEntries()
{
    std::stable_sort(m_entries.begin(), m_entries.end());
}

// ---- Players ----

void CollectTallyPlayers(
    const GameMode* const mode, const std::function<String(const Player&)>& nameOf, TallyScreenHost::PlayerList& out)
{
    // Cleared before the test, so without a game mode the caller gets an empty list and not the
    // players of an earlier call.
    out.Clear();
    if (!mode)
        return;
    GameMode::PlayerList ranked;
    mode->GetRankedPlayers(ranked);
    // The mode's ranked order is kept, as ComputeRanks depends on it. Null entries are left out
    // and do not take up a place.
    for (const Player* const player : ranked) {
        if (!player)
            continue;
        const PlayerLevelStats& stats = player->GetLevelStats();
        TallyPlayer entry;
        entry.name = nameOf ? nameOf(*player) : String();
        const std::int32_t slot = player->GetSessionPlayerIndex();
        // Slots outside the player clips become -1, which GetRankColour answers with an empty
        // colour. The player still gets a row.
        entry.slot = slot >= 0 && slot < static_cast<std::int32_t>(TallyScreen::PlayerClipCount) ? slot : -1;
        entry.nutsCollected = stats.m_uNutsCollected;
        entry.bonusNuts = stats.m_uBonusNuts;
        entry.robotsKilled = stats.m_uRobotsKilled;
        entry.deaths = stats.m_uDeaths;
        // Damage that is not finite is stored as 0, the same value that IsStrictlyBetter would use
        // for it.
        entry.damageDealt = std::isfinite(stats.m_fDamageDealt) ? stats.m_fDamageDealt : 0.0f;
        entry.isLocal = player->IsLocalPlayer();
        for (const HString& item : player->GetPickedUpItems())
            entry.pickedUpItems.PushBack(item);
        for (const HString& weapon : player->GetPickedUpWeapons())
            entry.pickedUpWeapons.PushBack(weapon);
        out.PushBack(entry);
    }
}

} // namespace Kestrum
