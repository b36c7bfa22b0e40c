/*
 * Ends a level some time after an event fires. Activation loads two countdowns; Tick spends the
 * safety countdown while loot is left, otherwise the delay, and when the delay runs out the
 * authority asks the current game mode to advance. The safety delay is one value shared by all
 * instances and is copied at activation, so loading a new one does not touch a countdown already
 * running. Each instance also enters itself in a list of live components, which FindFirstInLevel
 * uses to locate the level's end cheaply.
 */
#include "game/modes/ChangeLevelEventComponent.h"

#include "core/files/FilePath.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/NutPickup.h"
#include "game/modes/GameMode.h"
#include "game/services/GameServices.h"
#include "world/components/LevelComponentFactory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace Kestrum {

namespace {

// Every live change-level component, so that the progress bar finds the level's end without walking every object
// of the level each frame.
std::vector<ChangeLevelEventComponent*>& LiveChangeLevelComponents()
{
    // Holds plain pointers and owns nothing: the constructor adds an entry and the destructor must
    // take it out, or the search would follow a dead pointer. Entries stand in order of
    // construction.
    static std::vector<ChangeLevelEventComponent*> components;
    return components;
}

float g_changeLevelSafetyDelay = 0.0f;

const char* ChangeLevelOwnerName(const ChangeLevelEventComponent& component)
{
    return component.GetOwner() ? component.GetOwner()->GetName().CStr() : "";
}

// Dropped loot still flying or lying, or nut pickups in the level.
bool IsLootLeftForChangeLevel()
{
    // Without a host only the pickups count.
    const GameModeHost* const host = GameMode::GetHost();
    return (host && host->IsLootOutstanding()) || NutPickup::GetLiveCount() > 0;
}

} // namespace

ChangeLevelEventComponent::ChangeLevelEventComponent()
{
    LiveChangeLevelComponents().push_back(this);
}

ChangeLevelEventComponent::~ChangeLevelEventComponent()
{
    auto& live = LiveChangeLevelComponents();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void ChangeLevelEventComponent::LoadSettings(const IniSection& section)
{
    EventComponent::LoadSettings(section);
    float delay = 0.0f;
    section.GetValue(String("Delay"), delay);
    // A negative delay must not get through, since Tick reads a countdown below 0 as idle and the
    // level would never end.
    if (!std::isfinite(delay) || delay < 0.0f) {
        std::fprintf(stderr, "GameMode: the change-level delay %g of \"%s\" counts as 0\n", static_cast<double>(delay),
                     GetOwner() ? GetOwner()->GetName().CStr() : "");
        delay = 0.0f;
    }
    m_delay = delay;
}

void ChangeLevelEventComponent::LoadSafetyDelay(const IniFile& mainIni)
{
    // Cleared first, so that each early return below leaves 0 and not the value of an earlier
    // load.
    g_changeLevelSafetyDelay = 0.0f;
    const IniSection* const section = mainIni.GetSection(String("ChangeLevelEventComponent"));
    if (!section || !section->HasKey(String("SafetyDelay")))
        return;
    float delay = 0.0f;
    if (!section->GetValue(String("SafetyDelay"), delay) || !std::isfinite(delay) || delay < 0.0f) {
        // Read again as text, so the log can show what the file holds even when it is no number.
        String text;
        section->GetValue(String("SafetyDelay"), text);
        std::fprintf(stderr, "GameMode: the change-level safety delay \"%s\" counts as 0\n", text.CStr());
        return;
    }
    g_changeLevelSafetyDelay = delay;
}

void ChangeLevelEventComponent::LoadSafetyDelay(const FilePath& mainIniFile)
{
    IniFile mainIni;
    if (!mainIni.Load(mainIniFile, false, true)) {
        // Set here because the overload that normally clears the old value is not reached.
        g_changeLevelSafetyDelay = 0.0f;
        std::fprintf(stderr, "GameMode: the main settings file could not be read; the change-level safety delay is 0\n");
        return;
    }
    LoadSafetyDelay(mainIni);
}

float ChangeLevelEventComponent::GetSafetyDelay()
{
    return g_changeLevelSafetyDelay;
}

// Firing the event again during a countdown starts both countdowns over. A delay of 0 still counts
// as running, because only values below 0 are idle, and the change then follows on a later tick.
void ChangeLevelEventComponent::ClientActivate()
{
    m_countdown = m_delay;
    m_safetyCountdown = g_changeLevelSafetyDelay;
    m_holding = false;
}

void ChangeLevelEventComponent::Tick(const float seconds)
{
    if (m_countdown < 0.0f)
        return;
    // An unusable frame time counts as 0, so it neither advances nor spoils a countdown.
    const float step = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    // Checked on each tick, so loot that drops while the delay is running pauses it again. The
    // safety countdown is not refilled between holds, which bounds their sum. With a safety delay
    // of 5 s and a delay of 2 s, loot cleared after 3 s ends the level after about 5 s, and loot
    // never cleared after about 7 s.
    if (m_safetyCountdown > 0.0f && IsLootLeftForChangeLevel()) {
        if (!m_holding)
            std::fprintf(stderr, "GameMode: \"%s\" holds the level change for loot\n", ChangeLevelOwnerName(*this));
        m_holding = true;
        m_safetyCountdown -= step;
        return;
    }
    // Cleared when a hold ends, so that a later hold is logged again.
    m_holding = false;
    m_countdown -= step;
    if (m_countdown >= 0.0f)
        return;
    // Back to idle before the authority test, so clients stop counting as well and one activation
    // asks for one level change at most.
    m_countdown = -1.0f;
    if (!GameServices::IsAuthority())
        return;
    GameModeHost* const host = GameMode::GetHost();
    GameMode* const mode = host ? host->GetGameMode() : nullptr;
    if (!mode) {
        std::fprintf(stderr, "GameMode: \"%s\" ends the level, but there is no game mode\n", ChangeLevelOwnerName(*this));
        return;
    }
    std::fprintf(stderr, "GameMode: \"%s\" ends the level\n", ChangeLevelOwnerName(*this));
    mode->AdvanceToNextLevel();
}

Component* ChangeLevelEventComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<ChangeLevelEventComponent>(object);
}

// With at most one usable component the list of live components answers without a walk over the
// objects. With several, their order of construction says nothing about the object list, so the
// objects are walked and the first owner met wins.
ChangeLevelEventComponent* ChangeLevelEventComponent::FindFirstInLevel()
{
    const auto& live = LiveChangeLevelComponents();
    // A component without an owner, or whose owner is about to be deleted, can't mark the level's
    // end.
    const auto usable = [](const ChangeLevelEventComponent* const component) {
        return component->GetOwner() && !component->GetOwner()->IsPendingDeletion();
    };
    ChangeLevelEventComponent* only = nullptr;
    std::uint32_t count = 0;
    for (ChangeLevelEventComponent* const component : live) {
        if (usable(component)) {
            only = component;
            ++count;
        }
    }
    // "only" holds the last usable component seen, so it is the answer only while the count is at
    // most one; with none it is null.
    if (count <= 1)
        return only;
    for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
        for (ChangeLevelEventComponent* const component : live) {
            if (component->GetOwner() == object && usable(component))
                return component;
        }
    }
    return nullptr;
}

} // namespace Kestrum
