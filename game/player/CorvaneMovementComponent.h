#pragma once

#include "world/components/MovementComponent.h"

#include <cstdint>

namespace Kestrum {

namespace Physics {
class Shape;
} // namespace Physics

// The game's movement box for players, robots and moving world geometry: a single box sweep, and the
// movement step, a two-pass collide-and-slide against the shapes around the move with a step-up and a
// ground test. Contacts it meets go to the game components of both objects with code 8.
class CorvaneMovementComponent : public MovementComponent {
public:
    static constexpr float Tolerance = 0.001f;
    static constexpr std::uint32_t ContactCode = 8;
    static constexpr std::uint32_t MaxStaticCandidates = 8;
    static constexpr std::uint32_t MaxDynamicCandidates = 26;
    static constexpr std::uint32_t MaxCandidates = MaxStaticCandidates + MaxDynamicCandidates;

    // What one sweep of the box against one candidate hit; all zero when empty.
    struct MoveHit {
        float t = 0.0f;
        Physics::Shape* shape = nullptr;
        Vector3D point;
        Vector3D normal;
    };

    CorvaneMovementComponent(PhysXScene& scene, const Vector3D& extents);

    // A new component (budget "Game") placed at position; the factory of placed characters and players.
    static MovementComponent* Create(PhysXScene& scene, const Vector3D& position, const Vector3D& extents);

    MovementComponent* CloneMovementComponent() const override;
    // The closest hit of the box (moved by startOffset) swept along motion against the shapes of the
    // groups that belong to a level object other than the owner.
    bool Sweep(Vector3D& normal, ObjectHandle& hitObject, float& distance, const Vector3D& motion,
               std::uint32_t groups, const Vector3D& startOffset) override;
    void Move(const Vector3D& displacement, std::uint32_t groups, bool keepGroundState) override;

    // The candidates the last Move swept against.
    std::uint32_t GetLastCandidateCount() const { return m_uLastCandidateCount; }

private:
    struct Candidates {
        Physics::Shape* shapes[MaxCandidates];
        std::uint32_t count = 0;
    };

    void GatherCandidates(const Vector3D& displacement, std::uint32_t groups, Candidates& candidates) const;
    bool RaisedBoxIsFree(const Candidates& candidates) const;
    // Sweeps the box at centre along motion, stopping a skin width short; gives the move made and the
    // unspent motion projected onto the surface hit.
    void SweepAndSlide(const Candidates& candidates, const Vector3D& centre, const Vector3D& motion, MoveHit& hit,
                       Vector3D& move, Vector3D& rest) const;
    bool GroundTest(const Vector3D& displacement, const Vector3D& moved, const MoveHit& hitA, const MoveHit& hitB);
    void MoveBy(Vector3D motion, bool depth);
    void ReportContact(const MoveHit& hit) const;

    std::uint32_t m_uLastCandidateCount = 0;
};

} // namespace Kestrum
