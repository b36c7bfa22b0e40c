/*
 * Runs a level object that hands out health packs or ammunition from a counted or unlimited stock.
 * LoadSettings reads the data, OnPostLoad fixes the starting stock and checks the player count,
 * and from then on the authority decides each use in OnPlayerInteract. The stock is held twice:
 * m_iQuantity drives the decisions, while m_iReplicatedQuantity is what the network reads and
 * writes. SetQuantity keeps the two equal, and ReceiveQuantity checks an arriving value before it
 * becomes the stock. A stock of 0 switches the object's interaction off, whether it ran out, was
 * emptied by the player-count check or arrived from the host.
 */
#include "game/level/ItemDispenserComponent.h"

#include "core/events/GameEventManager.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "engine/SessionInterface.h"
#include "game/level/PlayerInteractionComponent.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"
#include "game/weapons/WeaponAmmo.h"
#include "online/NetworkManager.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXActorComponent.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace Kestrum {

namespace {

const char* const DispenserQuantityVariable = "Quantity";
const char* const DispenserPlayerCountEventName = "PlayerCountForGameplayInitializationUpdated";

// A whole number of the key, or false when the key is absent or its value is not one whole number.
bool ReadDispenserWholeNumber(const IniSection& section, const char* const key, long long& number)
{
    String text;
    if (!section.GetValue(String(key), text))
        return false;
    const std::string value(text.CStr());
    const char* const begin = value.c_str();
    char* end = nullptr;
    const long long read = std::strtoll(begin, &end, 10);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    if (end == begin || !end || *end != '\0') {
        std::fprintf(stderr, "Dispenser: \"%s\" is not a whole number for \"%s\"; the key is left out\n", begin, key);
        return false;
    }
    // Beyond the range of a long long, strtoll gives the far end in the direction written.
    number = read;
    return true;
}

// A stock count of the data: negatives are 0 (never a huge unsigned count), large counts the largest stock.
std::int32_t ClampDispenserCount(const long long number, const char* const key)
{
    if (number < 0) {
        std::fprintf(stderr, "Dispenser: %s %lld is below 0; it counts as 0\n", key, number);
        return 0;
    }
    // The minimum is taken in long long before the narrowing cast, so 5000000000 becomes 1000000
    // instead of losing its upper bits.
    return static_cast<std::int32_t>(std::min<long long>(number, ItemDispenserComponent::MaxQuantity));
}

// Null both when the handle no longer leads to an object and when the object's game component is
// not a Player.
Player* DispenserPlayerOf(const ObjectHandle handle)
{
    Object* const object = handle.GetPtr();
    return object ? dynamic_cast<Player*>(object->GetGameComponent()) : nullptr;
}

} // namespace

ItemDispenserComponent::~ItemDispenserComponent()
{
    StopListeningForPlayerCount();
}

// Any text besides the two names gives InvalidDispenserType, which matches neither branch in
// OnPlayerInteract, so such a dispenser hands out nothing and takes nothing from its stock for it.
ItemDispenserComponent::DispenserType ItemDispenserComponent::TypeFromName(const String& name)
{
    const String lower = name.ToLowerASCII();
    if (lower == String("healthpack"))
        return HealthPack;
    if (lower == String("ammopack"))
        return AmmoPack;
    return InvalidDispenserType;
}

void ItemDispenserComponent::LoadSettings(const IniSection& section)
{
    GameComponent::LoadSettings(section);
    String type;
    if (section.GetValue(String("DispenserType"), type))
        m_eType = TypeFromName(type);
    long long number = 0;
    // Unlimited is tested before the clamp, which would turn its -1 into 0. Thus -1 stays -1, -2
    // becomes 0 and 2000000 becomes 1000000.
    if (ReadDispenserWholeNumber(section, "Quantity", number))
        SetQuantity(number == Unlimited ? Unlimited : ClampDispenserCount(number, "Quantity"));
    // There is no exception for -1 here: a written -1 becomes 0. The per-player quantity stays
    // Unlimited only while the key is absent or unreadable.
    if (ReadDispenserWholeNumber(section, "PerPlayerQuantity", number))
        m_iPerPlayerQuantity = ClampDispenserCount(number, "PerPlayerQuantity");
    section.GetValue(String("AmmoPickupType"), m_ammoPickupType);
    section.GetValue(String("OneUsePerPlayer"), m_bOneUsePerPlayer);
    section.GetValue(String("RefillCompletely"), m_bRefillCompletely);
    section.GetValue(String("RefillHealth"), m_bRefillHealth);

    Vector<String, MemoryBudgets::Game> counts;
    // A list that is present replaces the default of every count being valid. The values 2 and 4
    // leave {false, true, false, true}; numbers outside 1 to 4 are skipped, and a list without a
    // usable number leaves the dispenser valid for no count at all.
    if (section.GetValue(String("ValidPlayerCounts"), counts)) {
        for (bool& valid : m_bValidFor)
            valid = false;
        for (const String& count : counts) {
            const long long players = std::strtoll(count.CStr(), nullptr, 10);
            if (players >= 1 && players <= static_cast<long long>(MaxPlayerCount))
                m_bValidFor[players - 1] = true;
        }
    }

    // The check keeps a second load from adding the callback twice. The id is stored only once
    // AddCallback has succeeded, so a set id means there is a registration to remove.
    if (m_iPlayerCountEvent < 0) {
        GameEventManager* const events = GameEventManager::GetInstance();
        const std::int32_t id = events ? events->FindEvent(String(DispenserPlayerCountEventName))
                                       : GameEventManager::InvalidEventId;
        if (id >= 0 && events->IsEventRegistered(id) &&
            events->AddCallback(id, this, &ItemDispenserComponent::OnPlayerCountUpdated))
            m_iPlayerCountEvent = id;
    }
}

void ItemDispenserComponent::OnPostLoad()
{
    GameComponent::OnPostLoad();
    // Replaces the stock read from "Quantity": 3 per player with 2 local players gives 6. The
    // product is formed in 64 bits and then limited to MaxQuantity. This has to come before
    // CheckPlayerCount, because Disable sets the stock to 0 and a later SetQuantity would fill a
    // hidden dispenser again.
    if (m_iPerPlayerQuantity != Unlimited)
        SetQuantity(static_cast<std::int32_t>(
            std::min<long long>(static_cast<long long>(m_iPerPlayerQuantity) * CountLocalPlayers(), MaxQuantity)));
    CheckPlayerCount();
    // A dispenser that starts empty offers no interaction, as one that ran out.
    if (m_iQuantity == 0)
        SwitchInteraction(false);
    std::fprintf(stderr, "Dispenser: \"%s\" holds %s%s\n", ObjectName(),
                 m_iQuantity == Unlimited ? "an unlimited stock" : std::to_string(m_iQuantity).c_str(),
                 m_bEnabled ? "" : " (not for this player count)");
}

void ItemDispenserComponent::BeginShutdown()
{
    GameComponent::BeginShutdown();
    StopListeningForPlayerCount();
}

HString ItemDispenserComponent::GetTypeName() const
{
    return HString("ItemDispenserComponent");
}

// The list of users, the enabled flag and the event id keep their defaults in the copy, so it has
// served nobody and does not claim a callback registration that belongs to this object.
GameComponent* ItemDispenserComponent::CloneGameComponent() const
{
    auto* const copy = new (MemoryBudgets::Game) ItemDispenserComponent();
    copy->m_eType = m_eType;
    copy->m_iQuantity = m_iQuantity;
    copy->m_iReplicatedQuantity = m_iReplicatedQuantity;
    copy->m_iPerPlayerQuantity = m_iPerPlayerQuantity;
    copy->m_ammoPickupType = m_ammoPickupType;
    copy->m_bOneUsePerPlayer = m_bOneUsePerPlayer;
    copy->m_bRefillCompletely = m_bRefillCompletely;
    copy->m_bRefillHealth = m_bRefillHealth;
    std::copy(std::begin(m_bValidFor), std::end(m_bValidFor), std::begin(copy->m_bValidFor));
    return copy;
}

void ItemDispenserComponent::RegisterReplicatedVariables()
{
    Object* const owner = GetOwner();
    auto* const online = owner ? dynamic_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    // The separate replicated field is registered rather than m_iQuantity, so an arriving value
    // cannot change the working stock before ReceiveQuantity has looked at it.
    if (online)
        online->RegisterVariableKind4(&m_iReplicatedQuantity, this, HString(DispenserQuantityVariable), false);
}

void ItemDispenserComponent::HandleEvent(const HString name)
{
    if (name == HString(DispenserQuantityVariable))
        ReceiveQuantity(m_iReplicatedQuantity);
    else
        GameComponent::HandleEvent(name);
}

void ItemDispenserComponent::ReceiveQuantity(const std::int32_t quantity)
{
    // The authority's own count is the source of the replicated one, so it takes nothing back from
    // the network.
    if (GameServices::IsAuthority())
        return;
    // Unlimited stays the host's own: a client never takes a stock below 0 from the wire.
    if (quantity < 0) {
        ++m_uRefusedQuantities;
        std::fprintf(stderr, "Dispenser: \"%s\" stock %d from the host refused\n", ObjectName(),
                     static_cast<int>(quantity));
        // The refused number is already in the replicated field, so the field is put back to the
        // stock still in use.
        m_iReplicatedQuantity = m_iQuantity;
        return;
    }
    m_iReplicatedQuantity = quantity;
    if (quantity != m_iQuantity) {
        m_iQuantity = std::min(quantity, MaxQuantity);
        std::fprintf(stderr, "Dispenser: \"%s\" stock %d from the host\n", ObjectName(),
                     static_cast<int>(m_iQuantity));
    }
    // Stands outside the change test, so a received 0 that equals the present stock still switches
    // the interaction off.
    if (m_iQuantity == 0)
        SwitchInteraction(false);
}

// Writes both copies of the stock. A change made to m_iQuantity alone on the host would not reach
// the clients.
void ItemDispenserComponent::SetQuantity(const std::int32_t quantity)
{
    m_iQuantity = quantity;
    m_iReplicatedQuantity = quantity;
}

// The test for more than 0 covers two cases: an unlimited stock of -1 is never counted down, and
// an empty one cannot step from 0 to -1 and so turn into an unlimited one.
void ItemDispenserComponent::UseOne()
{
    if (m_iQuantity > 0)
        SetQuantity(m_iQuantity - 1);
}

std::uint32_t ItemDispenserComponent::CountLocalPlayers()
{
    std::uint32_t local = 0;
    const NetworkManager* const network = NetworkManager::GetInstance();
    if (const SessionInterface* const session = network ? network->GetSession() : nullptr)
        local = session->CountLocalPlayerUsers();
    // Without a session, or when the session reports no local users, the count comes from the
    // local entries of the player list, whose null entries count as 0.
    if (local == 0) {
        for (Player* const* entry = Player::GetAllPlayersBegin(); entry != Player::GetAllPlayersEnd(); ++entry)
            local += *entry && (*entry)->IsLocalPlayer() ? 1u : 0u;
    }
    // The machine that dispenses plays at least one player of its own.
    return std::max<std::uint32_t>(local, 1u);
}

// The count is brought into 1 to 4 before it becomes an index, so 0 players are judged as 1 and 6
// as 4.
bool ItemDispenserComponent::IsValidForPlayerCount(const std::uint32_t players) const
{
    const std::uint32_t clamped = std::clamp<std::uint32_t>(players, 1u, MaxPlayerCount);
    return m_bValidFor[clamped - 1];
}

void ItemDispenserComponent::CheckPlayerCount()
{
    const LevelService* const level = GameServices::Level();
    const std::uint32_t players = level ? level->GetPlayerCountForGameplay() : 1u;
    // Disabling works in one direction: once switched off, a dispenser is not looked at again,
    // even if a later player count would suit it.
    if (!m_bEnabled)
        return;
    if (IsValidForPlayerCount(players))
        return;
    std::fprintf(stderr, "Dispenser: \"%s\" is not for %u players; it is hidden and empty\n", ObjectName(),
                 std::clamp<std::uint32_t>(players, 1u, MaxPlayerCount));
    Disable();
}

void ItemDispenserComponent::Disable()
{
    m_bEnabled = false;
    SwitchInteraction(false);
    if (Object* const owner = GetOwner()) {
        owner->SetHidden(true);
        if (auto* const actor = dynamic_cast<PhysXActorComponent*>(owner->GetPhysXActorComponent()))
            actor->SetCollisionEnabled(false);
    }
    SetQuantity(0);
}

void ItemDispenserComponent::OnPlayerCountUpdated()
{
    CheckPlayerCount();
}

PlayerInteractionComponent* ItemDispenserComponent::FindInteraction() const
{
    const Object* const owner = GetOwner();
    return owner ? PlayerInteractionComponent::FindOn(*owner) : nullptr;
}

void ItemDispenserComponent::SwitchInteraction(const bool enabled)
{
    if (PlayerInteractionComponent* const interaction = FindInteraction())
        interaction->SetEnabled(enabled);
}

// Called from both BeginShutdown and the destructor. The id becomes -1 the first time, so the
// second call removes nothing. The callback was registered with this object's address and must be
// gone before the object is.
void ItemDispenserComponent::StopListeningForPlayerCount()
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (events && m_iPlayerCountEvent >= 0)
        events->RemoveCallback(m_iPlayerCountEvent, this, &ItemDispenserComponent::OnPlayerCountUpdated);
    m_iPlayerCountEvent = -1;
}

// Only a stock of exactly 0 refuses, so the -1 of an unlimited stock passes. A handle whose object
// is gone is refused too.
bool ItemDispenserComponent::CanDispense(const ObjectHandle player) const
{
    if (!GameServices::IsAuthority() || !m_bEnabled || m_iQuantity == 0 || !player.GetPtr())
        return false;
    return !m_bOneUsePerPlayer || !m_aUsers.Contains(player);
}

// Reports packs only. With "RefillHealth" the health is set to its maximum even when no pack fits,
// and in that case the result is 0, given is false and the stock stays as it was.
std::int32_t ItemDispenserComponent::GiveHealthPacks(Player& player, bool& given)
{
    std::int32_t packs = 0;
    if (m_bRefillCompletely) {
        // AddHealthPack stands last in the loop condition because it changes the player, so it
        // runs only while the limit and the stock still allow a pack. With 3 per player and a
        // stock of 2, two packs are added and the third test stops at the empty stock before the
        // call. An unlimited stock never compares equal to 0, so there the limit or a full player
        // ends the loop.
        const std::int32_t most = m_iPerPlayerQuantity == Unlimited ? FullRefillPacks : m_iPerPlayerQuantity;
        // A limited stock gives no more than it holds.
        for (std::int32_t index = 0; index < most && m_iQuantity != 0 && player.AddHealthPack(); ++index) {
            ++packs;
            UseOne();
        }
    } else if (player.AddHealthPack()) {
        ++packs;
        UseOne();
    }
    given = packs > 0;
    if (m_bRefillHealth)
        player.SetHealth(player.GetMaxHealth());
    return packs;
}

bool ItemDispenserComponent::OnPlayerInteract(const ObjectHandle handle)
{
    if (!CanDispense(handle))
        return false;
    bool given = false;
    std::string what = "nothing";
    if (Player* const player = DispenserPlayerOf(handle)) {
        if (m_eType == HealthPack) {
            const std::int32_t packs = GiveHealthPacks(*player, given);
            if (given)
                what = std::to_string(packs) + (packs == 1 ? " health pack" : " health packs");
            else if (m_bRefillHealth)
                what = "nothing (health packs full; health refilled)";
        } else if (m_eType == AmmoPack) {
            given = true;
            const LevelService* const level = GameServices::Level();
            const AmmoTable* const depot =
                level ? &level->GetLevelSettings().GetAmmoAmounts(m_ammoPickupType) : nullptr;
            if (depot && !depot->IsEmpty())
                GiveAmmoFromTable(player, *depot);
            what = std::string("ammunition from \"") + m_ammoPickupType.CStr() + "\"" +
                   (depot && !depot->IsEmpty() ? "" : " (no such depot)");
            UseOne();
        }
        std::fprintf(stderr, "Dispenser: \"%s\" gave %s to player %d, stock %s left\n", ObjectName(), what.c_str(),
                     player->GetPlayerID(),
                     m_iQuantity == Unlimited ? "unlimited" : std::to_string(m_iQuantity).c_str());
    }
    if (m_bOneUsePerPlayer) {
        if (!m_aUsers.Contains(handle))
            m_aUsers.PushBack(handle);
        // Players without an owner object are not waited for. With two players, the first use
        // finds the second missing from the list and leaves the stock alone; the second use finds
        // both and sets the stock to 0, even an unlimited one, so that the branch for an empty
        // stock below closes the dispenser.
        bool everyone = true;
        for (Player* const* entry = Player::GetAllPlayersBegin(); entry != Player::GetAllPlayersEnd(); ++entry) {
            const Object* const object = *entry ? (*entry)->GetOwner() : nullptr;
            if (object && !m_aUsers.Contains(object->GetHandle()))
                everyone = false;
        }
        if (everyone && m_iQuantity != 0) {
            SetQuantity(0);
            std::fprintf(stderr, "Dispenser: \"%s\" served every player, stock 0 left\n", ObjectName());
        }
    }
    if (m_iQuantity == 0) {
        SwitchInteraction(false);
        // The clients hear of the empty stock at once rather than at the next pass.
        const Object* const owner = GetOwner();
        auto* const online = owner ? dynamic_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
        if (online && online->GetReplicatedVariables())
            online->ForceSend(HString(DispenserQuantityVariable));
    }
    return given;
}

// Gives an empty string without an owner, so the log calls have text to print in either case.
const char* ItemDispenserComponent::ObjectName() const
{
    const Object* const owner = GetOwner();
    return owner ? owner->GetName().CStr() : "";
}

} // namespace Kestrum
