/*
 * Plays the effect and sound that an animation event selects by number, and keeps the sounds
 * attached to the moving owner. SetEvents stores the table and prepares one sound event per entry,
 * under the same index. OnAnimationEvent looks the entry up, starts its effect and, if it can be
 * heard, its sound; Tick then updates the position of the sounds still playing. The table and the
 * sound array must be replaced together, since both are indexed by the event's value.
 */
#include "game/characters/AnimTriggeredEventComponent.h"

#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "engine/sound/SoundManager.h"
#include "game/services/GameServices.h"
#include "render/draw/Camera.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/LevelComponentFactory.h"

namespace Kestrum {

AnimTriggeredEventComponent::AnimTriggeredEventComponent()
    : Component(ComponentTypes::Event, String("AnimationTriggeredEventComponent"))
{
}

AnimTriggeredEventComponent::AnimTriggeredEventComponent(const AnimTriggeredEventSettings& settings)
    : AnimTriggeredEventComponent()
{
    SetEvents(settings);
}

AnimTriggeredEventComponent::~AnimTriggeredEventComponent()
{
    // The sounds are stopped while the array still exists; the member's own destruction frees it
    // afterwards.
    StopSounds();
}

void AnimTriggeredEventComponent::LoadSettings(const IniSection& section)
{
    String text;
    // A section without the key leaves the current table and its sounds untouched.
    if (!section.GetValue(String("TriggeredEvent"), text))
        return;
    AnimTriggeredEventSettings settings;
    settings.Load(text);
    SetEvents(settings);
}

void AnimTriggeredEventComponent::SetEvents(const AnimTriggeredEventSettings& settings)
{
    // Must come before the array is replaced below, which destroys the old sound events.
    StopSounds();
    m_events = settings;
    std::uint32_t count = 0;
    // Counts up to the first gap: entries 0, 1 and 3 give two sounds. Entry 3 stays in the table,
    // so its effect still plays, but it has no sound.
    while (m_events.events.Contains(static_cast<std::int32_t>(count)))
        ++count;
    m_sounds.reset(count > 0 ? new SoundEvent[count] : nullptr);
    m_soundCount = count;
    SoundManager* const sound = SoundManager::GetInstance();
    for (std::uint32_t index = 0; index < count && sound; ++index) {
        TriggeredEventEffect entry;
        m_events.events.GetValue(static_cast<std::int32_t>(index), entry);
        // An entry without a sound keeps its unprepared slot, so that later indices still match
        // their entry numbers.
        if (entry.sound.IsValid())
            sound->PrepareSoundEvent(entry.sound, m_sounds[index]);
    }
}

// The pointer leads into m_events and is valid only until SetEvents replaces the table.
const TriggeredEventEffect* AnimTriggeredEventComponent::FindEntry(const std::int32_t index) const
{
    const auto found = m_events.events.Find(index);
    return found != m_events.events.End() ? &found->value : nullptr;
}

HString AnimTriggeredEventComponent::GetTypeName() const
{
    return HString("AnimTriggeredEventComponent");
}

void AnimTriggeredEventComponent::StopSounds()
{
    for (std::uint32_t index = 0; index < m_soundCount; ++index)
        m_sounds[index].Stop(false);
}

// Without a sound manager, camera or owner the answer is false, so the sound is not started.
bool AnimTriggeredEventComponent::IsAudibleAtOwner(const SoundEvent& sound) const
{
    const SoundManager* const manager = SoundManager::GetInstance();
    const ViewService* const view = GameServices::View();
    const Camera* const camera = view ? view->GetCamera() : nullptr;
    const Object* const owner = GetOwner();
    if (!manager || !camera || !owner)
        return false;
    return manager->GetEventAudibility(*camera, owner->GetPosition(), sound) >= MinimumAudibility;
}

void AnimTriggeredEventComponent::OnAnimationEvent(const AnimationEvent event)
{
    static const HString triggeredEvent("TriggeredEvent");
    Object* const owner = GetOwner();
    if (event.name != triggeredEvent || !owner)
        return;
    const TriggeredEventEffect* const entry = FindEntry(event.value);
    if (!entry)
        return;
    // The effect does not depend on the sound: it starts even when the entry has no sound slot or
    // cannot be heard.
    if (entry->effect.IsValid()) {
        if (EffectService* const effects = GameServices::Effects())
            effects->StartEffectOnObject(entry->effect, owner, EffectStartValue);
    }
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (event.value < 0 || static_cast<std::uint32_t>(event.value) >= m_soundCount)
        return;
    SoundEvent& sound = m_sounds[static_cast<std::uint32_t>(event.value)];
    // Audibility is tested only at the start; a sound already playing is not stopped here when the
    // camera moves away.
    if (IsAudibleAtOwner(sound))
        sound.Start(GetSoundPosition(static_cast<std::uint32_t>(event.value)), owner->GetVelocity(), false);
}

Vector3D AnimTriggeredEventComponent::GetSoundPosition(const std::uint32_t index) const
{
    const Object* const owner = GetOwner();
    if (!owner)
        return Vector3D();
    const TriggeredEventEffect* const entry = FindEntry(static_cast<std::int32_t>(index));
    // The cast gives null when the owner has no animation component or one of another type, and
    // the owner's position is used then.
    auto* const animation = dynamic_cast<AnimationComponent*>(owner->GetAnimationComponent());
    std::int32_t bone = -1;
    if (animation && entry && !entry->sound.boneName.IsEmpty() &&
        animation->FindBoneIndex(String(entry->sound.boneName.CStr()), bone))
        return animation->GetBoneWorldPosition(bone);
    return owner->GetPosition();
}

void AnimTriggeredEventComponent::Tick(const float seconds)
{
    Component::Tick(seconds);
    const Object* const owner = GetOwner();
    if (!owner)
        return;
    const Vector3D velocity = owner->GetVelocity();
    for (std::uint32_t index = 0; index < m_soundCount; ++index) {
        // Only active sounds are moved, which spares the others the bone lookup by name.
        if (m_sounds[index].IsActive())
            m_sounds[index].Set3DAttributes(GetSoundPosition(index), velocity);
    }
}

Component* AnimTriggeredEventComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<AnimTriggeredEventComponent>(object);
}

} // namespace Kestrum
