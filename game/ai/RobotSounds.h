#pragma once

namespace Kestrum {

class Robot;
class SoundEvent;

// Starts a prepared sound where the robot's object stands, moving with the robot; a sound without an event stays
// silent.
void StartSoundAtRobot(SoundEvent& sound, const Robot& robot);

} // namespace Kestrum
