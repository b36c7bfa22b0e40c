/*
 * Drives the movie's nut counter, best score panel, stars, combo meter and boss bar. SetNutTotal
 * only stores a new total and refreshes the best score; the digits follow when UpdateNutDigits
 * finds that the total differs from the one last shown. UpdateBestScore picks the score to show,
 * keeps it in m_bestScore and lets ShowBestScore write the rows. The combo warm-up keeps its state
 * outside the HUD object, so all HUDs in the process share it, and one UpdateComboWarmUp call
 * moves it on by at most one step.
 */
#include "core/threads/GameTimer.h"
#include "engine/gui/GUIScreen.h"
#include "game/hud/HUD.h"
#include "game/hud/HUDMovie.h"
#include "game/services/GUIFormatKeys.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// The combo warm-up runs once per process: every level animation up to 5 and down again, one a second.
struct HUDComboWarmUp {
    std::int32_t level = 1;
    bool rising = true;
    bool finished = false;
    double lastStepMilliseconds = 0.0;
    // Milliseconds since start; the game timer's unless a test sets its own.
    double (*clock)() = nullptr;
};

HUDComboWarmUp& HUDWarmUpState()
{
    static HUDComboWarmUp state;
    return state;
}

constexpr double HUDWarmUpStepMilliseconds = 1000.0;

// A rise plays the intro of the level reached, a drop plays the drop of the level left: 2 to 3
// gives Level3_Intro, 3 to 2 gives Level3_Drop. The label stays in the caller's buffer, from which
// ShowComboLevelChange records it.
void HUDPlayComboLabel(const FlashValue& combo, const std::int32_t previousLevel, const std::int32_t newLevel,
                       char* clip, std::size_t clipSize)
{
    const bool rising = previousLevel < newLevel;
    std::snprintf(clip, clipSize, rising ? "Level%d_Intro" : "Level%d_Drop",
                  static_cast<int>(rising ? newLevel : previousLevel));
    HUDMovie::Play(combo, clip);
}

} // namespace

std::uint32_t HUD::GetDigitFrame(const std::uint32_t digit)
{
    const std::uint32_t d = digit % 10;
    // Digits 1 to 9 lie three frames apart from frame 1, and 0 comes after 9: 1 gives 1, 2 gives
    // 4, 9 gives 25, 0 gives 28.
    return d == 0 ? 28u : 3u * d - 2u;
}

void HUD::ShowNutsIntro()
{
    // This goes through the counted path, so the intro raises m_comboChanges by one and plays
    // Level1_Intro.
    ShowComboLevelChange(0, 1);
    std::fprintf(stderr, "HUD: the nut counter and the combo meter come in\n");
    const FlashValue root = GetRoot();
    HUDMovie::Play(HUDMovie::Child(root, "nuts"), "FadeIn");
    UpdateBestScore();
    for (std::uint32_t slot = 0; slot < PanelCount; ++slot) {
        const FlashValue& intro = Slot(slot).intro;
        HUDMovie::SetVisible(intro, true);
        HUDMovie::Play(intro, "start");
        if (m_playerStates[slot].localPanel) {
            const FlashValue& indicator = Slot(slot).indicator;
            HUDMovie::SetVisible(indicator, true);
            HUDMovie::Play(indicator, "start");
        }
    }
}

void HUD::SetNutTotal(std::int32_t total)
{
    // Clamping comes before the comparison, so -5 on a total of 0 counts as no change and plays no
    // animation.
    if (total < 0)
        total = 0;
    if (total == m_nutTotal)
        return;
    m_nutTotal = total;
    HUDMovie::Play(HUDMovie::Child(GetRoot(), "nuts"), "Increment");
    UpdateBestScore();
}

void HUD::WriteNutDigits(const std::int32_t total, const bool withSound)
{
    const std::uint32_t value = total < 0 ? 0u : static_cast<std::uint32_t>(total);
    std::uint32_t place = 1;
    // Clip 0 is the units place: 305 sends 5, 0, 3 and then zeros to the clips. The place grows in
    // the loop header, so skipping a missing clip doesn't shift the digits after it.
    for (std::uint32_t k = 0; k < NutPlaces; ++k, place *= 10) {
        if (!m_nutDigits[k].IsDisplayObject())
            continue;
        HUDMovie::StopAt(m_nutDigits[k], GetDigitFrame((value / place) % 10));
        // Places beyond the last sound share it: with 3 sounds, place 5 uses index 2.
        if (withSound && m_nutCounterSoundCount > 0)
            StartSound(m_nutCounterSounds[k < m_nutCounterSoundCount ? k : m_nutCounterSoundCount - 1]);
    }
}

void HUD::UpdateNutDigits()
{
    if (m_nutTotal == m_shownNutTotal)
        return;
    const FlashValue root = GetRoot();
    // The digits sound only while both the counter and the first player's panel are visible and
    // the screen has focus; otherwise they change silently.
    const bool audible = HUDMovie::IsVisible(HUDMovie::Child(root, "nuts")) &&
                         HUDMovie::IsVisible(HUDMovie::Child(root, "player0"));
    m_shownNutTotal = m_nutTotal;
    WriteNutDigits(m_nutTotal, audible && m_screen && m_screen->HasFocus());
}

void HUD::ResetNutCounter(std::int32_t total)
{
    m_nutTotal = total < 0 ? 0 : total;
    // The digits are written here at once and without sound, not left to UpdateNutDigits.
    if (HUDMovie::Has(HUDMovie::Child(GetRoot(), "nuts"), "digits"))
        WriteNutDigits(m_nutTotal, false);
    UpdateBestScore();
}

void HUD::SetNutsVisible(const bool visible)
{
    HUDMovie::SetVisible(HUDMovie::Child(GetRoot(), "nuts"), visible);
}

void HUD::RequestBestScoreUpdate()
{
    // ShowBestScore lowers this flag, even in the van, where it draws nothing.
    m_bestScorePending = true;
    RecordCall("RequestBestScoreUpdate");
}

void HUD::UpdateBestScore()
{
    if (!m_gameState || !m_gameState->HasGameMode())
        return;
    HUDBestScore next;
    if (m_gameState->GetNextScoreToBeat(m_nutTotal, next)) {
        // A pass is a change of name between two targets. It has to be worked out before
        // m_bestScore is overwritten, and an empty old name means there was no earlier target to
        // pass.
        const bool passed = !m_bestScore.name.IsEmpty() && m_bestScore.name != next.name;
        m_bestScore = next;
        m_bestScore.isFriend = true;
        ShowBestScore();
        if (passed)
            PlayPassedFriendScore();
        return;
    }
    // Nobody is left to beat, so the own total becomes the best score. The old flag is read first
    // so that the highest friend sound plays only on the change from a friend's score to the local
    // player's.
    const bool wasFriend = m_bestScore.isFriend;
    m_bestScore.score = m_nutTotal;
    String name;
    if (m_gameState->GetFirstLocalUserName(name)) {
        m_bestScore.name = name;
        m_bestScore.isFriend = false;
        ShowBestScore();
        if (wasFriend)
            PlayAchievedHighestFriendScore();
    } else {
        SetBestScoreVisible(false);
    }
}

void HUD::ShowBestScore()
{
    m_bestScorePending = false;
    if (IsInVan())
        return;
    const FlashValue root = GetRoot();
    if (!HUDMovie::Has(root, "BestScoreMC"))
        return;
    const FlashValue panel = HUDMovie::Child(root, "BestScoreMC");
    bool written = false;
    for (std::uint32_t index = 0; index < PanelCount; ++index) {
        char name[16];
        std::snprintf(name, sizeof(name), "BestScore%u", index);
        // Rows are numbered from 0 without gaps, so the first missing name ends the search; a row
        // that lacks one of its two texts is merely skipped.
        if (!HUDMovie::Has(panel, name))
            break;
        const FlashValue row = HUDMovie::Child(panel, name);
        if (!HUDMovie::Has(row, "BestScore") || !HUDMovie::Has(row, "BestPlayer"))
            continue;
        char score[32];
        std::snprintf(score, sizeof(score), "%lld", static_cast<long long>(m_bestScore.score));
        HUDMovie::SetText(HUDMovie::Child(row, "BestPlayer"), m_bestScore.name.CStr());
        HUDMovie::SetText(HUDMovie::Child(row, "BestScore"), score);
        written = true;
    }
    // The panel shows only when at least one row took the score, so old or empty text doesn't
    // appear.
    SetBestScoreVisible(written);
}

void HUD::SetBestScoreVisible(const bool visible)
{
    const FlashValue root = GetRoot();
    if (HUDMovie::Has(root, "BestScoreMC"))
        HUDMovie::SetVisible(HUDMovie::Child(root, "BestScoreMC"), visible);
}

void HUD::PlayNewBestScore(SoundEvent& sound)
{
    const FlashValue root = GetRoot();
    if (HUDMovie::Has(root, "BestScoreMC"))
        HUDMovie::Play(HUDMovie::Child(root, "BestScoreMC"), "NewBestScore");
    StartSound(sound);
}

void HUD::PlayPassedFriendScore()
{
    PlayNewBestScore(m_passedFriendScoreSound);
    RecordCall("PlayPassedFriendScore");
}

void HUD::PlayAchievedHighestFriendScore()
{
    PlayNewBestScore(m_achievedHighestFriendScoreSound);
    RecordCall("PlayAchievedHighestFriendScore");
}

void HUD::UpdateStars()
{
    const FlashValue root = GetRoot();
    const FlashValue stars = HUDMovie::Child(root, "StarCount");
    // The stars have no visibility of their own: they follow the combo meter on each call.
    const bool shown = HUDMovie::IsVisible(HUDMovie::Child(root, "combo"));
    HUDMovie::SetVisible(stars, shown);
    if (!shown || !m_gameState)
        return;
    const std::uint32_t players = m_gameState->GetStarPlayerCount();
    const std::int32_t total = m_gameState->GetTeamTotal();
    const std::uint32_t count = m_gameState->GetStarCount(players, total < 0 ? 0u : static_cast<std::uint32_t>(total));
    // A count already shown returns here, so the activation animation plays once per change and
    // not on each update.
    if (count < 1 || count > StarCount || static_cast<std::int32_t>(count) == m_shownStarCount)
        return;
    const FlashValue current = HUDMovie::Child(stars, "current_star_count");
    const FlashValue next = HUDMovie::Child(stars, "next_star_count");
    const auto star = [](const FlashValue& row, const std::uint32_t n) {
        char name[16];
        std::snprintf(name, sizeof(name), "star_%u", n);
        return HUDMovie::Child(row, name);
    };
    HUDMovie::Play(star(current, count), "inactive_to_active");
    m_shownStarCount = static_cast<std::int32_t>(count);
    if (count == StarCount) {
        HUDMovie::StopAt(stars, "all_stars");
    } else {
        HUDMovie::StopAt(stars, "next_star");
        // With a count of 3 that is below StarCount, star 3 of the current row animates, stars 1
        // and 2 are set active, and the next row has stars 1 to 4 active. The requirement for
        // count + 1 is asked only in this branch, where that star exists.
        HUDMovie::Play(star(next, count + 1), "active");
        const std::uint32_t needed = m_gameState->GetStarRequirement(players, count + 1);
        const String text = FormatGUIText(HString("hud_next_star_count_format"), static_cast<std::int32_t>(needed));
        HUDMovie::SetText(HUDMovie::Child(stars, "next_star_count_text"), text.CStr());
    }
    for (std::uint32_t n = 1; n < count; ++n) {
        HUDMovie::Play(star(current, n), "active");
        HUDMovie::Play(star(next, n), "active");
    }
    HUDMovie::Play(star(next, count), "active");
}

void HUD::SetComboVisible(const bool visible)
{
    HUDMovie::SetVisible(HUDMovie::Child(GetRoot(), "combo"), visible);
}

void HUD::UpdateComboMeter(const float progress)
{
    // The finite check must come first: a NaN fails both comparisons and would pass through the
    // clamp unchanged. 1.7 becomes 1 and -0.2 becomes 0.
    const float held = std::isfinite(progress) ? (progress < 0.0f ? 0.0f : (progress > 1.0f ? 1.0f : progress)) : 0.0f;
    m_comboProgress = held;
    RecordCall("UpdateComboMeter %.3f", static_cast<double>(held));
    const FlashValue combo = HUDMovie::Child(GetRoot(), "combo");
    // A movie may name its meter either way, and "control" wins when both exist. With neither, the
    // progress is still stored and recorded.
    const char* const meter = HUDMovie::Has(combo, "control") ? "control"
                              : HUDMovie::Has(combo, "control5") ? "control5"
                                                                 : nullptr;
    if (meter)
        HUDMovie::StopAt(HUDMovie::Child(combo, meter), HUDMovie::GetBarFrame(held));
}

void HUD::ShowComboLevelChange(const std::int32_t previousLevel, const std::int32_t newLevel)
{
    if (previousLevel == newLevel)
        return;
    HUDPlayComboLabel(HUDMovie::Child(GetRoot(), "combo"), previousLevel, newLevel, m_comboClip, sizeof(m_comboClip));
    ++m_comboChanges;
    RecordCall("ShowComboLevelChange %s", m_comboClip);
}

void HUD::UpdateComboWarmUp()
{
    HUDComboWarmUp& warmUp = HUDWarmUpState();
    if (warmUp.finished)
        return;
    const double now = warmUp.clock ? warmUp.clock() : GameTimer::GetInstance().GetMillisecondsSinceStart();
    // The last step starts at 0, so the first animation waits until the clock reads 1000
    // milliseconds.
    if (now - warmUp.lastStepMilliseconds < HUDWarmUpStepMilliseconds)
        return;
    // The next step is timed from now, so a late call delays the rest and doesn't make several
    // steps run in a row.
    warmUp.lastStepMilliseconds = now;
    // The warm-up plays the movie's animations only; the game's own level changes are what ShowComboLevelChange
    // counts.
    char clip[24];
    const FlashValue combo = HUDMovie::Child(GetRoot(), "combo");
    // Starting at level 1, four rising steps play Level2_Intro to Level5_Intro, then five falling
    // steps play Level5_Drop to Level1_Drop, nine in all.
    if (warmUp.rising) {
        HUDPlayComboLabel(combo, warmUp.level, warmUp.level + 1, clip, sizeof(clip));
        if (++warmUp.level >= 5)
            warmUp.rising = false;
    } else {
        HUDPlayComboLabel(combo, warmUp.level, warmUp.level - 1, clip, sizeof(clip));
        if (--warmUp.level <= 0) {
            if (m_screen)
                m_screen->SetUpdatesWhenNotOnTop(false);
            warmUp.finished = true;
        }
    }
}

void HUD::ResetComboWarmUp(const bool finished, double (*const clock)())
{
    // The fresh state must be assigned first, as it would wipe a flag or clock set before it. A
    // null clock brings back the game timer.
    HUDWarmUpState() = HUDComboWarmUp();
    HUDWarmUpState().finished = finished;
    HUDWarmUpState().clock = clock;
}

bool HUD::IsComboWarmUpFinished()
{
    return HUDWarmUpState().finished;
}

void HUD::SetBossBarVisible(const bool visible)
{
    m_bossBarVisible = visible;
    RecordCall("SetBossBarVisible %d", visible ? 1 : 0);
    HUDMovie::SetVisible(HUDMovie::Child(GetRoot(), "boss"), visible);
}

void HUD::SetBossHealth(const float fraction)
{
    // A value that is not finite empties the bar; others are held between 0 and 1 before they pick
    // a frame.
    m_bossHealth = std::isfinite(fraction) ? (fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction)) : 0.0f;
    RecordCall("SetBossHealth %.3f", static_cast<double>(m_bossHealth));
    HUDMovie::StopAt(HUDMovie::Child(GetRoot(), "boss"), HUDMovie::GetBarFrame(m_bossHealth));
}

} // namespace Kestrum
