#pragma once

#include "core/math/Vector3D.h"
#include "core/objects/Component.h"

namespace Kestrum {

// A short-lived object that flies from a hitscan round's muzzle to its end point carrying the round's trail
// effect; it ends its object the tick after it arrives.
class HitscanTracerComponent : public Component {
public:
    // A step of at most this many units ends the flight.
    static constexpr float ArrivalStep = 5.0f;

    HitscanTracerComponent(const Vector3D& start, const Vector3D& end, float speed);

    bool NeedsTick() const override { return true; }
    void Tick(float seconds) override;
    void SetOwner(Object* owner) override;

    bool IsFinished() const { return m_finished; }
    float GetTravelled() const { return m_travelled; }
    float GetLength() const { return m_length; }
    const Vector3D& GetDirection() const { return m_direction; }

private:
    Vector3D m_start;
    Vector3D m_direction;
    float m_length = 0.0f;
    float m_speed = 0.0f;
    float m_travelled = 0.0f;
    bool m_finished = false;
};

} // namespace Kestrum
