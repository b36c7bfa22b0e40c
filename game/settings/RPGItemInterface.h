#pragma once

#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/text/HString.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

// Equipment slots; the names are the texts of item files and saves.
enum RPGItemSlot : std::int32_t {
    SlotPrimaryWeapon = 0,
    SlotSecondaryWeapon = 1,
    SlotHead = 2,
    SlotBack = 3,
    SlotLowerBody = 4,
    SlotMelee = 5,
    SlotInvalid = 6,
};
constexpr std::int32_t RPGItemSlotCount = 6;
constexpr std::int32_t InvalidRPGItemSlot = SlotInvalid;

// "PrimaryWeapon", "SecondaryWeapon", "Head", "Back", "LowerBody", "Melee"; "InvalidSlot" for any other index.
const char* GetRPGItemSlotName(std::int32_t slot);
// The first slot whose name equals the text ignoring ASCII case; the invalid slot for any other text.
std::int32_t GetRPGItemSlotFromName(const String& name);
// Every slot but Melee and the invalid one goes into a saved loadout.
bool IsLoadoutSlot(std::int32_t slot);
bool IsMeleeSlot(std::int32_t slot);

// The shop and inventory view shared by items and weapons.
class RPGItemInterface {
public:
    using TextList = Vector<String, MemoryBudgets::Game>;

    virtual ~RPGItemInterface() = default;
    virtual HString GetName() const = 0;
    virtual std::int32_t GetSlot() const = 0;
    virtual std::int32_t GetRequiredLevel() const = 0;
    virtual std::int32_t GetCost() const = 0;
    virtual bool HasValidSlot() const = 0;
    virtual const String& GetDisplayName() const = 0;
    virtual const String& GetDescription() const = 0;
    virtual const TextList& GetDisplayStats() const = 0;
    virtual bool IsDropOnly() const = 0;
    virtual bool IsBuyable() const = 0;
    virtual const FilePath& GetPickupMesh() const = 0;
    virtual std::int32_t GetTier() const = 0;

    // What a profile writes into its saved loadout.
    bool IsLoadoutItem() const { return HasValidSlot() && IsLoadoutSlot(GetSlot()); }

protected:
    RPGItemInterface() = default;
    RPGItemInterface(const RPGItemInterface&) = default;
    RPGItemInterface& operator=(const RPGItemInterface&) = default;
};

} // namespace Kestrum
