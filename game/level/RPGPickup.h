#pragma once

#include "core/files/FilePath.h"
#include "core/text/HString.h"
#include "game/level/Pickup.h"
#include "render/device/Texture.h"

#include <cstdint>

namespace Kestrum {

class ModelComponent;
class Player;

// One piece of mission loot on the ground: an RPG item, a player weapon or a cache of nuts. It shows the
// item's or weapon's pickup mesh with its icon and a border in its owner's colour, and on the authority its
// owner collects it by standing on it once the pickup delay has run out.
class RPGPickup : public Pickup {
public:
    static constexpr std::uint16_t PhysicsGroup = 28;
    static constexpr std::int32_t BorderCount = 4;
    static constexpr std::int32_t AllMaterials = -1;
    // The name of no item.
    static constexpr const char* InvalidItemName = "Invalid_Item";

    RPGPickup();
    ~RPGPickup() override;

    static bool IsValidPickupName(HString name);

    bool NeedsTick() const override { return true; }
    // Clients follow the host's position; the authority counts the delay down, then lets the owner collect
    // by overlap.
    void Tick(float seconds) override;
    void LoadSettings(const IniSection& section) override;
    GameComponent* CloneGameComponent() const override;
    // The object's rotation and position, replicated so clients follow the host's copy.
    void RegisterReplicatedVariables() override;
    void InitializePhysics(const Vector3D& velocity, const Vector3D& position) override;
    bool NotifiesClientsOnPickup() const override { return true; }
    // Bonus nuts, the item or the weapon, then the base's collection.
    void OnPickup(Player& player) override;
    // The owner's border textures on the border material, when material overrides are on.
    virtual void ApplyOwnerBorder();

    // An item of the database or, failing that, a weapon of the level settings.
    void SetItem(const String& name);
    void SetNutCache(std::int32_t nutValue);

    HString GetItemName() const { return m_itemName; }
    HString GetWeaponName() const { return m_weaponName; }
    std::int32_t GetNutValue() const { return m_nutValue; }
    const FilePath& GetMesh() const { return m_mesh; }
    float GetPickupDelay() const { return m_fPickupDelay; }
    bool UsesMaterialOverride() const { return m_bUseMaterialOverride; }
    std::int32_t GetIconMaterialId() const { return m_iconMaterialId; }
    std::int32_t GetBorderMaterialId() const { return m_borderMaterialId; }
    const FilePath& GetNutCacheTexture() const { return m_nutCacheTexture; }
    const FilePath& GetBorderDiffuseTexture(std::int32_t index) const { return m_borderDiffuse[index]; }
    const FilePath& GetBorderEmissiveTexture(std::int32_t index) const { return m_borderEmissive[index]; }
    // The owner's player index 0 to 3 (its session slot in a session); -1 without an owner.
    std::int32_t GetOwnerPlayerIndex() const;

private:
    // Model, icon, owner border and physics, once the content is set.
    void FinishContent(TextureHandle icon);
    ModelComponent* GetModel() const;

    Vector3D m_launchVelocity;
    Vector3D m_spawnPosition;
    FilePath m_mesh;
    std::int32_t m_iconMaterialId = AllMaterials;
    std::int32_t m_borderMaterialId = AllMaterials;
    HString m_itemName;
    HString m_weaponName;
    bool m_bUseMaterialOverride = false;
    std::int32_t m_nutValue = 0;
    FilePath m_nutCacheTexture;
    FilePath m_borderDiffuse[BorderCount];
    FilePath m_borderEmissive[BorderCount];
    SoundEventRef m_nutCacheSound;
    SoundEventRef m_itemSound;
    SoundEventRef m_weaponSound;
    float m_fPickupDelay = 0.0f;
};

} // namespace Kestrum
