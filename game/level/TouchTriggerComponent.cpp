/*
 * Turns physics contact reports into trigger firings. A report enters through OnTrigger and goes
 * to Touch, which drops objects of the wrong type, records players in two lists of handles and may
 * fire the local events. CanTrigger then compares the lists with the number of local users, and
 * ClientActivate fires and empties both lists, so the players have to be recorded again for the
 * next firing. With the all-inside rule, Tick also empties the inside list, so that list depends
 * on fresh reports.
 */
#include "game/level/TouchTriggerComponent.h"

#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "engine/SessionInterface.h"
#include "game/characters/Character.h"
#include "game/player/Player.h"
#include "online/NetworkManager.h"
#include "world/components/LevelComponentFactory.h"
#include "world/physics/PhysXActorComponent.h"

#include <cstdio>

namespace Kestrum {

TouchTriggerComponent::TouchTriggerComponent()
    : TriggerComponentBase(ComponentTypes::TouchTrigger, String("TouchTrigger"))
{
}

TouchTriggerComponent::~TouchTriggerComponent()
{
    ReleaseEventNames(m_localEvents);
}

void TouchTriggerComponent::LoadSettings(const IniSection& section)
{
    EventNameList touchEvents;
    if (section.GetValue(String("TouchTriggeredEvents"), touchEvents))
        ReplaceTriggeredEvents(touchEvents);
    TriggerComponentBase::LoadSettings(section);
    std::int32_t limit = 0;
    if (section.GetValue(String("TouchMaxTriggerCount"), limit))
        SetMaxTriggerCount(limit);
    double cooldown = 0.0;
    if (section.GetValue(String("TouchCooldown"), cooldown))
        SetTriggerCooldown(cooldown);

    EventNameList localEvents;
    if (section.GetValue(String("LocalEvents"), localEvents)) {
        EventNameList qualified;
        for (const String& name : localEvents)
            qualified.PushBack(QualifyEventName(name, GetOwner()));
        // The old names are released only after the new ones are registered, which matters to a
        // name in both lists when settings load again. The qualified names are the ones kept, so
        // the later release gets the same names as the registration.
        RegisterEventNames(qualified);
        ReleaseEventNames(m_localEvents);
        m_localEvents = qualified;
    }
    section.GetValue(String("RequireAllPlayersToActivate"), m_requireAllPlayers);
    section.GetValue(String("RequireAllPlayersInsideToActivate"), m_requireAllPlayersInside);
    String type;
    if (section.GetValue(String("CollisionType"), type)) {
        if (type == "RobotOnly")
            m_iCollisionType = RobotOnly;
        else if (type == "PlayerAndRobot")
            m_iCollisionType = PlayerAndRobot;
        else
            m_iCollisionType = PlayerOnly;
    }
    // Comes last because NeedsTick depends on the all-inside flag read above.
    UpdateOwnerTickState();
}

void TouchTriggerComponent::OnPostLoad()
{
    TriggerComponentBase::OnPostLoad();
    ResetTriggerState();
    Object* const owner = GetOwner();
    if (!owner)
        return;
    owner->SetHidden(true);
    // An owner without a physics actor is still hidden, but no trigger is set up for it here.
    if (auto* const actor = static_cast<PhysXActorComponent*>(owner->GetPhysXActorComponent())) {
        actor->MakeTrigger();
        actor->SetCollisionGroup(TriggerCollisionGroup);
    }
}

bool TouchTriggerComponent::NeedsTick() const
{
    return m_requireAllPlayersInside;
}

void TouchTriggerComponent::Tick(const float)
{
    // Stays must be reported anew after each tick. With two local users, one stay report gives a
    // count of 1 and the second gives 2, which meets the rule; if one player has left, the count
    // stops at 1.
    if (m_requireAllPlayersInside)
        Empty(m_inside);
}

bool TouchTriggerComponent::Admits(const Object& other) const
{
    switch (other.GetObjectType()) {
    case ObjectType_Player:
        return m_iCollisionType == PlayerOnly || m_iCollisionType == PlayerAndRobot;
    case ObjectType_Robot:
        return m_iCollisionType == RobotOnly || m_iCollisionType == PlayerAndRobot;
    default:
        return false;
    }
}

void TouchTriggerComponent::OnTrigger(Object* const other, const std::uint32_t flags)
{
    Touch(other, flags);
}

bool TouchTriggerComponent::Touch(Object* const other, const std::uint32_t flags)
{
    // Robots pass this check when the collision type allows them but are never recorded, so their
    // touches leave both player counts as they are.
    if (!other || !Admits(*other))
        return false;
    if (other->GetObjectType() == ObjectType_Player) {
        const ObjectHandle handle = other->GetHandle();
        if ((flags & Enter) != 0) {
            // True only when this entry put the player in the touched list; a player already
            // there, or one who finds all four places taken, gives false.
            const bool recordedNow = handle.IsValid() && !Contains(m_touched, handle) && Record(m_touched, handle);
            // A player seen before (or a fifth one) counts as inside; a new one only by its stay reports.
            if (!recordedNow && m_requireAllPlayersInside)
                Record(m_inside, handle);
            const auto* const character = dynamic_cast<const Character*>(other->GetGameComponent());
            const std::int32_t limit = GetMaxTriggerCount();
            // A limit of zero or less means no limit. With a limit of 2, the counts 0 and 1 pass
            // and a third entry fires no local events. The limit is the trigger's own, but local
            // firings are counted separately.
            if (character && character->IsLocalPlayer() && (limit <= 0 || m_localEventCount < limit))
                FireLocalEvents();
        } else if (m_requireAllPlayersInside && (flags & Stay) != 0) {
            Record(m_inside, handle);
        }
    }
    // Every report about an admitted object gets here, a leave or a stay included, so the trigger
    // need not fire on the entry itself.
    if (!CanTrigger())
        return false;
    ClientActivate();
    return true;
}

std::uint32_t TouchTriggerComponent::CountLocalUsers()
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    if (const SessionInterface* const session = network ? network->GetSession() : nullptr)
        return session->CountLocalPlayerUsers();
    std::uint32_t local = 0;
    for (std::uint32_t slot = 0; slot < MaxPlayers; ++slot) {
        const Player* const player = Player::FindBySlot(slot);
        local += player && player->IsLocalPlayer() ? 1u : 0u;
    }
    return local;
}

bool TouchTriggerComponent::CanTrigger() const
{
    // The users are counted only when a player rule is on. Each rule wants an exact match: with
    // two local users, one valid handle or three both refuse. With both rules on, both lists must
    // match.
    if (m_requireAllPlayers || m_requireAllPlayersInside) {
        const std::uint32_t localUsers = CountLocalUsers();
        if (m_requireAllPlayers && CountValid(m_touched) != localUsers)
            return false;
        if (m_requireAllPlayersInside && CountValid(m_inside) != localUsers)
            return false;
    }
    return TriggerComponentBase::CanTrigger();
}

void TouchTriggerComponent::ClientActivate()
{
    TriggerComponentBase::ClientActivate();
    const Object* const owner = GetOwner();
    std::fprintf(stderr, "Level: trigger \"%s\" fired\n", owner ? owner->GetShortName().CStr() : "");
    Empty(m_touched);
    Empty(m_inside);
}

void TouchTriggerComponent::ResetTriggerState()
{
    m_localEventCount = 0;
    TriggerComponentBase::ResetTriggerState();
}

void TouchTriggerComponent::FireLocalEvents()
{
    // Returning here leaves the count, the last trigger time and both lists untouched when there
    // are no local events.
    if (m_localEvents.IsEmpty())
        return;
    ++m_localEventCount;
    SetLastTriggerTime(GetEngineTime());
    TriggerEventNames(m_localEvents);
    Empty(m_touched);
    Empty(m_inside);
}

std::uint32_t TouchTriggerComponent::CountValid(const PlayerList& list)
{
    std::uint32_t count = 0;
    for (const ObjectHandle handle : list)
        count += handle.IsValid() ? 1u : 0u;
    return count;
}

bool TouchTriggerComponent::Contains(const PlayerList& list, const ObjectHandle handle)
{
    for (const ObjectHandle held : list) {
        // The validity test keeps empty places from matching an invalid handle.
        if (held.IsValid() && held == handle)
            return true;
    }
    return false;
}

bool TouchTriggerComponent::Record(PlayerList& list, const ObjectHandle handle)
{
    if (!handle.IsValid() || Contains(list, handle))
        return false;
    // A place whose handle is no longer valid is reused, so a player who is gone does not block a
    // new one. With four valid handles the list stays as it is and the result is false.
    for (ObjectHandle& place : list) {
        if (!place.IsValid()) {
            place = handle;
            return true;
        }
    }
    return false;
}

void TouchTriggerComponent::Empty(PlayerList& list)
{
    for (ObjectHandle& place : list)
        place = ObjectHandle();
}

Component* TouchTriggerComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<TouchTriggerComponent>(object);
}

} // namespace Kestrum
