#pragma once

#include <cstdint>

namespace Kestrum {

// The process-wide limits on robot death effects, one set per kind (0 robot bits, 1 ragdolls), read by the
// load-balancing component; each SetLimits replaces the kind's earlier values.
class RobotDeathEffectLoadBalancingComponent {
public:
    static constexpr std::uint32_t KindCount = 2;

    struct Limits {
        std::uint32_t hardCap = 0;
        std::uint32_t softCap = 0;
        float lifetimeSpeedUpFactor = 1.0f;
    };

    // A kind outside 0 and 1 is ignored.
    static void SetLimits(std::uint32_t kind, std::uint32_t hardCap, std::uint32_t softCap, float lifetimeSpeedUpFactor);
    // The default limits for a kind outside 0 and 1.
    static Limits GetLimits(std::uint32_t kind);
    // Whether the kind may make that many more pieces in the frame: at most its soft cap of pieces a frame, and
    // never more than its hard cap at once (0: no cap). An allowed request counts against the frame.
    static bool AllowEffect(std::uint32_t kind, std::uint32_t pieces, std::uint32_t frame);
};

} // namespace Kestrum
