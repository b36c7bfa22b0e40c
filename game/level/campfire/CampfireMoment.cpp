/*
 * Drives one effect instance for a level object, along with the actors and anchors its settings
 * name. LoadSettings reads the names and prepares the end event, OnPostLoad finds the objects and
 * creates the instance, and ClientActivate sets the flag that lets Tick advance it. End runs the
 * effect to its finish, hands actors back and fires the end event; Reset then clears the flags for
 * another start. The flags in m_uState carry this life cycle, and several steps depend on which
 * flag is already set when they run. A live preview enters through HandlePreview and replaces the
 * instance with one the preview service advances.
 */
#include "game/level/campfire/CampfireMoment.h"

#include "core/containers/Vector.h"
#include "core/events/GameEventManager.h"
#include "core/math/Frustum.h"
#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "fx/engine/FxComponentBase.h"
#include "fx/engine/FxManager.h"
#include "fx/engine/FxPreview.h"
#include "fx/runtime/FxInstance.h"
#include "fx/runtime/Manager.h"
#include "game/characters/CampfireGameComponent.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDMember.h"
#include "render/draw/Camera.h"
#include "world/components/EventNames.h"
#include "world/components/LevelComponentFactory.h"
#include "world/components/RPCName.h"
#include "world/scene/SceneManager.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace Kestrum {

namespace {

using MomentList = Vector<CampfireMoment*, MemoryBudgets::Game>;

// A function-local static is built on first use, so a moment constructed early still finds a ready
// list. The list does not own its entries: the constructor adds a moment and the destructor takes
// it out.
MomentList& CampfireMomentList()
{
    static MomentList moments;
    return moments;
}

// The position is the slot number, so the order must follow the slots: entry 3 is "Actor3" and
// entry 10 is "Player0".
const char* const CampfireActorSlotNames[CampfireMoment::ActorSlotCount] = {
    "Actor0", "Actor1", "Actor2", "Actor3", "Actor4", "Actor5", "Actor6",
    "Actor7", "Actor8", "Actor9", "Player0", "Player1", "Player2", "Player3",
};

// Gives an empty text instead of null, because the result goes straight into a %s print.
const char* CampfireActorObjectName(const ICampfireActor& actor)
{
    const Object* const object = actor.GetObject();
    return object ? object->GetName().CStr() : "";
}

} // namespace

CampfireMoment::CampfireMoment() : m_identity(&CampfireMoment::BindRemoteCalls)
{
    m_identity.Attach(this);
    CampfireMomentList().PushBack(this);
}

// Destroying is set first because ReleaseAllActors reads it to give back even the level objects it
// otherwise keeps. The preview handler goes before the effect and actors, so no preview can reach
// a moment being taken apart. End is not called, so destruction fires no end event.
CampfireMoment::~CampfireMoment()
{
    m_uState |= Destroying;
    if (m_bPreviewHandlerRegistered) {
        if (FxManager* const fx = FxManager::GetInstance())
            fx->UnregisterPreviewHandler(this);
        m_bPreviewHandlerRegistered = false;
    }
    if (m_pEffect)
        m_pEffect->Stop(true);
    StopEffect(false);
    ReleaseAllActors();
    m_uState = (m_uState & ~Ending) | Ended;
    MomentList& moments = CampfireMomentList();
    // The constructor adds a moment once, so the search can stop at the first match. Erasing moves
    // the later moments down by one index.
    for (std::uint32_t index = 0; index < moments.GetSize(); ++index) {
        if (moments[index] == this) {
            moments.Erase(moments.Begin() + index);
            break;
        }
    }
    m_uState &= ~Destroying;
}

Component* CampfireMoment::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<CampfireMoment>(object);
}

// Derived from the base value, so the moment stays one step away from components that keep the
// default even if that default changes.
std::int32_t CampfireMoment::GetUpdatePriority() const { return Component::GetUpdatePriority() - 1; }

const char* CampfireMoment::GetOwnerName() const
{
    const Object* const owner = GetOwner();
    return owner ? owner->GetName().CStr() : "";
}

// Matches the prefix without regard to case, skips blanks and reads a decimal number below bound;
// index is written only on success. With prefix "Actor" and bound 14, "actor 07" gives 7, while
// "Actor14" fails when the value reaches 14. "ActorLeaveShouldEndCampfire" matches the prefix too,
// but is turned down because no digit follows. Text after the digits is ignored.
bool CampfireMoment::ParseSlotKey(const char* const key, const char* const prefix, const std::uint32_t bound,
                                  std::uint32_t& index)
{
    if (!key || !prefix)
        return false;
    const char* rest = key;
    // A key shorter than the prefix fails here, since its terminator matches no prefix character,
    // so the scan never runs past the end of the key.
    for (const char* wanted = prefix; *wanted; ++wanted, ++rest) {
        if (std::tolower(static_cast<unsigned char>(*rest)) != std::tolower(static_cast<unsigned char>(*wanted)))
            return false;
    }
    while (*rest == ' ' || *rest == '\t')
        ++rest;
    if (!std::isdigit(static_cast<unsigned char>(*rest)))
        return false;
    std::uint32_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*rest)); ++rest) {
        value = value * 10u + static_cast<std::uint32_t>(*rest - '0');
        // Stop before the number can wrap: anything at or past the bound is no slot.
        if (value >= bound)
            return false;
    }
    index = value;
    return true;
}

void CampfireMoment::LoadSettings(const IniSection& section)
{
    EventComponent::LoadSettings(section);
    // Must come before the new values are read: End fires the event id of the old settings, which
    // is replaced further down.
    End(false);

    String fileName;
    String effectName;
    section.GetValue(String("CampfireEffectFilename"), fileName);
    section.GetValue(String("CampfireEffectName"), effectName);
    // An empty file name stays an empty path instead of becoming a path to the content folder
    // itself.
    m_effect.bank = fileName.IsEmpty() ? FilePath() : FilePath::CreateFromPath(GameDirectory::AlternateContent, fileName);
    m_effect.name = HString(effectName);

    String endEvent;
    section.GetValue(String("CampfireEndEvent"), endEvent);

    // Old names are cleared because a reload may leave out keys that were there before. Two
    // spellings of one slot, such as "Actor3" and "actor 3", write the same entry, and the one
    // visited later wins.
    for (String& name : m_actorNames)
        name = String();
    for (String& name : m_anchorNames)
        name = String();
    for (const auto& node : section.GetKeys()) {
        std::uint32_t index = 0;
        if (ParseSlotKey(node.key.CStr(), "Actor", ActorSlotCount, index))
            m_actorNames[index] = node.value;
        else if (ParseSlotKey(node.key.CStr(), "Anchor", AnchorCount, index))
            m_anchorNames[index] = node.value;
    }

    // A missing key leaves this false, so the flag of an earlier load is cleared and not carried
    // over.
    bool leaveEnds = false;
    section.GetValue(String("ActorLeaveShouldEndCampfire"), leaveEnds);
    if (leaveEnds)
        m_uState |= LeaveEndsMoment;
    else
        m_uState &= ~LeaveEndsMoment;

    // The end event exists under its scoped name even when the data gives none, so listeners can wait for it.
    m_endEventName = QualifyEventName(endEvent, GetOwner());
    // The id stays -1 without an event manager, and End takes -1 as having no event to fire.
    m_iEndEventId = -1;
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        // A known name is not enough: the id can exist without the event being registered, so both
        // cases lead to registration.
        std::int32_t id = events->FindEvent(m_endEventName);
        if (id == GameEventManager::InvalidEventId || !events->IsEventRegistered(id))
            id = events->RegisterEvent(m_endEventName);
        m_iEndEventId = id;
        if (id != GameEventManager::InvalidEventId)
            events->SetEventEnabled(id, true);
    }

    // These three come from the default section of the owning object's settings, not from the
    // section passed in. They are cleared first so that a missing key does not keep the value of
    // an earlier load. The spline also needs the owner to sit directly in a SceneManager;
    // otherwise the curve stays null.
    m_spawnType = String();
    m_spawnTag = HString();
    m_pSplineCurve = nullptr;
    if (const Object* const owner = GetOwner()) {
        IniFile ownerData;
        const IniSection* const defaults =
            owner->GetSettings(ownerData) ? ownerData.GetSection(String(IniSection::DefaultSectionName)) : nullptr;
        if (defaults) {
            defaults->GetValue(String("CampfireSpawnType"), m_spawnType);
            defaults->GetValue(String("CampfireSpawnTag"), m_spawnTag);
            String spline;
            const auto* const scene = dynamic_cast<const SceneManager*>(owner->GetOwner());
            if (defaults->GetValue(String("CampfireSpline"), spline) && !spline.IsEmpty() && scene)
                m_pSplineCurve = scene->FindCurve(spline, owner->GetPath(), true);
        }
    }

    // The End inside does nothing here, since the call at the top has already ended a started
    // moment. What counts is clearing the flags, so the moment can be activated again.
    Reset(false);

    // The preview service runs only when the game was started for the authoring tool.
    if (!m_bPreviewHandlerRegistered) {
        FxManager* const fx = FxManager::GetInstance();
        if (fx && fx->GetPreview())
            m_bPreviewHandlerRegistered = fx->RegisterPreviewHandler(this);
    }
}

// Turns the names from the settings into objects and then creates the effect, so its tracks find
// anchors and actors in place when NotifyTracksPostLoad reaches them. A name that cannot be
// resolved is reported but does not stop the moment. The instance exists from here on, yet stands
// still until ClientActivate sets Started.
void CampfireMoment::OnPostLoad()
{
    EventComponent::OnPostLoad();
    Object* const owner = GetOwner();
    if (owner)
        owner->SetHidden(true);

    bool missing = false;
    String report = String("Campfire Moment (") + GetOwnerName() +
                    ") could not find the following anchors and/or actors:\n";
    if (owner) {
        for (std::int32_t index = 0; index < AnchorCount; ++index) {
            if (m_anchorNames[index].IsEmpty())
                continue;
            const Object* const anchor = SceneManager::FindObjectNear(*owner, m_anchorNames[index]);
            m_anchors[index] = anchor ? anchor->GetHandle() : ObjectHandle();
            if (!m_anchors[index].IsValid()) {
                report += String("\t Anchor: (") + m_anchorNames[index] + ")\n";
                missing = true;
            }
        }
        for (std::int32_t index = 0; index < ActorSlotCount; ++index) {
            if (m_actorNames[index].IsEmpty())
                continue;
            Object* const object = SceneManager::FindObjectNear(*owner, m_actorNames[index]);
            if (object) {
                // An object without a game component is given one that can act. One that already
                // has another kind keeps it, and is reported if that component is no
                // ICampfireActor.
                if (!object->GetGameComponent())
                    object->SetGameComponent(new (MemoryBudgets::Game) CampfireGameComponent());
                Component* const game = object->GetGameComponent();
                auto* const actor = dynamic_cast<ICampfireActor*>(game);
                if (!actor) {
                    report += String("\t Actor: (") + m_actorNames[index] +
                              ") was found, but it already has a game component of type (" +
                              ComponentTypeToString(game ? game->GetType() : ComponentTypes::Count) +
                              ") and cannot be used as a campfire actor.\n";
                    missing = true;
                    continue;
                }
                // An actor another moment holds is left alone; its slot stays empty and is
                // reported below as not found.
                if (!actor->GetCampfireMoment()) {
                    actor->BeginCampfireControl();
                    SetActor(index, actor);
                    // SetActor clears the slot's flags and may refuse the actor, so the bit is set
                    // afterwards and only if the actor is really in the slot. Bit 1 marks an actor
                    // the moment took by itself: ReleaseAllActors keeps such level objects, and
                    // SetActor does not destroy them when it replaces them.
                    if (m_apActors[index] == actor)
                        m_auSlotFlags[index] |= 1u;
                }
            }
            if (!m_apActors[index]) {
                report += String("\t Actor: (") + m_actorNames[index] + ")\n";
                missing = true;
            }
        }
    }

    if (StartEffect()) {
        NotifyTracksPostLoad();
    } else {
        report += "\t CFM start failed.";
        missing = true;
        std::fprintf(stderr, "Campfire: \"%s\" could not start: effect \"%s\" of bank \"%s\" is not loaded\n",
                     GetOwnerName(), m_effect.name.CStr(), m_effect.bank.GetPathCStr());
    }
    m_report = missing ? report : String();
    if (missing)
        std::fprintf(stderr, "Campfire: %s\n", report.CStr());
}

// On failure the moment is marked both started and ended. IsRunning is then false, End returns at
// once without firing the event, and ClientActivate finds nothing to advance until Reset clears
// the flags.
bool CampfireMoment::StartEffect()
{
    FxManager* const fx = FxManager::GetInstance();
    Lumora::FxInstance created;
    if (fx && fx->CreateFx(m_effect, created, static_cast<IFxUserData*>(this))) {
        // The moment advances the instance in its own tick.
        created.SetAutoUpdate(false);
        m_pEffect = std::make_unique<Lumora::FxInstance>(created);
        return true;
    }
    m_pEffect.reset();
    m_uState = (m_uState | Started | Ended) & ~Previewing;
    UpdateOwnerTickState();
    return false;
}

void CampfireMoment::NotifyTracksPostLoad()
{
    if (!m_pEffect || !m_pEffect->IsValid())
        return;
    // Components not derived from FxComponentBase fail the cast and are passed over.
    for (Lumora::ComponentSlot* slot = m_pEffect->GetComponentsBegin(); slot != m_pEffect->GetComponentsEnd(); ++slot) {
        if (auto* const track = dynamic_cast<FxComponentBase*>(slot->component))
            track->OnOwnerPostLoad();
    }
}

// Without a network manager the game is local and may activate; with one, only the server may.
bool CampfireMoment::CanActivate()
{
    const NetworkManager* const network = m_identity.GetNetworkManager();
    return !network || network->IsServer();
}

// The first call starts the moment, and a further call while it runs moves it on. A server with
// connections forwards the call before acting on it, so repeated calls reach the clients as well
// as the first.
void CampfireMoment::ClientActivate()
{
    NetworkManager* const network = m_identity.GetNetworkManager();
    if (network && network->IsServer() && network->GetConnectionCount() > 0)
        network->CallRPC(GetRPCName(RPCNames::CampfireMoment_ClientActivate), &m_identity.GetIdentity(),
                         Net::UnassignedNetworkGuid);
    if (m_uState & Previewing)
        Reset(false);
    if (!(m_uState & Started)) {
        m_uState = (m_uState | Started) & ~Previewing;
        UpdateOwnerTickState();
        if (m_pEffect)
            std::fprintf(stderr, "Campfire: \"%s\" starts\n", GetOwnerName());
    } else if (m_pEffect && m_pEffect->IsValid()) {
        // Again while running: on to just past the next phase that repeats until released.
        Lumora::FxInstance& effect = *m_pEffect;
        const std::uint32_t phases = effect.GetPhaseCount();
        // Leaves phases up to and including the next endless one. With an intro, an endless loop
        // and an outro, a call during the intro leaves the intro and the loop and lands in the
        // outro. If no endless phase lies ahead, the remaining phases are left too. The guard
        // allows at most phases + 1 passes, should leaving a phase not advance the index.
        for (std::uint32_t guard = 0; effect.IsValid() && effect.GetPhaseIndex() < phases && guard <= phases; ++guard) {
            // Read before leaving, because afterwards the current phase is a different one.
            const bool endless = effect.GetPhaseRepeatLimit() < 0;
            effect.LeavePhase(true);
            if (endless)
                break;
        }
    }
    // Leaving phases can finish the instance, so the moment ends here without waiting for the next
    // Tick.
    if (m_pEffect && !m_pEffect->IsValid())
        End(false);
}

// The entry for activation arriving over the network. A non-null text from GetHostCallRefusal is
// the reason to refuse; the call is then counted and logged, and the moment's state stays as it
// was.
void CampfireMoment::ReceiveClientActivate()
{
    const NetworkManager* const network = m_identity.GetNetworkManager();
    if (const char* const reason = NetworkManager::GetHostCallRefusal(network)) {
        ++m_uRefusedCalls;
        const Net::NetworkGuid sender = network ? network->GetRPCSender() : Net::UnassignedNetworkGuid;
        std::fprintf(stderr, "Campfire: \"%s\" activation from %016llx refused: %s\n", GetOwnerName(),
                     static_cast<unsigned long long>(sender.g), reason);
        return;
    }
    ClientActivate();
}

void CampfireMoment::BindRemoteCalls(NetworkManager& network)
{
    network.BindRPC<RPCNames::CampfireMoment_ClientActivate>(&CampfireMoment::ReceiveClientActivate);
}

// End leaves Started set, so both flags have to be tested. Validity of the instance is not: one
// that has finished still counts as running until Tick notices and calls End.
bool CampfireMoment::IsRunning() const
{
    return m_pEffect && (m_uState & Started) && !(m_uState & Ended);
}

// End requests are carried out here and not where they are raised, so an actor leaving during a
// track's update does not destroy the instance being updated. If the instance finishes within
// Update, End follows on the next Tick. A preview ignores end requests and ends only once its
// instance is no longer valid.
void CampfireMoment::Tick(const float seconds)
{
    if (!IsRunning())
        return;
    if (m_uState & Previewing) {
        // The preview service advances its instance itself.
        if (!m_pEffect->IsValid())
            End(false);
        return;
    }
    if (!(m_uState & EndRequested) && m_pEffect->IsValid())
        m_pEffect->Update(seconds);
    else
        End(false);
}

// Does nothing unless the moment has started and not yet ended, so repeated calls fire the event
// once. Ending keeps actors released on the way from requesting another end. Ended may be set only
// after the fast-forward, which does nothing once IsRunning is false. The event comes after the
// effect and actors are let go, so a listener finds the moment no longer running.
void CampfireMoment::End(const bool skipRuntimeUpdate)
{
    if (!(m_uState & Started) || (m_uState & Ended))
        return;
    m_uState |= Ending;
    FastForwardToEnd();
    StopEffect(skipRuntimeUpdate);
    ReleaseAllActors();
    m_uState = (m_uState & ~Ending) | Ended;
    std::fprintf(stderr, "Campfire: \"%s\" ends with event \"%s\"\n", GetOwnerName(), m_endEventName.CStr());
    if (!(m_uState & Destroying) && m_iEndEventId != -1) {
        if (GameEventManager* const events = GameEventManager::GetInstance())
            events->TriggerEvent(m_iEndEventId);
    }
    UpdateOwnerTickState();
}

void CampfireMoment::Reset(const bool skipRuntimeUpdate)
{
    End(skipRuntimeUpdate);
    // Previewing is cleared only after End, because ReleaseAllActors needs it to decide which
    // actors to destroy. LeaveEndsMoment is a setting and stays. No new effect instance is created
    // here.
    m_uState &= ~(EndRequested | Started | Ended | Previewing);
    UpdateOwnerTickState();
}

// The argument is a position on the timeline, not an amount to add, and is capped at the effect's
// duration. Does nothing for a preview, whose instance the preview service advances.
void CampfireMoment::FastForwardEffect(const float seconds)
{
    if ((m_uState & Previewing) || !IsRunning() || !m_pEffect->IsValid())
        return;
    Lumora::FxInstance& effect = *m_pEffect;
    const float length = effect.GetDuration();
    const float target = seconds < length ? seconds : length;
    const bool repeatsDisabled = effect.GetRepeatsDisabled();
    // Phases that repeat until released are let go, so stepping reaches the end.
    effect.SetRepeatsDisabled(true);
    effect.SetFastForwarding(true);
    float remaining = target - effect.GetTime(true);
    std::uint32_t steps = 0;
    // Small steps let the tracks see the time in between. With a step of 0.1, going from 1.0 to
    // 1.25 takes two steps here and leaves about 0.05 for the final update below. The step limit
    // bounds the work, and reaching it also skips that final update.
    while (remaining > FastForwardStep && steps < MaxFastForwardSteps) {
        effect.Update(FastForwardStep);
        remaining -= FastForwardStep;
        ++steps;
        // An update can finish or invalidate the instance, so this is tested after each step and
        // before the clock is read.
        if (!effect.IsValid() || effect.IsFinished() || effect.GetTime(false) >= length)
            break;
    }
    // The last step goes by the instance's own clock, so the tenths' rounding cannot leave it short of the end;
    // a target already passed is no reason to run the timeline backwards.
    if (effect.IsValid() && !effect.IsFinished() && steps < MaxFastForwardSteps) {
        remaining = target - effect.GetTime(true);
        effect.Update(remaining > 0.0f ? remaining : 0.0f);
    }
    effect.SetFastForwarding(false);
    effect.SetRepeatsDisabled(repeatsDisabled);
}

void CampfireMoment::FastForwardToEnd()
{
    if (m_pEffect && m_pEffect->IsValid())
        FastForwardEffect(m_pEffect->GetDuration());
}

// Unless told to skip it, gives the runtime a zero-length update so it can process the stop before
// the instance is destroyed. HandlePreview asks for the skip through Reset.
void CampfireMoment::StopEffect(const bool skipRuntimeUpdate)
{
    if (!m_pEffect)
        return;
    if (!skipRuntimeUpdate && m_pEffect->IsValid()) {
        if (Lumora::Manager* const runtime = m_pEffect->GetManager()) {
            // The runtime stops the fast-forwarded tracks; actors they release then cannot ask for the end.
            const bool suspended = (m_uState & LeaveEndSuspended) != 0;
            m_uState |= LeaveEndSuspended;
            runtime->Update(0.0f);
            if (!suspended)
                m_uState &= ~LeaveEndSuspended;
        }
    }
    // Tested again because the runtime update above may already have finished the instance.
    if (m_pEffect->IsValid())
        m_pEffect->Destroy();
    m_pEffect.reset();
}

// The outcome depends on the slot. Player slots are always given back, even though GetActor sets
// their bit. Level objects taken at load stay unless the moment is being destroyed. Other actors
// are given back, and in a preview they are destroyed as well.
void CampfireMoment::ReleaseAllActors()
{
    const bool destroying = (m_uState & Destroying) != 0;
    for (std::int32_t slot = 0; slot < ActorSlotCount; ++slot) {
        ICampfireActor* const actor = m_apActors[slot];
        if (!actor)
            continue;
        // Level objects taken at load stay with the moment for as long as it exists.
        if (!IsPlayerSlot(slot) && (m_auSlotFlags[slot] & 1u) && !destroying)
            continue;
        actor->EndCampfireControl();
        // EndCampfireControl may empty the slot through a call back into the moment, so the actor
        // is touched again only if it is still there.
        if (m_apActors[slot] == actor) {
            actor->SetCampfireMoment(nullptr);
            if (!IsPlayerSlot(slot) && (m_uState & Previewing) && !destroying)
                actor->DestroyCampfireActor();
        }
        m_apActors[slot] = nullptr;
        m_auSlotFlags[slot] = 0;
    }
}

// Asking for an empty player slot also fills it: the player is looked up by slot number less
// FirstPlayerSlot and taken under control. A missing player, or one in another moment, leaves the
// slot empty and the result null, and the next call tries again.
ICampfireActor* CampfireMoment::GetActor(const std::int32_t slot)
{
    if (slot < 0 || slot >= ActorSlotCount)
        return nullptr;
    if (!m_apActors[slot] && IsPlayerSlot(slot)) {
        Player* const player = Player::FindBySlot(static_cast<std::uint32_t>(slot - FirstPlayerSlot));
        ICampfireActor* const actor = player;
        if (actor && !actor->GetCampfireMoment()) {
            actor->BeginCampfireControl();
            SetActor(slot, actor);
            if (m_apActors[slot] == actor)
                m_auSlotFlags[slot] |= 1u;
        }
    }
    return m_apActors[slot];
}

// The previous actor is let go before the new one is checked, so a refused actor still leaves the
// slot empty. Nothing is returned; callers compare the slot with their actor to learn whether it
// was taken. A null actor just empties the slot.
void CampfireMoment::SetActor(const std::int32_t slot, ICampfireActor* const actor)
{
    if (slot < 0 || slot >= ActorSlotCount)
        return;
    if (ICampfireActor* const previous = m_apActors[slot]) {
        // Read before control ends, since ReleaseActor clears the flags if that call comes back
        // through it.
        const bool takenByMoment = (m_auSlotFlags[slot] & 1u) != 0;
        previous->EndCampfireControl();
        if (m_apActors[slot] == previous) {
            previous->SetCampfireMoment(nullptr);
            if ((m_uState & Previewing) && !takenByMoment)
                previous->DestroyCampfireActor();
        }
    }
    m_apActors[slot] = actor;
    m_auSlotFlags[slot] = 0;
    if (!actor)
        return;
    if (actor->GetCampfireMoment()) {
        // An actor belongs to one slot of one moment at most.
        m_apActors[slot] = nullptr;
        return;
    }
    actor->SetCampfireMoment(this);
    std::fprintf(stderr, "Campfire: \"%s\" takes %s \"%s\"\n", GetOwnerName(), GetActorSlotName(slot).CStr(),
                 CampfireActorObjectName(*actor));
}

// Unlike ReleaseAllActors, this gives up level objects taken at load too, and it destroys nothing,
// even in a preview.
void CampfireMoment::ReleaseActor(ICampfireActor& actor)
{
    actor.EndCampfireControl();
    actor.SetCampfireMoment(nullptr);
    for (std::int32_t slot = 0; slot < ActorSlotCount; ++slot) {
        if (m_apActors[slot] == &actor) {
            m_apActors[slot] = nullptr;
            m_auSlotFlags[slot] = 0;
        }
    }
}

void CampfireMoment::OnActorLeftPrematurely(ICampfireActor& actor)
{
    ReleaseActor(actor);
    ApplyEndRequestRule();
}

// Only the slots are cleared. Nothing is called on the actor, which is going away.
void CampfireMoment::OnActorDestroyed(ICampfireActor& actor)
{
    for (std::int32_t slot = 0; slot < ActorSlotCount; ++slot) {
        if (m_apActors[slot] == &actor) {
            m_apActors[slot] = nullptr;
            m_auSlotFlags[slot] = 0;
        }
    }
    ApplyEndRequestRule();
}

// Only raises the request; Tick carries it out. Without LeaveEndsMoment, losing an actor changes
// nothing beyond its slot.
void CampfireMoment::ApplyEndRequestRule()
{
    // A moment already on its way out (fast-forwarding and stopping its tracks) takes no further end request.
    if (!(m_uState & (LeaveEndSuspended | Ending | Ended)) && (m_uState & LeaveEndsMoment))
        m_uState |= EndRequested;
}

float CampfireMoment::GetRotationAngle() const
{
    const Object* const owner = GetOwner();
    return owner ? owner->GetRotation().GetRotationAngleZ() : 0.0f;
}

// Number 0 is the moment's own object, which shifts the rest by one: 3 gives m_anchors[2], found
// under the name from "Anchor2". A negative number falls back to the first anchor.
Object* CampfireMoment::GetAnchorObject(const std::int32_t anchor) const
{
    if (anchor == 0)
        return GetOwner();
    if (anchor < 0)
        return m_anchors[0].GetPtr();
    if (anchor >= AnchorCount)
        return nullptr;
    return m_anchors[anchor - 1].GetPtr();
}

std::uint32_t CampfireMoment::GetSlotFlags(const std::int32_t slot) const
{
    return slot >= 0 && slot < ActorSlotCount ? m_auSlotFlags[slot] : 0u;
}

String CampfireMoment::GetActorName(const std::int32_t slot) const
{
    return slot >= 0 && slot < ActorSlotCount ? m_actorNames[slot] : String();
}

// Indexed as in the settings keys, so 0 is the name given by "Anchor0", which GetAnchorObject
// counts as 1.
String CampfireMoment::GetAnchorName(const std::int32_t anchor) const
{
    return anchor >= 0 && anchor < AnchorCount ? m_anchorNames[anchor] : String();
}

String CampfireMoment::GetActorSlotName(const std::int32_t slot)
{
    if (slot >= 0 && slot < ActorSlotCount)
        return String(CampfireActorSlotNames[slot]);
    if (slot == ActorSlotCount)
        return String("Max Actor Slot");
    return String("Invalid Actor Slot");
}

// Uses the shifted numbering of GetAnchorObject, so 4 reads "Anchor3".
String CampfireMoment::GetAnchorSlotName(const std::int32_t anchor)
{
    if (anchor == 0)
        return String("CampfireMomentRoot");
    if (anchor >= 1 && anchor <= 10) {
        char name[16];
        std::snprintf(name, sizeof(name), "Anchor%d", anchor - 1);
        return String(name);
    }
    if (anchor == 11)
        return String("Max Anchor Slot");
    return String("Invalid Anchor Slot");
}

// Previews are left out, so a moment shown from the authoring tool does not count as running.
bool CampfireMoment::IsAnyRunning()
{
    for (std::uint32_t index = 0; index < GetMomentCount(); ++index) {
        const CampfireMoment* const moment = GetMoment(index);
        if (moment && moment->IsRunning() && !moment->IsPreviewing())
            return true;
    }
    return false;
}

std::uint32_t CampfireMoment::GetMomentCount() { return CampfireMomentList().GetSize(); }

// Gives null past the end. An index holds only until a moment is destroyed, since the later ones
// then move down.
CampfireMoment* CampfireMoment::GetMoment(const std::uint32_t index)
{
    const MomentList& moments = CampfireMomentList();
    return index < moments.GetSize() ? moments[index] : nullptr;
}

// Takes the preview only if the effect name matches exactly, case included, the bank is loaded and
// the owner is not outside the camera's view. These tests come before Reset, so a preview turned
// down leaves a running moment untouched. Without an owner or a camera the view test is skipped.
bool CampfireMoment::HandlePreview(Lumora::Manager& manager, const void* const bankImage, const char* const fxName,
                                   Lumora::FxInstance& instance)
{
    if (!fxName || !bankImage || m_effect.name.IsEmpty() || std::strcmp(fxName, m_effect.name.CStr()) != 0)
        return false;
    // A previewed bank binds only once the runtime has taken it, checked like any loaded bank.
    if (!manager.IsBankLoaded(bankImage))
        return false;
    if (const Object* const owner = GetOwner()) {
        const ViewService* const view = GameServices::View();
        const Camera* const camera = view ? view->GetCamera() : nullptr;
        if (camera && camera->GetFrustum().Intersects(owner->GetPosition()) == Frustum::Outside)
            return false;
    }
    Reset(true);
    instance = manager.CreateFx(bankImage, fxName, ToFxUserData(static_cast<IFxUserData*>(this)));
    if (instance.IsValid()) {
        // The opposite of StartEffect: the runtime advances this instance, and Tick only watches
        // for its end.
        instance.SetAutoUpdate(true);
        m_pEffect = std::make_unique<Lumora::FxInstance>(instance);
        m_uState |= Started | Previewing;
        UpdateOwnerTickState();
        return true;
    }
    // The same closed state as after a failed StartEffect, so the moment counts as over until the
    // next Reset.
    m_uState = (m_uState | Started | Ended) & ~Previewing;
    UpdateOwnerTickState();
    return false;
}

} // namespace Kestrum
