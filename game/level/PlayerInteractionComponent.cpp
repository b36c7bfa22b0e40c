/*
 * Lets players use a level object by pressing interact near it or, when so configured, by coming
 * close. Presses reach OnInteract through a game event and close players through Tick, and
 * OnInteract goes on just where IsDecidingHere holds: offline or on the server. It offers the
 * interaction to the game component, the attached handlers and the trigger; once taken, the
 * effects play locally and SendToClients passes them on. The Receive methods repeat the outcome on
 * a client after IsCallFromHost accepts the sender. Icons need a scene and the level service, so
 * loading, OnPostLoad and Tick each try CreateIcons until they exist.
 */
#include "game/level/PlayerInteractionComponent.h"

#include "core/events/GameEventManager.h"
#include "core/math/MathFunctions.h"
#include "core/math/Matrix4D.h"
#include "core/math/Quaternion.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "engine/sound/SoundManager.h"
#include "fx/engine/FxParticleComponent.h"
#include "fx/engine/FxSpawnData.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "game/settings/GameSettings.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/SpriteSettings.h"
#include "online/NetworkManager.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/AttachmentComponent.h"
#include "world/components/GameComponent.h"
#include "world/components/LevelComponentFactory.h"
#include "world/components/RPCName.h"
#include "world/components/Sprite.h"
#include "world/scene/SceneManager.h"

#include <cstdio>

namespace Kestrum {

namespace {

const char* const InteractEventName = "PlayerInteractEvent";
// Names both the point added to the icon's attachment component and the point AttachTo asks for,
// so the two uses must stay the same.
const char* const InteractIconPoint = "InteractIconAttachment";

// Null for a null object, an object without an owner, or an owner that is not a scene.
SceneManager* InteractionSceneOf(const Object* object)
{
    return object ? dynamic_cast<SceneManager*>(object->GetOwner()) : nullptr;
}

// An icon that was never made or is already gone gives a null pointer and is skipped, so callers
// need not check the handle.
void SetInteractIconShown(const ObjectHandle icon, const bool shown)
{
    if (Object* const object = icon.GetPtr())
        object->SetHidden(!shown);
}

} // namespace

PlayerInteractionComponent::PlayerInteractionComponent()
    : TriggerComponentBase(ComponentTypes::PlayerInteraction, String("Unknown Dispenser Component"))
{
    // This fails quietly while the event is not registered yet; OnPostLoad tries again.
    ListenForInteractions();
    if (NetworkManager* const network = NetworkManager::GetInstance())
        SetNetworkManager(network);
}

PlayerInteractionComponent::~PlayerInteractionComponent()
{
    // The event manager holds a callback on this object, so it must be gone before the memory is.
    // After BeginShutdown the id is already invalid and this does nothing.
    StopListening();
}

Component* PlayerInteractionComponent::Clone() const
{
    // The constructor already registers the copy for the interact event, so the listener id is not
    // copied.
    auto* const copy = new (MemoryBudgets::Game) PlayerInteractionComponent();
    // Already squared: passing it through SetRange would square it a second time.
    copy->m_fRangeValue = m_fRangeValue;
    copy->m_sInRangeIconName = m_sInRangeIconName;
    copy->m_sOutOfRangeIconName = m_sOutOfRangeIconName;
    copy->m_interactSound = m_interactSound;
    copy->m_idleEffect = m_idleEffect;
    copy->m_interactEffect = m_interactEffect;
    copy->m_bShiftIdlePhaseOnInteract = m_bShiftIdlePhaseOnInteract;
    copy->m_iIdleEffectPhaseIndex = m_iIdleEffectPhaseIndex;
    copy->m_iInteractEffectPhaseIndex = m_iInteractEffectPhaseIndex;
    copy->m_fInteractEffectPlayTime = m_fInteractEffectPlayTime;
    copy->m_fIconOffset = m_fIconOffset;
    copy->m_bEnabled = m_bEnabled;
    copy->m_bAutomaticActivation = m_bAutomaticActivation;
    copy->m_fAutomaticTestDelay = m_fAutomaticTestDelay;
    // The copy waits the full delay, whatever is left on this component's own timer.
    copy->m_fAutomaticTestTimer = m_fAutomaticTestDelay;
    copy->m_sAnimStateMachineName = m_sAnimStateMachineName;
    copy->m_sAnimTransitionName = m_sAnimTransitionName;
    copy->m_bDisableAfterInteraction = m_bDisableAfterInteraction;
    copy->m_bActivateOnClients = m_bActivateOnClients;
    copy->m_pNetwork = m_pNetwork;
    return copy;
}

void PlayerInteractionComponent::ListenForInteractions()
{
    // The constructor and OnPostLoad both come here; a second registration would make one press
    // count twice.
    if (m_iInteractEvent >= 0)
        return;
    GameEventManager* const events = GameEventManager::GetInstance();
    const std::int32_t id = events ? events->FindEvent(String(InteractEventName)) : GameEventManager::InvalidEventId;
    // A valid id implies a non-null manager, so the later tests may use it. The id is kept only
    // once the callback was added, so StopListening removes nothing that was not registered.
    if (id != GameEventManager::InvalidEventId && events->IsEventRegistered(id) &&
        events->AddCallback(id, this, &PlayerInteractionComponent::OnPlayerInteractEvent))
        m_iInteractEvent = id;
}

void PlayerInteractionComponent::StopListening()
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (events && m_iInteractEvent != GameEventManager::InvalidEventId)
        events->RemoveCallback(m_iInteractEvent, this, &PlayerInteractionComponent::OnPlayerInteractEvent);
    m_iInteractEvent = GameEventManager::InvalidEventId;
}

// The event's argument must be the player's Object, as the cast from void* cannot check it. A
// press reaches the component wherever the player stands; OnInteract sorts out range and state.
void PlayerInteractionComponent::OnPlayerInteractEvent(void* const playerObject)
{
    Object* const object = static_cast<Object*>(playerObject);
    if (Player* const player = object ? dynamic_cast<Player*>(object->GetGameComponent()) : nullptr)
        OnInteract(*player, false);
}

void PlayerInteractionComponent::SetNetworkManager(NetworkManager* const network)
{
    // Null is allowed: GetNetworkManager then falls back to the process's manager.
    m_pNetwork = network;
    if (!network)
        return;
    network->BindRPC<RPCNames::PlayerInteractionComponent_ClientActivate>(
        &PlayerInteractionComponent::ReceiveClientActivate);
    network->BindRPC<RPCNames::PlayerInteractionComponent_PlayInteractEffects>(
        &PlayerInteractionComponent::ReceivePlayInteractEffects);
    network->BindRPC<RPCNames::PlayerInteractionComponent_SetEnabled>(&PlayerInteractionComponent::ReceiveSetEnabled);
}

NetworkManager* PlayerInteractionComponent::GetNetworkManager() const
{
    return m_pNetwork ? m_pNetwork : NetworkManager::GetInstance();
}

bool PlayerInteractionComponent::IsDecidingHere() const
{
    const NetworkManager* const network = GetNetworkManager();
    // Without a manager the game is offline and this machine decides alone.
    return !network || network->IsServer();
}

Net::NetworkIDObject* PlayerInteractionComponent::GetRemoteCallTarget() const
{
    return FindNetworkPlaceOf(*this, NetworkPlace);
}

void PlayerInteractionComponent::LoadSettings(const IniSection& section)
{
    TriggerComponentBase::LoadSettings(section);
    float range = 0.0f;
    // The file gives a distance and SetRange stores its square: 200 becomes 40000, which is also
    // the value kept when the key is absent.
    if (section.GetValue(String("Range"), range))
        SetRange(range);
    section.GetValue(String("InRangeInteractIconName"), m_sInRangeIconName);
    section.GetValue(String("OutOfRangeInteractIconName"), m_sOutOfRangeIconName);

    SoundEventRef sound;
    if (GetValue(section, String("InteractSound"), sound)) {
        // Cleared before the lookup, so an unknown name does not leave an earlier sound in place.
        m_interactSound.Reset();
        const SoundManager* const manager = SoundManager::GetInstance();
        if (!manager || !manager->PrepareSoundEvent(sound, m_interactSound))
            std::fprintf(stderr, "Level: interaction \"%s\" InteractSound \"%s\" is not a known sound; it stays silent\n",
                         GetFullName().CStr(), sound.eventName.CStr());
    }
    String effect;
    if (section.GetValue(String("IdleEffect"), effect))
        m_idleEffect.LoadFromString(effect);
    if (section.GetValue(String("InteractEffect"), effect))
        m_interactEffect.LoadFromString(effect);
    section.GetValue(String("ShiftIdlePhaseOnInteract"), m_bShiftIdlePhaseOnInteract);
    section.GetValue(String("IdleEffectPhaseIndex"), m_iIdleEffectPhaseIndex);
    section.GetValue(String("InteractEffectPhaseIndex"), m_iInteractEffectPhaseIndex);
    section.GetValue(String("InteractEffectPlayTime"), m_fInteractEffectPlayTime);
    section.GetValue(String("IconOffset"), m_fIconOffset);
    section.GetValue(String("AutomaticActivation"), m_bAutomaticActivation);
    section.GetValue(String("AutomaticInteractionTestDelay"), m_fAutomaticTestDelay);
    section.GetValue(String("AnimStateMachineName"), m_sAnimStateMachineName);
    section.GetValue(String("AnimTransitionInteractName"), m_sAnimTransitionName);
    section.GetValue(String("DisableAfterInteraction"), m_bDisableAfterInteraction);
    section.GetValue(String("ActivateOnClients"), m_bActivateOnClients);
    // The state machine and transition names may have changed, so the next interaction looks their
    // ids up again.
    m_bAnimIdsResolved = false;
    m_fAutomaticTestTimer = m_fAutomaticTestDelay;
    CreateIcons();
}

void PlayerInteractionComponent::OnPostLoad()
{
    TriggerComponentBase::OnPostLoad();
    // Catches the case where the event was not yet registered at construction; otherwise it
    // returns at once.
    ListenForInteractions();
    // A copy of a prototype gets its icons here: the prototype makes none.
    CreateIcons();
    if (m_bEnabled)
        StartIdleEffect();
}

void PlayerInteractionComponent::BeginShutdown()
{
    TriggerComponentBase::BeginShutdown();
    // No press may arrive between shutdown and destruction, so the callback goes now rather than
    // in the destructor.
    StopListening();
    DestroyIcons();
}

void PlayerInteractionComponent::SetRange(const float range)
{
    // Keeping the square spares IsInRange a square root. The sign is lost, so a negative range
    // acts like the positive one.
    m_fRangeValue = range * range;
}

bool PlayerInteractionComponent::IsInRange(const Player& player) const
{
    const Object* const owner = GetOwner();
    const Object* const playerObject = player.GetOwner();
    if (!owner || !playerObject)
        return false;
    const Vector3D apart = playerObject->GetPosition() - owner->GetPosition();
    // The limit itself counts as in range. With a range of 200, a player 120 away in x and 160 in
    // z gives 14400 + 25600 = 40000 and is just in reach.
    return apart.x * apart.x + apart.z * apart.z <= m_fRangeValue;
}

void PlayerInteractionComponent::Tick(const float seconds)
{
    // At load the scene or level service may not be available, so creation is tried each frame
    // until CreateIcons gets past its checks.
    if (!m_bIconsMade)
        CreateIcons();
    bool inRange = false;
    if (m_bEnabled) {
        // PlayInteractEffects sets the timer, and the interact phase holds until it runs out. With
        // a play time of 0.5 and ticks of 0.25, two ticks bring it to 0 and the third sets the
        // idle phase. Without phase shifting the timer simply runs on below zero, where it is only
        // ever compared with zero.
        if (m_fInteractEffectTimer <= 0.0f && m_idleEffect.IsValid() && m_bShiftIdlePhaseOnInteract &&
            m_iIdleEffectPhaseIndex >= 0)
            SetIdlePhase(m_iIdleEffectPhaseIndex);
        else
            m_fInteractEffectTimer -= seconds;

        // Clients skip this, or they would act on an interaction the host has not decided.
        if (m_bAutomaticActivation && IsDecidingHere()) {
            if (m_fAutomaticTestTimer > 0.0f)
                m_fAutomaticTestTimer -= seconds;
            // The timer is not rewound here, so the delay holds back the first test; from then on
            // players are tested on every tick.
            if (m_fAutomaticTestTimer <= 0.0f || m_fAutomaticTestDelay <= 0.0f) {
                for (Player* const* entry = Player::GetAllPlayersBegin(); entry != Player::GetAllPlayersEnd(); ++entry) {
                    Player* const player = *entry;
                    // If the first player's interaction disables the component, OnInteract turns
                    // away the players after it in the list.
                    if (player && player->GetOwner() && !player->IsDead() && IsInRange(*player))
                        OnInteract(*player, true);
                }
            }
        }
        // Icons are a local matter, so only this machine's players count, and one of them in range
        // is enough. While disabled the loop is skipped and the result stays false.
        for (Player* const* entry = Player::GetAllPlayersBegin(); entry != Player::GetAllPlayersEnd(); ++entry) {
            const Player* const player = *entry;
            if (player && player->IsLocalPlayer() && IsInRange(*player)) {
                inRange = true;
                break;
            }
        }
    }
    UpdateIcons(inRange, false);
}

void PlayerInteractionComponent::OnInteract(Player& player, const bool automatic)
{
    if (!m_bEnabled || !IsDecidingHere())
        return;
    Object* const owner = GetOwner();
    const Object* const playerObject = player.GetOwner();
    // A press is refused on an automatic component and closeness on a manual one, so one approach
    // cannot also be used by pressing.
    if (!owner || !playerObject || !IsInRange(player) || automatic != m_bAutomaticActivation)
        return;

    const ObjectHandle handle = playerObject->GetHandle();
    bool taken = false;
    if (auto* const game = dynamic_cast<GameComponent*>(owner->GetGameComponent()))
        taken = game->OnPlayerInteract(handle);
    for (std::uint32_t index = 0; index < owner->GetAttachmentCount(); ++index) {
        // The handler is called before taken is read; the other way round, short-circuiting would
        // skip the remaining handlers once somebody took the interaction.
        if (auto* const handler = dynamic_cast<PlayerInteractionHandler*>(owner->GetAttachment(index)))
            taken = handler->OnPlayerInteract(handle) || taken;
    }
    // The trigger is independent of the handlers: it fires even when one of them already took the
    // interaction, and it counts as taking it.
    if (CanTrigger()) {
        taken = true;
        TriggerComponentBase::ClientActivate();
        if (m_bActivateOnClients)
            SendToClients(RPCNames::PlayerInteractionComponent_ClientActivate, 0);
    }
    // An interaction nobody took leaves the component as it was: a refused one must not use it up.
    if (!taken)
        return;
    ++m_uInteractions;
    std::fprintf(stderr, "Level: player %d interacted with \"%s\"\n", player.GetPlayerID(), owner->GetName().CStr());
    // Must come before disabling: the interact phase is set only while enabled, and
    // SetEnabled(false) stops the idle effect.
    PlayInteractEffects(player.GetSessionPlayerIndex());
    if (m_bDisableAfterInteraction) {
        SetEnabled(false);
        // SendToClients sends the current enabled flag, so this has to follow SetEnabled(false).
        SendToClients(RPCNames::PlayerInteractionComponent_SetEnabled, 0);
    }
}

// Runs on the host from OnInteract and on a client from ReceivePlayInteractEffects. Each part is
// optional and is skipped when its sound, effect or animation is missing.
void PlayerInteractionComponent::PlayInteractEffects(const std::int32_t sessionIndex)
{
    ++m_uPlayedEffects;
    Object* const owner = GetOwner();
    if (owner && m_interactSound.HasEvent() &&
        StartSoundEventInRange(m_interactSound, owner->GetPosition(), Vector3D(), false)) {
        // Offline every player is this machine's, whatever its session index.
        const Player* const player = Player::FindBySessionPlayerIndex(sessionIndex);
        // When no player has the index, a negative one counts as local and any other as remote.
        // The sound gets "nonlocal" 0 for a local player and 1 for a remote one.
        const bool local = player ? player->IsLocalPlayer() : sessionIndex < 0;
        m_interactSound.SetParameter(HString("nonlocal"), local ? 0.0f : 1.0f);
    }
    // The phase is set only when no earlier interaction is still playing; a repeat within the play
    // time just restarts the timer below.
    if (m_bEnabled && m_idleEffect.IsValid() && m_bShiftIdlePhaseOnInteract && m_iInteractEffectPhaseIndex >= 0 &&
        m_fInteractEffectTimer <= 0.0f)
        SetIdlePhase(m_iInteractEffectPhaseIndex);
    if (owner && m_interactEffect.IsValid()) {
        if (EffectService* const effects = GameServices::Effects())
            effects->StartEffectOnObject(m_interactEffect, owner, FxSpawnData::NoPlayer);
    }
    // Set after the phase check above, which needs the old value: a positive play time stored
    // earlier would always block the phase change.
    m_fInteractEffectTimer = m_fInteractEffectPlayTime;
    RequestInteractAnimation();
    // False on a client, so a replayed interaction is not sent on again.
    if (IsDecidingHere())
        SendToClients(RPCNames::PlayerInteractionComponent_PlayInteractEffects, sessionIndex);
}

void PlayerInteractionComponent::RequestInteractAnimation()
{
    const Object* const owner = GetOwner();
    auto* const animation = owner ? static_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
    if (!animation)
        return;
    if (!m_bAnimIdsResolved) {
        // Marked before the lookups, so they are made once whatever they return. An owner without
        // an animation component returns earlier and leaves the lookup for a later interaction.
        m_bAnimIdsResolved = true;
        m_uAnimNodeId = m_sAnimStateMachineName.IsEmpty() ? NoAnimId
                                                          : animation->GetNodeIDByName(m_sAnimStateMachineName.CStr());
        m_uAnimRequestId = m_sAnimTransitionName.IsEmpty() ? NoAnimId
                                                           : animation->GetMessageIDByName(m_sAnimTransitionName.CStr());
    }
    if (m_uAnimNodeId != NoAnimId && m_uAnimRequestId != NoAnimId)
        animation->SendRequest(m_uAnimNodeId, m_uAnimRequestId);
}

// Changes this machine only; OnInteract sends the change to the clients itself.
void PlayerInteractionComponent::SetEnabled(const bool enabled)
{
    // A repeated call must not start the idle effect a second time.
    if (m_bEnabled == enabled)
        return;
    m_bEnabled = enabled;
    if (enabled) {
        StartIdleEffect();
        // The icons come back at once rather than when a player next crosses the range.
        UpdateIcons(m_bAnyPlayerInRange, true);
        return;
    }
    const Object* const owner = GetOwner();
    if (owner && m_idleEffect.IsValid()) {
        if (auto* const particles = dynamic_cast<FxParticleComponent*>(owner->GetParticleComponent()))
            particles->StopFx(m_idleEffect.effect);
    }
    // Hidden directly, since an unforced UpdateIcons does nothing while the range state is
    // unchanged.
    SetInteractIconShown(m_hInRangeIcon, false);
    SetInteractIconShown(m_hOutOfRangeIcon, false);
}

void PlayerInteractionComponent::StartIdleEffect()
{
    Object* const owner = GetOwner();
    EffectService* const effects = GameServices::Effects();
    if (owner && effects && m_idleEffect.IsValid())
        effects->StartEffectOnObject(m_idleEffect, owner, FxSpawnData::NoPlayer);
}

void PlayerInteractionComponent::SetIdlePhase(const std::int32_t phase)
{
    const Object* const owner = GetOwner();
    if (auto* const particles = owner ? dynamic_cast<FxParticleComponent*>(owner->GetParticleComponent()) : nullptr)
        particles->SetPhase(m_idleEffect.effect, phase);
}

void PlayerInteractionComponent::CreateIcons()
{
    Object* const owner = GetOwner();
    SceneManager* const scene = InteractionSceneOf(owner);
    const LevelService* const level = GameServices::Level();
    // A prototype stays out of the scene: its copies make their own icons.
    if (!owner || !scene || !level || owner->IsNotListed() || IsShuttingDown())
        return;
    // Set before the records are searched, so an unknown sprite name is reported once here and not
    // again on every tick.
    m_bIconsMade = true;
    Vector3D offset(0.0f, 0.0f, m_fIconOffset);
    // The icon's offset is the configured one plus the owner's extent: 50 with a z extent of 30
    // gives 80. Without valid bounds the configured offset stands alone.
    if (owner->GetBounds().IsValid())
        offset.z += owner->GetBounds().GetExtents().z;
    const Quaternion turn = Quaternion::CreateFromRotationX(DegreesToRadians(90.0f));
    const LevelSettings& settings = level->GetLevelSettings();
    // The name and handle are references, so storing through a const entry below still writes the
    // component's own handle member.
    struct IconPlace {
        const String& name;
        ObjectHandle& handle;
        bool shown;
        const char* suffix;
    };
    for (const IconPlace& icon : {IconPlace{m_sInRangeIconName, m_hInRangeIcon, false, ".InRangeInteractIcon"},
                                  IconPlace{m_sOutOfRangeIconName, m_hOutOfRangeIcon, true, ".OutOfRangeInteractIcon"}}) {
        // LoadSettings and OnPostLoad may both get here; an icon that already exists is kept and
        // not spawned twice.
        if (icon.handle.IsValid() || icon.name.IsEmpty())
            continue;
        const SpriteSettings* const record = settings.FindRecordByName(icon.name);
        if (!record) {
            std::fprintf(stderr, "Level: interaction on \"%s\" names the unknown sprite \"%s\"; it has no icon there\n",
                         owner->GetName().CStr(), icon.name.CStr());
            continue;
        }
        String name = owner->GetName();
        name += icon.suffix;
        Object* const sprite = SpawnSpriteObject(*scene, name, record->width, record->height, record->duration,
                                                 record->texture, Matrix4D::Identity);
        if (!sprite)
            continue;
        sprite->SetHidden(!icon.shown);
        auto* const attachment = new (MemoryBudgets::Game) AttachmentComponent();
        sprite->SetAttachmentComponent(attachment);
        attachment->AddPoint(offset, turn, String(), String(InteractIconPoint), false);
        attachment->AttachTo(owner->GetHandle(), String(InteractIconPoint));
        icon.handle = sprite->GetHandle();
    }
    // Forced because the new icons have only their starting visibility: this applies the enabled
    // and automatic settings even though the range state has not changed.
    UpdateIcons(m_bAnyPlayerInRange, true);
}

// Shows at most one of the two icons, and neither when the component is disabled or activates
// automatically. Without force it acts only on a change of range, so a caller that changed another
// condition must force it.
void PlayerInteractionComponent::UpdateIcons(const bool inRange, const bool force)
{
    if (!force && inRange == m_bAnyPlayerInRange)
        return;
    m_bAnyPlayerInRange = inRange;
    const bool shown = !m_bAutomaticActivation && m_bEnabled;
    SetInteractIconShown(m_hInRangeIcon, shown && inRange);
    SetInteractIconShown(m_hOutOfRangeIcon, shown && !inRange);
}

void PlayerInteractionComponent::DestroyIcons()
{
    for (ObjectHandle* const handle : {&m_hInRangeIcon, &m_hOutOfRangeIcon}) {
        Object* icon = handle->GetPtr();
        // An icon that has left its scene or is already queued for deletion is not destroyed
        // again; its handle is cleared either way, so a second call finds nothing to do.
        if (icon && icon->GetOwner() && !icon->IsPendingDeletion())
            icon->GetOwner()->DestroyObject(icon);
        *handle = ObjectHandle();
    }
}

void PlayerInteractionComponent::SendToClients(const std::int32_t id, const std::int32_t sessionIndex)
{
    NetworkManager* const network = GetNetworkManager();
    const Net::NetworkIDObject* const target = GetRemoteCallTarget();
    // Offline, on a client, with nobody connected or without a network sub-object there is nothing
    // to send, so callers need not check first.
    if (!network || !network->IsServer() || network->GetConnectionCount() == 0 || !target)
        return;
    const RPCName& name = GetRPCName(static_cast<RPCNames::Id>(id));
    // Each call carries its own arguments, which must match its Receive method: the enabled flag,
    // the session index, or none. The session index parameter is ignored for the other two calls.
    if (id == RPCNames::PlayerInteractionComponent_SetEnabled)
        network->CallRPC(name, target, m_bEnabled, Net::UnassignedNetworkGuid);
    else if (id == RPCNames::PlayerInteractionComponent_PlayInteractEffects)
        network->CallRPC(name, target, sessionIndex, Net::UnassignedNetworkGuid);
    else
        network->CallRPC(name, target, Net::UnassignedNetworkGuid);
}

bool PlayerInteractionComponent::IsCallFromHost(const char* const call)
{
    const NetworkManager* const network = GetNetworkManager();
    const Net::NetworkGuid sender = network ? network->GetRPCSender() : Net::UnassignedNetworkGuid;
    // A null reason means the call is accepted; otherwise the text says why not and goes into the
    // log.
    const char* const reason = NetworkManager::GetHostCallRefusal(network);
    if (!reason)
        return true;
    ++m_uRefusedCalls;
    const Object* const owner = GetOwner();
    std::fprintf(stderr, "Level: \"PlayerInteractionComponent::%s\" on \"%s\" from %016llx refused: %s\n", call,
                 owner ? owner->GetName().CStr() : "", static_cast<unsigned long long>(sender.g), reason);
    return false;
}

void PlayerInteractionComponent::ReceiveClientActivate()
{
    if (IsCallFromHost("ClientActivate"))
        TriggerComponentBase::ClientActivate();
}

void PlayerInteractionComponent::ReceivePlayInteractEffects(const std::int32_t sessionIndex)
{
    if (!IsCallFromHost("PlayInteractEffects"))
        return;
    // Checked after the sender, so a bad call is counted once. Indices 0 to 15 pass; -1 and 16 are
    // dropped before anything plays.
    if (sessionIndex < 0 || sessionIndex > MaxSessionIndex) {
        ++m_uRefusedCalls;
        std::fprintf(stderr, "Level: \"PlayerInteractionComponent::PlayInteractEffects\" refused: session index %d\n",
                     static_cast<int>(sessionIndex));
        return;
    }
    PlayInteractEffects(sessionIndex);
}

void PlayerInteractionComponent::ReceiveSetEnabled(const bool enabled)
{
    if (IsCallFromHost("SetEnabled"))
        SetEnabled(enabled);
}

PlayerInteractionComponent* PlayerInteractionComponent::FindOn(const Object& object)
{
    // With several on one object, the first in attachment order is returned.
    for (std::uint32_t index = 0; index < object.GetAttachmentCount(); ++index) {
        if (auto* const component = dynamic_cast<PlayerInteractionComponent*>(object.GetAttachment(index)))
            return component;
    }
    return nullptr;
}

Component* PlayerInteractionComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<PlayerInteractionComponent>(object);
}

void PlayerInteractionComponent::FinishLevelObject(Object& object, Component& component)
{
    // A component of another class is left as it is.
    if (auto* const interaction = dynamic_cast<PlayerInteractionComponent*>(&component))
        SetNetworkPlaceClass(object, *interaction, NetworkPlace);
}

} // namespace Kestrum
