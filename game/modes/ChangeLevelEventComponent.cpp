#include "game/modes/ChangeLevelEventComponent.h"

#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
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
    static std::vector<ChangeLevelEventComponent*> components;
    return components;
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
    if (!std::isfinite(delay) || delay < 0.0f) {
        std::fprintf(stderr, "GameMode: the change-level delay %g of \"%s\" counts as 0\n", static_cast<double>(delay),
                     GetOwner() ? GetOwner()->GetName().CStr() : "");
        delay = 0.0f;
    }
    m_delay = delay;
}

void ChangeLevelEventComponent::ClientActivate()
{
    m_countdown = m_delay;
}

void ChangeLevelEventComponent::Tick(const float seconds)
{
    if (m_countdown < 0.0f)
        return;
    m_countdown -= std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    if (m_countdown >= 0.0f)
        return;
    m_countdown = -1.0f;
    if (!GameServices::IsAuthority())
        return;
    GameModeHost* const host = GameMode::GetHost();
    GameMode* const mode = host ? host->GetGameMode() : nullptr;
    if (!mode) {
        std::fprintf(stderr, "GameMode: \"%s\" ends the level, but there is no game mode\n",
                     GetOwner() ? GetOwner()->GetName().CStr() : "");
        return;
    }
    std::fprintf(stderr, "GameMode: \"%s\" ends the level\n", GetOwner() ? GetOwner()->GetName().CStr() : "");
    mode->AdvanceToNextLevel();
}

Component* ChangeLevelEventComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<ChangeLevelEventComponent>(object);
}

ChangeLevelEventComponent* ChangeLevelEventComponent::FindFirstInLevel()
{
    const auto& live = LiveChangeLevelComponents();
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
