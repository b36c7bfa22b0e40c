/*
 * Shows each player's state in the HUD movie, looking up clips by slot and writing to them through
 * the HUDMovie helpers. Several setters remember the last value shown and return early when it
 * repeats, which spares the movie needless writes and restarts. Health takes two steps:
 * SetPlayerHealth sets a target, and AnimateHealthBar, called with the frame time, moves the shown
 * value towards it. The low-health and revive markers share one healthInfo clip, so their flags
 * decide which is displayed, and UpdateIndicatorPositions moves that clip only while one of them
 * is set.
 */
#include "core/math/GlobalRandom.h"
#include "engine/gui/GUIScreen.h"
#include "game/hud/HUD.h"
#include "game/hud/HUDMovie.h"
#include "game/services/GUIFormatKeys.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Kestrum {

namespace {

// A new health target closer than this to the current one counts as the same target.
constexpr float HUDPanelEpsilon = 1.1920929e-07f;

// For clips that a panel may lack: the Has test comes first, so an absent one is skipped without a
// lookup.
void HUDStopIfPresent(const FlashValue& parent, const char* name, const String& label)
{
    if (HUDMovie::Has(parent, name))
        HUDMovie::StopAt(HUDMovie::Child(parent, name), std::string_view(label.CStr()));
}

float HUDClampUnit(const float value)
{
    // NaN fails both comparisons and comes back unchanged, so callers must rule it out first, as
    // the health and speaker code does with isfinite.
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

} // namespace

void HUD::SetPlayerPanelVisible(const std::uint32_t slot, const bool visible, const bool local)
{
    if (slot >= PanelCount)
        return;
    // Kept for UpdateIndicatorPositions, which picks the low-health icon offset by it.
    m_playerStates[slot].localPanel = local;
    m_panelShown[slot] = visible;
    const FlashValue& panel = Slot(slot).outer;
    HUDMovie::SetVisible(panel, visible);
    HUDMovie::StopAt(panel, local ? "local" : "remote");
    if (Slot(slot).indicator.IsObject())
        HUDMovie::SetVisible(Slot(slot).indicator, local);
    // Repaints with the colour name already stored, after the panel has been sent to its local or
    // remote frame.
    UpdatePlayerPanel(slot, m_colourNames[slot]);
}

void HUD::UpdatePlayerPanel(const std::uint32_t slot, const String& colourName)
{
    if (slot >= PanelCount)
        return;
    RecordCall("UpdatePlayerPanel %u %s", slot, colourName.CStr());
    // SetPlayerPanelVisible and SetPlayerDead pass the stored name itself, so this line has to
    // keep working as a self-assignment.
    m_colourNames[slot] = colourName;
    // Two different labels are in use: the panel, its parts and the intro text take this one,
    // while the indicator at the end takes the colour name passed in.
    const String& label = GetPlayerColorLabel(slot);
    const std::string_view labelText(label.CStr());
    const FlashValue panel = GetPanel(slot);
    HUDMovie::StopAt(panel, labelText);
    const FlashValue bars = HUDMovie::Path(panel, "health.bars");
    HUDMovie::StopAt(HUDMovie::Path(bars, "barlight.color"), labelText);
    HUDMovie::StopAt(HUDMovie::Path(bars, "bardark.color"), labelText);
    if (HUDMovie::Has(panel, "bottle")) {
        const FlashValue bottle = HUDMovie::Child(panel, "bottle");
        HUDStopIfPresent(bottle, "color", label);
        HUDStopIfPresent(bottle, "cap", label);
        for (std::uint32_t cross = 1; cross <= 12; ++cross) {
            char name[16];
            std::snprintf(name, sizeof(name), "cross%u", cross);
            HUDStopIfPresent(bottle, name, label);
        }
    }
    HUDStopIfPresent(panel, "hpX", label);
    HUDStopIfPresent(panel, "ammoX", label);
    if (HUDMovie::Has(panel, "levelup"))
        HUDStopIfPresent(HUDMovie::Child(panel, "levelup"), "color", label);
    HUDMovie::StopAt(HUDMovie::Child(panel, "speaker"), labelText);
    if (HUDMovie::Has(panel, "weapon")) {
        const FlashValue weapon = HUDMovie::Child(panel, "weapon");
        for (const char* const name : {"SMG", "Shotgun", "Grenade", "RPG"})
            HUDStopIfPresent(weapon, name, label);
    }
    if (HUDMovie::Has(panel, "LevelUpBarMC"))
        HUDStopIfPresent(HUDMovie::Child(panel, "LevelUpBarMC"), "LevelBarMC", label);
    const FlashValue levelUp = Slot(slot).lvlup;
    for (const char* const name : {"level", "level_shadow", "up", "up_shadow"})
        HUDStopIfPresent(levelUp, name, label);
    const FlashValue intro = Slot(slot).intro;
    if (intro.IsObject())
        HUDMovie::StopAt(HUDMovie::Child(intro, "text"), labelText);
    const FlashValue indicator = Slot(slot).indicator;
    // The indicator's frames go by the colour name, not by the slot's label used above.
    if (indicator.IsObject())
        HUDMovie::StopAt(HUDMovie::Child(indicator, "color"), std::string_view(colourName.CStr()));
}

void HUD::SetPlayerDead(const std::uint32_t slot, const bool dead)
{
    if (slot >= PanelCount)
        return;
    RecordCall("SetPlayerDead %u %d", slot, dead ? 1 : 0);
    m_dead[slot] = dead;
    // Only the shown value drops to empty; the target stays. The next AnimateHealthBar calls
    // therefore fill the bar from 0 up to the target, whether the player has just died or come
    // back.
    m_shownHealth[slot] = 0.0f;
    // Recording is off during the nested repaint and then returns to its earlier value rather than
    // to true, so a HUD that was not recording stays that way.
    const bool recording = m_recording;
    m_recording = false;
    UpdatePlayerPanel(slot, m_colourNames[slot]);
    m_recording = recording;
}

// Callers pass the larger fraction as light and the smaller as dark, so the light bar shows past
// the dark one by the amount still to be animated. With 0.75 and 0.5 the bars stop at frames 76
// and 51. The slot is not checked here; callers have done so.
void HUD::StopBars(const std::uint32_t slot, const float light, const float dark)
{
    HUDMovie::StopAt(Slot(slot).barlight, HUDMovie::GetBarFrame(light));
    HUDMovie::StopAt(Slot(slot).bardark, HUDMovie::GetBarFrame(dark));
}

void HUD::SetPlayerHealth(const std::uint32_t slot, float fraction)
{
    if (slot >= PanelCount)
        return;
    // A health the game cannot state (NaN) shows an empty bar rather than a stuck one.
    fraction = std::isfinite(fraction) ? HUDClampUnit(fraction) : 0.0f;
    HUDPlayerState& state = m_playerStates[slot];
    if (fraction == state.lastHealth)
        return;
    // Stored before the epsilon test, so a value too close to the target to matter is still
    // remembered and the same value returns early next time.
    state.lastHealth = fraction;
    if (std::fabs(fraction - m_targetHealth[slot]) < HUDPanelEpsilon)
        return;
    m_targetHealth[slot] = fraction;
    // One bar jumps to the new target at once and the other stays at the shown value for
    // AnimateHealthBar to move. A drop from 0.75 to 0.25 puts the dark bar at frame 26 and leaves
    // the light one at 76 to drain; a gain moves the light bar first and lets the dark one climb.
    if (m_targetHealth[slot] > m_shownHealth[slot])
        StopBars(slot, m_targetHealth[slot], m_shownHealth[slot]);
    else
        StopBars(slot, m_shownHealth[slot], m_targetHealth[slot]);
}

void HUD::AnimateHealthBar(const std::uint32_t slot, const float frameSeconds)
{
    if (slot >= PanelCount)
        return;
    const float target = m_targetHealth[slot];
    float& shown = m_shownHealth[slot];
    // A bar at rest writes nothing.
    if (shown == target)
        return;
    const float direction = target > shown ? 1.0f : -1.0f;
    // The rate is in fractions of a full bar per second: at a rate of 1, a frame of 0.25 seconds
    // moves the bar by 0.25.
    const float candidate = shown + frameSeconds * m_healthAdjustRate * direction;
    if (target > shown) {
        // Stopping exactly on the target matters: the test for a bar at rest compares for
        // equality, and a step that overshot would make the bar swing around the target.
        shown = candidate < 0.0f ? 0.0f : (candidate > target ? target : candidate);
        StopBars(slot, target, shown);
    } else {
        // The draining case, with the target as its lower limit. From 0.75 to 0.25 at steps of
        // 0.25 the shown value goes 0.5, then 0.25, and rests.
        shown = candidate < target ? target : (candidate > 1.0f ? 1.0f : candidate);
        StopBars(slot, shown, target);
    }
}

void HUD::UpdateHealthItemCount(const std::uint32_t slot, const std::int32_t count)
{
    if (slot >= PanelCount || count == m_playerStates[slot].lastHealthItems)
        return;
    m_playerStates[slot].lastHealthItems = count;
    const FlashValue text = HUDMovie::Child(GetPanel(slot), "text");
    if (HUDMovie::Has(text, "HealthItem_Amount")) {
        // Sixteen bytes hold the longest 32-bit value, "-2147483648", with its terminator.
        char digits[16];
        std::snprintf(digits, sizeof(digits), "%d", static_cast<int>(count));
        HUDMovie::SetText(HUDMovie::Child(text, "HealthItem_Amount"), digits);
    }
}

void HUD::PlayHealthItemUse(const std::uint32_t slot)
{
    if (slot >= PanelCount)
        return;
    RecordCall("PlayHealthItemUse %u", slot);
    const FlashValue panel = GetPanel(slot);
    if (HUDMovie::Has(panel, "bottle"))
        HUDMovie::Play(HUDMovie::Child(panel, "bottle"), "Use");
}

void HUD::UpdateSpeakerIcon(const std::uint32_t slot, const float level)
{
    if (slot >= PanelCount)
        return;
    const FlashValue speaker = HUDMovie::Child(GetPanel(slot), "speaker");
    // Zero, negative and non-finite levels hide the icon. Others set its opacity in whole percent,
    // rounded down: 0.456 gives 45, and anything above 1 gives 100.
    if (std::isfinite(level) && level > 0.0f) {
        HUDMovie::SetVisible(speaker, true);
        HUDMovie::SetAlpha(speaker, std::trunc(static_cast<double>(HUDClampUnit(level)) * 100.0));
    } else {
        HUDMovie::SetVisible(speaker, false);
    }
}

void HUD::UpdatePlayerNameAndLevel(const std::uint32_t slot, const String& name, const std::int32_t level)
{
    if (slot >= PanelCount)
        return;
    HUDPlayerState& state = m_playerStates[slot];
    const FlashValue text = HUDMovie::Child(GetPanel(slot), "text");
    // Name and level are compared apart, so a change of level does not rewrite the name. The intro
    // clip's copy of the name is written only when the name changes.
    if (state.lastName != name) {
        state.lastName = name;
        HUDMovie::SetText(HUDMovie::Child(text, "PlayerName"), name.CStr());
        const FlashValue intro = Slot(slot).intro;
        if (intro.IsObject())
            HUDMovie::SetText(HUDMovie::Path(intro, "text.name"), name.CStr());
    }
    if (state.lastLevel != level) {
        state.lastLevel = level;
        char digits[16];
        std::snprintf(digits, sizeof(digits), "%d", static_cast<int>(level));
        HUDMovie::SetText(HUDMovie::Child(text, "PlayerLevel"), digits);
    }
}

void HUD::SetPlayerName(const std::uint32_t slot, const String& name)
{
    // Writes the panel's field without touching lastName, so a later UpdatePlayerNameAndLevel with
    // an unchanged name leaves this text in place.
    if (slot < PanelCount)
        HUDMovie::SetText(HUDMovie::Path(GetPanel(slot), "text.PlayerName"), name.CStr());
}

void HUD::SetPlayerIndicator(const std::uint32_t slot, const std::uint32_t localUserIndex)
{
    if (slot >= PanelCount)
        return;
    const FlashValue indicator = Slot(slot).indicator;
    if (!indicator.IsObject())
        return;
    // User indices start at 0 but the displayed number starts at 1, so user 0 is formatted as 1.
    const String text =
        FormatGUIText(HString("hud_player_indicator_abbr"), static_cast<std::int32_t>(localUserIndex + 1));
    const FlashValue colour = HUDMovie::Child(indicator, "color");
    HUDMovie::SetText(HUDMovie::Child(colour, "name"), text.CStr());
    // Both fields carry the same text and have to change together.
    HUDMovie::SetText(HUDMovie::Child(colour, "namebg"), text.CStr());
}

void HUD::UpdateLevelUpBar(const std::uint32_t slot, std::int32_t percent)
{
    if (slot >= PanelCount)
        return;
    // Clamped before the comparison, so that values beyond the range count as repeats: 130 after
    // 100 writes nothing.
    percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    if (percent == m_playerStates[slot].lastLevelUpBar)
        return;
    m_playerStates[slot].lastLevelUpBar = percent;
    const FlashValue panel = GetPanel(slot);
    // Frame n shows n percent; 0 percent (just after a level-up) is the empty first frame, not a frame that
    // does not exist and would leave the bar full.
    if (HUDMovie::Has(panel, "LevelUpBarMC"))
        HUDMovie::StopAt(HUDMovie::Child(panel, "LevelUpBarMC"), static_cast<std::uint32_t>(percent > 0 ? percent : 1));
}

void HUD::ShowLevelUp(const std::uint32_t slot)
{
    if (slot >= PanelCount)
        return;
    ++m_levelUps[slot];
    RecordCall("ShowLevelUp %u", slot);
    const FlashValue text = HUDMovie::Child(GetPanel(slot), "text");
    if (HUDMovie::Has(text, "levelup"))
        HUDMovie::Play(HUDMovie::Child(text, "levelup"), "Play");
    const FlashValue effect = Slot(slot).lvlup;
    // The effect is shown and sent to its "start" label, so another level-up while it is still
    // running begins it again.
    HUDMovie::SetVisible(effect, true);
    HUDMovie::Play(effect, "start");
    HUDMovie::SetVisible(Slot(slot).indicator, false);
    m_playerStates[slot].levelUpPlaying = true;
}

void HUD::SetWeapon(const std::uint32_t slot, const String& weaponClassName)
{
    if (slot >= PanelCount)
        return;
    // Stored before the panel is examined, so GetShownWeapon reports the weapon even when the
    // panel has no weapon clip or the class is not in the table below.
    m_weaponNames[slot] = weaponClassName;
    RecordCall("SetWeapon %u %s", slot, weaponClassName.CStr());
    const FlashValue panel = GetPanel(slot);
    if (!HUDMovie::Has(panel, "weapon"))
        return;
    const struct {
        const char* weapon;
        const char* label;
    } labels[] = {{"BotTickler", "SMG"}, {"Shotgun", "Shotgun"}, {"GrenadeLauncher", "Grenade"}, {"BotBlaster", "RPG"}};
    // Maps weapon class names to frame labels by exact, case-sensitive match, for example
    // "BotTickler" to "SMG". A class without an entry leaves the icon on its current frame.
    for (const auto& entry : labels) {
        if (std::strcmp(weaponClassName.CStr(), entry.weapon) == 0) {
            HUDMovie::Play(HUDMovie::Child(panel, "weapon"), entry.label);
            return;
        }
    }
}

void HUD::UpdateAmmo(const std::uint32_t slot, const std::int32_t count)
{
    if (slot >= PanelCount)
        return;
    m_ammo[slot] = count;
    // A negative count stands for unlimited ammunition, here and in the display below.
    if (count < 0)
        RecordCall("UpdateAmmo %u Infinity", slot);
    else
        RecordCall("UpdateAmmo %u %d", slot, count);
    std::fprintf(stderr, "HUD: player %u holds \"%s\" with ammunition %d\n", slot, m_weaponNames[slot].CStr(),
                 static_cast<int>(count));
    const FlashValue text = HUDMovie::Child(GetPanel(slot), "text");
    if (HUDMovie::Has(text, "Ammo_Amount")) {
        const FlashValue amount = HUDMovie::Child(text, "Ammo_Amount");
        // The number and the infinity sign exclude each other: -1 hides Ammo_Amount and shows
        // Infinity, while 30 writes "30" and hides Infinity. The hidden counter keeps its old
        // digits until a count of 0 or more comes in.
        if (count < 0) {
            HUDMovie::SetVisible(amount, false);
        } else {
            HUDMovie::SetVisible(amount, true);
            const FlashValue counter = HUDMovie::Child(amount, "count");
            if (HUDMovie::Has(counter, "text")) {
                char digits[16];
                std::snprintf(digits, sizeof(digits), "%d", static_cast<int>(count));
                HUDMovie::SetText(HUDMovie::Child(counter, "text"), digits);
            }
        }
    }
    if (HUDMovie::Has(text, "Infinity"))
        HUDMovie::SetVisible(HUDMovie::Child(text, "Infinity"), count < 0);
}

std::int32_t HUD::GetShownAmmo(const std::int32_t playerIndex) const
{
    // The index is signed here, so both ends are checked. An index out of range reads as 0, and a
    // negative result means unlimited ammunition, not an error.
    return playerIndex >= 0 && playerIndex < static_cast<std::int32_t>(PanelCount) ? m_ammo[playerIndex] : 0;
}

const String& HUD::GetShownWeapon(const std::int32_t playerIndex) const
{
    // Static because the function returns a reference, which must outlive the call for an index
    // out of range too.
    static const String none;
    return playerIndex >= 0 && playerIndex < static_cast<std::int32_t>(PanelCount) ? m_weaponNames[playerIndex] : none;
}

void HUD::FlashAmmo(const std::uint32_t slot)
{
    if (slot >= PanelCount)
        return;
    // Counted even when the panel has no ammunition clip to flash.
    ++m_ammoFlashes[slot];
    RecordCall("FlashAmmo %u", slot);
    const FlashValue panel = GetPanel(slot);
    if (HUDMovie::Has(panel, "text") && HUDMovie::Has(HUDMovie::Child(panel, "text"), "Ammo_Amount"))
        HUDMovie::Play(HUDMovie::Path(panel, "text.Ammo_Amount"), "flash");
}

void HUD::ShowHitDamage(const std::uint32_t slot, const bool local)
{
    if (slot >= PanelCount)
        return;
    RecordCall("ShowHitDamage %u %d", slot, local ? 1 : 0);
    const FlashValue health = HUDMovie::Child(GetPanel(slot), "health");
    // A draw below 0.5 picks the first of two damage animations. The random number is drawn only
    // when the panel has a health clip, so the shared random sequence moves on only in that case.
    if (health.IsObject())
        HUDMovie::Play(health, GlobalRandom::UniformRandomFloat32() < 0.5f ? "Damage1" : "Damage2");
    const FlashValue root = GetRoot();
    // The effect on the root belongs to the whole movie rather than to one panel, so only a hit on
    // a local player starts it.
    if (local && HUDMovie::Has(root, "HitDamageEffect"))
        HUDMovie::Play(HUDMovie::Child(root, "HitDamageEffect"), "Active");
}

void HUD::ResetHitDamageEffect()
{
    const FlashValue root = GetRoot();
    if (!HUDMovie::Has(root, "HitDamageEffect"))
        return;
    HUDMovie::StopAt(HUDMovie::Child(root, "HitDamageEffect"), "Inactive");
    // Advancing by zero seconds lets the movie process the jump to "Inactive" without moving its
    // time forward.
    if (m_screen && m_screen->GetMovie())
        m_screen->GetMovie()->Advance(0.0f);
}

void HUD::UpdateIndicatorPositions(const std::uint32_t slot, const float x, const float y)
{
    if (slot >= PanelCount || !std::isfinite(x) || !std::isfinite(y))
        return;
    if (!m_viewport.IsObject())
        return;
    // Read again on each call, so a viewport clip that has moved or changed size is followed.
    const HUDMovie::Viewport viewport = HUDMovie::ReadViewportClip(m_viewport);
    // x and y are fractions of the viewport: 0.5 across a width of 1280 that starts at 100 gives
    // 740. They are not clamped, so a value outside 0 to 1 lands beyond the viewport's edge.
    const double pointX = static_cast<double>(x) * viewport.width + viewport.x;
    const double pointY = static_cast<double>(y) * viewport.height + viewport.y;
    HUDMovie::SetPosition(Slot(slot).lvlup, pointX, pointY);
    HUDMovie::SetPosition(Slot(slot).intro, pointX, pointY);
    const FlashValue indicator = Slot(slot).indicator;
    if (m_gameState && m_gameState->IsLocalPlayerSlot(slot)) {
        HUDMovie::SetVisible(indicator, true);
        HUDMovie::SetPosition(indicator, pointX, pointY);
    } else {
        HUDMovie::SetVisible(indicator, false);
    }
    const HUDPlayerState& state = m_playerStates[slot];
    // A hidden marker is left alone, which keeps it at the far position where the hide methods put
    // it.
    if (state.lowHealthShown || state.reviveShown) {
        // The revive offset is tested first and wins if both flags are set; otherwise the
        // low-health offset depends on whether the panel is the local one.
        const Vector2D& offset = state.reviveShown ? m_reviveIconOffset
                                 : state.localPanel ? m_localLowHealthIconOffset
                                                    : m_remoteLowHealthIconOffset;
        HUDMovie::SetPosition(Slot(slot).healthInfo, pointX + offset.x, pointY + offset.y);
    }
}

void HUD::HideIntroName(const std::uint32_t slot)
{
    if (slot < PanelCount)
        HUDMovie::SetVisible(Slot(slot).intro, false);
}

void HUD::UpdateLowHealth(const std::uint32_t slot, const bool healthPackAvailable)
{
    if (slot >= PanelCount || !m_gameState || !m_gameState->IsLocalPlayerSlot(slot))
        return;
    HUDPlayerState& state = m_playerStates[slot];
    const std::int32_t flag = healthPackAvailable ? 1 : 0;
    // Repeated calls with the same flag stop here; otherwise each would send the flash animation
    // back to its start.
    if (state.lowHealthShown && state.lowHealthPackFlag == flag)
        return;
    const FlashValue marker = Slot(slot).healthInfo;
    HUDMovie::StopAt(marker, "LowHealth");
    HUDMovie::SetVisible(marker, true);
    // Looked up after the marker has moved to its "LowHealth" frame, because a Flash clip's
    // children depend on the frame it stands on.
    HUDMovie::Play(HUDMovie::Child(marker, "LowHealth"), healthPackAvailable ? "HealthPackFlash" : "NoHealthPackFlash");
    if (HUDMovie::Has(marker, "HealthPackButton"))
        HUDMovie::StopAt(HUDMovie::Child(marker, "HealthPackButton"), "XBox");
    state.lowHealthShown = true;
    state.lowHealthPackFlag = flag;
}

void HUD::HideLowHealth(const std::uint32_t slot, const bool force)
{
    if (slot >= PanelCount)
        return;
    HUDPlayerState& state = m_playerStates[slot];
    // With force the hide runs even when the flag is clear, for a caller that wants the clip
    // hidden whatever the flag says.
    if (!state.lowHealthShown && !force)
        return;
    const FlashValue marker = Slot(slot).healthInfo;
    HUDMovie::SetVisible(marker, false);
    // Parks the marker far outside the viewport as well as hiding it; UpdateIndicatorPositions
    // brings it back once a marker flag is set again.
    HUDMovie::SetPosition(marker, -5000.0, -5000.0);
    HUDMovie::Play(HUDMovie::Child(marker, "LowHealth"), "NoHealthPackFlash");
    state.lowHealthShown = false;
    state.lowHealthPackFlag = 0;
}

void HUD::UpdateReviveMarker(const std::uint32_t slot, const bool inRange)
{
    if (slot >= PanelCount)
        return;
    // Has to come before the revive setup: both markers use the healthInfo clip, so hiding the
    // low-health one afterwards would also hide the revive marker just shown.
    HideLowHealth(slot, false);
    HUDPlayerState& state = m_playerStates[slot];
    // Only a first showing or a change of range goes on to touch the clip.
    if (state.reviveShown && state.reviveInRange == inRange)
        return;
    const FlashValue marker = Slot(slot).healthInfo;
    HUDMovie::StopAt(marker, "Revive");
    HUDMovie::SetVisible(marker, true);
    HUDMovie::StopAt(HUDMovie::Child(marker, "Revive"), inRange ? "XBox_InRange" : "XBox_OutOfRange");
    // From here on UpdateIndicatorPositions moves the clip with the player, using the revive
    // offset.
    state.reviveShown = true;
    state.reviveInRange = inRange;
}

void HUD::HideReviveMarker(const std::uint32_t slot, const bool force)
{
    if (slot >= PanelCount)
        return;
    // Recorded before the flag is tested, so a call that finds nothing to hide is recorded too.
    RecordCall("HideReviveMarker %u %d", slot, force ? 1 : 0);
    HUDPlayerState& state = m_playerStates[slot];
    if (!state.reviveShown && !force)
        return;
    const FlashValue marker = Slot(slot).healthInfo;
    HUDMovie::SetVisible(marker, false);
    HUDMovie::SetPosition(marker, -5000.0, -5000.0);
    // Clearing the flag stops UpdateIndicatorPositions from moving the parked clip and makes the
    // next UpdateReviveMarker set the marker up afresh.
    state.reviveShown = false;
    state.reviveInRange = false;
}

} // namespace Kestrum
