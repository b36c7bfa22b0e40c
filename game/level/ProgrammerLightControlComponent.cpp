/*
 * Builds a torch light from a fixed record and drives its brightness. LoadSettings makes the
 * light, installs it on the owner and picks a random start time; Tick then advances that time and
 * turns it into an intensity. Both share m_light, which counts as usable only while the owner
 * still holds the same pointer, so a light replaced elsewhere is forgotten instead of being
 * written to.
 */
#include "game/level/ProgrammerLightControlComponent.h"

#include "core/math/GlobalRandom.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "world/components/LightComponent.h"
#include "world/level/LevelDataFormat.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// How often a torch tells the log its intensity, in seconds of its own time.
constexpr float ProgrammerLightReportSeconds = 1.0f;

} // namespace

ProgrammerLightControlComponent::ProgrammerLightControlComponent()
    : Component(ComponentTypes::ProgrammerLightControl, String())
{
}

ProgrammerLightControlComponent::~ProgrammerLightControlComponent() = default;

Component* ProgrammerLightControlComponent::CreateForLevelObject(Object& object)
{
    Component* const component = new (MemoryBudgets::Game) ProgrammerLightControlComponent();
    object.AddComponent(component);
    return component;
}

LevelLightRecord ProgrammerLightControlComponent::MakeTorchLightRecord()
{
    LevelLightRecord record;
    record.colour = Vector4D(93333.336f, 57254.906f, 0.0f, 1.0f);
    record.shadowColour = Vector4D(0.0f, 0.0f, 0.0f, 1.0f);
    record.type = 5;
    record.flags = 6;
    record.direction = Vector3D(0.0f, 0.0f, -1.0f);
    record.attenuation = Vector3D(0.0f, 0.0f, 1.0f);
    record.position = Vector3D(1.42f, 3.0f, 8.86f);
    record.ranges = Vector4D(1.0f, 1.0f, 500.0f, 900.0f);
    record.name = String("TorchLight");
    return record;
}

float ProgrammerLightControlComponent::ComputeTorchIntensity(const float seconds)
{
    const float t = seconds;
    // Each sine lies between -1 and 1, so their mean does too; scaling by 0.3 and adding 0.7 gives
    // 0.4 to 1.0. At t = 0 the sines vanish and 0.7 is left.
    return (std::sin(3.7f * t) + std::sin(7.1f * t) + std::sin(11.6f * t)) / 3.0f * 0.3f + 0.7f;
}

void ProgrammerLightControlComponent::LoadSettings(const IniSection& section)
{
    Component::LoadSettings(section);
    String effect;
    section.GetValue(String("LightEffect"), effect);
    if (effect != String("TorchFlicker") || m_light)
        return;
    m_mode = Mode::TorchFlicker;
    m_time = GlobalRandom::UniformRandomFloat32() * TorchStartSpread;
    // Equal to the start time, so the first flicker tick reports at once unless SetTime has moved
    // the clock back.
    m_nextReportTime = m_time;
    Object* const owner = GetOwner();
    if (!owner)
        return;
    LightComponent* const light = LightComponent::Create(MakeTorchLightRecord());
    if (!light)
        return;
    // The light it replaces goes to the object's scene for deletion rather than being left unowned.
    m_light = light;
    // Removal comes first, so that it takes away the old light and not the new one.
    owner->RemoveLightComponent();
    owner->SetLightComponent(light);
}

LightComponent* ProgrammerLightControlComponent::GetLight() const
{
    const Object* const owner = GetOwner();
    return owner && m_light && owner->GetLightComponent() == m_light ? m_light : nullptr;
}

void ProgrammerLightControlComponent::Tick(const float seconds)
{
    LightComponent* const light = GetLight();
    if (!light) {
        m_light = nullptr;
        return;
    }
    // A NaN or infinite step would stay in the running total and spoil the later intensities, so
    // such steps leave the time as it is.
    if (std::isfinite(seconds) && seconds > 0.0f)
        m_time += seconds;
    if (m_mode != Mode::TorchFlicker)
        return;
    const float intensity = ComputeTorchIntensity(m_time);
    light->SetIntensity(intensity);
    if (m_time >= m_nextReportTime) {
        m_nextReportTime = m_time + ProgrammerLightReportSeconds;
        // GetLight returned a light, which requires an owner, so this pointer is not null.
        const Object* const owner = GetOwner();
        std::fprintf(stderr, "Light: torch \"%s\" flickers at %.2f (%.1f s)\n", owner->GetShortName().CStr(),
                     static_cast<double>(intensity), static_cast<double>(m_time));
    }
}

} // namespace Kestrum
