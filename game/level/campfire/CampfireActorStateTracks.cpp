/*
 * Tracks that act on the actor in a chosen slot of a CampfireMoment: one fires a numbered event at
 * it, the others set a numbered bool or float state and can put the old value back. The event
 * track fires on the authority and has clients repeat it by remote call, both through
 * FireActorEvent. The state tracks share a base whose Start and Stop find the actor and keep the
 * restore flag, while the bool and float classes apply, restore and clear the value.
 */
#include "game/level/campfire/CampfireActorStateTracks.h"

#include "game/characters/ICampfireActor.h"
#include "game/level/campfire/CampfireMoment.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "world/components/RPCName.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

Campfire_FxTriggerActorEvent::Campfire_FxTriggerActorEvent(const Lumora::ComponentCreationRecord& creation,
                                                           void* const userData)
    : CampfireTrack(creation, userData),
      m_name("Name", this, true),
      m_actorSlotProperty("Actor Slot", this, true),
      m_event("Event", this, true)
{
    // Without an identity the track still fires locally, but Start sends no remote call.
    m_hasIdentity = AttachNetworkIdentity(m_calls, this);
}

// The name bound here must be the one Start calls, or the call won't reach ClientActivate.
void Campfire_FxTriggerActorEvent::BindRemoteCalls(NetworkManager& network)
{
    network.BindRPC<RPCNames::Campfire_FxTriggerActorEvent_ClientActivate>(&Campfire_FxTriggerActorEvent::ClientActivate);
}

// Stores the slot as well as returning it, so the checks, the lookup and the log that follow all
// use the same reading.
std::int32_t Campfire_FxTriggerActorEvent::ReadActorSlot()
{
    m_actorSlot = ReadActorSlotProperty(m_actorSlotProperty);
    return m_actorSlot;
}

void Campfire_FxTriggerActorEvent::Start()
{
    NetworkManager* const network = GetNetworkManager();
    // Other machines do nothing here; their event comes through ClientActivate.
    if (!IsAuthority(network))
        return;
    FireActorEvent();
    // The authority has already fired its own event above, so the call is made only when somebody
    // is connected.
    if (network && m_hasIdentity && network->GetConnectionCount() > 0)
        network->CallRPC(GetRPCName(RPCNames::Campfire_FxTriggerActorEvent_ClientActivate), &m_calls.GetIdentity(),
                         Net::UnassignedNetworkGuid);
}

// Shared by Start and ClientActivate. Slot and event number are read from this machine's own
// properties, as the remote call carries neither.
void Campfire_FxTriggerActorEvent::FireActorEvent()
{
    ReadActorSlot();
    CampfireMoment* const moment = GetMoment();
    if (!moment || !IsValidCampfireActorSlot(m_actorSlot) || !m_event.IsBound())
        return;
    ICampfireActor* const actor = moment->GetActor(m_actorSlot);
    if (!actor)
        return;
    const std::int32_t event = m_event.GetIntValue(0);
    if (!IsValidCampfireActorEvent(event))
        return;
    // Counted after all the checks, so the number covers events handed to an actor, not attempts.
    ++m_firedCount;
    std::fprintf(stderr, "Campfire: actor event %d for %s\n", static_cast<int>(event), GetSlotName(m_actorSlot).CStr());
    // The actor's handler runs between this call and its counterpart. Keep the two paired, with no
    // return in between, or the suspension would outlast the event.
    moment->SuspendActorLeaveEnd();
    actor->OnCampfireActorEvent(event);
    moment->ResumeActorLeaveEnd();
}

void Campfire_FxTriggerActorEvent::ClientActivate()
{
    const NetworkManager* const network = GetNetworkManager();
    // Null means the call is acceptable. Any other answer is the reason for refusing, and the call
    // is counted, logged and dropped before it can touch an actor.
    if (const char* const reason = NetworkManager::GetHostCallRefusal(network)) {
        ++m_refusedCalls;
        const Net::NetworkGuid sender = network ? network->GetRPCSender() : Net::UnassignedNetworkGuid;
        std::fprintf(stderr, "Campfire: \"Campfire_FxTriggerActorEvent::ClientActivate\" from %016llx refused: %s\n",
                     static_cast<unsigned long long>(sender.g), reason);
        return;
    }
    FireActorEvent();
}

Campfire_FxSetActorStateBase::Campfire_FxSetActorStateBase(const Lumora::ComponentCreationRecord& creation,
                                                           void* const userData)
    : CampfireTrack(creation, userData),
      m_name("Name", this, true),
      m_actorSlotProperty("Actor Slot", this, true),
      m_restoreProperty("Restore Original Value at End", this, true),
      m_stateProperty("State", this, true)
{
}

std::int32_t Campfire_FxSetActorStateBase::ReadActorSlot()
{
    m_actorSlot = ReadActorSlotProperty(m_actorSlotProperty);
    return m_actorSlot;
}

void Campfire_FxSetActorStateBase::Start()
{
    ReadActorSlot();
    CampfireMoment* const moment = GetMoment();
    // The restore flag and the state number must both be bound; a track lacking either is treated
    // as having nothing to set.
    if (moment && IsValidCampfireActorSlot(m_actorSlot) && m_restoreProperty.IsBound() && m_stateProperty.IsBound()) {
        if (ICampfireActor* const actor = moment->GetActor(m_actorSlot)) {
            // Read before ApplyState, which saves the old value only when this flag is set.
            m_restore = m_restoreProperty.GetBoolValue(false);
            ApplyState(*actor);
        }
        return;
    }
    // Forgets what an earlier run saved, so Stop can't put back a value that doesn't belong to
    // this one.
    ClearState();
    m_restore = false;
}

void Campfire_FxSetActorStateBase::Stop()
{
    CampfireMoment* const moment = GetMoment();
    // Uses the slot Start stored instead of reading the property again, so the value goes back to
    // the slot it was taken from even if the property has changed.
    if (!moment || !IsValidCampfireActorSlot(m_actorSlot) || !m_restore || !IsStateValid())
        return;
    // The actor is looked up again, not kept since Start, because the slot may be empty by now.
    if (ICampfireActor* const actor = moment->GetActor(m_actorSlot)) {
        RestoreState(*actor);
        // Cleared after use, so a second Stop without a new Start doesn't overwrite a later
        // change.
        m_restore = false;
    }
}

Campfire_FxSetActorStateBool::Campfire_FxSetActorStateBool(const Lumora::ComponentCreationRecord& creation,
                                                           void* const userData)
    : Campfire_FxSetActorStateBase(creation, userData), m_value("Value", this, true)
{
}

void Campfire_FxSetActorStateBool::ApplyState(ICampfireActor& actor)
{
    if (!m_value.IsBound())
        return;
    m_state = m_stateProperty.GetIntValue(0);
    const bool value = m_value.GetBoolValue(false);
    // Must be read before the set below. If the state was true and "Value" is false, Start sets
    // false and Stop brings back true.
    m_originalValue = m_restore ? actor.GetActorStateBool(m_state) : false;
    std::fprintf(stderr, "Campfire: %s state bool %d = %s\n", GetSlotName(m_actorSlot).CStr(),
                 static_cast<int>(m_state), value ? "true" : "false");
    actor.SetActorStateBool(m_state, value);
}

void Campfire_FxSetActorStateBool::RestoreState(ICampfireActor& actor)
{
    std::fprintf(stderr, "Campfire: %s state bool %d restored to %s\n", GetSlotName(m_actorSlot).CStr(),
                 static_cast<int>(m_state), m_originalValue ? "true" : "false");
    actor.SetActorStateBool(m_state, m_originalValue);
    m_originalValue = false;
}

// Called by the base's Start when the track can't run; InvalidState marks that no state is held.
void Campfire_FxSetActorStateBool::ClearState()
{
    m_state = InvalidState;
    m_originalValue = false;
}

Campfire_FxSetActorStateFloat::Campfire_FxSetActorStateFloat(const Lumora::ComponentCreationRecord& creation,
                                                             void* const userData)
    : Campfire_FxSetActorStateBase(creation, userData), m_value("Value", this, true)
{
}

void Campfire_FxSetActorStateFloat::ApplyState(ICampfireActor& actor)
{
    if (!m_value.IsBound())
        return;
    m_state = m_stateProperty.GetIntValue(0);
    const float value = m_value.GetFloatValue(0.0f);
    // Saved before the set: with 1.5 in the actor and a "Value" of 4, Start sets 4 and Stop
    // returns it to 1.5. Without the restore flag the actor isn't asked and 0 is kept.
    m_originalValue = m_restore ? actor.GetActorStateFloat(m_state) : 0.0f;
    if (!std::isfinite(value)) {
        // Nothing was set, so there is nothing to put back.
        std::fprintf(stderr, "Campfire: %s state float %d refused: the value is not finite\n",
                     GetSlotName(m_actorSlot).CStr(), static_cast<int>(m_state));
        // Without this, Stop would write the saved value over whatever the state had become since.
        m_restore = false;
        return;
    }
    std::fprintf(stderr, "Campfire: %s state float %d = %g\n", GetSlotName(m_actorSlot).CStr(),
                 static_cast<int>(m_state), static_cast<double>(value));
    actor.SetActorStateFloat(m_state, value);
}

void Campfire_FxSetActorStateFloat::RestoreState(ICampfireActor& actor)
{
    std::fprintf(stderr, "Campfire: %s state float %d restored to %g\n", GetSlotName(m_actorSlot).CStr(),
                 static_cast<int>(m_state), static_cast<double>(m_originalValue));
    actor.SetActorStateFloat(m_state, m_originalValue);
    // The saved value is spent once written back; the next ApplyState takes a fresh one.
    m_originalValue = 0.0f;
}

void Campfire_FxSetActorStateFloat::ClearState()
{
    m_state = InvalidState;
    m_originalValue = 0.0f;
}

} // namespace Kestrum
