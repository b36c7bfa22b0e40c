/*
 * Pushes the "HUD" screen, clones its template clips per player slot, caches the clips written
 * often, and then drives the movie frame by frame. The constructor runs these steps in order and
 * ends with Refresh, which puts every panel, counter and fade back to its start state. Update then
 * advances animations, the fade, best score, messages and level-up effects from the state the
 * setters left in the members. Fades reach the movie through SetAlpha, which walks the root's
 * members with a visitor that consults two name lists shared by the whole process. Movie access
 * starts at GetRoot, which is undefined while there is no screen or movie.
 */
#include "game/hud/HUD.h"

#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "engine/sound/SoundManager.h"
#include "game/hud/HUDMovie.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Kestrum {

namespace {

constexpr const char* HUDScreenName = "HUD";
constexpr const char* HUDTutorialReadyEventName = "GUI.HUD.TutorialPopupIsReadyForInput";
// Each letter goes into a template name and a copy name: "C" gives "arrCTemplate", and for slot 2
// "arrC2".
constexpr const char* HUDArrowKinds[] = {"O", "C", "D"};

// A function-local static is built on first use, so the list exists whenever it is asked for, and
// every HUD in the process shares it.
Vector<String>& HUDNoAlphaNames()
{
    static Vector<String> names;
    return names;
}

Vector<String>& HUDScoreClipNames()
{
    static Vector<String> names;
    return names;
}

// Whole names are compared and case counts: "starcount" does not match "StarCount".
bool HUDListHolds(const Vector<String>& list, const std::string& name)
{
    for (const String& entry : list) {
        if (std::strcmp(entry.CStr(), name.c_str()) == 0)
            return true;
    }
    return false;
}

// The lists outlive a HUD and every constructor fills them again, so a name already held is
// skipped to keep them from growing.
void HUDAddOnce(Vector<String>& list, const char* name)
{
    if (!HUDListHolds(list, name))
        list.PushBack(String(name));
}

} // namespace

void ObjVisitorSetAlphaNoAlpha::Visit(const std::string& name, const Movie::Value& value) const
{
    if (!value.IsDisplayObject())
        return;
    // Comes before the list checks because "StarCount" is also a score clip: tested later, a
    // score-only fade in the tutorial would make it visible.
    if (m_keepStarCountHidden && name == "StarCount") {
        HUDMovie::SetAlpha(value, 0.0);
        return;
    }
    // The two lists work in opposite ways: a score-only fade touches just the names listed, a full
    // fade touches everything except the names listed.
    if (m_scoreClipsOnly) {
        if (HUDListHolds(HUDScoreClipNames(), name))
            HUDMovie::SetAlpha(value, m_alpha);
    } else if (!HUDListHolds(HUDNoAlphaNames(), name)) {
        HUDMovie::SetAlpha(value, m_alpha);
    }
}

void HUD::InitAlphaExceptionLists()
{
    HUDAddOnce(HUDNoAlphaNames(), "tutorial");
    for (const char* const name : {"StarCount", "BestScoreMC", "nuts", "combo"})
        HUDAddOnce(HUDScoreClipNames(), name);
}

const Vector<String>& HUD::GetNoAlphaList()
{
    return HUDNoAlphaNames();
}

const Vector<String>& HUD::GetScoreClipList()
{
    return HUDScoreClipNames();
}

HUD::HUD()
{
    for (String& colour : m_colourNames)
        colour = String("blue");
    // The HUD lies under every other screen: menus and loading screens already there stay above it.
    if (GUIManager* const gui = GUIManager::GetInstance()) {
        // The cast gives null if the pushed screen is of another type; the HUD then runs without a
        // screen, and the set-up below is skipped.
        m_screen = dynamic_cast<GUIScreen*>(gui->PushScreen(String(HUDScreenName)));
        if (m_screen)
            gui->MoveScreenToBottom(m_screen);
    }
    if (m_screen) {
        m_screen->SetLayoutCallback(GUIScreen::LayoutCallback::FromMember(this, &HUD::OnLayoutApplied));
        // Other screens lie above this one, so it has to ask for updates while it is not on top.
        m_screen->SetUpdatesWhenNotOnTop(true);
        if (Movie::MovieView* const movie = m_screen->GetMovie())
            movie->Advance(0.0f);
        Flash flash = m_screen->GetFlash();
        if (GameEventManager* const events = GameEventManager::GetInstance()) {
            // A negative id means the event was not found. The listener is added only for an id
            // that is found and registered, since the movie's event is passed on under that id.
            const std::int32_t id = events->FindEvent(String(HUDTutorialReadyEventName));
            if (id >= 0 && events->IsEventRegistered(id))
                flash.AddEventListener(String("_root.oScreen"), String("TutorialPopupIsReadyForInput"), id);
        }
        for (std::uint32_t slot = 0; slot < PanelCount; ++slot) {
            for (const char* const kind : HUDArrowKinds) {
                String source;
                String copy;
                source.Printf("arr%sTemplate", kind);
                copy.Printf("arr%s%u", kind, slot);
                // A movie without this template gets no copy; later lookups of the copy's name are
                // then left without a clip.
                if (HUDMovie::Has(flash.GetRoot(), source.CStr()))
                    flash.DuplicateClip(source, copy);
            }
            // Pairs each template with the name of its copies: for slot 3, "clipLevelUpEffect" is
            // duplicated as "lvlup3". ResolveClips looks these up by the same formats, so both
            // places must change together.
            const struct {
                const char* source;
                const char* format;
            } markers[] = {{"clipIntroNameEffect", "intro%u"},
                           {"clipIndicatorEffect", "indicator%u"},
                           {"clipPlayerHealthInfo", "playerHealthInfo%u"},
                           {"clipLevelUpEffect", "lvlup%u"}};
            for (const auto& marker : markers) {
                String copy;
                copy.Printf(marker.format, slot);
                if (HUDMovie::Has(flash.GetRoot(), marker.source))
                    flash.DuplicateClip(String(marker.source), copy);
            }
        }
        // The objective arrows are cloned from the same template as the slots' "O" arrows; the
        // prefix "oarr_" keeps "oarr_0" apart from "arrO0".
        for (std::uint32_t index = 0; index < ObjectiveArrowCount; ++index) {
            String copy;
            copy.Printf("oarr_%u", index);
            if (HUDMovie::Has(flash.GetRoot(), "arrOTemplate"))
                flash.DuplicateClip(String("arrOTemplate"), copy);
        }
    }
    // The order matters: the copies made above must exist before they are resolved, and Refresh
    // needs both the resolved clips and the filled lists, because its fade reset calls SetAlpha at
    // once.
    ResolveClips();
    InitAlphaExceptionLists();
    Refresh();
}

void HUD::ResolveClips()
{
    if (!m_screen || !m_screen->GetMovie())
        return;
    // Set before the slot loop, so that GetSlotClip, which goes through GetRoot, uses the cached
    // root.
    m_root = m_screen->GetFlash().GetRoot();
    m_viewport = HUDMovie::Child(m_root, "viewport");
    for (std::uint32_t slot = 0; slot < PanelCount; ++slot) {
        SlotClips& clips = m_slotClips[slot];
        char name[32];
        std::snprintf(name, sizeof(name), "player%u", slot);
        clips.outer = HUDMovie::Child(m_root, name);
        clips.panel = HUDMovie::Child(clips.outer, "player");
        clips.barlight = HUDMovie::Path(clips.panel, "health.bars.barlight");
        clips.bardark = HUDMovie::Path(clips.panel, "health.bars.bardark");
        clips.intro = GetSlotClip("intro%u", slot);
        clips.lvlup = GetSlotClip("lvlup%u", slot);
        clips.indicator = GetSlotClip("indicator%u", slot);
        clips.healthInfo = GetSlotClip("playerHealthInfo%u", slot);
    }
    const FlashValue digits = HUDMovie::Path(m_root, "nuts.digits");
    std::uint32_t place = 1;
    // Digit clips are named by place value: k = 0 gives "d1", k = 2 gives "d100", k = 8 gives
    // "d100000000". The last multiplication leaves 1000000000, which still fits 32 unsigned bits.
    for (std::uint32_t k = 0; k < NutPlaces; ++k, place *= 10) {
        char name[16];
        std::snprintf(name, sizeof(name), "d%u", place);
        if (HUDMovie::Has(digits, name))
            m_nutDigits[k] = HUDMovie::Child(digits, name);
    }
}

HUD::~HUD()
{
    CloseTutorialPopup();
    // The screen is the GUI manager's: only asked to go, and only while the manager still holds it.
    if (GUIManager* const gui = GUIManager::GetInstance(); gui && m_screen &&
                                                           gui->FindScreen(String(HUDScreenName)) == m_screen)
        gui->QueueScreenRequest(m_screen);
}

FlashValue HUD::GetRoot() const
{
    if (!m_screen || !m_screen->GetMovie())
        return FlashValue();
    // The screen's own root stands in until ResolveClips has cached one.
    return m_root.IsObject() ? m_root : m_screen->GetFlash().GetRoot();
}

// A slot out of range gets "blue"; the static string keeps the returned reference valid after the
// call.
const String& HUD::GetColourName(const std::uint32_t slot) const
{
    static const String blue("blue");
    return slot < PanelCount ? m_colourNames[slot] : blue;
}

const String& HUD::GetPlayerColorLabel(const std::uint32_t slot) const
{
    static const String gray("gray");
    // The range is tested before m_dead is indexed; a slot out of range falls through to
    // GetColourName and its default.
    return slot < PanelCount && m_dead[slot] ? gray : GetColourName(slot);
}

void HUD::OnLayoutApplied(GUIScreen&)
{
    ApplyBlackBars();
}

// The screen's own settings win over the manager's section for "HUD". A missing or rejected value
// leaves the member as it was, so a second reading never falls back to the defaults.
void HUD::ReadSettings()
{
    const IniSection* settings = m_screen ? m_screen->GetSettings() : nullptr;
    if (!settings) {
        if (const GUIManager* const gui = GUIManager::GetInstance())
            settings = gui->GetSettingsSection(String(HUDScreenName));
    }
    if (!settings)
        return;
    float rate = m_healthAdjustRate;
    // A rate that is not a positive number would stop the bars or run them backwards.
    if (settings->GetValue(String("HealthAdjustRate"), rate) && std::isfinite(rate) && rate > 0.0f)
        m_healthAdjustRate = rate;
    const struct {
        const char* key;
        Vector2D* offset;
    } offsets[] = {{"ReviveIconOffset", &m_reviveIconOffset},
                   {"LocalLowHealthIconOffset", &m_localLowHealthIconOffset},
                   {"RemoteLowHealthIconOffset", &m_remoteLowHealthIconOffset}};
    for (const auto& entry : offsets) {
        Vector2D offset;
        // Both components must be finite, or the whole offset is refused and the old one stays.
        if (settings->GetValue(String(entry.key), offset) && std::isfinite(offset.x) && std::isfinite(offset.y))
            *entry.offset = offset;
    }
    SoundManager* const sounds = SoundManager::GetInstance();
    if (!sounds)
        return;
    // A key that is missing or holds an invalid reference leaves its sound unprepared.
    const auto bind = [&](const char* key, SoundEvent& sound) {
        SoundEventRef reference;
        if (GetValue(*settings, String(key), reference) && reference.IsValid())
            sounds->PrepareSoundEvent(reference, sound);
    };
    bind("PassedFriendScoreSoundEvent", m_passedFriendScoreSound);
    bind("AchievedHighestFriendScoreSoundEvent", m_achievedHighestFriendScoreSound);
    const char* const nutKeys[NutCounterSoundCount] = {"NutCounter1SoundEvent", "NutCounter10SoundEvent",
                                                       "NutCounter100SoundEvent", "NutCounter1000SoundEvent",
                                                       "NutCounter10000SoundEvent"};
    // Counts the slots of the table, not the sounds actually bound; StartSound skips an entry that
    // has no event.
    m_nutCounterSoundCount = NutCounterSoundCount;
    for (std::uint32_t index = 0; index < NutCounterSoundCount; ++index)
        bind(nutKeys[index], m_nutCounterSounds[index]);
}

void HUD::Refresh()
{
    // A reset is not a call of the game's: nothing it does is recorded.
    const bool recording = m_recording;
    // The old value is put back at the end instead of plain true, so a caller that had recording
    // off keeps it off.
    m_recording = false;
    ++m_refreshCount;
    ReadSettings();
    for (std::uint32_t slot = 0; slot < PanelCount; ++slot) {
        m_dead[slot] = false;
        m_targetHealth[slot] = 1.0f;
        m_shownHealth[slot] = 1.0f;
    }
    for (std::uint32_t slot = 0; slot < PanelCount; ++slot) {
        SetPlayerPanelVisible(slot, false, false);
        UpdateSpeakerIcon(slot, 0.0f);
        HideArrows(slot);
        UpdateIndicatorPositions(slot, -1.0f, -1.0f);
        HideLowHealth(slot, true);
        HideReviveMarker(slot, true);
        // Replaced after the hide calls above, so that whatever they noted is dropped and the next
        // report of health, name or level counts as new.
        m_playerStates[slot] = HUDPlayerState();
        // The bars show the full health the reset assumes: a player who stays at full health is never reported as
        // a change.
        StopBars(slot, 1.0f, 1.0f);
    }
    HideObjectiveArrows();
    SetBestScoreVisible(false);
    m_bestScore = HUDBestScore();
    // Makes the next Update call UpdateBestScore, since the score held was just cleared.
    m_bestScorePending = true;
    SetBossBarVisible(false);
    HideSurvivalMode();
    HideObjectiveMode();
    HideTutorialText();
    HideWaitingToJoin();
    const FlashValue root = GetRoot();
    if (HUDMovie::Has(root, "HitDamageEffect"))
        HUDMovie::StopAt(HUDMovie::Child(root, "HitDamageEffect"), "Inactive");
    if (HUDMovie::Has(root, "metamap_driver"))
        HideMetaMapDriver();
    const FlashValue stars = HUDMovie::Child(root, "StarCount");
    HUDMovie::StopAt(stars, "next_star");
    const FlashValue current = HUDMovie::Child(stars, "current_star_count");
    const FlashValue next = HUDMovie::Child(stars, "next_star_count");
    for (std::uint32_t star = 1; star <= StarCount; ++star) {
        char name[16];
        std::snprintf(name, sizeof(name), "star_%u", star);
        HUDMovie::Play(HUDMovie::Child(current, name), "inactive");
        HUDMovie::Play(HUDMovie::Child(next, name), "inactive");
    }
    m_shownStarCount = -1;
    // Zero seconds ends any running fade and writes full alpha at once. The star clip's own alpha
    // is set after this, as the full write covers that clip too.
    StartFade(false, 0.0f, false);
    HUDMovie::Play(HUDMovie::Child(next, "star_1"), "active");
    HUDMovie::SetAlpha(stars, IsTutorialMission() ? 0.0 : 100.0);
    ApplyBlackBars();
    ResetNutCounter(0);
    m_recording = recording;
}

// The game state decides the display's shape if there is one, otherwise the GUI manager; with
// neither, the display counts as wide and the clip is not touched.
void HUD::ApplyBlackBars()
{
    bool wide = true;
    if (m_gameState)
        wide = m_gameState->IsWidescreen();
    else if (GUIManager* const gui = GUIManager::GetInstance())
        wide = gui->IsWidescreen();
    const FlashValue root = GetRoot();
    if (!wide && HUDMovie::Has(root, "black_bars_nub"))
        HUDMovie::SetVisible(HUDMovie::Child(root, "black_bars_nub"), !IsInVan());
}

void HUD::Update(const float frameSeconds)
{
    // A negative, infinite or NaN frame time counts as 0, so the bars and the fade stand still for
    // that frame instead of taking a bad step.
    const float seconds = std::isfinite(frameSeconds) && frameSeconds > 0.0f ? frameSeconds : 0.0f;
    UpdateComboWarmUp();
    for (std::uint32_t slot = 0; slot < PanelCount; ++slot)
        AnimateHealthBar(slot, seconds);
    UpdateNutDigits();
    UpdateStars();
    if (m_bestScorePending)
        UpdateBestScore();
    UpdateRobotHealthBars();
    UpdateWaitingToJoin();
    UpdateFade(seconds);
    // The level-up effects, one slot a frame.
    const std::uint32_t slot = m_updateCount++ % PanelCount;
    if (m_playerStates[slot].levelUpPlaying) {
        const FlashValue& effect = Slot(slot).lvlup;
        const double frame = HUDMovie::GetNumber(effect, "_currentframe");
        // An effect without a clip counts as finished, otherwise its flag might never be cleared.
        if (effect.IsUndefined() || frame >= HUDMovie::GetNumber(effect, "_totalframes")) {
            HUDMovie::SetVisible(Slot(slot).indicator, true);
            m_playerStates[slot].levelUpPlaying = false;
        }
    }
    UpdateMetaMapDriver();
    UpdateMessages();
}

// Sets direction and scope first, because the immediate path below calls SetAlpha, which reads the
// scope. A length of zero, below the epsilon or not finite takes that path.
void HUD::StartFade(const bool fadeOut, const float seconds, const bool scoreClipsOnly)
{
    m_fadeOut = fadeOut;
    m_fadeScoreClipsOnly = scoreClipsOnly;
    if (std::isfinite(seconds) && seconds > FadeEpsilon) {
        m_fadeSeconds = seconds;
        if (m_fadeRemaining > 0.0f) {
            // Lets a fade reversed midway go on from the alpha it had reached. With 0.5 s left of
            // a 2 s fade-out alpha is 25; a 2 s fade-in then starts with 1.5 s left, which is also
            // 25. If more time was left than the new length, the result is held at 0 and the next
            // UpdateFade finishes it.
            const float remaining = seconds - m_fadeRemaining;
            m_fadeRemaining = remaining < 0.0f ? 0.0f : (remaining > seconds ? seconds : remaining);
        } else {
            m_fadeRemaining = seconds;
        }
        return;
    }
    SetAlpha(fadeOut ? 0.0 : 100.0);
    m_fadeRemaining = -1.0f;
    m_fadeSeconds = -1.0f;
}

void HUD::UpdateFade(const float frameSeconds)
{
    // Negative values mark that no fade runs; a remaining time of exactly 0 still passes, so the
    // end value gets written.
    if (!(m_fadeSeconds > FadeEpsilon) || m_fadeRemaining < 0.0f)
        return;
    m_fadeRemaining -= frameSeconds;
    const double end = m_fadeOut ? 0.0 : 100.0;
    if (m_fadeRemaining <= 0.0f) {
        m_fadeRemaining = -1.0f;
        m_fadeSeconds = -1.0f;
        SetAlpha(end);
        return;
    }
    // A negative time passed in directly could push the remainder past the full length; holding it
    // keeps t from going below 0.
    if (m_fadeRemaining > m_fadeSeconds)
        m_fadeRemaining = m_fadeSeconds;
    const double start = m_fadeOut ? 100.0 : 0.0;
    // The share of the fade that is done: with 0.5 s left of 2 s, t is 0.75, so a fade-out writes
    // 100 + (0 - 100) * 0.75 = 25.
    const double t = 1.0 - static_cast<double>(m_fadeRemaining) / static_cast<double>(m_fadeSeconds);
    SetAlpha(start + (end - start) * t);
}

// Alpha runs from 0 to 100. The scope is the one the last StartFade set, so a direct call after a
// score-only fade still touches only the score clips.
void HUD::SetAlpha(const double alpha)
{
    const FlashValue root = GetRoot();
    if (!root.IsObject())
        return;
    const ObjVisitorSetAlphaNoAlpha visitor(alpha, IsTutorialMission(), m_fadeScoreClipsOnly);
    root.VisitMembers([&visitor](const std::string& name, const Movie::Value& value) { visitor.Visit(name, value); });
}

void HUD::SetHidden(const bool hidden, const float fadeSeconds, const bool centreOnly)
{
    StartFade(hidden, fadeSeconds, centreOnly);
}

// Calls are dropped during a Refresh and between BeginFeed and EndFeed, so the record holds
// neither resets nor the per-frame feed.
void HUD::RecordCall(const char* const format, ...)
{
    if (!m_recording || m_feeding)
        return;
    String line;
    va_list arguments;
    va_start(arguments, format);
    line.VPrintf(format, arguments);
    va_end(arguments);
    m_recordedCalls.PushBack(line);
}

// The slot indexes the array unchecked, so callers must pass one below PanelCount.
FlashValue HUD::GetPanel(const std::uint32_t slot) const
{
    return m_slotClips[slot].panel;
}

// The format must take exactly one unsigned number: "indicator%u" with slot 3 looks up
// "indicator3". Names longer than 31 characters would be cut off.
FlashValue HUD::GetSlotClip(const char* const format, const std::uint32_t slot) const
{
    char name[32];
    std::snprintf(name, sizeof(name), format, slot);
    return HUDMovie::Child(GetRoot(), name);
}

void HUD::StartSound(SoundEvent& sound)
{
    // A sound whose settings key was missing has no event and is passed over silently.
    if (sound.HasEvent())
        sound.Start(Vector3D(), Vector3D(), false);
}

} // namespace Kestrum
