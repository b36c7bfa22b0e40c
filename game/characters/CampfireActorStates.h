#pragma once

#include <cstdint>

namespace Kestrum {

class ICampfireActorHolder;
class Object;

// The states campfire tracks set on players, robots and plain objects alike.
namespace CampfireActorStates {

// States 0 (visible), 1 (collision) and 2 (both) of an object's model and physics actor: a missing model counts as
// visible, a missing physics actor as colliding. False for other states.
bool GetVisibleOrColliding(const Object& owner, std::int32_t state);
// Sets states 0 to 2 on what the object has; other states are left alone.
void SetVisibleOrColliding(Object& owner, std::int32_t state, bool value);
// States 1 and 2: the flipbook's start and end frame; 0 without a flipbook or for other states.
float GetFlipbookFrame(const Object& owner, std::int32_t state);
// The value truncated toward zero; negative and non-finite values give frame 0.
void SetFlipbookFrame(Object& owner, std::int32_t state, float value);
// A facing in degrees set by a track, in radians about the vertical axis and relative to the moment's object.
float ToFacingAngle(const ICampfireActorHolder* moment, float degrees);
constexpr float DegreesPerRadian = 57.29578f;

} // namespace CampfireActorStates

} // namespace Kestrum
