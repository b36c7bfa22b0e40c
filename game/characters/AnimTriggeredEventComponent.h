#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector3D.h"
#include "core/objects/Component.h"
#include "engine/sound/SoundEvent.h"
#include "game/settings/EffectSettings.h"

#include <cstdint>
#include <memory>

namespace Kestrum {

class IniSection;
class Object;

// Effects and sounds that an object's animation fires by number: the sampled animation event "TriggeredEvent"
// with value n plays entry n of the table ("TriggeredEvent0", "TriggeredEvent1", ...) on the owner. Players and
// robots make it from their settings; level objects from an "AnimTriggeredEventComponent" section. Its sounds
// follow the owner, or the bone their reference names, every tick.
class AnimTriggeredEventComponent : public Component {
public:
    // Quieter than this, heard from the game camera at the owner, a sound is not started.
    static constexpr float MinimumAudibility = 0.001f;
    // Handed on unchanged to the effects manager's spawn.
    static constexpr std::uint32_t EffectStartValue = 4;

    AnimTriggeredEventComponent();
    explicit AnimTriggeredEventComponent(const AnimTriggeredEventSettings& settings);
    ~AnimTriggeredEventComponent() override;

    // "TriggeredEvent": an inline table of numbered entries, each an effect and a sound reference.
    void LoadSettings(const IniSection& section) override;
    // Replaces the table and binds one sound event per entry, numbers from 0 up to the first one missing.
    void SetEvents(const AnimTriggeredEventSettings& settings);

    bool NeedsTick() const override { return true; }
    // Moves every playing sound to its bone or the owner.
    void Tick(float seconds) override;
    HString GetTypeName() const override;
    void OnAnimationEvent(AnimationEvent event) override;

    std::uint32_t GetEntryCount() const { return m_events.events.GetSize(); }
    std::uint32_t GetSoundCount() const { return m_soundCount; }
    const SoundEvent* GetSound(std::uint32_t index) const
    {
        return index < m_soundCount ? &m_sounds[index] : nullptr;
    }
    // Where sound index plays now: its bone's world position when the owner's animation has that bone, else the
    // owner's position.
    Vector3D GetSoundPosition(std::uint32_t index) const;

    // The factory's creator: a further component of the object.
    static Component* CreateForLevelObject(Object& object);

private:
    const TriggeredEventEffect* FindEntry(std::int32_t index) const;
    void StopSounds();
    bool IsAudibleAtOwner(const SoundEvent& sound) const;

    AnimTriggeredEventSettings m_events;
    // Sound events must not move while they hold an instance: allocated once per table.
    std::unique_ptr<SoundEvent[]> m_sounds;
    std::uint32_t m_soundCount = 0;
};

} // namespace Kestrum
