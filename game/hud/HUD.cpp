#include "game/hud/HUD.h"

#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"

#include <cstdio>
#include <cmath>
#include <cstdarg>
#include <cstring>

namespace Kestrum {

FlashValue HUD::GetRoot() const
{
    return FlashValue();
}

const String& HUD::GetColourName(std::uint32_t) const
{
    static const String blue("blue");
    return blue;
}

void HUD::SetHidden(const bool hidden, const float fadeSeconds, bool)
{
    m_hidden = hidden;
    m_fadeSeconds = fadeSeconds;
}

void HUD::ShowPlayerPanel(const std::uint32_t slot, const bool shown)
{
    if (slot < PanelCount)
        m_panels[slot] = shown;
}

void HUD::RecordCall(const char* const format, ...)
{
    String line;
    va_list arguments;
    va_start(arguments, format);
    line.VPrintf(format, arguments);
    va_end(arguments);
    m_recordedCalls.PushBack(line);
}

void HUD::UpdatePlayerPanel(const std::uint32_t slot, const String& colourName)
{
    if (slot < PanelCount)
        RecordCall("UpdatePlayerPanel %u %s", slot, colourName.CStr());
}

void HUD::RefreshPlayerPanel(const std::uint32_t slot, const bool downed)
{
    if (slot < PanelCount)
        RecordCall("RefreshPlayerPanel %u %d", slot, downed ? 1 : 0);
}

void HUD::HidePlayerHealthInfo(const std::uint32_t slot)
{
    if (slot < PanelCount)
        RecordCall("HidePlayerHealthInfo %u", slot);
}

void HUD::SetHealthItemBottle(const std::uint32_t slot, const std::int32_t count)
{
    if (slot < PanelCount)
        RecordCall("SetHealthItemBottle %u %d", slot, count);
}

void HUD::SetWeapon(const std::uint32_t slot, const String& weaponClassName)
{
    if (slot >= PanelCount)
        return;
    m_weaponNames[slot] = weaponClassName;
    RecordCall("SetWeapon %u %s", slot, weaponClassName.CStr());
}

void HUD::UpdateAmmo(const std::uint32_t slot, const std::int32_t count)
{
    if (slot >= PanelCount)
        return;
    m_ammo[slot] = count;
    if (count < 0)
        RecordCall("UpdateAmmo %u Infinity", slot);
    else
        RecordCall("UpdateAmmo %u %d", slot, count);
    std::fprintf(stderr, "HUD: player %u holds \"%s\" with ammunition %d\n", slot, m_weaponNames[slot].CStr(),
                 static_cast<int>(count));
}

std::int32_t HUD::GetShownAmmo(const std::int32_t playerIndex) const
{
    return playerIndex >= 0 && playerIndex < static_cast<std::int32_t>(PanelCount) ? m_ammo[playerIndex] : 0;
}

const String& HUD::GetShownWeapon(const std::int32_t playerIndex) const
{
    static const String none;
    return playerIndex >= 0 && playerIndex < static_cast<std::int32_t>(PanelCount) ? m_weaponNames[playerIndex] : none;
}

void HUD::FlashAmmo(const std::uint32_t slot)
{
    if (slot >= PanelCount)
        return;
    ++m_ammoFlashes[slot];
    RecordCall("FlashAmmo %u", slot);
}

void HUD::ShowHitDamage(const std::uint32_t slot, const bool local)
{
    if (slot < PanelCount)
        RecordCall("ShowHitDamage %u %d", slot, local ? 1 : 0);
}


void HUD::SetBossBarVisible(const bool visible)
{
    m_bossBarVisible = visible;
    RecordCall("SetBossBarVisible %d", visible ? 1 : 0);
}

void HUD::SetBossHealth(const float fraction)
{
    m_bossHealth = std::isfinite(fraction) ? (fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction)) : 0.0f;
    RecordCall("SetBossHealth %.3f", static_cast<double>(m_bossHealth));
}

void HUD::ShowLevelUp(const std::uint32_t slot)
{
    if (slot >= PanelCount)
        return;
    ++m_levelUps[slot];
    RecordCall("ShowLevelUp %u", slot);
}

void HUD::UpdateComboMeter(const float progress)
{
    const float held = std::isfinite(progress) ? (progress < 0.0f ? 0.0f : (progress > 1.0f ? 1.0f : progress)) : 0.0f;
    m_comboProgress = held;
    RecordCall("UpdateComboMeter %.3f", static_cast<double>(held));
}

void HUD::ShowComboLevelChange(const std::int32_t previousLevel, const std::int32_t newLevel)
{
    if (previousLevel == newLevel)
        return;
    const bool rising = previousLevel < newLevel;
    std::snprintf(m_comboClip, sizeof(m_comboClip), rising ? "Level%d_Intro" : "Level%d_Drop",
                  static_cast<int>(rising ? newLevel : previousLevel));
    ++m_comboChanges;
    RecordCall("ShowComboLevelChange %s", m_comboClip);
}

HUD::~HUD()
{
    ClearTutorialReplyEvents();
}

void HUD::ShowEarnedStars(const std::uint32_t stars)
{
    m_earnedStars = stars < StarCount ? stars : StarCount;
    String line("ShowEarnedStars");
    for (std::uint32_t star = 1; star <= m_earnedStars; ++star) {
        String clip;
        clip.Printf(" star_%u", star);
        line += clip;
    }
    RecordCall("%s", line.CStr());
}

void HUD::RequestScoreToBeatRefresh()
{
    m_scoreToBeatRefresh = true;
    RecordCall("RequestScoreToBeatRefresh");
}

void HUD::UpdateScoreToBeat(const std::uint32_t shownScore, const NextScoreToBeat& nextScoreToBeat)
{
    if (!nextScoreToBeat.IsBound())
        return;
    const bool beaten = m_scoreToBeat.Found && shownScore >= m_scoreToBeat.Nuts;
    const bool changed = !m_scoreToBeatAsked || shownScore != m_scoreToBeatShownScore;
    if (!m_scoreToBeatRefresh && !(changed && beaten) && m_scoreToBeatAsked)
        return;
    m_scoreToBeatRefresh = false;
    m_scoreToBeatAsked = true;
    m_scoreToBeatShownScore = shownScore;
    ScoreEntry next;
    if (nextScoreToBeat(shownScore, next)) {
        m_scoreToBeat = next;
        m_scoreToBeat.Found = true;
        RecordCall("ScoreToBeat %llu %s", static_cast<unsigned long long>(m_scoreToBeat.Nuts), m_scoreToBeat.Name.CStr());
    } else {
        m_scoreToBeat = ScoreEntry();
        RecordCall("ScoreToBeat none");
    }
}

} // namespace Kestrum