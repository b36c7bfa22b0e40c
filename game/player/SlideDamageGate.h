#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector3D.h"
#include "core/memory/MemoryBudgets.h"

#include <cstdint>

namespace Kestrum {

class Object;
class Player;

// The host's judgement of the slide damage a client asks for on damageable geometry: the host's copy of the
// sliding player has to be sliding (or have just slid) close to the geometry, and the hits one player lands
// are held to the pace a slide can deal them. Refusals are counted and logged at most once a second.
class SlideDamageGate {
public:
    enum Verdict : std::uint32_t {
        Accepted,
        // The call itself: another machine's player, a value out of range.
        Malformed,
        NotSliding,
        TooFar,
        TooOften,
        VerdictCount
    };

    // Within this many seconds only one hit of a player on one piece of geometry is taken.
    static constexpr double SameTargetInterval = 0.25;
    // Each player's hits on any geometry: a burst of this many, refilled at this many per second.
    static constexpr float HitBurst = 4.0f;
    static constexpr float HitsPerSecond = 4.0f;
    // The host's copy of a player trails its owner by the moves in flight: the reach allows the distance the
    // fastest slide covers in this time, on top of the player's own size.
    static constexpr float LagSeconds = 0.25f;
    static constexpr float BodyReach = 150.0f;
    // Players and pieces of geometry remembered at once; the oldest goes first.
    static constexpr std::uint32_t MaxRecords = 64;

    // The one gate of the host.
    static SlideDamageGate& GetShared();

    // The pace check alone, at the time now in seconds: Accepted (and the hit counted) or TooOften.
    Verdict Pace(std::uint32_t sourceId, std::uint64_t targetId, double now);
    // Counts the refusal and logs it when no line went out in the last second; says what it logged.
    bool Refuse(Verdict verdict, std::uint32_t sourceId, double now);

    std::uint32_t GetRefusedCount() const { return m_uRefused; }
    std::uint32_t GetRefusedCount(Verdict verdict) const
    {
        return verdict < VerdictCount ? m_auRefusedBy[verdict] : 0u;
    }
    std::uint32_t GetLoggedCount() const { return m_uLogged; }
    void Reset();

    // Whether the host's copy of the player is in its slide, in the bounce that ends one, in the cooldown after
    // one, or has a slide among the moves it has received and not yet played.
    static bool HasSlidRecently(const Player& player);
    // How far the point is from the geometry: from its physics bounds, else its bounds, else its position.
    static float DistanceToGeometry(const Vector3D& point, const Object& geometry);
    // The distance within which the player may reach geometry with a slide.
    static float GetReach(const Player& player);
    static const char* GetVerdictName(Verdict verdict);
    // The seconds of the game's timer.
    static double Now();

private:
    struct TargetRecord {
        std::uint32_t source = 0;
        std::uint64_t target = 0;
        double time = 0.0;
    };
    struct SourceRecord {
        std::uint32_t source = 0;
        float tokens = HitBurst;
        double time = 0.0;
    };

    SourceRecord& FindSource(std::uint32_t sourceId, double now);

    Vector<TargetRecord, MemoryBudgets::Game> m_aTargets;
    Vector<SourceRecord, MemoryBudgets::Game> m_aSources;
    std::uint32_t m_uRefused = 0;
    std::uint32_t m_auRefusedBy[VerdictCount] = {};
    std::uint32_t m_uLogged = 0;
    std::uint32_t m_uRefusedSinceLine = 0;
    double m_fLastLine = -1.0;
};

} // namespace Kestrum
