/*
 * Decides when touching or using an object in the level counts as collecting it, and passes that
 * decision to the clients. Contact and interaction are alternative entries chosen by
 * m_bRequiresInteraction; both check the player and the ownership before they hand over to
 * OnPickup. On the authority OnPickup sends the remote call, plays the sound and removes the
 * object; on a client the call arrives in ClientOnPickup, which runs the same OnPickup without
 * sending again. OnPostLoad has to come first, because it puts the pickup on its object's network
 * slot and binds the call.
 */
#include "game/level/Pickup.h"

#include "core/memory/MemoryManager.h"
#include "core/objects/IObjectOwner.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "engine/sound/SoundManager.h"
#include "game/level/NutPickup.h"
#include "game/level/PickupSupport.h"
#include "game/level/PlayerInteractionComponent.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "platform/net/NetworkIDMember.h"
#include "world/components/OnlineComponent.h"
#include "world/components/RPCName.h"
#include "world/physics/PhysXActorComponent.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace Kestrum {

namespace {

// Body flags that keep a pickup in the play plane: no movement along y, no turning about x or z.
constexpr std::uint32_t PickupFrozenPosY = 4;
constexpr std::uint32_t PickupFrozenRotX = 16;
constexpr std::uint32_t PickupFrozenRotZ = 64;
constexpr float PickupDamping = 4.0f;
// Contact pair flags: start of touch, start of touch above the force threshold, and touch.
constexpr std::uint32_t PickupStartTouchFlags = 2u | 256u;
constexpr std::uint32_t PickupTouchFlag = 8u;
// OnPostLoad registers the pickup under this slot and OnPickup looks up the target of its remote
// call under the same one, so both must use this constant.
constexpr std::int32_t PickupNetworkPlace = ComponentTypes::Game;

void DefaultRelevantPlayers(Pickup::PlayerCounts& counts)
{
    // The constructor has already filled the list when LoadSettings falls back to the defaults, so
    // without this the counts would be listed twice.
    counts.Clear();
    for (std::int32_t count = 1; count <= 4; ++count)
        counts.PushBack(count);
}

// Every piece a whole decimal number; false for anything else.
bool ParsePickupPlayerCounts(const Vector<String, MemoryBudgets::Game>& pieces, Pickup::PlayerCounts& out)
{
    // Gathered in a local list so that a bad piece leaves the caller's list as it was: "2"
    // followed by "x" returns false and changes nothing.
    Pickup::PlayerCounts counts;
    for (const String& piece : pieces) {
        const char* const text = piece.CStr();
        char* end = nullptr;
        // strtol reports overflow through errno but never clears it, so a value left by an earlier
        // call would reject a good number.
        errno = 0;
        const long value = std::strtol(text, &end, 10);
        // An empty piece leaves end at text, and "3x" leaves it on the "x". The range test matters
        // where long is wider than 32 bits, since the cast below would otherwise cut the value.
        if (end == text || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX)
            return false;
        counts.PushBack(static_cast<std::int32_t>(value));
    }
    out = counts;
    return true;
}

} // namespace

bool IsPickupCallFromHost()
{
    // The network manager answers with a reason to refuse the call; having none is what counts as
    // coming from the host.
    return !NetworkManager::GetHostCallRefusal(NetworkManager::GetInstance());
}

// Shared with the nut pickups: the network id of a player's object, and the player of one.
std::uint16_t GetPickupPlayerNetworkId(const Player& player)
{
    const Object* const owner = player.GetOwner();
    const auto* const online = owner ? static_cast<const OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    return online ? online->GetReplicationId() : NoNetworkObjectId;
}

Player* FindPickupPlayerByNetworkId(const std::uint16_t networkId)
{
    // Players without an online component also report NoNetworkObjectId, so without this return
    // the first of them would be taken for the player sought.
    if (networkId == NoNetworkObjectId)
        return nullptr;
    for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player) {
        if (*player && GetPickupPlayerNetworkId(**player) == networkId)
            return *player;
    }
    return nullptr;
}

// Queues the object for removal at the end of the frame; one outside a scene is only marked.
void DestroyPickupObject(Object* object)
{
    if (!object || object->IsPendingDeletion())
        return;
    if (IObjectOwner* const scene = object->GetOwner())
        scene->DestroyObject(object);
    else
        object->MarkPendingDeletion();
}

bool IsPickupGoing(const Component& component)
{
    // OnPickup asks this first, so a pickup whose object is already waiting for its removal cannot
    // be collected a second time.
    const Object* const owner = component.GetOwner();
    return component.IsShuttingDown() || (owner && owner->IsPendingDeletion());
}

void BindPickupRemoteCalls()
{
    NetworkManager* const network = NetworkManager::GetInstance();
    if (!network)
        return;
    // Pickup::OnPostLoad comes here for each pickup, so a call that is already bound keeps its
    // first binding.
    if (!network->IsRPCBound(RPCNames::Pickup_ClientOnPickup))
        network->BindRPC<RPCNames::Pickup_ClientOnPickup>(&Pickup::ClientOnPickup);
    if (!network->IsRPCBound(RPCNames::NutPickup_ClientSetTargetPlayer))
        network->BindRPC<RPCNames::NutPickup_ClientSetTargetPlayer>(&NutPickup::ClientSetTargetPlayer);
}

Pickup::Pickup()
{
    DefaultRelevantPlayers(m_aRelevantPlayers);
}

Pickup::~Pickup() = default;

void Pickup::LoadSettings(const IniSection& section)
{
    GameComponent::LoadSettings(section);
    // A section without a readable sound clears the one held before, instead of leaving an earlier
    // sound in place.
    if (!GetValue(section, String("SoundEvent"), m_sound))
        m_sound.Reset();
    section.GetValue(String("RequirePlayerInteractionToPickup"), m_bRequiresInteraction);
    Vector<String, MemoryBudgets::Game> pieces;
    if (!section.GetValue(String("RelevantPlayers"), pieces)) {
        DefaultRelevantPlayers(m_aRelevantPlayers);
    } else if (!ParsePickupPlayerCounts(pieces, m_aRelevantPlayers)) {
        std::fprintf(stderr, "Level: pickup \"%s\" has unreadable \"RelevantPlayers\"; it is kept for every count\n",
                     section.GetName().CStr());
        DefaultRelevantPlayers(m_aRelevantPlayers);
    }
}

void Pickup::OnPostLoad()
{
    GameComponent::OnPostLoad();
    Object* const owner = GetOwner();
    // The calls find the pickup by its class on the game component's network object.
    auto* const online = owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    if (online) {
        if (!online->IsSubObjectSlotUsed(PickupNetworkPlace))
            online->SetNetworkObject(PickupNetworkPlace, static_cast<Pickup*>(this));
        Net::NetworkIDObject* const subObject = online->GetNetworkObject(PickupNetworkPlace);
        // The parent is an untyped pointer, and the same object can have different addresses as a
        // Component and as a Pickup, so both are compared. It is then stored as a Pickup, the
        // class whose member the remote call runs on. A slot held by something else keeps its
        // parent.
        if (subObject && (subObject->GetParent() == static_cast<void*>(static_cast<Component*>(this)) ||
                          subObject->GetParent() == static_cast<void*>(this)))
            subObject->SetParent(static_cast<Pickup*>(this));
    }
    BindPickupRemoteCalls();
    // The value passed is the member itself, so no collision group changes here; the call is
    // needed to switch the interaction component on or off to match the loaded setting.
    SetRequiresInteraction(m_bRequiresInteraction);
    // A count of 0 means no game is set up yet: nothing to judge by.
    const LevelService* const level = GameServices::Level();
    const std::int32_t players = level ? static_cast<std::int32_t>(level->GetPlayerCountForGameplay()) : 0;
    if (players <= 0)
        return;
    // With relevant counts 3 and 4 and two players in the game nothing matches, and the object is
    // removed. An empty list would remove it for any positive count.
    for (const std::int32_t count : m_aRelevantPlayers) {
        if (count == players)
            return;
    }
    DestroyPickupObject(owner);
}

void Pickup::SetOwner(Object* const owner)
{
    GameComponent::SetOwner(owner);
    if (owner)
        owner->SetObjectType(ObjectType_Pickup);
}

GameComponent* Pickup::CloneGameComponent() const
{
    auto* const copy = new (MemoryBudgets::Game) Pickup();
    CopyTo(*copy);
    return copy;
}

void Pickup::OnContact(Object* const other, const char*, const char*, const std::uint32_t events, const Vector3D&,
                       const Vector3D&, const Vector3D&)
{
    if (m_bRequiresInteraction)
        return;
    const Object* const owner = GetOwner();
    // On a client a pickup with an online component waits for the host's ClientOnPickup. One
    // without it is collected locally, as no call could reach it.
    if (!IsAuthority() && owner && owner->GetOnlineComponent())
        return;
    // Continued touch counts as well as its start, so a player turned down at first contact can
    // still collect while the contact lasts. Events of 8 alone go on; events of 4 alone return
    // here.
    if (!other || ((events & PickupStartTouchFlags) == 0 && (events & PickupTouchFlag) == 0))
        return;
    auto* const player = dynamic_cast<Player*>(other->GetGameComponent());
    if (!player || player->IsDead())
        return;
    if (!IsOwnedBy(*player))
        return;
    OnPickup(*player);
}

// The counterpart of OnContact for pickups that must be used. Unlike contact, it needs the
// authority even when the object has no online component. True means that the checks were passed
// and OnPickup was called.
bool Pickup::OnPlayerInteract(const ObjectHandle playerHandle)
{
    if (!m_bRequiresInteraction || !IsAuthority())
        return false;
    Object* const object = playerHandle.GetPtr();
    auto* const player = object ? dynamic_cast<Player*>(object->GetGameComponent()) : nullptr;
    if (!player || player->IsDead())
        return false;
    if (!IsOwnedBy(*player))
        return false;
    OnPickup(*player);
    return true;
}

void Pickup::InitializePhysics(const Vector3D& velocity, const Vector3D& position)
{
    Object* const owner = GetOwner();
    auto* const actor = owner ? static_cast<PhysXActorComponent*>(owner->GetPhysXActorComponent()) : nullptr;
    // Without a physics actor nothing is applied, not even the position.
    if (!actor)
        return;
    actor->SetCollisionGroup(GetCollisionGroup(m_bRequiresInteraction));
    actor->RaiseBodyFlag(PickupFrozenPosY);
    actor->RaiseBodyFlag(PickupFrozenRotX);
    actor->RaiseBodyFlag(PickupFrozenRotZ);
    owner->SetPosition(position);
    actor->SetAngularDamping(PickupDamping);
    actor->SetLinearDamping(PickupDamping);
    actor->SetLinearVelocity(velocity);
}

void Pickup::OnPickup(Player& player)
{
    if (IsPickupGoing(*this))
        return;
    Object* const owner = GetOwner();
    const bool authority = IsAuthority();
    // The call has to go out before the object is removed below, because it is addressed through
    // the object's own network object. A host without connections sends nothing.
    if (NotifiesClientsOnPickup() && owner && authority) {
        const auto* const online = static_cast<const OnlineComponent*>(owner->GetOnlineComponent());
        const Net::NetworkIDObject* const target = online ? online->GetNetworkObject(PickupNetworkPlace) : nullptr;
        NetworkManager* const network = NetworkManager::GetInstance();
        if (network && target && network->GetConnectionCount() > 0)
            network->CallRPC(GetRPCName(RPCNames::Pickup_ClientOnPickup), target, GetPickupPlayerNetworkId(player),
                             Net::UnassignedNetworkGuid);
    }
    // This part runs on clients as well as on the authority. The "nonlocal" parameter is 0 for
    // this machine's own player and 1 for another's, and is set only once the sound has started.
    if (m_sound.IsValid()) {
        if (const SoundManager* const sounds = SoundManager::GetInstance()) {
            SoundEvent sound;
            if (sounds->PrepareSoundEvent(m_sound, sound) &&
                sound.Start(player.GetPosition(), player.GetVelocity(), false))
                sound.SetParameter(HString("nonlocal"), player.IsLocalPlayer() ? 0.0f : 1.0f);
        }
    }
    if (authority)
        std::fprintf(stderr, "Loot: player %d collected \"%s\"\n", player.GetPlayerID(),
                     owner ? owner->GetName().CStr() : "");
    DestroyPickupObject(owner);
}

// Works from the argument and not from the member, because SetRequiresInteraction asks for the new
// group before it stores the new value.
std::uint16_t Pickup::GetCollisionGroup(const bool requiresInteraction) const
{
    return requiresInteraction ? InteractionGroup : TouchGroup;
}

void Pickup::SetRequiresInteraction(const bool required)
{
    Object* const owner = GetOwner();
    // Compared before the member is overwritten below; in the other order no change would ever be
    // seen and the actor would keep its old group.
    if (required != m_bRequiresInteraction && owner) {
        if (auto* const actor = static_cast<PhysXActorComponent*>(owner->GetPhysXActorComponent()))
            actor->SetCollisionGroup(GetCollisionGroup(required));
    }
    m_bRequiresInteraction = required;
    if (auto* const interaction = owner ? dynamic_cast<PlayerInteractionComponent*>(
                                              owner->GetComponentByType(ComponentTypes::PlayerInteraction))
                                        : nullptr)
        interaction->SetEnabled(required);
}

void Pickup::ClientOnPickup(const std::uint16_t playerNetworkId)
{
    if (!IsPickupCallFromHost()) {
        const Object* const owner = GetOwner();
        std::fprintf(stderr, "Loot: a collection of \"%s\" not sent by the host is refused\n",
                     owner ? owner->GetName().CStr() : "");
        return;
    }
    const Object* const owner = GetOwner();
    Player* const player = FindPickupPlayerByNetworkId(playerNetworkId);
    if (player)
        std::fprintf(stderr, "Loot: the host's collection of \"%s\" by player %d (session slot %u)\n",
                     owner ? owner->GetName().CStr() : "", player->GetPlayerID(), player->GetSessionSlot());
    else
        std::fprintf(stderr, "Loot: the host's collection of \"%s\" by a player not here\n",
                     owner ? owner->GetName().CStr() : "");
    // The host has already judged contact, life and ownership, so none of that is checked again.
    // When the player is unknown here the object still goes, without a sound, so that the client
    // does not keep a pickup the host has given away.
    if (player)
        OnPickup(*player);
    else
        DestroyPickupObject(GetOwner());
}

// Copies the owning player along with the settings, so a clone stays reserved for the same player.
// A new field has to be added here too, or clones will start with its default.
void Pickup::CopyTo(Pickup& other) const
{
    other.m_sound = m_sound;
    other.m_fActivationDelay = m_fActivationDelay;
    other.m_bRequiresInteraction = m_bRequiresInteraction;
    other.m_aRelevantPlayers = m_aRelevantPlayers;
    other.m_hOwnerPlayer = m_hOwnerPlayer;
    other.m_iOwnerPlayerIndex = m_iOwnerPlayerIndex;
}

bool Pickup::IsAuthority()
{
    return GameServices::IsAuthority();
}

bool Pickup::IsOwnedBy(const Player& player) const
{
    // A valid session handle decides alone, and the player index counts only without one. With no
    // handle, index -1 admits everyone and index 2 admits only the player whose id is 2.
    if (m_hOwnerPlayer.IsValid())
        return player.GetSessionPlayerHandle() == m_hOwnerPlayer;
    return m_iOwnerPlayerIndex < 0 || player.GetPlayerID() == m_iOwnerPlayerIndex;
}

Player* Pickup::FindOwnerPlayer() const
{
    // Keeps the same precedence as IsOwnedBy, so both agree on the owner. Null does not tell "no
    // owner" from "owner without a player object"; HasOwnerPlayer does.
    if (m_hOwnerPlayer.IsValid())
        return Player::FindBySessionPlayerIndex(m_hOwnerPlayer.GetIndex());
    return m_iOwnerPlayerIndex >= 0 ? Player::FindPlayerByID(m_iOwnerPlayerIndex) : nullptr;
}

} // namespace Kestrum
