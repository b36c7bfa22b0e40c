/*
 * Moves an object along a curve while players ride on it and ends the ride when told to. On the
 * authority, Tick clears riders who let go, counts the rest, turns the count into a speed through
 * UpdateSpeed and hands the new progress to SetProgress, which places the object on the curve.
 * Progress is a share from 0 to 1, and speeds are shares of the path per second, so neither
 * depends on the curve's length. LoadSettings has to run before OnPostLoad, which needs the path
 * name and the time limit. Both endings go through Stop, after which Tick no longer advances the
 * cart.
 */
#include "game/level/CaravanComponent.h"

#include "core/math/NurbsCurve.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/level/LevelEventLists.h"
#include "game/level/PlayerInteractionComponent.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/scene/SceneManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// Gives null both when the handle resolves to no object and when the object's game component is
// not a Player, so callers need one test only.
Player* CaravanRiderOf(const ObjectHandle handle)
{
    Object* const object = handle.GetPtr();
    return object ? dynamic_cast<Player*>(object->GetGameComponent()) : nullptr;
}

const char* CaravanOwnerName(const Object* owner)
{
    return owner ? owner->GetName().CStr() : "";
}

} // namespace

CaravanComponent::CaravanComponent() = default;

CaravanComponent::~CaravanComponent()
{
    // Balances the registrations made in LoadSettings or CloneGameComponent; each instance
    // releases exactly the lists it holds.
    ReleaseEventNames(m_completedEvents);
    ReleaseEventNames(m_failureEvents);
}

HString CaravanComponent::GetTypeName() const
{
    static const HString name("CaravanComponent");
    return name;
}

GameComponent* CaravanComponent::CloneGameComponent() const
{
    auto* const copy = new (MemoryBudgets::Game) CaravanComponent();
    // Only settings are copied. Riders, progress, timers and the active flag start fresh, and the
    // curve pointer stays null until the copy's own OnPostLoad looks the path up in its scene.
    for (std::uint32_t place = 0; place < PlaceCount; ++place) {
        copy->m_places[place] = m_places[place];
        copy->m_speeds[place] = m_speeds[place];
    }
    copy->m_pathName = m_pathName;
    copy->m_totalTime = m_totalTime;
    copy->m_accelerationDuration = m_accelerationDuration;
    copy->m_decelerationDuration = m_decelerationDuration;
    copy->m_completedEffect = m_completedEffect;
    copy->m_failureEffect = m_failureEffect;
    copy->m_completedEvents = m_completedEvents;
    copy->m_failureEvents = m_failureEvents;
    // The copy's destructor releases these names, so the copy needs registrations of its own;
    // without them it would give up those of the original.
    RegisterEventNames(copy->m_completedEvents);
    RegisterEventNames(copy->m_failureEvents);
    return copy;
}

void CaravanComponent::BeginShutdown()
{
    // Riders still on the cart when the level goes are let go here, not left hanging on a dying object.
    for (ObjectHandle& rider : m_riders) {
        // Only the authority detaches the player, but the handle is cleared on every machine.
        if (Player* const player = CaravanRiderOf(rider); player && GameServices::IsAuthority())
            player->DetachFromObject();
        rider = ObjectHandle();
    }
    GameComponent::BeginShutdown();
}

void CaravanComponent::LoadSettings(const IniSection& section)
{
    GameComponent::LoadSettings(section);
    section.GetValue(String("Path"), m_pathName);

    Vector<float, MemoryBudgets::Game> durations;
    ReadLevelNumberList(section, String("TotalPathTravelDuration"), durations);
    // Holds the latest duration, so a list shorter than four fills the remaining places with its
    // last entry. "20, 10" gives speeds of 0.05, 0.1, 0.1 and 0.1. An entry that is not finite or
    // is below Epsilon becomes 1 second, and an absent list gives 1 second for every rider count.
    float last = 1.0f;
    for (std::uint32_t place = 0; place < PlaceCount; ++place) {
        if (place < durations.GetSize())
            last = std::isfinite(durations[place]) && durations[place] >= Epsilon ? durations[place] : 1.0f;
        // Seconds for the whole path become path shares per second. The check above keeps the
        // divisor at Epsilon or more, so this never divides by zero.
        m_speeds[place] = 1.0f / last;
    }

    // A missing key or a non-finite number keeps the value already there. Negative durations do
    // pass; UpdateSpeed then sees a timer that is not above zero and skips the ramp.
    const auto readSeconds = [&section](const char* key, float& value) {
        float read = value;
        if (section.GetValue(String(key), read) && std::isfinite(read))
            value = read;
    };
    readSeconds("AccelerationDuration", m_accelerationDuration);
    readSeconds("DecelerationDuration", m_decelerationDuration);
    readSeconds("TotalTime", m_totalTime);

    const auto readEvents = [&section, this](const char* key, EventNameList& events) {
        // The old names are released while the list still holds them, so loading twice leaves no
        // registration behind. If the key is missing, the list ends up empty rather than keeping
        // its earlier events.
        ReleaseEventNames(events);
        events.Clear();
        Vector<String, MemoryBudgets::Game> names;
        if (!ReadLevelNameList(section, String(key), names))
            return;
        for (const String& name : names) {
            if (!name.IsEmpty())
                events.PushBack(QualifyEventName(name, GetOwner()));
        }
        // Registered once the list is complete, so that the names released later are the same
        // ones.
        RegisterEventNames(events);
    };
    readEvents("CompletedEvents", m_completedEvents);
    readEvents("FailureEvents", m_failureEvents);

    String effect;
    if (section.GetValue(String("CompletedEffect"), effect))
        m_completedEffect.LoadFromString(effect);
    if (section.GetValue(String("FailureEffect"), effect))
        m_failureEffect.LoadFromString(effect);

    Vector<String, MemoryBudgets::Game> places;
    if (ReadLevelNameList(section, String("PlayerAttachments"), places)) {
        // All or nothing: a list of any other length is reported and changes no place, so loaded
        // and default places never mix.
        if (places.GetSize() == PlaceCount) {
            for (std::uint32_t place = 0; place < PlaceCount; ++place)
                m_places[place].Load(places[place]);
        } else {
            std::fprintf(stderr, "Caravan: \"%s\" has %u player attachments, not %u; the default places stay\n",
                         CaravanOwnerName(GetOwner()), places.GetSize(), PlaceCount);
        }
    }
}

OnlineComponent* CaravanComponent::GetOnline() const
{
    const Object* const owner = GetOwner();
    return owner ? dynamic_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
}

void CaravanComponent::OnPostLoad()
{
    GameComponent::OnPostLoad();
    Object* const owner = GetOwner();
    if (!owner)
        return;
    // Looked up afresh on each load. Without a scene, a name or a matching curve it stays null,
    // and SetProgress then keeps the number but moves nothing.
    m_path = nullptr;
    if (const auto* const scene = dynamic_cast<const SceneManager*>(owner->GetOwner()); scene && !m_pathName.IsEmpty())
        m_path = scene->FindCurve(m_pathName, owner->GetPath(), false);
    // The same knot that SetProgress uses for progress 0, so the first step of the ride starts
    // from here without a jump.
    if (m_path && m_path->GetSampleCount() > 0)
        owner->SetPosition(m_path->GetSampledPosition(m_path->GetKnot(m_path->GetOrder() - 1)));
    else if (!m_pathName.IsEmpty())
        std::fprintf(stderr, "Caravan: \"%s\" path \"%s\" names no curve; the cart stays where it is\n",
                     owner->GetName().CStr(), m_pathName.CStr());

    if (OnlineComponent* const online = GetOnline()) {
        online->SetRestoreOrientation(true);
        online->SetSnapOnTeleport(true);
    }
    LevelService* const level = GameServices::Level();
    // The level service and its tracker are both optional; without them the cart still runs, but
    // nobody is told its progress.
    if (CaravanTracker* const tracker = level ? level->GetCaravanTracker() : nullptr) {
        tracker->SetCaravan(owner);
        tracker->SetTimeLimit(m_totalTime);
    }
}

std::uint32_t CaravanComponent::CountRiders() const
{
    // Counts handles that are valid without checking that they belong to players. In Tick,
    // DropRiders runs first and has already cleared those that do not.
    std::uint32_t riders = 0;
    for (const ObjectHandle& rider : m_riders)
        riders += rider.IsValid() ? 1u : 0u;
    return riders;
}

bool CaravanComponent::OnPlayerInteract(const ObjectHandle handle)
{
    if (!m_active)
        return false;
    Player* const player = CaravanRiderOf(handle);
    Object* const owner = GetOwner();
    if (!player || !owner)
        return true;
    std::uint32_t free = PlaceCount;
    // One pass finds both the first free place and a player who already rides. It must not stop at
    // the first gap: with place 0 empty and the player on place 1, stopping early would seat the
    // same player twice.
    for (std::uint32_t place = 0; place < PlaceCount; ++place) {
        if (m_riders[place] == handle)
            return true;
        if (free == PlaceCount && !m_riders[place].IsValid())
            free = place;
    }
    if (free == PlaceCount) {
        std::fprintf(stderr, "Caravan: \"%s\" has no free place for player %d\n", owner->GetName().CStr(),
                     player->GetPlayerID());
        return true;
    }
    // The index of the place, not the order of arrival, selects the bone and offsets, so a
    // newcomer takes over the seat of whoever left it.
    m_riders[free] = handle;
    const AttachedObjectSettings& place = m_places[free];
    player->AttachToObject(*owner, place.targetBone, place.positionOffset, place.rotationOffset,
                           String("CaravanAttachment"));
    std::fprintf(stderr, "Caravan: player %d rides \"%s\"\n", player->GetPlayerID(), owner->GetName().CStr());
    return true;
}

// Runs before the count in Tick, so a player who lets go no longer adds to the speed of that same
// frame. A handle that is invalid or leads to no Player is emptied without a detach; a player who
// still wants to stay is left alone.
void CaravanComponent::DropRiders()
{
    for (ObjectHandle& rider : m_riders) {
        if (!rider.IsValid()) {
            rider = ObjectHandle();
            continue;
        }
        Player* const player = CaravanRiderOf(rider);
        if (!player) {
            rider = ObjectHandle();
        } else if (!player->WantsToStayAttached()) {
            player->DetachFromObject();
            std::fprintf(stderr, "Caravan: player %d lets go of \"%s\"\n", player->GetPlayerID(),
                         CaravanOwnerName(GetOwner()));
            rider = ObjectHandle();
        }
    }
}

// The timers hold the seconds left of a ramp. A ramp starts only when the rider count leaves or
// reaches zero, which m_previousRiders reveals, and starting one timer zeroes the other. A change
// from one rider to three starts no new ramp; only the base speed changes.
float CaravanComponent::UpdateSpeed(const std::uint32_t riders, const float seconds)
{
    // A negative or non-finite frame time counts as 0, so it can neither lengthen a ramp nor turn
    // a timer into NaN.
    const float dt = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    // The timers run down before a new ramp is set, so a fresh ramp does not lose this frame's
    // time.
    if (m_accelerationTimer > 0.0f)
        m_accelerationTimer -= dt;
    if (m_decelerationTimer > 0.0f)
        m_decelerationTimer -= dt;

    if (riders > 0 && m_previousRiders == 0) {
        float share = 1.0f;
        if (m_decelerationTimer > 0.0f)
            share = m_decelerationDuration > Epsilon ? m_decelerationTimer / m_decelerationDuration : 1.0f;
        m_accelerationTimer = m_accelerationDuration * share;
        m_decelerationTimer = 0.0f;
    } else if (riders == 0 && m_previousRiders > 0) {
        // If the cart was still speeding up, the slowdown begins at the share of speed reached.
        // With 0.5 s left of a 2 s acceleration the share is 0.75; a 4 s deceleration then starts
        // with 3 s left, which again yields 0.75 of the base speed.
        float share = 1.0f;
        if (m_accelerationTimer > 0.0f)
            share = m_accelerationDuration > Epsilon ? 1.0f - m_accelerationTimer / m_accelerationDuration : 1.0f;
        m_decelerationTimer = m_decelerationDuration * share;
        m_accelerationTimer = 0.0f;
    }
    // Stored after both comparisons; written earlier, it would hide the change that starts a ramp.
    m_previousRiders = riders;

    // GetSpeed answers 0 for no riders and for more than PlaceCount, hence the two limits. An
    // empty cart rolls out at the one-rider speed, however many let go; a plain lookup with 0
    // would stop it dead.
    const float base = GetSpeed(riders > 0 ? std::min(riders, PlaceCount) : 1u);
    if (riders > 0) {
        // The Epsilon test guards the division, and a zero duration means full speed at once. With
        // 1.5 s left of 2 s the cart moves at a quarter of its base speed.
        if (m_accelerationTimer > 0.0f && m_accelerationDuration > Epsilon)
            return base * (1.0f - m_accelerationTimer / m_accelerationDuration);
        return base;
    }
    if (m_decelerationTimer > 0.0f && m_decelerationDuration > Epsilon)
        return base * m_decelerationTimer / m_decelerationDuration;
    return 0.0f;
}

void CaravanComponent::Tick(const float seconds)
{
    GameComponent::Tick(seconds);
    if (m_active && GameServices::IsAuthority()) {
        DropRiders();
        const float speed = UpdateSpeed(CountRiders(), seconds);
        // A cart at rest skips SetProgress, so its position is not written again.
        if (speed > 0.0f)
            SetProgress(m_progress + speed * (std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f));
        // Truncated to whole tenths so the log gets a line per tenth and not per frame: 0.37 gives
        // 3 and prints 30%.
        const std::int32_t tenth = static_cast<std::int32_t>(m_progress * 10.0f);
        if (tenth != m_loggedTenth) {
            m_loggedTenth = tenth;
            std::fprintf(stderr, "Caravan: progress %d%%\n", tenth * 10);
        }
        LevelService* const level = GameServices::Level();
        if (CaravanTracker* const tracker = level ? level->GetCaravanTracker() : nullptr)
            tracker->SetProgress(m_progress);
    }
    // Outside the authority branch, so it also runs on clients and after the ride has ended.
    if (OnlineComponent* const online = GetOnline())
        online->ApplyServerPosition(seconds, 0);
}

void CaravanComponent::SetProgress(const float progress)
{
    const float previous = m_progress;
    // A non-finite value becomes 0, which counts as a move back to the start if the cart had
    // already left it.
    m_progress = std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f;
    // Lowered together with the progress, so the next Tick does not log the fall itself; after a
    // reset to 0 the next line is the one for 10%.
    if (m_progress < previous)
        m_loggedTenth = static_cast<std::int32_t>(m_progress * 10.0f);
    Object* const owner = GetOwner();
    if (!owner || !m_path || m_path->GetSampleCount() == 0 || m_path->GetKnotCount() == 0)
        return;
    // Progress is spread over the parameter range between these two knots, not over distance. With
    // order 4 and knots 0, 0, 0, 0, 1, 2, 2, 2, 2 the range is 0 to 2, so progress 0.25 samples at
    // 0.5.
    const float first = m_path->GetKnot(m_path->GetOrder() - 1);
    const float last = m_path->GetKnot(m_path->GetKnotCount() - 1);
    const Vector3D position = m_path->GetSampledPosition(first + (last - first) * m_progress);
    if (!position.IsFinite())
        return;
    // Taken before the owner moves, since it needs the old position. The physics actor is shifted
    // by the same amount instead of being set to the curve point, which preserves any offset
    // between the two.
    const Vector3D move = position - owner->GetPosition();
    owner->SetPosition(position);
    if (auto* const actor = dynamic_cast<PhysXActorComponent*>(owner->GetPhysXActorComponent()))
        actor->SetPosition(actor->GetPosition() + move);
    // Put back to the start: a jump, not a journey.
    if (m_progress < previous) {
        if (OnlineComponent* const online = GetOnline()) {
            online->Reset();
            online->Teleported();
        }
    }
}

void CaravanComponent::Stop(const EventNameList& events, const EffectSettings& effect, const char* const outcome)
{
    // Cleared first: from here OnPlayerInteract refuses new riders and Tick stops advancing.
    // Nothing in this class sets it again.
    m_active = false;
    // The ride is over: the riders get off here and the clients hear it from the players' own calls.
    for (ObjectHandle& rider : m_riders) {
        if (Player* const player = CaravanRiderOf(rider); player && GameServices::IsAuthority())
            player->DetachFromObject();
        rider = ObjectHandle();
    }
    m_previousRiders = 0;
    Object* const owner = GetOwner();
    if (owner) {
        if (PlayerInteractionComponent* const interaction = PlayerInteractionComponent::FindOn(*owner))
            interaction->SetEnabled(false);
    }
    std::fprintf(stderr, "Caravan: \"%s\" %s at %d%%\n", CaravanOwnerName(owner), outcome,
                 static_cast<int>(m_progress * 100.0f));
    // The events need no owner, the effect does. Each call triggers both, so the caller should end
    // a ride once.
    TriggerEventNames(events);
    if (EffectService* const effects = GameServices::Effects(); effects && owner && effect.IsValid())
        effects->StartEffectOnObject(effect, owner, 4);
}

void CaravanComponent::OnCompleted()
{
    Stop(m_completedEvents, m_completedEffect, "arrived");
}

void CaravanComponent::OnFailed()
{
    Stop(m_failureEvents, m_failureEffect, "failed");
}

CaravanComponent* CaravanComponent::FindOn(const Object& object)
{
    return dynamic_cast<CaravanComponent*>(object.GetGameComponent());
}

} // namespace Kestrum
