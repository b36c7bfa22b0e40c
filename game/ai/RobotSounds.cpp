#include "game/ai/RobotSounds.h"

#include "core/objects/Object.h"
#include "engine/sound/SoundEvent.h"
#include "game/robots/Robot.h"

namespace Kestrum {

void StartSoundAtRobot(SoundEvent& sound, const Robot& robot)
{
    if (!sound.HasEvent())
        return;
    const Object* const owner = robot.GetOwner();
    sound.Start(owner ? owner->GetPosition() : robot.GetPosition(), robot.GetVelocity(), false);
}

} // namespace Kestrum
