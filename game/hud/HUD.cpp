#include "game/hud/HUD.h"

#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"

#include <cstdio>
#include <cmath>
#include <cstdarg>
#include <cstring>

namespace Kestrum {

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

void HUD::AddRobotHealthBar(const ObjectHandle robot, const Vector3D& offset, const Vector2D& scale)
{
    if (!robot.IsValid())
        return;
    for (const ObjectHandle& queued : m_robotHealthBars) {
        if (queued == robot)
            return;
    }
    m_robotHealthBars.PushBack(robot);
    const Object* const object = robot.GetPtr();
    RecordCall("AddRobotHealthBar %s %.1f %.1f %.1f %.2f %.2f", object ? object->GetName().CStr() : "",
               static_cast<double>(offset.x), static_cast<double>(offset.y), static_cast<double>(offset.z),
               static_cast<double>(scale.x), static_cast<double>(scale.y));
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

void HUD::AddDamageNumber(const Vector3D& position, const std::int32_t amount, const std::uint32_t color,
                          const float scale, const bool showZero)
{
    if (amount == 0 && !showZero)
        return;
    ++m_damageNumbers;
    RecordCall("AddDamageNumber %d %08X %.2f at (%.1f, %.1f)", amount, color, static_cast<double>(scale),
               static_cast<double>(position.x), static_cast<double>(position.z));
}

HUD::~HUD()
{
    ClearTutorialReplyEvents();
}

namespace {

// The arrow kinds the HUD has clips for, 0 and 2, as places 0 and 1.
bool GetHUDArrowPlace(const std::uint32_t kind, std::uint32_t& place)
{
    if (kind != 0 && kind != 2)
        return false;
    place = kind / 2;
    return true;
}

float HUDFiniteOrZero(const float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

} // namespace

void HUD::HideArrow(const std::uint32_t playerIndex)
{
    if (playerIndex >= PanelCount)
        return;
    String line;
    line.Printf("HideArrow %u", playerIndex);
    for (std::uint32_t place = 0; place < 2; ++place) {
        if (!m_arrowShown[playerIndex][place])
            continue;
        m_arrowShown[playerIndex][place] = false;
        String clip;
        clip.Printf(" arr%u%u", place * 2, playerIndex);
        line += clip;
    }
    RecordCall("%s", line.CStr());
}

void HUD::SetArrowColor(const std::uint32_t playerIndex, const std::uint32_t kind, const float horizontal,
                        const float vertical, const bool visible)
{
    std::uint32_t place = 0;
    if (playerIndex >= PanelCount || !GetHUDArrowPlace(kind, place))
        return;
    m_arrowShown[playerIndex][place] = visible;
    RecordCall("SetArrowColor arr%u%u %.2f %.2f %d", kind, playerIndex,
               static_cast<double>(HUDFiniteOrZero(horizontal)), static_cast<double>(HUDFiniteOrZero(vertical)),
               visible ? 1 : 0);
}

bool HUD::IsArrowShown(const std::uint32_t playerIndex, const std::uint32_t kind) const
{
    std::uint32_t place = 0;
    return playerIndex < PanelCount && GetHUDArrowPlace(kind, place) && m_arrowShown[playerIndex][place];
}

void HUD::SetObjectiveArrow(const Vector<Vector2D, MemoryBudgets::Game>& directions)
{
    String line("SetObjectiveArrow");
    for (std::uint32_t index = 0; index < directions.GetSize(); ++index) {
        String arrow;
        arrow.Printf(" oarr_%u (%.2f, %.2f)", index, static_cast<double>(HUDFiniteOrZero(directions[index].x)),
                     static_cast<double>(HUDFiniteOrZero(directions[index].y)));
        line += arrow;
    }
    RecordCall("%s", line.CStr());
}

void HUD::SetObjectives(const Vector<ObjectiveEntry, MemoryBudgets::Game>& entries, const float seconds,
                        const bool intro)
{
    m_objectivePanelShown = true;
    // Milliseconds for the panel's clear, held to what 32 bits can say.
    const float held = std::isfinite(seconds) ? (seconds < 0.0f ? 0.0f : (seconds > 4.0e6f ? 4.0e6f : seconds)) : 0.0f;
    const std::uint32_t milliseconds = static_cast<std::uint32_t>(held * 1000.0f);
    String line;
    line.Printf("SetObjectives %s %u", intro ? "start" : "idle", milliseconds);
    for (std::uint32_t index = 0; index < entries.GetSize(); ++index) {
        String objective;
        objective.Printf(" objective%u=(%u, %s, %d)", index + 1, index + 1, entries[index].text.CStr(),
                         entries[index].met ? 1 : 0);
        line += objective;
    }
    RecordCall("%s", line.CStr());
}

void HUD::HideObjectivePanel()
{
    m_objectivePanelShown = false;
    RecordCall("HideObjectivePanel");
}

void HUD::ShowSurvivalLost(const bool quickMatch)
{
    if (m_survivalLostShown)
        return;
    m_survivalLostShown = true;
    RecordCall("ShowSurvivalLost %s", quickMatch ? "lose_matchmaking" : "lose");
}

void HUD::ShowSurvivalWave(const std::int32_t wave, const std::int32_t targetWave)
{
    RecordCall("ShowSurvivalWave %d %d", wave, targetWave);
}

void HUD::ShowSurvivalNextWave(const std::int32_t wave, const std::int32_t count, const String& textKey,
                               const bool bonus)
{
    RecordCall("ShowSurvivalNextWave %d %d %s %d", wave, count, textKey.CStr(), bonus ? 1 : 0);
}

void HUD::ShowSurvivalWaveComplete(const String& textKey)
{
    RecordCall("ShowSurvivalWaveComplete %s", textKey.CStr());
}

void HUD::ShowSurvivalOutro()
{
    RecordCall("ShowSurvivalOutro");
}

void HUD::ShowTutorialText(const String& headerKey, const String& messageKey)
{
    // Shown again every frame by a player standing in a pop-up's range: logged when the text comes or changes.
    if (!m_tutorialTextShown || m_tutorialHeader != headerKey || m_tutorialMessage != messageKey)
        std::fprintf(stderr, "HUD: tutorial text shown: \"%s\" | \"%s\"\n", headerKey.CStr(), messageKey.CStr());
    m_tutorialTextShown = true;
    m_tutorialHeader = headerKey;
    m_tutorialMessage = messageKey;
    RecordCall("ShowTutorialText %s | %s", headerKey.CStr(), messageKey.CStr());
}

void HUD::HideTutorialText()
{
    if (m_tutorialTextShown)
        std::fprintf(stderr, "HUD: tutorial text hidden: \"%s\"\n", m_tutorialMessage.CStr());
    m_tutorialTextShown = false;
    RecordCall("HideTutorialText");
}

void HUD::SetTutorialReplyEvents(const String& replyEvent, const String& listenedEvent)
{
    ClearTutorialReplyEvents();
    if (replyEvent.IsEmpty() || listenedEvent.IsEmpty()) {
        std::fprintf(stderr, "HUD: tutorial reply events need both names (reply \"%s\", listened for \"%s\")\n",
                     replyEvent.CStr(), listenedEvent.CStr());
        return;
    }
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events) {
        std::fprintf(stderr, "HUD: no event manager; \"%s\" is not listened for\n", listenedEvent.CStr());
        return;
    }
    const std::int32_t listened = events->AcquireEventName(listenedEvent);
    if (listened < 0)
        return;
    const std::int32_t reply = events->AcquireEventName(replyEvent);
    if (reply < 0 || reply == listened || !events->AddCallback(listened, this, &HUD::OnTutorialListenedEvent)) {
        std::fprintf(stderr, "HUD: cannot answer \"%s\" with \"%s\"\n", listenedEvent.CStr(), replyEvent.CStr());
        if (reply >= 0)
            events->ReleaseEventName(reply);
        events->ReleaseEventName(listened);
        return;
    }
    m_tutorialListenedEvent = listened;
    m_tutorialReplyEvent = reply;
    RecordCall("SetTutorialReplyEvents %s %s", replyEvent.CStr(), listenedEvent.CStr());
}

void HUD::ClearTutorialReplyEvents()
{
    if (m_tutorialListenedEvent < 0)
        return;
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        events->RemoveCallback(m_tutorialListenedEvent, this, &HUD::OnTutorialListenedEvent);
        events->ReleaseEventName(m_tutorialListenedEvent);
        events->ReleaseEventName(m_tutorialReplyEvent);
    }
    m_tutorialListenedEvent = -1;
    m_tutorialReplyEvent = -1;
    RecordCall("ClearTutorialReplyEvents");
}

void HUD::OnTutorialListenedEvent()
{
    // A listener of the reply that fires the listened-for event again would otherwise never return.
    if (m_tutorialReplying || m_tutorialReplyEvent < 0)
        return;
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return;
    m_tutorialReplying = true;
    events->TriggerEvent(m_tutorialReplyEvent);
    m_tutorialReplying = false;
}

String HUD::FormatCaravanTime(const float remainingSeconds)
{
    // Whole seconds, at most 99 minutes 59 seconds shown.
    const float held = std::isfinite(remainingSeconds)
                           ? (remainingSeconds < 0.0f ? 0.0f : (remainingSeconds > 5999.0f ? 5999.0f : remainingSeconds))
                           : 0.0f;
    const std::int32_t total = static_cast<std::int32_t>(held);
    const std::int32_t minutes = total / 60;
    const std::int32_t seconds = total % 60;
    String text;
    text.Printf(seconds < 10 ? "RemainingTime: %d:0%d" : "RemainingTime: %d:%d", minutes, seconds);
    return text;
}

String HUD::FormatCaravanProgress(const float percent)
{
    const float held = std::isfinite(percent) ? (percent < 0.0f ? 0.0f : (percent > 100.0f ? 100.0f : percent)) : 0.0f;
    String text;
    text.Printf("Caravan Progress: %d%%", static_cast<std::int32_t>(held));
    return text;
}

void HUD::SetCaravanTexts(const float remainingSeconds, const float percent)
{
    m_caravanTimerText = FormatCaravanTime(remainingSeconds);
    m_caravanProgressText = FormatCaravanProgress(percent);
}

void HUD::StartCaravanPanel(const float remainingSeconds, const float percent)
{
    m_caravanPanelShown = true;
    SetCaravanTexts(remainingSeconds, percent);
    RecordCall("StartCaravanPanel start %s | %s", m_caravanTimerText.CStr(), m_caravanProgressText.CStr());
}

void HUD::UpdateCaravanPanel(const float remainingSeconds, const float percent)
{
    SetCaravanTexts(remainingSeconds, percent);
    RecordCall("UpdateCaravanPanel %s | %s", m_caravanTimerText.CStr(), m_caravanProgressText.CStr());
}

void HUD::EndCaravanPanel(const float remainingSeconds, const float percent)
{
    SetCaravanTexts(remainingSeconds, percent);
    RecordCall("EndCaravanPanel outro %s | %s", m_caravanTimerText.CStr(), m_caravanProgressText.CStr());
}

void HUD::HideCaravanPanel()
{
    m_caravanPanelShown = false;
    RecordCall("HideCaravanPanel");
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
