#include "core/files/FileManager.h"
#include "core/settings/IniFile.h"
#include "game/player/EquippedItems.h"
#include "game/settings/RPGItemManager.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

class EquippedItemsPresentationTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FileManager::Create(nullptr));
        RPGItemManager::Get().Clear();
        IniFile file;
        ASSERT_TRUE(file.ParseText(
            String("[Visor]\nObjectType=RPGItem\nSlot=Head\nPlayerMesh=Characters\\\\Visor.quen\n"
                   "MaterialOverrides=(Texture=Textures\\\\Visor.png, MaterialID=2), (MaterialID=3), "
                   "(Texture=Textures\\\\Glass.png)\n"
                   "[Greaves]\nObjectType=RPGItem\nSlot=LowerBody\nMaterialOverrides=(Texture=Textures\\\\Iron.png, "
                   "MaterialID=0)\n"
                   "[Plain]\nObjectType=RPGItem\nSlot=Back\nMaterialOverrides=not a table\n"),
            String("items.ini"), false));
        RPGItemManager::Get().Load(file);
        RPGItemManager::Get().FinishLoading();
    }
    void TearDown() override
    {
        RPGItemManager::Get().Clear();
        FileManager::Destroy();
    }
    static const RPGItem& Item(const char* name) { return RPGItemManager::Get().FindItem(HString(name)); }
};

// An item's body mesh and its texture overrides: an override without a usable texture is dropped, one
// without an id keeps "no material"; the set collects the worn items' overrides in slot order, and the
// body mesh only from the Head slot.
TEST_F(EquippedItemsPresentationTest, TheWornItemsGiveTheirOverridesInSlotOrderAndTheHeadItemItsMesh)
{
    const RPGItem& visor = Item("visor");
    ASSERT_TRUE(visor.HasValidSlot());
    EXPECT_STREQ(visor.playerMesh.GetName().CStr(), "characters\\visor");
    ASSERT_EQ(visor.materialOverrides.GetSize(), 2u);
    EXPECT_EQ(visor.materialOverrides[0].materialId, 2u);
    EXPECT_EQ(visor.materialOverrides[1].materialId, MaterialOverrideSettings::NoMaterial);
    EXPECT_TRUE(Item("plain").materialOverrides.IsEmpty());
    EXPECT_FALSE(Item("greaves").playerMesh.IsValid());

    EquippedItems items;
    EquippedItems::MaterialOverrideList overrides;
    items.CollectMaterialOverrides(overrides);
    EXPECT_TRUE(overrides.IsEmpty());
    EXPECT_FALSE(items.GetHeadPlayerMesh().IsValid());

    ASSERT_TRUE(items.Equip(visor));
    ASSERT_TRUE(items.Equip(Item("greaves")));
    ASSERT_TRUE(items.Equip(Item("plain")));
    items.CollectMaterialOverrides(overrides);
    const char* const expected[] = {"textures\\visor", "textures\\glass", "textures\\iron"};
    ASSERT_EQ(overrides.GetSize(), std::size(expected));
    for (std::uint32_t index = 0; index < overrides.GetSize(); ++index)
        EXPECT_STREQ(overrides[index].texture.GetName().CStr(), expected[index]) << index;
    EXPECT_EQ(items.GetHeadPlayerMesh(), visor.playerMesh);

    // The list is appended to; taking the visor off leaves the greaves' override and no body mesh.
    items.Unequip(SlotHead);
    items.CollectMaterialOverrides(overrides);
    EXPECT_EQ(overrides.GetSize(), std::size(expected) + 1);
    EXPECT_FALSE(items.GetHeadPlayerMesh().IsValid());
}

} // namespace
} // namespace Kestrum::Test
