#pragma once

#include "core/text/HString.h"
#include "core/text/String.h"
#include "game/settings/EffectSettings.h"
#include "world/components/GameComponent.h"

#include <cstdint>

namespace Kestrum {

class AnimationComponent;

// The door, hatch or pipe a spawner's robots come out of ("AnimatedSpawnerObject", the object's game component,
// networked). Its spawner opens and closes it on the authority; the open flag is replicated as "Open", and a
// client re-applies it when it arrives, so every machine shows the same door. Each change sets the animation's
// "ControlParameters|SpawnerOpen" and plays the open or close effect; each robot that comes out sends "OnSpawn"
// to the state named by "AnimOnSpawnRequestStateName".
class AnimatedSpawnerComponent : public GameComponent, public IAnimationChangeListener {
public:
    static constexpr std::uint16_t NoAnimationId = 0xFFFF;
    static constexpr const char* OpenVariableName = "Open";
    static constexpr const char* OpenParameterName = "ControlParameters|SpawnerOpen";
    static constexpr const char* SpawnRequestName = "OnSpawn";

    AnimatedSpawnerComponent();

    HString GetTypeName() const override;
    GameComponent* CloneGameComponent() const override;
    // "AnimOnSpawnRequestStateName", "TimeBeforeSpawnToPlayAnimation", "OpenEffect", "CloseEffect".
    void LoadSettings(const IniSection& section) override;
    void RegisterReplicatedVariables() override;
    // The animation's ids of the open parameter, the spawn state and its request; then the current flag again.
    void InitializeAnimationControlParameters() override;
    void OnAnimationComponentChanged(Component* animation) override;
    // "Open": the replicated flag arrived on a client and is applied as the host set it.
    void HandleEvent(HString eventName) override;

    // Applies the flag whether or not it changed: the spawner calls it only on a change.
    void SetOpen(bool open);
    // The "OnSpawn" request to the spawn state; nothing without an animation or while either id is unknown.
    void PlaySpawnAnimation();

    bool IsOpen() const { return m_open; }
    float GetTimeBeforeSpawnToPlayAnimation() const { return m_leadTime; }
    const String& GetSpawnStateName() const { return m_spawnStateName; }
    const EffectSettings& GetOpenEffect() const { return m_openEffect; }
    const EffectSettings& GetCloseEffect() const { return m_closeEffect; }
    std::uint16_t GetOpenParameterId() const { return m_openParameterId; }
    std::uint16_t GetSpawnStateId() const { return m_spawnStateId; }
    std::uint16_t GetSpawnRequestId() const { return m_spawnRequestId; }
    // Spawn animations asked for so far (with or without an animation to play them).
    std::uint32_t GetSpawnAnimationCount() const { return m_spawnAnimations; }

private:
    AnimationComponent* FindAnimation() const;
    const char* GetDoorName() const;

    std::uint16_t m_openParameterId = NoAnimationId;
    std::uint16_t m_spawnStateId = NoAnimationId;
    std::uint16_t m_spawnRequestId = NoAnimationId;
    String m_spawnStateName;
    bool m_open = false;
    float m_leadTime = 0.0f;
    EffectSettings m_openEffect;
    EffectSettings m_closeEffect;
    std::uint32_t m_spawnAnimations = 0;
};

} // namespace Kestrum
