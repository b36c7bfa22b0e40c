/*
 * Creates, lists and destroys the players of a level, sets each one up from its settings and polls
 * its input. Create adds a player to a shared list that the lookups search, and the destructor
 * takes it out again. ApplySettings does the real setup: sounds, limits, health, the
 * movement-state machine and the player index, and finally restores the state stored under that
 * index. That state is stored by BeginShutdown and Destroy, so a player made again with the same
 * index continues where the last one stopped.
 */
#include "game/player/Player.h"

#include "game/characters/AnimTriggeredEventComponent.h"

#include "core/content/ContentLoadManager.h"
#include "core/math/MathFunctions.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/objects/IObjectOwner.h"
#include "engine/SessionInterface.h"
#include "engine/input/InputManager.h"
#include "engine/input/MouseDevice.h"
#include "engine/sound/SoundManager.h"
#include "game/characters/AnimTriggeredEventComponent.h"
#include "game/services/GameServices.h"
#include "game/settings/RPGStatModifiers.h"
#include "render/draw/Camera.h"
#include "world/components/MovementComponent.h"
#include "world/components/OnlineComponent.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// The players in the order of the player characters' list: the constructor lists a player there, Create here, and
// the destructor takes it out of both. It gives Player's own iteration its type.
using PlayerList = Vector<Player*, MemoryBudgets::Game>;

// A local static, so the list exists from the first call on, whatever the order in which other
// statics are built.
PlayerList& GetPlayers()
{
    static PlayerList players;
    return players;
}

// Entry n names the setting whose event goes into m_aSounds[n], so the order here has to match the
// indices by which the sounds are played.
SoundEventRef PlayerSettings::*const SoundKeys[PlayerSoundCount] = {
    &PlayerSettings::bodySlamFallSoundEvent,     &PlayerSettings::bodySlamInitiateSoundEvent,
    &PlayerSettings::bodySlamLandSoundEvent,     &PlayerSettings::damageSoundEvent,
    &PlayerSettings::lowHealthDamageSoundEvent,  &PlayerSettings::deathSoundEvent,
    &PlayerSettings::jumpSoundEvent,             &PlayerSettings::landedSoundEvent,
    &PlayerSettings::lowHealthSoundEvent,        &PlayerSettings::meleeAttackSoundEvent,
    &PlayerSettings::meleeDeflectSoundEvent,     &PlayerSettings::meleeFailedSoundEvent,
    &PlayerSettings::meleeImpactSoundEvent,      &PlayerSettings::reviveCancelledSoundEvent,
    &PlayerSettings::reviveInitiatedSoundEvent,  &PlayerSettings::reviveCompletedSoundEvent,
    &PlayerSettings::shiftHangTimeSoundEvent,    &PlayerSettings::slideDashEnterSoundEvent,
    &PlayerSettings::slideDashExitSoundEvent,    &PlayerSettings::slideDashLoopSoundEvent,
    &PlayerSettings::slideDashStunSoundEvent,    &PlayerSettings::spawnSoundEvent,
    &PlayerSettings::usedHealthPackSoundEvent,   &PlayerSettings::weaponSwitchSoundEvent,
    &PlayerSettings::levelUpSoundEvent,          &PlayerSettings::teleportSoundEvent,
    &PlayerSettings::pendingTeleportSoundEvent,  &PlayerSettings::useHealthPackFailSoundEvent,
};

void BindSound(SoundEvent& event, const SoundEventRef& reference, const PlayerSetupContext& context)
{
    ContentId id;
    // A missing sound setup, an unset reference or one without a content ID leaves the event as it
    // was.
    if (!context.sound || !reference.IsValid() || !MakeContentId(reference, id))
        return;
    // Loads the sound's content synchronously first, so that it is there when the event is
    // prepared.
    if (context.content)
        context.content->LoadSync(HString("Sound"), id);
    context.sound->PrepareSoundEvent(id, event);
}

float DistanceSquared(const Vector3D& a, const Vector3D& b)
{
    const float x = a.x - b.x;
    const float y = a.y - b.y;
    const float z = a.z - b.z;
    return x * x + y * y + z * z;
}

} // namespace

Player::Player(const std::uint32_t slot, const bool local) : m_slot(slot), m_local(local), m_oInput(this),
    m_oLocalInput(this)
{
    for (std::uint16_t& id : m_aAnimationIds)
        id = InvalidAnimationId;
}

Player* Player::Create(const std::uint32_t slot, const bool local)
{
    // Both refusals return null, so the caller has to test the result. The list is full at
    // MaxPlayers, and a slot can have one player at a time.
    if (GetPlayers().GetSize() >= MaxPlayers) {
        std::fprintf(stderr, "Corvane: a level holds at most %u players; the player of user %u is refused\n",
                     MaxPlayers, slot);
        return nullptr;
    }
    if (slot >= MaxPlayers || FindBySlot(slot)) {
        std::fprintf(stderr, "Corvane: user %u cannot have a player (no such slot, or it has one)\n", slot);
        return nullptr;
    }
    Player* const player = new (MemoryBudgets::Game) Player(slot, local);
    GetPlayers().PushBack(player);
    return player;
}

Player::~Player()
{
    LeaveCampfireMoment();
    delete m_pMovementStateManager;
    m_pMovementStateManager = nullptr;
    // Once joined, the component belongs to the object, and deleting it here too would free it
    // twice.
    if (!m_bTriggeredEventsJoined)
        delete m_pTriggeredEvents;
    m_pTriggeredEvents = nullptr;
    PlayerList& players = GetPlayers();
    for (auto entry = players.begin(); entry != players.end(); ++entry) {
        if (*entry == this) {
            players.Erase(entry);
            // The loop must stop here, since Erase invalidates the iterator.
            break;
        }
    }
    if (m_local) {
        if (GameStateService* const state = GameServices::State())
            state->ResetAchievementProgress(GetLocalUserIndex());
    }
}

void Player::Destroy(Player* const player)
{
    if (!player)
        return;
    // Stored first, while the player still has its object and its values.
    player->LeaveStateSnapshot();
    if (Object* object = player->GetOwner()) {
        // Both links are cut before the object is destroyed, so that neither side reaches the
        // other while it goes. The qualified SetOwner passes by Player's own override; the joined
        // flag therefore stays set and the destructor leaves the component alone.
        if (object->GetGameComponent() == player)
            object->SetGameComponent(nullptr);
        player->Component::SetOwner(nullptr);
        if (IObjectOwner* const owner = object->GetOwner())
            owner->DestroyObject(object);
    }
    delete player;
}

void Player::DestroyAll()
{
    // Destroying a player removes it from the list, so the size is read anew each time instead of
    // iterating. Going from the end leaves the other entries in place.
    while (!GetPlayers().IsEmpty())
        Destroy(GetPlayers()[GetPlayers().GetSize() - 1]);
}

std::uint32_t Player::GetPlayerCount()
{
    // Counts the player characters' list, not the one that GetPlayer indexes.
    return GetPlayerCharacterCount();
}

Player* Player::GetPlayer(const std::uint32_t index)
{
    return index < GetPlayers().GetSize() ? GetPlayers()[index] : nullptr;
}

Player* const* Player::GetAllPlayersBegin()
{
    // The range is valid until a player is created or destroyed, because either changes the list.
    return GetPlayers().begin();
}

Player* const* Player::GetAllPlayersEnd()
{
    return GetPlayers().end();
}

Player* Player::FindBySlot(const std::uint32_t slot)
{
    for (Player* const player : GetPlayers()) {
        if (player->m_slot == slot)
            return player;
    }
    return nullptr;
}

Player* Player::FindPlayerByID(const std::int32_t index)
{
    for (Player* const player : GetPlayers()) {
        if (player->m_iPlayerIndex == index)
            return player;
    }
    return nullptr;
}

void Player::CollectProfiles(Vector<const PlayerProfile*, MemoryBudgets::Game>& profiles)
{
    profiles.Clear();
    for (const Player* const player : GetPlayers())
        profiles.PushBack(&player->GetProfile());
}

// True when there are no players at all.
bool Player::AreAllPlayersLocal()
{
    for (const Player* const player : GetPlayers()) {
        if (!player->IsLocalPlayer())
            return false;
    }
    return true;
}

bool Player::IsAnyPlayerWithin7000(const Vector3D& point)
{
    return IsAnyPlayerCharacterWithin7000(point);
}

bool Player::IsAnyLocalPlayerCloserThan(const Vector3D& point, const float distance)
{
    for (const Player* const player : GetPlayers()) {
        // Compares squares to save the root. A player without an object is skipped, and one at
        // exactly the given distance does not count.
        if (player->IsLocalPlayer() && player->GetOwner() &&
            DistanceSquared(player->GetPosition(), point) < distance * distance)
            return true;
    }
    return false;
}

// Gives the wanted index if it is in range and free, otherwise the lowest free one: with 0 and 1
// taken, a wish for 1 gives 2 where there is such an index. If all are taken, the last one is
// returned even though it is in use.
std::int32_t Player::ChoosePlayerIndex(const std::int32_t wanted, const bool (&taken)[MaxPlayers])
{
    if (wanted >= 0 && wanted < static_cast<std::int32_t>(MaxPlayers) && !taken[wanted])
        return wanted;
    for (std::int32_t index = 0; index < static_cast<std::int32_t>(MaxPlayers); ++index) {
        if (!taken[index])
            return index;
    }
    return static_cast<std::int32_t>(MaxPlayers) - 1;
}

HString Player::GetTypeName() const
{
    return HString("Player");
}

void Player::SetOwner(Object* const owner)
{
    // A component that joined another object stays with it: that object owns it.
    if (m_bTriggeredEventsJoined && m_pTriggeredEvents && m_pTriggeredEvents->GetOwner() != owner) {
        // Only forgets the component, since its object owns it. A later ApplySettings makes a new
        // one if the settings have events.
        m_pTriggeredEvents = nullptr;
        m_bTriggeredEventsJoined = false;
    }
    Character::SetOwner(owner);
    if (owner)
        m_oEquippedItems.SetOwner(owner->GetHandle());
    JoinTriggeredEventsToOwner();
}

void Player::JoinTriggeredEventsToOwner()
{
    Object* const owner = GetOwner();
    // Called both when the owner is set and when the component is made, so whichever comes second
    // does the joining. The flag keeps the component from being added twice.
    if (!owner || !m_pTriggeredEvents || m_bTriggeredEventsJoined)
        return;
    owner->AddComponent(m_pTriggeredEvents);
    m_bTriggeredEventsJoined = true;
}

void Player::BeginShutdown()
{
    // Comes before the base class shuts down, so the stored state is still that of the running
    // player.
    LeaveStateSnapshot();
    Character::BeginShutdown();
    LeaveCampfireMoment();
    m_uCampfireFlags = 0;
}

std::int32_t Player::ComputeWantedIndex(const SessionInterface* const session) const
{
    // Without a session the slot itself is the index.
    if (!session)
        return static_cast<std::int32_t>(m_slot);
    std::int32_t localBefore = 0;
    std::int32_t othersBefore = 0;
    for (std::uint32_t slot = 0; slot < m_slot && slot < MaxPlayers; ++slot) {
        if (session->IsLocalPlayerUser(slot))
            ++localBefore;
        else if (session->IsKnownUser(slot))
            ++othersBefore;
    }
    if (m_local)
        return localBefore;
    // Local players come first, then the others, each group in slot order. With slots 0 and 2
    // local and 1 and 3 remote, slot 2 gets 1, slot 1 gets 2 + 0 = 2 and slot 3 gets 2 + 1 = 3.
    return static_cast<std::int32_t>(session->CountLocalPlayerUsers()) + othersBefore;
}

void Player::ApplySettings(const PlayerSettings& settings, const PlayerSetupContext& context)
{
    // Keeps a pointer, not a copy, so the settings must outlive the player's use of them. It is
    // set first because the movement states built below read them.
    m_pSettings = &settings;
    m_fSceneGravityZ = context.sceneGravityZ;
    // A threshold or gravity of the wrong sign would make the root negative: no apex speed then.
    const float apexSquared = -2.0f * settings.jumpApexDistanceThreshold * GetGravityZ();
    // The speed that gravity adds over the threshold height, v = sqrt(2gh): a threshold of 50 with
    // gravity -1000 gives sqrt(100000), about 316.
    m_fJumpApexSpeed = std::isfinite(apexSquared) && apexSquared > 0.0f ? std::sqrt(apexSquared) : 0.0f;
    m_bUseMetaMap = settings.useMetaMap;
    m_fDropThroughCooldown = settings.dropThroughCooldownTime;

    if (m_pTriggeredEvents) {
        // A component that exists is given the new events, so applying settings again does not add
        // a second one.
        m_pTriggeredEvents->SetEvents(settings.triggeredEvent);
    } else if (!settings.triggeredEvent.events.IsEmpty()) {
        m_pTriggeredEvents = new (MemoryBudgets::Game) AnimTriggeredEventComponent(settings.triggeredEvent);
        JoinTriggeredEventsToOwner();
    }

    for (std::uint32_t sound = 0; sound < PlayerSoundCount; ++sound)
        BindSound(m_aSounds[sound], settings.*SoundKeys[sound], context);
    BindSound(GetFootstepSound(), settings.footsteps.sound, context);
    for (std::uint32_t buff = 0; buff < BuffTypeCount; ++buff) {
        BindSound(m_aBuffSounds[buff][0], settings.buffEffects[buff].durationSound, context);
        BindSound(m_aBuffSounds[buff][1], settings.buffEffects[buff].runningOutSound, context);
        BindSound(m_aBuffSounds[buff][2], settings.buffEffects[buff].expireSound, context);
    }

    // Angles are kept as cosines to compare directly with a normal's part along z: 60 degrees
    // becomes 0.5, and a steeper surface has a smaller value.
    SetWalkableGroundCosine(std::cos(DegreesToRadians(settings.maxWalkableGroundAngleDegrees)));
    m_fMinWallJumpCosine = std::cos(DegreesToRadians(settings.minJumpableWallAngleDegrees));
    SetMaxHealth(settings.health);
    // The maximum must be set first, since the player starts at full health.
    SetHealth(GetMaxHealth());
    m_iHealthPacks = GetHealthPackCapacity();
    m_fHealthRegenPerSecond = settings.healthRegenPerSecond;
    m_iUpperBodyMaterialId = static_cast<std::int32_t>(settings.upperBodyMaterialID);
    LoadSkinTextures();

    // Settings applied again replace the whole state machine, so the player is back in Normal
    // without the old state's Exit being run.
    delete m_pMovementStateManager;
    m_pMovementStateManager = new (MemoryBudgets::Game) MovementStateManager(*this);

    m_fMeleeEnergy = settings.meleeEnergyMax;
    UpdateAbilityFlags();
    SetCharacterGravityZ(m_fSceneGravityZ);
    InitializeAnimationControlParameters();

    bool taken[MaxPlayers] = {};
    for (const Player* const other : GetPlayers()) {
        // The player itself is left out, so that applying settings again does not block its own
        // index. The range test guards the array against players that have no index yet.
        if (other != this && other->m_iPlayerIndex >= 0 && other->m_iPlayerIndex < static_cast<std::int32_t>(MaxPlayers))
            taken[other->m_iPlayerIndex] = true;
    }
    m_iPlayerIndex = ChoosePlayerIndex(ComputeWantedIndex(context.session), taken);
    // A player made again within a level takes up what it had when its object went.
    PlayerStateSnapshot snapshot;
    // Comes last, because the snapshot is looked up by the index just chosen and has to override
    // the starting values set above.
    if (const LevelService* const level = GameServices::Level(); level && level->GetPlayerSnapshot(m_iPlayerIndex, snapshot))
        RestoreStateSnapshot(snapshot);
}

void Player::LeaveStateSnapshot() const
{
    // A player whose index was not chosen yet has nothing worth storing, and its negative index
    // would not name a place.
    if (LevelService* const level = GameServices::Level(); level && m_iPlayerIndex >= 0)
        level->StorePlayerSnapshot(m_iPlayerIndex, TakeStateSnapshot());
}

void Player::UpdateAbilityFlags()
{
    // Starts again from the equipped items, so abilities of items no longer worn drop out; the
    // wall jump bit from the settings is then added on top.
    m_uAbilityFlags = m_oEquippedItems.GetAbilityFlags();
    if (m_pSettings && m_pSettings->wallJumpEnabled)
        m_uAbilityFlags |= 0x8u;
}

float Player::GetGravityZ() const
{
    // The item stat is a factor: with gravity -1000 and a stat of 0.8 the result is -800.
    return m_fSceneGravityZ * m_oEquippedItems.GetStat(StatGravity);
}

std::uint32_t Player::CountBoundSounds() const
{
    std::uint32_t bound = 0;
    for (const SoundEvent& sound : m_aSounds)
        bound += sound.HasEvent() ? 1u : 0u;
    return bound;
}

Vector3D Player::GetHeadPosition() const
{
    Vector3D head = GetPosition();
    const Object* const owner = GetOwner();
    // Without an object or a movement component the head is simply the player's position.
    if (const auto* const movement = owner ? static_cast<const MovementComponent*>(owner->GetMovementComponent()) : nullptr)
        head.z += movement->GetExtents().z;
    return head;
}

void Player::PollInput(PlayerInput& record, const Camera* const camera)
{
    const InputManager* const input = InputManager::GetInstance();
    if (!input) {
        // Cleared so that the last frame's input is not used again.
        record.Clear();
        return;
    }
    const std::uint32_t filter = GetUserDeviceFilter(GetLocalUserIndex());
    PollPlayerInput(record, *input, filter);
    ++m_uInputPollCount;

    const Object* const weapon = HasWeapon() ? GetCurrentWeapon().GetPtr() : nullptr;
    Vector2D cursor;
    // The record is complete at this point; what follows adds mouse aiming, which needs settings,
    // a camera, a weapon and a cursor position.
    if (!m_pSettings || !camera || !weapon || !input->GetMouseCursorPosition(filter, cursor))
        return;
    const Vector3D origin = camera->WorldToScreen(Vector3D());
    // Projects the world's origin and a point one unit along x: if they land at 640 and 642, the
    // scale is 2 pixels per unit.
    const float pixelsPerUnit = camera->WorldToScreen(Vector3D(1.0f, 0.0f, 0.0f)).x - origin.x;
    Vector3D offset = m_pSettings->targetCursorDirectionOffset;
    // The offset is set for facing right and is mirrored in x for facing left.
    if (!IsFacingRight())
        offset = Vector3D(-offset.x, offset.y, 0.0f);
    const Vector3D barrel = camera->WorldToScreen(weapon->GetPosition());
    const Vector3D pivot = camera->WorldToScreen(GetHeadPosition() + offset * pixelsPerUnit);
    PlayerMouseAimTuning tuning;
    tuning.damping = m_pSettings->targetCursorDamping;
    tuning.ignoreBarrelDistance = m_pSettings->targetCursorIgnoreBarrelPosDistance;
    tuning.fullBarrelDistance = m_pSettings->targetCursorFullBarrelPosDistance;
    PlayerMouseAimFrame frame;
    frame.cursor = cursor;
    frame.barrel = Vector2D(barrel.x, barrel.y);
    frame.pivot = Vector2D(pivot.x, pivot.y);
    frame.pixelsPerUnit = pixelsPerUnit;
    // Cursor, barrel and pivot are all in screen space by now, so the aim can compare them
    // directly.
    ApplyPlayerMouseAim(record, tuning, frame);
}

void Player::UpdateInput(const Camera* const camera)
{
    if (!IsLocalPlayer())
        return;
    // At a campfire the devices are read into the second record and the first is cleared, so
    // whatever reads the player's normal input sees none while the campfire still gets it.
    if (IsInputTakenByCampfire()) {
        m_oInput.Clear();
        PollInput(m_oLocalInput, camera);
    } else {
        PollInput(m_oInput, camera);
    }
}

} // namespace Kestrum
