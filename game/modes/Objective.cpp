/*
 * Follows one goal of a level by listening to the event manager and announcing progress and
 * success through it. Initialize must run before Activate, because the verb and noun decide which
 * event is joined and which handler gets it. From then on the handlers drive everything: a kill
 * passes a spawner check and raises the count, while an interaction event meets the goal at once.
 * The joined event's id doubles as the "is listening" mark that Activate and Deactivate test. For
 * interactions, a noted list of object handles lets target positions be answered without walking
 * the whole level.
 */
#include "game/modes/Objective.h"

#include "core/events/GameEventManager.h"
#include "core/objects/Component.h"
#include "core/objects/Object.h"
#include "game/level/PlayerInteractionComponent.h"
#include "game/level/SpawnComponent.h"
#include "game/robots/Robot.h"

#include <cstdio>

namespace Kestrum {

namespace {

GameEventManager* ObjectiveEvents()
{
    return GameEventManager::GetInstance();
}

// Checks the event's signature before a handler taking one Robot* is attached: an unknown id, an
// unregistered event, another argument count or another argument type all give false.
bool IsOneRobotEvent(const GameEventManager& events, const std::int32_t id)
{
    const GameEventManager::EventEntry* const entry = events.GetEntry(id);
    return entry && events.IsEventRegistered(id) && entry->argumentCount == 1 &&
           entry->argumentTypes[0] == EventArgumentCode<Robot*>;
}

} // namespace

Objective::~Objective()
{
    Deactivate();
}

void Objective::Initialize(const HString name, const ObjectiveVerb::Value verb, const ObjectiveType::Value type,
                           const HString noun, const std::uint32_t quantity)
{
    m_name = name;
    m_verb.Set(verb);
    m_type.Set(type);
    m_noun = noun;
    m_nounText = String(noun.CStr());
    m_quantity = quantity;
    // Worked out once here, so each kill tests a flag instead of comparing text; "ANY" and "any"
    // both set it.
    m_matchesAnyNoun = m_nounText.CompareASCIICaseInsensitive("Any") == 0;
}

void Objective::SetTexts(const HString howToText, const HString failureText, const HString successText,
                         const bool stringsReferToQuantity)
{
    m_howToText = howToText;
    m_failureText = failureText;
    m_successText = successText;
    m_stringsReferToQuantity = stringsReferToQuantity;
}

void Objective::Activate()
{
    GameEventManager* const events = ObjectiveEvents();
    // A second Activate while joined stops here, so the handler is not added twice and one kill is
    // not counted twice.
    if (!events || m_robotKilledEventId != NoEvent || m_nounText.IsEmpty())
        return;
    if (GetVerb() == ObjectiveVerb::Interact) {
        const std::int32_t id = events->FindEvent(m_nounText);
        if (id < 0 || !events->IsEventRegistered(id)) {
            std::fprintf(stderr, "Objective: \"%s\" waits for \"%s\", which the level does not fire; it cannot be met\n",
                         m_name.CStr(), m_nounText.CStr());
            return;
        }
        // OnInteractEvent takes no arguments, so an event that carries some is not joined. The
        // targets are still noted in that case.
        if (events->GetArgumentCount(id) == 0 && events->AddCallback(id, this, &Objective::OnInteractEvent))
            m_robotKilledEventId = id;
        RefreshTargets();
        return;
    }
    if (GetVerb() != ObjectiveVerb::Kill)
        return;
    std::int32_t id = events->FindEvent(String("RobotKilled"));
    // Registering the event here when it is absent lets the objective listen without depending on
    // who else has set up "RobotKilled" first.
    if (id < 0 || !events->IsEventRegistered(id))
        id = events->RegisterTypedEvent<Robot*>(String("RobotKilled"));
    // The id is kept only once the callback is in place, so Deactivate removes nothing that was
    // not added.
    if (IsOneRobotEvent(*events, id) && events->AddCallback(id, this, &Objective::OnRobotKilled))
        m_robotKilledEventId = id;
}

void Objective::Deactivate()
{
    if (m_robotKilledEventId == NoEvent)
        return;
    if (GameEventManager* const events = ObjectiveEvents()) {
        // The verb picks the handler to remove, so it must still be the one Activate saw; calling
        // Initialize with another verb in between would leave the old callback attached.
        if (GetVerb() == ObjectiveVerb::Kill)
            events->RemoveCallback(m_robotKilledEventId, this, &Objective::OnRobotKilled);
        else
            events->RemoveCallback(m_robotKilledEventId, this, &Objective::OnInteractEvent);
    }
    // Clearing the id allows a later Activate. The kill count and the met flag are left as they
    // are.
    m_robotKilledEventId = NoEvent;
    m_targets.Clear();
}

// Judges a robot by the subtype of the spawner it came from, not by its own tags. A robot without
// a spawner, or whose spawner has no spawn component, does not count even when the noun is "Any".
bool Objective::CountsRobot(const Robot& robot) const
{
    const Object* const spawner = robot.GetSpawner();
    const auto* const spawn =
        spawner ? dynamic_cast<const SpawnComponent*>(spawner->GetComponentByType(ComponentTypes::Spawn)) : nullptr;
    if (!spawn)
        return false;
    return m_matchesAnyNoun || spawn->GetSubType() == m_nounText;
}

void Objective::OnRobotKilled(Robot* const robot)
{
    if (!robot || !CountsRobot(*robot))
        return;
    // Counting goes on after the goal is met, but silently. With a quantity of 3, kills 1 and 2
    // raise progress, kill 3 raises only the met event, and kill 4 just makes the count 4. A
    // quantity of 0 is met by the first counted kill.
    ++m_killCount;
    if (m_isMet)
        return;
    if (m_killCount >= m_quantity) {
        // Set before the event goes out, so a listener that asks IsMet while handling it already
        // gets true.
        m_isMet = true;
        RaiseMet();
    } else {
        RaiseProgress();
    }
}

// Neither the quantity nor an earlier success is looked at, so every firing announces the goal as
// met again.
void Objective::OnInteractEvent()
{
    m_isMet = true;
    RaiseMet();
}

void Objective::RaiseMet()
{
    std::fprintf(stderr, "Objective: \"%s\" met\n", m_name.CStr());
    GameEventManager* const events = ObjectiveEvents();
    if (events && m_objectiveMetEventId != NoEvent)
        events->TriggerEvent(m_objectiveMetEventId, m_name);
}

void Objective::RaiseProgress()
{
    std::fprintf(stderr, "Objective: \"%s\" %u of %u\n", m_name.CStr(), m_killCount, m_quantity);
    GameEventManager* const events = ObjectiveEvents();
    if (events && m_objectiveProgressEventId != NoEvent) {
        const std::uint32_t count = m_killCount;
        const std::uint32_t quantity = m_quantity;
        events->TriggerEvent(m_objectiveProgressEventId, m_name, count, quantity);
    }
}

std::uint32_t Objective::CountTargetComponents(const Object& object) const
{
    std::uint32_t count = 0;
    for (std::uint32_t index = 0; index < object.GetAttachmentCount(); ++index) {
        const Component* const component = object.GetAttachment(index);
        // The type comparison sorts out other components before the costlier dynamic_cast.
        if (!component || component->GetType() != ComponentTypes::PlayerInteraction)
            continue;
        const auto* const trigger = dynamic_cast<const TriggerComponentBase*>(component);
        if (trigger && trigger->HasTriggeredEvent(m_nounText))
            ++count;
    }
    return count;
}

// Rebuilds the list from nothing, so repeated calls add no duplicates and drop objects that have
// gone.
void Objective::RefreshTargets()
{
    m_targets.Clear();
    if (GetVerb() != ObjectiveVerb::Interact || m_nounText.IsEmpty())
        return;
    for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
        if (object->IsPendingDeletion())
            continue;
        if (const std::uint32_t components = CountTargetComponents(*object)) {
            // Keeps a handle, not a pointer, since the object may be deleted while it is noted;
            // its position is left out because it is read afresh at each query.
            m_targets.PushBack(TargetObject{object->GetHandle(), components});
            ShareInteractions(*object);
        }
    }
}

void Objective::ShareInteractions(Object& object) const
{
    // Every machine keeps this objective, but only the host decides interactions: the noun's event has to fire on
    // the clients as well, or theirs is never met.
    for (std::uint32_t index = 0; index < object.GetAttachmentCount(); ++index) {
        auto* const interaction = dynamic_cast<PlayerInteractionComponent*>(object.GetAttachment(index));
        // Interactions already shared are skipped, so a repeated refresh neither sets nor logs
        // them again.
        if (!interaction || interaction->IsActivateOnClients() || !interaction->HasTriggeredEvent(m_nounText))
            continue;
        interaction->SetActivateOnClients(true);
        std::fprintf(stderr, "Objective: \"%s\" has \"%s\" fire its events on every machine\n", m_name.CStr(),
                     object.GetName().CStr());
    }
}

void Objective::GetTargetPositions(PositionList& out) const
{
    out.Clear();
    if (m_nounText.IsEmpty())
        return;
    if (GetVerb() == ObjectiveVerb::Kill) {
        Vector<Robot*, MemoryBudgets::Game> robots;
        // Looks robots up by the noun as a tag, whereas kills are counted by spawner subtype.
        Robot::GetRobotsWithTag(m_noun, robots);
        for (const Robot* const robot : robots) {
            if (robot->GetOwner() && !robot->IsDead())
                out.PushBack(robot->GetOwner()->GetPosition());
        }
        return;
    }
    if (GetVerb() != ObjectiveVerb::Interact)
        return;
    // The noted objects keep their list order; one that is gone drops out.
    for (const TargetObject& target : m_targets) {
        const Object* const object = target.object.GetPtr();
        if (!object || object->IsPendingDeletion())
            continue;
        const Vector3D position = object->GetPosition();
        // An object with two matching components puts the same position in the list twice.
        for (std::uint32_t index = 0; index < target.components; ++index)
            out.PushBack(position);
    }
}

// Leaves the noted list aside for Interact, so it also finds objects made since the last
// RefreshTargets, at the cost of visiting every live object. Other verbs and an empty noun go
// through GetTargetPositions.
void Objective::FindTargetPositionsInLevel(PositionList& out) const
{
    out.Clear();
    if (GetVerb() != ObjectiveVerb::Interact || m_nounText.IsEmpty()) {
        GetTargetPositions(out);
        return;
    }
    for (const Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
        if (object->IsPendingDeletion())
            continue;
        const std::uint32_t count = CountTargetComponents(*object);
        for (std::uint32_t index = 0; index < count; ++index)
            out.PushBack(object->GetPosition());
    }
}

} // namespace Kestrum
