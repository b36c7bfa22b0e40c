/*
 * Runs the panels that belong to a game mode or the van: map information, survival, objectives,
 * caravan, tutorial, driver banner, waiting players and the loading icon. Clips are looked up by
 * name under GetModeRoot, and member flags and texts keep repeated calls from replaying
 * animations. Driver text and messages about players who left share one banner:
 * RefreshDriverBanner draws it with messages first, while UpdateMessages moves the queue on by the
 * message clock. The tutorial pop-up links two game events, triggering its answer event when its
 * listen event arrives.
 */
#include "game/hud/HUD.h"

#include "core/events/GameEventManager.h"
#include "core/loc/LocManager.h"
#include "core/threads/GameTimer.h"
#include "engine/SessionPlayer.h"
#include "engine/gui/GUIManager.h"
#include "game/hud/HUDMovie.h"
#include "game/player/Player.h"
#include "game/progress/AdventureList.h"
#include "game/progress/MissionKey.h"
#include "game/services/GUIFormatKeys.h"
#include "game/services/GameServices.h"
#include "game/settings/GameSettings.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

double HUDGameTimerMilliseconds()
{
    return GameTimer::GetInstance().GetMillisecondsSinceStart();
}

// One clock serves all HUDs in the process. It is never null, since SetMessageClock replaces a
// null with the game timer, so callers use it unchecked.
HUD::MessageClock s_hudMessageClock = &HUDGameTimerMilliseconds;

constexpr std::uint32_t HUDSpectatorLines = 3;

// The adventure the store tutorial asks about: the first, by number, however its name is spelt.
bool FindFirstAdventure(const AdventureList& adventures, HString& name)
{
    for (const Adventure& adventure : adventures.GetAdventures()) {
        if (GetAdventureNumber(adventure.name) == 1) {
            name = adventure.name;
            return true;
        }
    }
    return false;
}

// Mission 1 of the first adventure is open to some player and mission 2 is not: the van's store is what comes next.
bool IsStoreTutorialDue()
{
    const LevelService* const level = GameServices::Level();
    const AdventureList* const adventures = level ? level->GetAdventureList() : nullptr;
    HString first;
    if (!adventures || !FindFirstAdventure(*adventures, first))
        return false;
    AdventureList::ProfileList profiles;
    Player::CollectProfiles(profiles);
    // Mission keys count from 0, so 0 and 1 stand for missions 1 and 2. With mission 2 open as
    // well, the tutorial is no longer due.
    return adventures->IsMissionUnlocked(MissionKey(first, 0), profiles) &&
           !adventures->IsMissionUnlocked(MissionKey(first, 1), profiles);
}

String FormatMinutesAndSeconds(const char* prefix, const std::int32_t seconds)
{
    const std::int32_t minutes = seconds / 60;
    const std::int32_t rest = seconds % 60;
    String text;
    // The second format supplies the leading zero: 65 seconds give 1:05 and 70 give 1:10. Minutes
    // don't roll over into hours, so 3600 gives 60:00.
    text.Printf(rest > 9 ? "%s%d:%d" : "%s%d:0%d", prefix, minutes, rest);
    return text;
}

} // namespace

// ---- The van and the quick match ----

void HUD::UpdateVanPanels(const bool inVan)
{
    const LevelService* const level = GameServices::Level();
    // In a quick match the three map panels follow inVan. Otherwise they stay hidden and the van
    // may show the store tutorial.
    if (level && level->IsQuickMatchActive()) {
        SetMapListVisible(inVan);
        SetMapStartTimerVisible(inVan);
        SetMapNamesVisible(inVan);
    } else {
        const GameSettings* const settings = GameSettings::GetInstance();
        std::uint32_t localPlayers = 0;
        for (std::int32_t index = 0; index < static_cast<std::int32_t>(SessionPlayerHandle::Count); ++index)
            localPlayers += GetModeSessionPlayer(index).IsLocal() ? 1u : 0u;
        // One of the two tutorial settings is enough, but three or more local players rule the
        // text out.
        const bool wanted = settings && (settings->GetShowStoreTutorial() || settings->GetShowMetaMapTutorial()) &&
                            localPlayers < 3;
        if (wanted) {
            // This may run on each update, because ShowTutorialText ignores a text that is already
            // up. When the tutorial is wanted but not due, a text on show is left alone.
            if (inVan && IsStoreTutorialDue())
                ShowTutorialText(String("tutorial_popup_headerblank"), String("tutorial_popup_rv_store"));
        } else if (inVan) {
            HideTutorialText();
        }
        SetMapListVisible(false);
        SetMapStartTimerVisible(false);
        SetMapNamesVisible(false);
    }
    // The game counters are switched only when the flag changes, so calls with the same value
    // don't override a visibility set in between.
    if (inVan != m_vanFlag) {
        m_vanFlag = inVan;
        SetComboVisible(!inVan);
        SetNutsVisible(!inVan);
        SetBestScoreVisible(!inVan);
    }
}

void HUD::SetMapListVisible(const bool visible)
{
    HUDMovie::SetVisible(HUDMovie::Child(GetModeRoot(), "mapList"), visible);
}

void HUD::SetMapStartTimerVisible(const bool visible)
{
    const FlashValue root = GetModeRoot();
    HUDMovie::SetVisible(HUDMovie::Child(root, "mapStartTimer"), visible);
    // The header is a clip of its own beside the timer, so both have to be switched together.
    HUDMovie::SetVisible(HUDMovie::Child(root, "$hud_map_start_timer_header"), visible);
}

void HUD::SetMapNamesVisible(const bool visible)
{
    const FlashValue root = GetModeRoot();
    HUDMovie::SetVisible(HUDMovie::Child(root, "nextMapName"), visible);
    HUDMovie::SetVisible(HUDMovie::Child(root, "$hud_next_map_name_header"), visible);
    // A movie may lack the adventure name, so these two clips are touched only where they exist.
    for (const char* const optional : {"adventureName", "$hud_adventure_name_header"}) {
        if (HUDMovie::Has(root, optional))
            HUDMovie::SetVisible(HUDMovie::Child(root, optional), visible);
    }
}

void HUD::SetMapList(const Vector<String, MemoryBudgets::Game>& names)
{
    String text;
    // Each name ends its own line, the last one too, and an empty list clears the text.
    for (const String& name : names) {
        text += name;
        text += "\n";
    }
    HUDMovie::SetText(HUDMovie::Child(GetModeRoot(), "mapList"), text.CStr());
}

void HUD::SetAdventureName(const String& name)
{
    // The name is stored even when the movie has no field for it.
    m_adventureName = name;
    const FlashValue root = GetModeRoot();
    if (HUDMovie::Has(root, "adventureName"))
        HUDMovie::SetText(HUDMovie::Child(root, "adventureName"), name.CStr());
}

void HUD::SetNextMapName(const String& name)
{
    m_nextMapName = name;
    HUDMovie::SetText(HUDMovie::Child(GetModeRoot(), "nextMapName"), name.CStr());
}

String HUD::FormatMapStartTimer(const std::int32_t seconds)
{
    return FormatMinutesAndSeconds("", seconds);
}

void HUD::SetMapStartTimer(const std::int32_t seconds)
{
    // The raw seconds are kept and only the movie gets the formatted text.
    m_mapStartTimer = seconds;
    HUDMovie::SetText(HUDMovie::Child(GetModeRoot(), "mapStartTimer"), FormatMapStartTimer(seconds).CStr());
}

// ---- Survival ----

void HUD::ShowSurvivalWave(const std::int32_t wave, const std::int32_t targetWave)
{
    const FlashValue panel = HUDMovie::Child(GetModeRoot(), "survivalmode");
    HUDMovie::SetVisible(panel, true);
    HUDMovie::SetText(HUDMovie::Path(panel, "wavetext.text"),
                      FormatGUIText(HString("hud_survival_wave_format"), wave, targetWave).CStr());
    HUDMovie::Play(panel, "start");
    // A new wave display allows the lost banner again, which ShowSurvivalLost shows only once.
    m_survivalLostShown = false;
    RecordCall("ShowSurvivalWave %d %d", wave, targetWave);
}

void HUD::ShowSurvivalNextWave(const std::int32_t wave, const std::int32_t total, const String& textKey,
                               const bool bonus)
{
    const FlashValue panel = HUDMovie::Child(GetModeRoot(), "survivalmode");
    // A bonus wave differs only in its text format; the wave and total numbers go in the same way.
    const HString format(bonus ? "hud_survival_wave_format_bonus" : "hud_survival_wave_format");
    HUDMovie::SetText(HUDMovie::Path(panel, "wavetext.text"), FormatGUIText(format, wave, total).CStr());
    // The panel is not made visible here: this relies on ShowSurvivalWave having shown it.
    HUDMovie::Play(panel, "nextwave");
    HUDMovie::SetText(HUDMovie::Path(panel, "reinforcements.text"), Localize(HString(textKey.CStr())).CStr());
    RecordCall("ShowSurvivalNextWave %d %d %s %d", wave, total, textKey.CStr(), bonus ? 1 : 0);
}

void HUD::ShowSurvivalWaveComplete(const String& textKey)
{
    const FlashValue panel = HUDMovie::Child(GetModeRoot(), "survivalmode");
    HUDMovie::Play(panel, "wavecomplete");
    // The argument is a localisation key, so it is looked up before it reaches the movie, while
    // the record keeps the key itself.
    HUDMovie::SetText(HUDMovie::Path(panel, "goodjob.text"), Localize(HString(textKey.CStr())).CStr());
    RecordCall("ShowSurvivalWaveComplete %s", textKey.CStr());
}

void HUD::ShowSurvivalLost(const bool matchmaking)
{
    // The first call decides which banner plays. Later ones do nothing, even with the other
    // matchmaking value, until ShowSurvivalWave or HideSurvivalMode lowers the flag.
    if (m_survivalLostShown)
        return;
    m_survivalLostShown = true;
    const char* const label = matchmaking ? "lose_matchmaking" : "lose";
    HUDMovie::Play(HUDMovie::Child(GetModeRoot(), "survivalmode"), label);
    RecordCall("ShowSurvivalLost %s", label);
}

void HUD::ShowSurvivalOutro()
{
    // The outro leaves the panel visible; HideSurvivalMode takes it down.
    HUDMovie::Play(HUDMovie::Child(GetModeRoot(), "survivalmode"), "outro");
    RecordCall("ShowSurvivalOutro");
}

void HUD::HideSurvivalMode()
{
    HUDMovie::SetVisible(HUDMovie::Child(GetModeRoot(), "survivalmode"), false);
    // A panel taken down (a level's refresh) may show its lost banner again.
    m_survivalLostShown = false;
}

// ---- Objectives ----

void HUD::SetObjectives(const Vector<ObjectiveEntry, MemoryBudgets::Game>& objectives, const float seconds,
                        const bool animate)
{
    const FlashValue panel = HUDMovie::Child(GetModeRoot(), "objectivemode");
    String line;
    for (std::uint32_t index = 0; index < ObjectiveLineCount; ++index) {
        char name[16];
        // Clips and printed numbers count from 1 and entries from 0, so objectives[0] fills
        // objective1 with the number 1. Entries beyond ObjectiveLineCount are not shown.
        std::snprintf(name, sizeof(name), "objective%u", index + 1);
        const FlashValue clip = HUDMovie::Child(panel, name);
        if (index >= objectives.GetSize()) {
            // Spare lines are hidden, so a shorter list doesn't leave objectives from a longer one
            // on the panel.
            HUDMovie::SetVisible(clip, false);
            continue;
        }
        char number[16];
        std::snprintf(number, sizeof(number), "%u", index + 1);
        HUDMovie::SetText(HUDMovie::Child(clip, "objective_number"), number);
        HUDMovie::SetText(HUDMovie::Child(clip, "objective_text"), objectives[index].text.CStr());
        // The mark for a met objective is switched by its alpha, not its visibility, so the clip
        // stays in place either way.
        HUDMovie::SetAlpha(HUDMovie::Child(clip, "objective_met"), objectives[index].met ? 100.0 : 0.0);
        HUDMovie::SetVisible(clip, true);
        String entry;
        entry.Printf(" %s=(%s, %s, %d)", name, number, objectives[index].text.CStr(), objectives[index].met ? 1 : 0);
        line += entry;
    }
    HUDMovie::SetVisible(panel, true);
    if (animate)
        HUDMovie::Play(panel, "start");
    else
        HUDMovie::StopAt(panel, "idle");
    // A time that is not a number, or below 0, clears at once.
    const double milliseconds = std::isfinite(seconds) && seconds > 0.0f ? static_cast<double>(seconds) * 1000.0 : 0.0;
    // The movie runs the countdown and expects milliseconds, so 2.5 seconds go in as 2500. It also
    // learns whether the panel was animated.
    const FlashValue args[] = {FlashValue::MakeNumber(milliseconds), FlashValue::MakeBool(animate)};
    HUDMovie::Call(panel, "ScheduleObjectiveClear", args, 2);
    m_objectivePanelShown = true;
    RecordCall("SetObjectives %s %.0f%s", animate ? "start" : "idle", milliseconds, line.CStr());
}

void HUD::HideObjectiveMode()
{
    HUDMovie::SetVisible(HUDMovie::Child(GetModeRoot(), "objectivemode"), false);
    // The flag is lowered only here, not when the movie's own countdown ends.
    m_objectivePanelShown = false;
    RecordCall("HideObjectiveMode");
}

// ---- Caravan ----

String HUD::FormatCaravanTime(const std::int32_t seconds)
{
    return FormatMinutesAndSeconds("RemainingTime: ", seconds);
}

String HUD::FormatCaravanProgress(const std::int32_t percent)
{
    String text;
    // The doubled sign prints a single percent sign: 40 gives "Caravan Progress: 40%".
    text.Printf("Caravan Progress: %d%%", percent);
    return text;
}

void HUD::UpdateCaravanMode(const std::int32_t seconds, const std::int32_t percent)
{
    const FlashValue root = GetModeRoot();
    if (!HUDMovie::Has(root, "CaravanMode"))
        return;
    const FlashValue panel = HUDMovie::Child(root, "CaravanMode");
    // An update also brings the panel up, so it works without ShowCaravanMode, which adds the
    // start animation.
    HUDMovie::SetVisible(panel, true);
    m_caravanPanelShown = true;
    const String time = FormatCaravanTime(seconds);
    const String progress = FormatCaravanProgress(percent);
    const FlashValue timer = HUDMovie::Child(panel, "CaravanTimer");
    // Timer and progress are checked apart, so a panel that has only one of the two texts still
    // gets that one.
    if (HUDMovie::Has(timer, "Text"))
        HUDMovie::SetText(HUDMovie::Child(timer, "Text"), time.CStr());
    const FlashValue bar = HUDMovie::Child(panel, "Progress");
    if (HUDMovie::Has(bar, "Text"))
        HUDMovie::SetText(HUDMovie::Child(bar, "Text"), progress.CStr());
}

void HUD::ShowCaravanMode(const std::int32_t seconds, const std::int32_t percent)
{
    const FlashValue root = GetModeRoot();
    if (!HUDMovie::Has(root, "CaravanMode"))
        return;
    const FlashValue panel = HUDMovie::Child(root, "CaravanMode");
    HUDMovie::SetVisible(panel, true);
    // The texts are written before the animation starts, so the panel comes in with the current
    // figures.
    UpdateCaravanMode(seconds, percent);
    HUDMovie::Play(panel, "start");
}

void HUD::ShowCaravanOutro()
{
    const FlashValue root = GetModeRoot();
    if (!HUDMovie::Has(root, "CaravanMode"))
        return;
    const FlashValue panel = HUDMovie::Child(root, "CaravanMode");
    HUDMovie::SetVisible(panel, true);
    // The panel stays visible and marked as shown while the outro plays; HideCaravanMode ends
    // both.
    HUDMovie::Play(panel, "outro");
}

void HUD::HideCaravanMode()
{
    // The flag drops before the movie is searched, so it is correct even when the panel doesn't
    // exist.
    m_caravanPanelShown = false;
    const FlashValue root = GetModeRoot();
    if (HUDMovie::Has(root, "CaravanMode"))
        HUDMovie::SetVisible(HUDMovie::Child(root, "CaravanMode"), false);
}

// ---- Tutorial text and pop-up ----

void HUD::ShowTutorialText(const String& headerKey, const String& textKey)
{
    // There is nothing to show without a text key, and a header equal to its text would only say
    // the same thing twice.
    if (textKey.IsEmpty() || headerKey == textKey)
        return;
    // The same pair already on show returns early; without this, a caller that repeats itself on
    // each update would restart the intro again and again.
    if (m_tutorialTextShown && headerKey == m_tutorialHeader && textKey == m_tutorialText)
        return;
    String html;
    // An empty header leaves out the coloured part, so the text stands alone.
    if (!headerKey.IsEmpty())
        html.Printf("<font color='#ff9933'>%s</font> ", Localize(HString(headerKey.CStr())).CStr());
    html += Localize(HString(textKey.CStr()));
    const FlashValue panel = HUDMovie::Child(GetModeRoot(), "tutorial");
    HUDMovie::SetHTMLText(HUDMovie::Path(panel, "text.tutorial_text"), html.CStr());
    HUDMovie::SetAlpha(panel, 100.0);
    HUDMovie::Play(panel, "Intro");
    m_tutorialTextShown = true;
    m_tutorialHeader = headerKey;
    m_tutorialText = textKey;
    // In the tutorial the movie says when its text has come in; a HUD without the movie has nothing to wait for.
    m_tutorialPopupReady = !IsTutorialMission() || !panel.IsDisplayObject();
    std::fprintf(stderr, "HUD: tutorial text shown: \"%s\" | \"%s\"\n", headerKey.CStr(), textKey.CStr());
    RecordCall("ShowTutorialText %s | %s", headerKey.CStr(), textKey.CStr());
}

void HUD::HideTutorialText()
{
    if (!m_tutorialTextShown)
        return;
    HUDMovie::Play(HUDMovie::Child(GetModeRoot(), "tutorial"), "Hide");
    std::fprintf(stderr, "HUD: tutorial text hidden: \"%s\"\n", m_tutorialText.CStr());
    m_tutorialTextShown = false;
    // Forgetting the keys lets the same text be shown again later. The pop-up is ready once more,
    // as no text is left to wait for.
    m_tutorialHeader = String();
    m_tutorialText = String();
    m_tutorialPopupReady = true;
    RecordCall("HideTutorialText");
}

void HUD::OpenTutorialPopup(const String& listenEvent, const String& answerEvent)
{
    // Closing first takes the callback off an earlier listen event, so at most one is held at a
    // time.
    CloseTutorialPopup();
    m_tutorialListenEvent = listenEvent;
    m_tutorialAnswerEvent = answerEvent;
    GameEventManager* const events = GameEventManager::GetInstance();
    if (events && !listenEvent.IsEmpty()) {
        // Finding an event isn't enough: one that is known but not registered gets registered
        // before a callback is added.
        std::int32_t listen = events->FindEvent(listenEvent);
        if (listen < 0 || !events->IsEventRegistered(listen))
            listen = events->RegisterEvent(listenEvent);
        // The id is kept only when the callback was added, so closing removes just what was put
        // there. The pop-up opens even when listening fails.
        if (listen >= 0 && events->AddCallback(listen, this, &HUD::OnTutorialPopupEvent))
            m_tutorialListenId = listen;
        else
            std::fprintf(stderr, "HUD: the tutorial pop-up cannot listen for \"%s\"\n", listenEvent.CStr());
    }
    m_tutorialPopupOpen = true;
    RecordCall("OpenTutorialPopup %s %s", listenEvent.CStr(), answerEvent.CStr());
}

void HUD::CloseTutorialPopup()
{
    // A pop-up without a working listen event is still open, so either sign alone is enough to go
    // on.
    if (!m_tutorialPopupOpen && m_tutorialListenId < 0)
        return;
    GameEventManager* const events = GameEventManager::GetInstance();
    // The manager or the event may have gone since opening; then only the HUD's own state is
    // cleared.
    if (events && m_tutorialListenId >= 0 && events->IsEventRegistered(m_tutorialListenId))
        events->RemoveCallback(m_tutorialListenId, this, &HUD::OnTutorialPopupEvent);
    m_tutorialListenId = -1;
    m_tutorialPopupOpen = false;
    m_tutorialListenEvent = String();
    m_tutorialAnswerEvent = String();
    RecordCall("CloseTutorialPopup");
}

// Answers the listen event by triggering the answer event. An event that arrives before the
// tutorial text is ready is dropped, not kept for later, and the pop-up stays open after
// answering.
void HUD::OnTutorialPopupEvent()
{
    // An answer whose listeners raise the listen event again would otherwise never return.
    if (!m_tutorialPopupOpen || !m_tutorialPopupReady || m_tutorialAnswerEvent.IsEmpty() || m_tutorialAnswering)
        return;
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return;
    std::int32_t answer = events->FindEvent(m_tutorialAnswerEvent);
    if (answer < 0 || !events->IsEventRegistered(answer))
        answer = events->RegisterEvent(m_tutorialAnswerEvent);
    if (answer < 0)
        return;
    m_tutorialAnswering = true;
    events->TriggerEvent(answer);
    m_tutorialAnswering = false;
}

// ---- Driver banner and messages ----

void HUD::SetMessageClock(const MessageClock clock)
{
    s_hudMessageClock = clock ? clock : &HUDGameTimerMilliseconds;
}

void HUD::SetMetaMapDriver(const std::int32_t sessionSlot)
{
    if (sessionSlot < 0 || sessionSlot >= static_cast<std::int32_t>(SessionPlayerHandle::Count)) {
        // Any slot out of range, such as -1, means that nobody drives.
        m_driverSlot = -1;
        m_driverText = String();
    } else {
        // The banner is HTML text, so a name containing "<" would be read as markup if it were not
        // escaped.
        const String name = HUDMovie::EscapeHTML(GetModeSessionPlayer(sessionSlot).GetName().CStr());
        m_driverSlot = sessionSlot;
        m_driverText = FormatGUIText(HString("hud_metamap_driver_format"), name);
    }
    // While messages are queued the banner belongs to them; the stored driver text appears once
    // the queue is empty.
    if (m_messages.IsEmpty())
        RefreshDriverBanner();
}

void HUD::ShowPlayerLeft(const String& playerName)
{
    const String name = HUDMovie::EscapeHTML(playerName.CStr());
    m_messages.PushBack(FormatGUIText(HString("hud_player_leave_format"), name));
    // Only a message that enters an empty queue starts the clock. Later ones wait behind it and
    // get their start time from UpdateMessages.
    if (m_messages.GetSize() == 1) {
        m_messageStart = s_hudMessageClock();
        RefreshDriverBanner();
    }
}

void HUD::ClearMessages()
{
    m_messages.Clear();
    m_messageStart = 0.0;
    // With the queue empty, the banner falls back to the driver text, or hides when there is none.
    RefreshDriverBanner();
}

void HUD::RefreshDriverBanner()
{
    const FlashValue root = GetModeRoot();
    if (!HUDMovie::Has(root, "metamap_driver"))
        return;
    const FlashValue banner = HUDMovie::Child(root, "metamap_driver");
    const FlashValue text = HUDMovie::Child(banner, "who_is_driving");
    // The text is emptied as well as hidden, so an old message can't show if the banner is made
    // visible again.
    if (m_messages.IsEmpty() && m_driverText.IsEmpty()) {
        HUDMovie::SetText(text, "");
        HUDMovie::SetVisible(banner, false);
        return;
    }
    // The front message takes precedence over the driver text.
    HUDMovie::SetHTMLText(text, m_messages.IsEmpty() ? m_driverText.CStr() : m_messages[0].CStr());
    HUDMovie::SetVisible(banner, true);
}

void HUD::UpdateMetaMapDriver()
{
    const GUIManager* const gui = GUIManager::GetInstance();
    const bool mapOpen = gui && gui->FindScreen(String("MetaMap")) != nullptr;
    // A driver who left the session drives no more.
    if (m_driverSlot >= 0 && !GetModeSessionPlayer(m_driverSlot).IsValid())
        SetMetaMapDriver(-1);
    // Slots are checked in order and each may change the driver, so when two remote players carry
    // the flag, the higher slot ends up driving.
    for (std::int32_t index = 0; index < static_cast<std::int32_t>(SessionPlayerHandle::Count); ++index) {
        const SessionPlayerHandle player = GetModeSessionPlayer(index);
        if (!player.IsValid())
            continue;
        // An open map screen clears the driver, and so does a driver whose flag has dropped. The
        // inner test avoids a repeated reset.
        if (mapOpen || (index == m_driverSlot && !player.GetFlag())) {
            if (m_driverSlot != -1)
                SetMetaMapDriver(-1);
        } else if (index != m_driverSlot && player.GetFlag() && !player.IsLocal()) {
            SetMetaMapDriver(index);
        }
    }
}

void HUD::UpdateMessages()
{
    // At most one message leaves per call, and the next one's time starts now, so it gets its full
    // display time however late this call came.
    if (!m_messages.IsEmpty() && s_hudMessageClock() - m_messageStart > MessageMilliseconds) {
        m_messages.Erase(m_messages.Begin());
        m_messageStart = m_messages.IsEmpty() ? 0.0 : s_hudMessageClock();
    }
    // Redrawing on each call also brings back a banner that HideMetaMapDriver hid, as long as
    // there is text for it.
    RefreshDriverBanner();
}

void HUD::HideMetaMapDriver()
{
    const FlashValue root = GetModeRoot();
    if (HUDMovie::Has(root, "metamap_driver"))
        HUDMovie::SetVisible(HUDMovie::Child(root, "metamap_driver"), false);
}

// ---- Waiting to join and the loading icon ----

SessionPlayerHandle HUD::GetModeSessionPlayer(const std::int32_t index) const
{
    // A mode session, when set, replaces the default one for all slot lookups in these panels.
    return m_modeSession ? SessionPlayerHandle(index, m_modeSession) : SessionPlayerHandle(index);
}

void HUD::SetSpectatorEntry(const FlashValue& content, const std::uint32_t line, const bool shown,
                            const std::int32_t sessionSlot)
{
    // A fourth waiting player has no line, so it is counted by the caller but not listed.
    if (line >= HUDSpectatorLines)
        return;
    const SessionPlayerHandle player = GetModeSessionPlayer(sessionSlot);
    char name[32];
    for (const char* const format : {"txtSpectators%u", "txtSpectators_shadow%u"}) {
        std::snprintf(name, sizeof(name), format, line + 1);
        if (!HUDMovie::Has(content, name))
            continue;
        const FlashValue field = HUDMovie::Child(content, name);
        HUDMovie::SetVisible(field, shown);
        if (shown)
            HUDMovie::SetText(field, player.GetName().CStr());
    }
    std::snprintf(name, sizeof(name), "voip_indicator%u", line + 1);
    if (HUDMovie::Has(content, name)) {
        const FlashValue indicator = HUDMovie::Child(content, name);
        // A line that is not shown asks its player for neither name nor voice, which is why the
        // caller may pass slot -1.
        const float voice = shown ? player.GetVoiceLevel() : 0.0f;
        if (voice > 0.0f) {
            HUDMovie::SetVisible(indicator, true);
            // The voice level becomes a whole percentage, rounded down: 0.456 gives an alpha of
            // 45.
            HUDMovie::SetAlpha(indicator, std::trunc(static_cast<double>(voice) * 100.0));
        } else {
            HUDMovie::SetVisible(indicator, false);
        }
    }
}

void HUD::UpdateWaitingToJoin()
{
    const FlashValue root = GetModeRoot();
    const FlashValue panel = HUDMovie::Child(root, "waiting_to_join");
    const FlashValue content = HUDMovie::Child(panel, "waiting_to_join_content");
    const GameStateService* const state = GameServices::State();
    std::uint32_t waiting = 0;
    if (state && state->IsLevelActive() && !IsInVan()) {
        for (std::int32_t index = 0; index < static_cast<std::int32_t>(SessionPlayerHandle::Count); ++index) {
            // Someone waits to join when their session slot is valid but no player in the level
            // belongs to it.
            if (!GetModeSessionPlayer(index).IsValid() || Player::FindBySessionPlayerIndex(index))
                continue;
            // The first waiting player brings up the panel, so the movie is called once per
            // update, not once per player.
            if (waiting == 0) {
                HUDMovie::SetVisible(panel, true);
                HUDMovie::Call(panel, "showWaitingToJoin");
            }
            SetSpectatorEntry(content, waiting, true, index);
            ++waiting;
        }
    }
    if (waiting > 0) {
        for (std::uint32_t line = waiting; line < HUDSpectatorLines; ++line)
            SetSpectatorEntry(content, line, false, -1);
    } else if (HUDMovie::IsVisible(panel)) {
        // The panel goes back to its first frame before it is hidden, and the visibility check
        // keeps this from repeating on later updates.
        panel.GotoAndPlay(1u);
        HUDMovie::SetVisible(panel, false);
    }
}

void HUD::HideWaitingToJoin()
{
    const FlashValue root = GetModeRoot();
    if (!HUDMovie::Has(root, "waiting_to_join"))
        return;
    const FlashValue panel = HUDMovie::Child(root, "waiting_to_join");
    // Full alpha is restored, so the panel won't still be faded when it is next shown.
    HUDMovie::SetAlpha(panel, 100.0);
    HUDMovie::SetVisible(panel, false);
}

void HUD::ShowLoadingIcon()
{
    const FlashValue icon = HUDMovie::Child(GetModeRoot(), "loading");
    HUDMovie::SetVisible(icon, true);
    HUDMovie::Play(icon, "Visible");
}

void HUD::HideLoadingIcon()
{
    const FlashValue icon = HUDMovie::Child(GetModeRoot(), "loading");
    // The icon is parked on its hidden label as well as made invisible, and ShowLoadingIcon undoes
    // both.
    HUDMovie::StopAt(icon, "Hidden");
    HUDMovie::SetVisible(icon, false);
}

} // namespace Kestrum
