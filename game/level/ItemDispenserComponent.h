#pragma once

#include "core/containers/Vector.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "world/components/GameComponent.h"

#include <cstdint>

namespace Kestrum {

class IniSection;
class Object;
class Player;
class PlayerInteractionComponent;

// A level object players use with the interact button to take health packs or an ammunition refill ("Dispenser"):
// a medical station, an ammunition crate. The host decides every use and counts the stock down; the stock is
// replicated as "Quantity" so that clients switch the interaction off too once it runs out. A dispenser can serve
// each player once, and can be meant only for some numbers of players: for any other count it is hidden, without
// collision and empty from post-load on. The interaction reaches it through the object's interaction component.
class ItemDispenserComponent : public GameComponent {
public:
    enum DispenserType : std::int32_t { HealthPack = 0, AmmoPack = 1, InvalidDispenserType = 2 };
    static constexpr std::int32_t Unlimited = -1;
    // A "RefillCompletely" health dispenser without a per-player quantity gives at most this many packs a use.
    static constexpr std::int32_t FullRefillPacks = 20;
    static constexpr std::uint32_t MaxPlayerCount = 4;
    // The largest stock or per-player stock the data may give; larger numbers are brought down to it.
    static constexpr std::int32_t MaxQuantity = 1000000;

    ItemDispenserComponent() = default;
    ~ItemDispenserComponent() override;

    // The base, then "DispenserType" ("HealthPack", "AmmoPack", any letter case; else invalid), "Quantity" (-1
    // unlimited, other negatives 0), "PerPlayerQuantity" (negatives 0), "AmmoPickupType", "OneUsePerPlayer",
    // "RefillCompletely", "RefillHealth" and "ValidPlayerCounts" (the player counts, 1 to 4, it exists for);
    // then it listens for changes of the player count.
    void LoadSettings(const IniSection& section) override;
    // The base; a per-player quantity makes the stock that many for each local player of this machine; then
    // the player-count check.
    void OnPostLoad() override;
    void BeginShutdown() override;
    HString GetTypeName() const override;
    GameComponent* CloneGameComponent() const override;
    // The stock, as "Quantity".
    void RegisterReplicatedVariables() override;
    // "Quantity" arrived from the host: a stock of 0 or more is taken (0 switches the interaction off); a
    // negative one is dropped.
    void HandleEvent(HString name) override;
    // On a client: the host's stock as it arrived.
    void ReceiveQuantity(std::int32_t quantity);

    // Host only: gives the player what the dispenser holds; true when something was given.
    bool OnPlayerInteract(ObjectHandle player) override;
    // Host only, while enabled and stocked; with "OneUsePerPlayer" only for a player who has not used it.
    bool CanDispense(ObjectHandle player) const;
    // The player-count check: a dispenser not meant for the current count (1 to 4) is switched off for good.
    void CheckPlayerCount();

    DispenserType GetDispenserType() const { return m_eType; }
    std::int32_t GetQuantity() const { return m_iQuantity; }
    std::int32_t GetPerPlayerQuantity() const { return m_iPerPlayerQuantity; }
    const HString& GetAmmoPickupType() const { return m_ammoPickupType; }
    bool IsOneUsePerPlayer() const { return m_bOneUsePerPlayer; }
    bool IsRefillCompletely() const { return m_bRefillCompletely; }
    bool IsRefillHealth() const { return m_bRefillHealth; }
    // Whether the dispenser exists for that many players (1 to 4).
    bool IsValidForPlayerCount(std::uint32_t players) const;
    bool IsEnabled() const { return m_bEnabled; }
    std::uint32_t GetUserCount() const { return m_aUsers.GetSize(); }
    bool IsListeningForPlayerCount() const { return m_iPlayerCountEvent >= 0; }
    // Replicated stocks refused as out of range.
    std::uint32_t GetRefusedQuantityCount() const { return m_uRefusedQuantities; }

    // The name a "DispenserType" value gives (2 for any other text).
    static DispenserType TypeFromName(const String& name);
    // The local players whose stock a per-player quantity makes on this machine (at least one).
    static std::uint32_t CountLocalPlayers();

private:
    void SetQuantity(std::int32_t quantity);
    void UseOne();
    void Disable();
    void SwitchInteraction(bool enabled);
    PlayerInteractionComponent* FindInteraction() const;
    void StopListeningForPlayerCount();
    void OnPlayerCountUpdated();
    std::int32_t GiveHealthPacks(Player& player, bool& given);
    const char* ObjectName() const;

    DispenserType m_eType = InvalidDispenserType;
    std::int32_t m_iQuantity = Unlimited;
    std::int32_t m_iPerPlayerQuantity = Unlimited;
    HString m_ammoPickupType;
    Vector<ObjectHandle, MemoryBudgets::Game> m_aUsers;
    bool m_bOneUsePerPlayer = false;
    bool m_bRefillCompletely = true;
    bool m_bRefillHealth = true;
    bool m_bValidFor[MaxPlayerCount] = {true, true, true, true};
    bool m_bEnabled = true;

    // The stock as the host sends it and as a client receives it; the client takes only values of 0 or more.
    std::int32_t m_iReplicatedQuantity = Unlimited;
    std::int32_t m_iPlayerCountEvent = -1;
    std::uint32_t m_uRefusedQuantities = 0;
};

} // namespace Kestrum
