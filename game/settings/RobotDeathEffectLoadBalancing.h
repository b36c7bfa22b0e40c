#pragma once

#include "core/objects/Component.h"

#include <cstdint>

namespace Kestrum {

enum class RobotDeathEffectKind : std::int32_t {
    RobotBits = 0,
    Ragdolls = 1,
};

// Carried by every robot bit and ragdoll object: keeps the object in its kind's list of live pieces, in creation
// order. Before a robot makes new pieces it asks AllowEffects; the budget holds per kind
// - a hard cap of pieces made per frame: a frame may make pieces while the count made since that frame's first
//   test is at most the hard cap (so a cap of 0 allows only the frame's first batch);
// - a soft cap of live pieces: the first test of a frame that would reach it multiplies the lifetime speed of
//   every live piece of the kind by the speed-up factor, so that they go sooner.
// Main thread only.
class RobotDeathEffectLoadBalancingComponent : public Component {
public:
    static constexpr std::uint32_t KindCount = 2;

    struct Limits {
        std::uint32_t hardCap = 0;
        std::uint32_t softCap = 0;
        float lifetimeSpeedUpFactor = 1.0f;
    };

    // Appends the component to its kind's list and counts it as live and as made this frame. A kind outside 0
    // and 1 joins no list.
    explicit RobotDeathEffectLoadBalancingComponent(std::uint32_t kind);
    // Unlinks the component and counts it out of the live pieces; the frame's count of made pieces stays.
    ~RobotDeathEffectLoadBalancingComponent() override;

    // A kind outside 0 and 1 is ignored; a factor below 1 (or not a number) counts as 1.
    static void SetLimits(std::uint32_t kind, std::uint32_t hardCap, std::uint32_t softCap, float lifetimeSpeedUpFactor);
    // The default limits for a kind outside 0 and 1.
    static Limits GetLimits(std::uint32_t kind);

    // The budget test before a robot makes count pieces of the kind, in the engine's current frame. It does not
    // count the pieces: their components do. False for a kind outside 0 and 1.
    static bool AllowEffects(std::uint32_t kind, std::uint32_t count);
    static bool AllowEffects(std::uint32_t kind, std::uint32_t count, std::uint32_t frame);

    static std::uint32_t GetLiveCount(std::uint32_t kind);
    static std::uint32_t GetCreatedThisFrame(std::uint32_t kind);
    // The kind's oldest live piece; walk on with GetNext.
    static RobotDeathEffectLoadBalancingComponent* GetFirst(std::uint32_t kind);

    std::int32_t GetKind() const { return m_kind; }
    RobotDeathEffectLoadBalancingComponent* GetNext() const { return m_next; }
    RobotDeathEffectLoadBalancingComponent* GetPrevious() const { return m_previous; }

private:
    // Multiplies the lifetime speed of every live piece of the kind; the count of pieces sped up.
    static std::uint32_t SpeedUpLivePieces(std::uint32_t kind, float factor);

    std::int32_t m_kind;
    RobotDeathEffectLoadBalancingComponent* m_next = nullptr;
    RobotDeathEffectLoadBalancingComponent* m_previous = nullptr;
};

} // namespace Kestrum
