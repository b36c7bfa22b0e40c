/*
 * Judges the slide hits asked of the host by pace, recent movement and distance, and keeps count
 * of the refusals. Pace works on two bounded lists, one of player and target pairs and one of
 * players with their hit allowance, while Refuse keeps the counters and the log's own clock. The
 * movement and distance helpers are static and read just the player and the geometry, so they can
 * be asked in any order without using up a hit.
 */
#include "game/player/SlideDamageGate.h"

#include "core/math/AABB.h"
#include "core/objects/Object.h"
#include "core/threads/GameTimer.h"
#include "game/player/MovementStateManager.h"
#include "game/player/Player.h"
#include "game/player/PlayerNetMovement.h"
#include "game/settings/PlayerSettings.h"
#include "world/physics/PhysXActorComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// The distance from the point to the box; 0 inside it.
float DistanceToBox(const Vector3D& point, const AABB& box)
{
    // On each axis at most one difference is positive, and 0 stands for being between the faces.
    // For a box from 0 to 10 the point (13, 14, 5) gives 3, 4 and 0, a distance of 5.
    const float x = std::max({box.min.x - point.x, 0.0f, point.x - box.max.x});
    const float y = std::max({box.min.y - point.y, 0.0f, point.y - box.max.y});
    const float z = std::max({box.min.z - point.z, 0.0f, point.z - box.max.z});
    return std::sqrt(x * x + y * y + z * z);
}

// A slide, the bounce off what it hit, or a slide being started.
bool IsSlideMove(const PlayerMove& move)
{
    return move.movementState == static_cast<std::uint8_t>(MovementStateType::Slide) ||
           move.movementState == static_cast<std::uint8_t>(MovementStateType::StunnedSlide) ||
           (move.actionFlags & MoveActionSlide) != 0;
}

// Makes room for one more record by dropping the one least recently used.
template <typename Records>
void EraseOldestWhenFull(Records& records, const std::size_t capacity)
{
    // At 64 of 64 records one goes and the caller's new one brings the list back to 64. Among
    // equal times the earliest in the list goes.
    if (records.GetSize() < capacity)
        return;
    auto oldest = records.Begin();
    for (auto record = records.Begin(); record != records.End(); ++record) {
        if (record->time < oldest->time)
            oldest = record;
    }
    records.Erase(oldest);
}

} // namespace

SlideDamageGate& SlideDamageGate::GetShared()
{
    static SlideDamageGate gate;
    return gate;
}

double SlideDamageGate::Now()
{
    return GameTimer::GetInstance().GetMillisecondsSinceStart() / 1000.0;
}

void SlideDamageGate::Reset()
{
    m_aTargets.Clear();
    m_aSources.Clear();
    m_uRefused = 0;
    for (std::uint32_t& count : m_auRefusedBy)
        count = 0;
    m_uLogged = 0;
    m_uRefusedSinceLine = 0;
    // A negative time means no line has gone out yet, so the next refusal is logged at once.
    m_fLastLine = -1.0;
}

// A new player starts with a full allowance and no elapsed time. The reference points into
// m_aSources and is good until that list changes; bringing the record's time up to date is left to
// Pace.
SlideDamageGate::SourceRecord& SlideDamageGate::FindSource(const std::uint32_t sourceId, const double now)
{
    for (SourceRecord& record : m_aSources) {
        if (record.source == sourceId)
            return record;
    }
    EraseOldestWhenFull(m_aSources, MaxRecords);
    SourceRecord record;
    record.source = sourceId;
    record.time = now;
    m_aSources.PushBack(record);
    return m_aSources.Back();
}

SlideDamageGate::Verdict SlideDamageGate::Pace(const std::uint32_t sourceId, const std::uint64_t targetId,
                                               const double now)
{
    // The pointer into m_aTargets stays usable because that list is changed below just when no
    // record was found.
    TargetRecord* last = nullptr;
    for (TargetRecord& record : m_aTargets) {
        if (record.source == sourceId && record.target == targetId)
            last = &record;
    }
    // A clock that went back (a restarted timer) starts the pace afresh.
    if (last && now >= last->time && now - last->time < SameTargetInterval)
        return TooOften;
    // A repeat refused above costs no allowance and moves no time, so the interval runs from the
    // last accepted hit.
    SourceRecord& source = FindSource(sourceId, now);
    const double elapsed = now > source.time ? now - source.time : 0.0;
    // An empty allowance is back at 2 hits after half a second (0.5 * 4) and stops growing at 4.
    source.tokens = std::min(HitBurst, source.tokens + static_cast<float>(elapsed) * HitsPerSecond);
    // The time moves on even if the hit is refused next; otherwise the same seconds would be
    // credited twice.
    source.time = now;
    if (source.tokens < 1.0f)
        return TooOften;
    source.tokens -= 1.0f;
    if (last) {
        last->time = now;
        return Accepted;
    }
    EraseOldestWhenFull(m_aTargets, MaxRecords);
    TargetRecord record;
    record.source = sourceId;
    record.target = targetId;
    record.time = now;
    m_aTargets.PushBack(record);
    return Accepted;
}

bool SlideDamageGate::Refuse(const Verdict verdict, const std::uint32_t sourceId, const double now)
{
    ++m_uRefused;
    if (verdict < VerdictCount)
        ++m_auRefusedBy[verdict];
    ++m_uRefusedSinceLine;
    // Refusals at 10.0, 10.4 and 11.0 seconds give two lines: the first at once, and the one at
    // 11.0 reporting 2. A clock that went back logs straight away.
    if (m_fLastLine >= 0.0 && now >= m_fLastLine && now - m_fLastLine < 1.0)
        return false;
    std::fprintf(stderr, "Abilities: slide damage from %u refused (%s); %u refused since the last line, %u in all\n",
                 sourceId, GetVerdictName(verdict), m_uRefusedSinceLine, m_uRefused);
    m_fLastLine = now;
    m_uRefusedSinceLine = 0;
    ++m_uLogged;
    return true;
}

bool SlideDamageGate::HasSlidRecently(const Player& player)
{
    if (player.IsSliding() || player.IsInMovementState(MovementStateType::StunnedSlide) ||
        player.GetSlideCooldown() > 0.0f)
        return true;
    // The hit can arrive before the host has played the move that starts the slide, so the waiting
    // moves count too.
    for (std::uint32_t index = 0; index < player.GetPendingMoveCount(); ++index) {
        if (IsSlideMove(player.GetPendingMove(index)))
            return true;
    }
    return false;
}

float SlideDamageGate::DistanceToGeometry(const Vector3D& point, const Object& geometry)
{
    if (const auto* const actor = static_cast<const PhysXActorComponent*>(geometry.GetPhysXActorComponent())) {
        const AABB bounds = actor->GetWorldBounds();
        // Bounds that are not valid would give a meaningless distance, so the next source is
        // tried.
        if (bounds.IsValid())
            return DistanceToBox(point, bounds);
    }
    if (geometry.GetBounds().IsValid())
        return DistanceToBox(point, geometry.GetBounds());
    return (point - geometry.GetPosition()).Length();
}

float SlideDamageGate::GetReach(const Player& player)
{
    const PlayerSettings* const settings = player.GetSettings();
    float speed = settings ? std::max(settings->maxSlideDashGroundSpeed, settings->maxSlideDashLaunchSpeed) : 0.0f;
    // An infinite speed would put any geometry within reach, so unusable values leave the body
    // reach alone. A speed of 1000 gives 150 + 1000 * 0.25 = 400.
    if (!std::isfinite(speed) || speed < 0.0f)
        speed = 0.0f;
    return BodyReach + speed * LagSeconds;
}

const char* SlideDamageGate::GetVerdictName(const Verdict verdict)
{
    switch (verdict) {
    case Accepted:
        return "accepted";
    case Malformed:
        return "not a call its player's machine could make";
    case NotSliding:
        return "the player is not sliding";
    case TooFar:
        return "the player is too far from the geometry";
    case TooOften:
        return "more hits than slides deal";
    case VerdictCount:
        break;
    }
    return "unknown";
}

} // namespace Kestrum
