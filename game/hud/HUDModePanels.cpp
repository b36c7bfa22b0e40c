#include "game/hud/HUD.h"

#include "core/events/GameEventManager.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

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

void HUD::UpdateWaitingToJoin() {}

void HUD::UpdateMetaMapDriver() {}

void HUD::UpdateMessages() {}

void HUD::HideSurvivalMode() {}

void HUD::HideObjectiveMode()
{
    HideObjectivePanel();
}

void HUD::HideWaitingToJoin() {}

void HUD::HideMetaMapDriver() {}

} // namespace Kestrum
