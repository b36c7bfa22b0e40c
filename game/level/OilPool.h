#pragma once

#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "world/components/GameComponent.h"

#include <cstdint>

namespace Kestrum {

// One oil pool a robot dropped: oiled, burning or spent (a new pool is spent), linked to the robot's pools
// before and after it.
class OilPool : public GameComponent {
public:
    enum State : std::int32_t { Oiled = 0, Burning = 1, Spent = 2 };

    HString GetTypeName() const override;

    State GetState() const { return m_state; }
    // Host only; other values change nothing.
    void SetState(std::int32_t state);
    // An oiled pool starts burning.
    void Ignite();
    // Host: a burning pool sets its oiled neighbours alight after SpreadDelay and is spent after BurnDuration.
    void Tick(float seconds) override;
    static constexpr float SpreadDelay = 0.25f;
    static constexpr float BurnDuration = 3.0f;
    float GetBurnTime() const { return m_fBurnTime; }
    // The pool's point and width (-1 for its own); the robot that dropped it.
    void Place(const Vector3D& point, float width, ObjectHandle robot);
    float GetWidth() const { return m_fWidth; }
    ObjectHandle GetRobot() const { return m_robot; }
    bool IsSafe() const { return m_bSafe; }
    void SetSafe(bool safe) { m_bSafe = safe; }
    bool IsNextToSafe() const { return m_bNextToSafe; }
    void SetNextToSafe(bool nextToSafe) { m_bNextToSafe = nextToSafe; }
    ObjectHandle GetPrevious() const { return m_previous; }
    ObjectHandle GetNext() const { return m_next; }
    // previous.next = next's object, next.previous = previous's object; each side only when it is a pool.
    static void Link(Object* previous, Object* next);

private:
    State m_state = Spent;
    float m_fBurnTime = 0.0f;
    float m_fWidth = -1.0f;
    ObjectHandle m_robot;
    bool m_bSafe = false;
    bool m_bNextToSafe = false;
    ObjectHandle m_previous;
    ObjectHandle m_next;
};

} // namespace Kestrum
