/*
 * Small helpers that start and stop sounds and effects for robots. Effects start through the
 * effect service but stop through the object's own particle component, so a stop does not need the
 * service.
 */
#include "game/ai/RobotSounds.h"

#include "core/objects/Object.h"
#include "core/text/HString.h"
#include "engine/sound/SoundEvent.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/robots/Robot.h"
#include "game/services/GameServices.h"
#include "game/settings/EffectSettings.h"

namespace Kestrum {

void StartSoundAtRobot(SoundEvent& sound, const Robot& robot)
{
    if (!sound.HasEvent())
        return;
    const Object* const owner = robot.GetOwner();
    // A robot without an object falls back to its own position.
    sound.Start(owner ? owner->GetPosition() : robot.GetPosition(), robot.GetVelocity(), false);
}

void StopSpinupSound(SoundEvent& sound, const HString& sustainParameter)
{
    // With a sustain parameter the event is only released from it, and Stop is not called on that
    // path.
    if (!sustainParameter.IsEmpty())
        sound.KeyOffParameter(sustainParameter);
    else
        sound.Stop(false);
}

void StartEffectOnRobot(const Robot& robot, const EffectSettings& effect)
{
    EffectService* const effects = GameServices::Effects();
    if (effects && effect.IsValid())
        effects->StartEffectOnObject(effect, robot.GetOwner(), 0);
}

void StartEffectOn(Object* const object, const EffectSettings& effect)
{
    EffectService* const effects = GameServices::Effects();
    if (object && effects && effect.IsValid())
        effects->StartEffectOnObject(effect, object, 0);
}

void StopEffectOn(const Object* const object, const EffectSettings& effect)
{
    // A particle component of another type fails the cast and counts as none.
    auto* const particles = object ? dynamic_cast<FxParticleComponent*>(object->GetParticleComponent()) : nullptr;
    if (particles && effect.IsValid())
        particles->StopFx(effect.effect);
}

} // namespace Kestrum
