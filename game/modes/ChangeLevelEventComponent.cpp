#include "game/modes/ChangeLevelEventComponent.h"

#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/modes/GameMode.h"
#include "game/services/GameServices.h"
#include "world/components/LevelComponentFactory.h"

#include <cmath>

namespace Kestrum {

ChangeLevelEventComponent::ChangeLevelEventComponent() = default;

void ChangeLevelEventComponent::LoadSettings(const IniSection& section)
{
    EventComponent::LoadSettings(section);
    section.GetValue(String("Delay"), m_delay);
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
    if (m_countdown >= 0.0f || !GameServices::IsAuthority())
        return;
    if (GameModeHost* const host = GameMode::GetHost()) {
        if (GameMode* const mode = host->GetGameMode())
            mode->AdvanceToNextLevel();
    }
}

Component* ChangeLevelEventComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<ChangeLevelEventComponent>(object);
}

} // namespace Kestrum
