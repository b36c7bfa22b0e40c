#pragma once

namespace Kestrum {

class EffectSettings;
class HString;
class Object;
class Robot;
class SoundEvent;

// Starts a prepared sound where the robot's object stands, moving with the robot; a sound without an event stays
// silent.
void StartSoundAtRobot(SoundEvent& sound, const Robot& robot);
// A spin-up sound ends by keying off its sustain where it has one, else it stops.
void StopSpinupSound(SoundEvent& sound, const HString& sustainParameter);
// A valid effect started on the robot's object.
void StartEffectOnRobot(const Robot& robot, const EffectSettings& effect);
// A valid effect started on an object of the robot's (a carrier, a light); nothing without the object.
void StartEffectOn(Object* object, const EffectSettings& effect);
// A valid effect stopped on the object's particles.
void StopEffectOn(const Object* object, const EffectSettings& effect);

} // namespace Kestrum
