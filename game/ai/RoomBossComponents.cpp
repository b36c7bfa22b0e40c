/*
 * Runs the parts of a room boss: level components that hold attached robots, emerge and retract
 * after a pause, and hand scripted animation parameters on to those robots. The authority runs the
 * timers in Tick and sends remote calls for effects and parameters, while two replicated flags
 * reach a client through HandleEvent and end in the same setters the authority uses. JoinObject
 * has to come before any remote call, since it sets up the network sub-object they are addressed
 * to. The overlord and turret parts extend the shared base to drive their own kind of robot
 * behaviour.
 */
#include "game/ai/RoomBossComponents.h"

#include "core/events/GameEventManager.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/ai/RobotBehaviorOverlord.h"
#include "game/ai/RobotBehaviorTurret.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "game/services/GameServices.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDMember.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/LevelComponentFactory.h"
#include "world/components/OnlineComponent.h"

#include <cstdio>
#include <cstring>

namespace Kestrum {

namespace {

const char* const RoomBossOverlordKilledEvent = "global.Const_OverlordKilled";

// A local static is built on first use rather than at program start. Registration and HandleEvent
// both take the name from here, so the two cannot drift apart.
HString PartEmergeName()
{
    static const HString name("Emerge");
    return name;
}

HString PartAttachedRobotsEmergeName()
{
    static const HString name("AttachedRobotsEmerge");
    return name;
}

// True only on a machine that is not the server, when the sender of the call being handled is its
// first connection, which is taken to be the host. The count test comes first so that entry 0 is
// not read from an empty list.
bool IsRoomBossCallFromHost()
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    return network && !network->IsServer() && network->GetConnectionCount() > 0 &&
           network->GetRPCSender() == network->GetConnections()[0];
}

AnimationComponent* PartAnimationOf(const Component& component)
{
    const Object* const owner = component.GetOwner();
    return owner ? static_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
}

// A replicated bool arrives as a byte: only 0 and 1 are a host's.
bool IsReplicatedBoolByte(const bool& value)
{
    // A bool holding a byte other than 0 or 1 must not be read as a bool, since the result is
    // undefined. Copying the byte out first makes the test well defined: a 2 gives false.
    unsigned char byte = 0;
    std::memcpy(&byte, &value, 1);
    return byte <= 1;
}

template <typename Part>
Component* CreateRoomBossPart(Object& object)
{
    Part* const part = new (MemoryBudgets::Game) Part();
    RoomBossBaseComponent::JoinObject(*part, object);
    return part;
}

} // namespace

RoomBossBaseComponent::RoomBossBaseComponent() = default;

RoomBossBaseComponent::~RoomBossBaseComponent()
{
    // Repeats the work of BeginShutdown in case that was not called, so the event manager is not
    // left with a callback into a destroyed part. After a shutdown it does nothing, because the
    // stored event id is already -1.
    StopListening();
}

HString RoomBossBaseComponent::GetTypeName() const
{
    return HString("RoomBossBaseComponent");
}

Component* RoomBossBaseComponent::CreateOverlordForLevelObject(Object& object)
{
    return CreateRoomBossPart<RoomBossOverlordComponent>(object);
}

Component* RoomBossBaseComponent::CreateTurretForLevelObject(Object& object)
{
    return CreateRoomBossPart<RoomBossTurretComponent>(object);
}

// The handlers are members of the base class, so the same three bindings serve overlord and turret
// parts alike.
void RoomBossBaseComponent::BindRemoteCalls()
{
    NetworkManager* const network = NetworkManager::GetInstance();
    if (!network)
        return;
    network->BindRPC<RPCNames::RoomBossBaseComponent_ClientTurnOnScriptedAnimParam>(
        &RoomBossBaseComponent::ReceiveTurnOnScriptedAnimParam);
    network->BindRPC<RPCNames::RoomBossBaseComponent_PlayPreEmergeEffects>(&RoomBossBaseComponent::ReceivePreEmergeEffects);
    network->BindRPC<RPCNames::RoomBossBaseComponent_PlayPreRetractEffects>(
        &RoomBossBaseComponent::ReceivePreRetractEffects);
}

void RoomBossBaseComponent::JoinObject(RoomBossBaseComponent& part, Object& object)
{
    object.SetGameComponent(&part);
    // An online component that is already there keeps its own send settings; only one created here
    // is told to send neither position nor orientation.
    auto* online = static_cast<OnlineComponent*>(object.GetOnlineComponent());
    if (!online) {
        online = new (MemoryBudgets::Network) OnlineComponent();
        // The part stays where the level put it: only its two flags travel.
        online->SetSendPosition(false);
        online->SetSendOrientation(false);
        online->SetFlag(false);
        object.SetOnlineComponent(online);
    }
    // The sub-object has to be in place before the ids are assigned below, otherwise the
    // assignment would run without it.
    online->SetNetworkObject(RemoteCallSubObject, &part);
    if (Net::NetworkIDObject* const target = online->GetNetworkObject(RemoteCallSubObject))
        target->SetParent(&part);
    // Every machine builds the level's parts in the same order: they take the same static ids.
    if (AreStaticNetworkIDsEnabled())
        online->AssignNetworkIDs(true);
    else
        online->OnNetworkIDsAssigned();
    BindRemoteCalls();
}

Net::NetworkIDObject* RoomBossBaseComponent::GetRemoteCallTarget() const
{
    const Object* const owner = GetOwner();
    const auto* const online = owner ? static_cast<const OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    return online ? online->GetNetworkObject(RemoteCallSubObject) : nullptr;
}

// A negative id means the part is not listening, which makes repeated calls harmless.
void RoomBossBaseComponent::StopListening()
{
    if (m_iOverlordKilledEvent < 0)
        return;
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        // The name is looked up again and the callback removed only if it still leads to the
        // stored id, so a stale id cannot touch a different event.
        if (events->FindEvent(String(RoomBossOverlordKilledEvent)) == m_iOverlordKilledEvent)
            events->RemoveCallback(m_iOverlordKilledEvent, this, &RoomBossBaseComponent::OnOverlordKilled);
    }
    m_iOverlordKilledEvent = -1;
}

void RoomBossBaseComponent::BeginShutdown()
{
    StopListening();
    GameComponent::BeginShutdown();
}

void RoomBossBaseComponent::LoadSettings(const IniSection& section)
{
    GameComponent::LoadSettings(section);
    // The countdown starts full: an EmergeDuration of 2 puts 2 into both members, so a part whose
    // attached-robots flag is already up still waits that long.
    if (section.GetValue(String("EmergeDuration"), m_fEmergeDuration))
        m_fAttachCountdown = m_fEmergeDuration;
    section.GetValue(String("HideParent"), m_bHideParent);
    section.GetValue(String("PreEmergePauseDuration"), m_fPreEmergePause);
    section.GetValue(String("PreRetractPauseDuration"), m_fPreRetractPause);
    String effect;
    if (section.GetValue(String("PreEmergeEffect"), effect))
        m_preEmergeEffect.LoadFromString(effect);
    if (section.GetValue(String("PreRetractEffect"), effect))
        m_preRetractEffect.LoadFromString(effect);
    // Settings may be loaded more than once, so an earlier registration is dropped before a new
    // one is made.
    StopListening();
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        const String name(RoomBossOverlordKilledEvent);
        // A negative id means nobody has registered the event yet. The part then registers it
        // itself, so the order in which listeners and senders load does not matter.
        std::int32_t id = events->FindEvent(name);
        if (id < 0)
            id = events->RegisterEvent(name);
        // The id is stored only once the callback was accepted, so StopListening does not try to
        // remove one that was never added.
        if (id >= 0 && events->AddCallback(id, this, &RoomBossBaseComponent::OnOverlordKilled))
            m_iOverlordKilledEvent = id;
    }
}

void RoomBossBaseComponent::OnPostLoad()
{
    GameComponent::OnPostLoad();
    if (m_bHideParent) {
        if (Object* const owner = GetOwner())
            owner->SetHidden(true);
    }
}

void RoomBossBaseComponent::RegisterReplicatedVariables()
{
    const Object* const owner = GetOwner();
    auto* const online = owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    if (!online)
        return;
    online->RegisterVariableKind0(&m_bEmerged, -1.0f, this, PartEmergeName(), false);
    online->RegisterVariableKind0(&m_bAttachedRobotsEmerge, -1.0f, this, PartAttachedRobotsEmergeName(), false);
    // The last good copies start equal to the flags, so even a bad first value has something to be
    // restored from.
    m_bLastGoodEmerged = m_bEmerged;
    m_bLastGoodAttachedRobotsEmerge = m_bAttachedRobotsEmerge;
}

// The flag already holds the incoming byte when this runs. A bad byte is therefore overwritten
// with the last good value and counted, and the setter is not called; a good one goes through the
// setter so that its side effects happen on the client too.
void RoomBossBaseComponent::HandleEvent(const HString name)
{
    if (name == PartEmergeName()) {
        if (!IsReplicatedBoolByte(m_bEmerged)) {
            m_bEmerged = m_bLastGoodEmerged;
            ++m_uRefusedCalls;
            return;
        }
        SetEmerge(m_bEmerged);
    } else if (name == PartAttachedRobotsEmergeName()) {
        if (!IsReplicatedBoolByte(m_bAttachedRobotsEmerge)) {
            m_bAttachedRobotsEmerge = m_bLastGoodAttachedRobotsEmerge;
            ++m_uRefusedCalls;
            return;
        }
        SetAttachedRobotsEmerge(m_bAttachedRobotsEmerge);
    }
}

// Parameter ids come from one particular animation component, so they are looked up afresh
// whenever the component changes. Without a component they become InvalidParameterId, which
// SetParameter skips.
void RoomBossBaseComponent::InitializeAnimationControlParameters()
{
    AnimationComponent* const animation = PartAnimationOf(*this);
    m_uEmergeId = animation ? animation->GetNodeIDByName("ControlParameters|Emerge") : InvalidParameterId;
    for (auto it = m_scriptedParameters.Begin(); it != m_scriptedParameters.End(); ++it) {
        const String path = String("ControlParameters|") + it.GetKey().CStr();
        it.GetValue() = animation ? animation->GetNodeIDByName(path.CStr()) : InvalidParameterId;
    }
}

void RoomBossBaseComponent::OnAnimationComponentChanged(Component* const animation)
{
    (void)animation;
    InitializeAnimationControlParameters();
}

// The handle itself is matched, with no look at the robot behind it, so this also works for a
// child whose object is gone. A child that was never held is ignored.
void RoomBossBaseComponent::OnObjectDetached(const ObjectHandle child)
{
    const auto found = m_attachedRobots.Find(child);
    if (found != m_attachedRobots.End())
        m_attachedRobots.Erase(found);
}

void RoomBossBaseComponent::SetParameter(const std::uint16_t id, const bool value)
{
    AnimationComponent* const animation = PartAnimationOf(*this);
    if (animation && id != InvalidParameterId)
        animation->SetControlParameter(id, value);
}

void RoomBossBaseComponent::RegisterScriptedAnimParam(const HString name)
{
    if (m_scriptedParameters.Contains(name))
        return;
    // Without an animation component the name is still listed (with no id), so that the remote call naming it
    // is accepted and passed on to the attached robots.
    AnimationComponent* const animation = PartAnimationOf(*this);
    const String path = String("ControlParameters|") + name.CStr();
    const std::uint16_t id = animation ? animation->GetNodeIDByName(path.CStr()) : InvalidParameterId;
    m_scriptedParameters.Insert(name, id);
    // Only a lookup that really took place can report a missing parameter, and the name stays
    // listed even then.
    if (animation && id == InvalidParameterId)
        OnScriptedAnimParamMissing(name);
}

void RoomBossBaseComponent::ClientTurnOnScriptedAnimParam(const HString name)
{
    // At most one scripted parameter is on at a time. With A and B listed, naming B sets A to
    // false and B to true, and a name that is not listed turns both off.
    for (auto it = m_scriptedParameters.Begin(); it != m_scriptedParameters.End(); ++it)
        SetParameter(it.GetValue(), it.GetKey() == name);
    // A client comes here from ReceiveTurnOnScriptedAnimParam, and this test keeps it from sending
    // the call on again.
    if (GameServices::IsAuthority()) {
        LogChange((String("shows \"") + name.CStr() + "\"").CStr());
        SendToClients(RPCNames::RoomBossBaseComponent_ClientTurnOnScriptedAnimParam, name.CStr());
    }
}

void RoomBossBaseComponent::ClearScriptedAnimParams()
{
    for (auto it = m_scriptedParameters.Begin(); it != m_scriptedParameters.End(); ++it)
        SetParameter(it.GetValue(), false);
}

// Does nothing without a network, away from the server or before the part has its sub-object, so
// callers need not check. A null argument selects the call without a string, and the unassigned
// guid names no single machine as receiver.
void RoomBossBaseComponent::SendToClients(const std::uint32_t callId, const char* const argument)
{
    NetworkManager* const network = NetworkManager::GetInstance();
    Net::NetworkIDObject* const target = GetRemoteCallTarget();
    if (!network || !network->IsServer() || !target)
        return;
    const RPCName& name = GetRPCName(static_cast<RPCNames::Id>(callId));
    if (argument)
        network->CallRPC(name, target, argument, Net::UnassignedNetworkGuid);
    else
        network->CallRPC(name, target, Net::UnassignedNetworkGuid);
}

void RoomBossBaseComponent::PlayPreEmergeEffects()
{
    // Counts the calls, including those where no valid effect is set or no effect service exists.
    ++m_uPreEmergeEffects;
    if (EffectService* const effects = GameServices::Effects(); effects && m_preEmergeEffect.IsValid())
        effects->StartEffectOnObject(m_preEmergeEffect, GetOwner(), 0);
    // The remote call goes out even when nothing was shown here, because each client plays the
    // effect from its own settings.
    if (GameServices::IsAuthority())
        SendToClients(RPCNames::RoomBossBaseComponent_PlayPreEmergeEffects, nullptr);
}

void RoomBossBaseComponent::PlayPreRetractEffects()
{
    ++m_uPreRetractEffects;
    if (EffectService* const effects = GameServices::Effects(); effects && m_preRetractEffect.IsValid())
        effects->StartEffectOnObject(m_preRetractEffect, GetOwner(), 0);
    if (GameServices::IsAuthority())
        SendToClients(RPCNames::RoomBossBaseComponent_PlayPreRetractEffects, nullptr);
}

// The sender is checked first and the name second, and nothing is changed before both have passed.
// Each refusal adds one to the shared counter.
void RoomBossBaseComponent::ReceiveTurnOnScriptedAnimParam(const char* const name)
{
    const char* const call = "RoomBossBaseComponent::ClientTurnOnScriptedAnimParam";
    if (!IsRoomBossCallFromHost()) {
        ++m_uRefusedCalls;
        std::fprintf(stderr, "Level: \"%s\" refused: not from the host\n", call);
        return;
    }
    // This receives the part's own copy of the name, so the text from the network is used for
    // comparison alone.
    HString listed;
    if (!FindListedParameter(name, listed)) {
        ++m_uRefusedCalls;
        std::fprintf(stderr, "Level: \"%s\" refused: room boss \"%s\" lists no such parameter (at most %u bytes)\n",
                     call, GetOwnerName().CStr(), static_cast<unsigned>(MaxParameterNameLength));
        return;
    }
    ClientTurnOnScriptedAnimParam(listed);
    LogChange((String("shows \"") + listed.CStr() + "\"").CStr());
}

bool RoomBossBaseComponent::FindListedParameter(const char* const text, HString& name) const
{
    // The scan goes one byte past the limit to tell a full name from one that is too long: a text
    // of exactly the limit passes, a longer one gives limit + 1 and is refused. Null and empty
    // text both count as length 0 and are refused as well.
    const std::size_t length = text ? strnlen(text, MaxParameterNameLength + 1) : 0;
    if (length == 0 || length > MaxParameterNameLength)
        return false;
    // Compared as text: a peer's words are never interned.
    for (auto it = m_scriptedParameters.Begin(); it != m_scriptedParameters.End(); ++it) {
        if (std::strcmp(it.GetKey().CStr(), text) == 0) {
            name = it.GetKey();
            return true;
        }
    }
    return false;
}

void RoomBossBaseComponent::ReceivePreEmergeEffects()
{
    if (!IsRoomBossCallFromHost()) {
        ++m_uRefusedCalls;
        std::fprintf(stderr, "Level: \"RoomBossBaseComponent::PlayPreEmergeEffects\" refused: not from the host\n");
        return;
    }
    LogChange("shows its pre-emerge effect");
    PlayPreEmergeEffects();
}

void RoomBossBaseComponent::ReceivePreRetractEffects()
{
    if (!IsRoomBossCallFromHost()) {
        ++m_uRefusedCalls;
        std::fprintf(stderr, "Level: \"RoomBossBaseComponent::PlayPreRetractEffects\" refused: not from the host\n");
        return;
    }
    LogChange("shows its pre-retract effect");
    PlayPreRetractEffects();
}

// Both copies change together, so a bad byte arriving later falls back to this value.
void RoomBossBaseComponent::SetAttachedRobotsEmerge(const bool emerge)
{
    m_bAttachedRobotsEmerge = emerge;
    m_bLastGoodAttachedRobotsEmerge = emerge;
}

void RoomBossBaseComponent::SetEmerge(const bool emerge)
{
    // The comparison uses the last good copy because on a client m_bEmerged already holds the new
    // value when HandleEvent calls this, and the change would go unnoticed.
    if (m_bLastGoodEmerged != emerge)
        LogChange(emerge ? "emerges" : "retracts");
    m_bEmerged = emerge;
    m_bLastGoodEmerged = emerge;
    SetParameter(m_uEmergeId, emerge);
    // Emerging refills the countdown that holds back the attached robots, so they follow the part
    // by EmergeDuration. Retracting turns the scripted parameters off instead.
    if (emerge)
        m_fAttachCountdown = m_fEmergeDuration;
    else
        ClearScriptedAnimParams();
}

// Both timers are cleared to -1, their idle value, before one is set, so a retract ordered during
// a pre-emerge pause cancels the pending emerge, and the other way round.
void RoomBossBaseComponent::BeginEmergeOrRetract(const bool emerge)
{
    m_fPreEmergeTimer = -1.0f;
    m_fPreRetractTimer = -1.0f;
    if (emerge) {
        LogChange("begins to emerge");
        m_fPreEmergeTimer = m_fPreEmergePause;
        PlayPreEmergeEffects();
    } else {
        LogChange("begins to retract");
        m_fPreRetractTimer = m_fPreRetractPause;
        // The attached robots' flag drops at once, while the part itself stays out until the pause
        // has run down in Tick.
        SetAttachedRobotsEmerge(false);
        PlayPreRetractEffects();
    }
}

void RoomBossBaseComponent::Tick(const float dt)
{
    GameComponent::Tick(dt);
    // Clients run no timers of their own; the outcome reaches them through the replicated flags.
    if (!GameServices::IsAuthority())
        return;
    // With a pause of 1.0 and steps of 0.4 the timer goes 0.6, 0.2, -0.2 and fires on the third
    // tick. A pause of 0 still passes this test and fires on the next tick, whereas a negative one
    // reads as idle and never fires.
    if (m_fPreEmergeTimer >= 0.0f) {
        m_fPreEmergeTimer -= dt;
        if (m_fPreEmergeTimer <= 0.0f) {
            m_fPreEmergeTimer = -1.0f;
            // SetEmerge refills the attach countdown before the flag that lets it run is raised.
            SetEmerge(true);
            SetAttachedRobotsEmerge(true);
        }
    } else if (m_fPreRetractTimer >= 0.0f) {
        m_fPreRetractTimer -= dt;
        if (m_fPreRetractTimer <= 0.0f) {
            m_fPreRetractTimer = -1.0f;
            SetEmerge(false);
        }
    }
}

std::uint16_t RoomBossBaseComponent::GetScriptedParameterId(const HString name) const
{
    std::uint16_t id = InvalidParameterId;
    m_scriptedParameters.GetValue(name, id);
    return id;
}

ObjectHandle RoomBossBaseComponent::GetAttachedRobot(const std::uint32_t index) const
{
    return index < m_attachedRobots.GetSize() ? m_attachedRobots[index] : ObjectHandle();
}

// Returns true once per countdown, on the tick that takes it below zero; the negative value then
// blocks later ticks until it is refilled. With 0.5 left and steps of 0.3 it goes to 0.2 and
// returns false, then to -0.1 and returns true. Landing exactly on 0 is not yet the end.
bool RoomBossBaseComponent::AttachCountdownEnds(const float dt)
{
    if (!GameServices::IsAuthority() || !GetAttachedRobotsEmerge() || m_fAttachCountdown < 0.0f)
        return false;
    m_fAttachCountdown -= dt;
    return m_fAttachCountdown < 0.0f;
}

void RoomBossBaseComponent::DropDeadHandles()
{
    // Walking from the back keeps the indexes still to be visited valid after an erase, and an
    // empty list ends the loop before the first step.
    for (std::uint32_t index = m_attachedRobots.GetSize(); index-- > 0;) {
        if (!m_attachedRobots[index].GetPtr())
            m_attachedRobots.Erase(m_attachedRobots.Begin() + index);
    }
}

Robot* RoomBossBaseComponent::LivingRobotOf(const ObjectHandle handle)
{
    const Object* const object = handle.GetPtr();
    auto* const robot = object ? dynamic_cast<Robot*>(object->GetGameComponent()) : nullptr;
    return robot && !robot->IsDead() ? robot : nullptr;
}

// Callers cast the result to the behaviour class that belongs to typeCode, so this comparison is
// what makes their static_cast valid. Unlike LivingRobotOf, it does not turn away dead robots.
RobotBehavior* RoomBossBaseComponent::BehaviorOf(const ObjectHandle handle, const std::int32_t typeCode)
{
    const Object* const object = handle.GetPtr();
    auto* const robot = object ? dynamic_cast<Robot*>(object->GetGameComponent()) : nullptr;
    RobotBehavior* const behavior = robot ? robot->GetBehavior() : nullptr;
    return behavior && behavior->GetTypeCode() == typeCode ? behavior : nullptr;
}

// A handle that attaches twice keeps a single entry, so its robot is not driven twice in one pass.
bool RoomBossBaseComponent::AddAttachedRobot(const ObjectHandle handle)
{
    if (m_attachedRobots.Contains(handle))
        return false;
    m_attachedRobots.PushBack(handle);
    return true;
}

Vector<HString, MemoryBudgets::Game> RoomBossBaseComponent::GetScriptedParameterNames() const
{
    Vector<HString, MemoryBudgets::Game> names;
    for (auto it = m_scriptedParameters.Begin(); it != m_scriptedParameters.End(); ++it)
        names.PushBack(it.GetKey());
    return names;
}

String RoomBossBaseComponent::GetOwnerName() const
{
    const Object* const owner = GetOwner();
    return owner ? owner->GetName() : String();
}

void RoomBossBaseComponent::LogChange(const char* const what) const
{
    std::fprintf(stderr, "Level: room boss \"%s\" %s\n", GetOwnerName().CStr(), what);
}

// The overlord part.

HString RoomBossOverlordComponent::GetTypeName() const
{
    return HString("RoomBossOverlordComponent");
}

void RoomBossOverlordComponent::Tick(const float dt)
{
    // The base runs first, so a pause that ends in this tick has already raised the flag and
    // refilled the countdown when the countdown is tested below.
    RoomBossBaseComponent::Tick(dt);
    if (!AttachCountdownEnds(dt))
        return;
    ForEachAttached<RobotBehaviorOverlord>(RobotBehaviorType_Overlord, true,
        [&](RobotBehaviorOverlord& overlord) { overlord.Emerge(); });
}

// Children whose behaviour is not an overlord are ignored. One that attaches late catches up: it
// gets the names registered so far, then emerges or goes idle to match the current flag, without
// waiting for the countdown.
void RoomBossOverlordComponent::OnObjectAttached(const ObjectHandle child)
{
    auto* const overlord = static_cast<RobotBehaviorOverlord*>(BehaviorOf(child, RobotBehaviorType_Overlord));
    if (!overlord)
        return;
    overlord->SetRoomBossRobot(true);
    DropDeadHandles();
    AddAttachedRobot(child);
    for (const HString name : GetScriptedParameterNames())
        overlord->RegisterAnimationParameter(name);
    if (GetAttachedRobotsEmerge())
        overlord->Emerge();
    else
        overlord->ReturnToIdle();
    LogChange("holds an overlord");
}

// The base lists the name for overlords that attach later, and the loop passes it to those already
// held.
void RoomBossOverlordComponent::RegisterScriptedAnimParam(const HString name)
{
    RoomBossBaseComponent::RegisterScriptedAnimParam(name);
    ForEachAttached<RobotBehaviorOverlord>(RobotBehaviorType_Overlord, false,
        [&](RobotBehaviorOverlord& overlord) { overlord.RegisterAnimationParameter(name); });
}

void RoomBossOverlordComponent::ClientTurnOnScriptedAnimParam(const HString name)
{
    RoomBossBaseComponent::ClientTurnOnScriptedAnimParam(name);
    ForEachAttached<RobotBehaviorOverlord>(RobotBehaviorType_Overlord, false,
        [&](RobotBehaviorOverlord& overlord) { overlord.SelectAnimationParameter(name); });
}

// Raising the flag moves no robot here, because Tick makes the overlords emerge once the countdown
// ends. Lowering it acts immediately, first sending them to idle and then clearing their
// parameters.
void RoomBossOverlordComponent::SetAttachedRobotsEmerge(const bool emerge)
{
    RoomBossBaseComponent::SetAttachedRobotsEmerge(emerge);
    if (emerge)
        return;
    ForEachAttached<RobotBehaviorOverlord>(RobotBehaviorType_Overlord, true,
        [&](RobotBehaviorOverlord& overlord) { overlord.ReturnToIdle(); });
    ClearAttachedRobotParameters();
}

void RoomBossOverlordComponent::ClearAttachedRobotParameters()
{
    ForEachAttached<RobotBehaviorOverlord>(RobotBehaviorType_Overlord, false,
        [&](RobotBehaviorOverlord& overlord) { overlord.ClearAnimationParameters(); });
}

// The turret part.

HString RoomBossTurretComponent::GetTypeName() const
{
    return HString("RoomBossTurretComponent");
}

void RoomBossTurretComponent::Tick(const float dt)
{
    RoomBossBaseComponent::Tick(dt);
    if (!AttachCountdownEnds(dt))
        return;
    // The countdown only ends on the authority, so this order to emerge is not given on a client.
    ForEachAttached<RobotBehaviorTurret>(RobotBehaviorType_Turret, true,
        [&](RobotBehaviorTurret& turret) { turret.Emerge(); });
}

// Works as for the overlord part, with one addition: a turret is made invincible as soon as it is
// held, before it is told to emerge or retract.
void RoomBossTurretComponent::OnObjectAttached(const ObjectHandle child)
{
    auto* const turret = static_cast<RobotBehaviorTurret*>(BehaviorOf(child, RobotBehaviorType_Turret));
    if (!turret)
        return;
    turret->SetRoomBossRobot(true);
    DropDeadHandles();
    AddAttachedRobot(child);
    turret->SetInvincible(true);
    for (const HString name : GetScriptedParameterNames())
        turret->AddBossControlParameter(name);
    if (GetAttachedRobotsEmerge())
        turret->Emerge();
    else
        turret->Retract();
    LogChange("holds a turret");
}

void RoomBossTurretComponent::RegisterScriptedAnimParam(const HString name)
{
    RoomBossBaseComponent::RegisterScriptedAnimParam(name);
    ForEachAttached<RobotBehaviorTurret>(RobotBehaviorType_Turret, false,
        [&](RobotBehaviorTurret& turret) { turret.AddBossControlParameter(name); });
}

// The base switches the part's own parameters and, on the authority, tells the clients. Each
// machine then makes the same choice on the turrets it holds.
void RoomBossTurretComponent::ClientTurnOnScriptedAnimParam(const HString name)
{
    RoomBossBaseComponent::ClientTurnOnScriptedAnimParam(name);
    ForEachAttached<RobotBehaviorTurret>(RobotBehaviorType_Turret, false,
        [&](RobotBehaviorTurret& turret) { turret.SelectBossControlParameter(name); });
}

// The event that LoadSettings subscribes to leads here. Only the authority starts the retract;
// clients follow through the effect call and the flags, so starting it there too would show the
// effect twice.
void RoomBossTurretComponent::OnOverlordKilled()
{
    if (GameServices::IsAuthority())
        BeginEmergeOrRetract(false);
}

// This also runs on a client when the replicated flag arrives. As with overlords, a raised flag
// leaves the robots to the countdown in Tick, while a lowered one retracts the turrets before
// their parameters are cleared.
void RoomBossTurretComponent::SetAttachedRobotsEmerge(const bool emerge)
{
    RoomBossBaseComponent::SetAttachedRobotsEmerge(emerge);
    if (emerge)
        return;
    ForEachAttached<RobotBehaviorTurret>(RobotBehaviorType_Turret, true,
        [&](RobotBehaviorTurret& turret) { turret.Retract(); });
    ClearAttachedRobotParameters();
}

void RoomBossTurretComponent::ClearAttachedRobotParameters()
{
    ForEachAttached<RobotBehaviorTurret>(RobotBehaviorType_Turret, false,
        [&](RobotBehaviorTurret& turret) { turret.ClearBossControlParameters(); });
}

} // namespace Kestrum
