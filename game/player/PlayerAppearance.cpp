/*
 * Dresses the player: body mesh, skin colour, item textures and the colour of the HUD panel.
 * RefreshAppearance runs the steps in order, since textures need a model to go on and item
 * overrides must come after the player colour. Skin textures are looked up beforehand by
 * LoadSkinTextures and kept as handles. Where a model, texture or scene is absent, the step
 * concerned is skipped.
 */
#include "game/player/Player.h"

#include "core/objects/Object.h"
#include "game/services/PlayerHUD.h"
#include "render/draw/TextureManager.h"
#include "world/components/ModelComponent.h"
#include "world/level/LevelDataReader.h"
#include "world/scene/SceneManager.h"

#include <cstdio>

namespace Kestrum {

namespace {

const HString& DiffuseTextureName()
{
    static const HString name("kestrum_DiffuseTexture");
    return name;
}

SceneManager* GetObjectScene(const Object* const object)
{
    return object ? dynamic_cast<SceneManager*>(object->GetOwner()) : nullptr;
}

bool LoadsAMesh(SceneManager& scene, const FilePath& file)
{
    if (!file.IsValid())
        return false;
    // Loads the asset if needed, so a valid path to a file without meshes also counts as unusable.
    const LevelDataReader* const data = scene.FindOrLoadAsset(file);
    return data && data->GetMeshCount() > 0;
}

} // namespace

void Player::LoadSkinTextures()
{
    TextureManager* const textures = TextureManager::GetCurrent();
    // m_pSettings must be set before this is called, as the paths are taken straight from it.
    const FilePath* const files[SkinTextureCount] = {&m_pSettings->skinTexture0, &m_pSettings->skinTexture1,
                                                     &m_pSettings->skinTexture2, &m_pSettings->skinTexture3};
    for (std::int32_t index = 0; index < SkinTextureCount; ++index) {
        const FilePath& file = *files[index];
        // An empty handle marks a colour without a texture, which ApplyPlayerColor then skips.
        m_ahSkinTextures[index] = textures && file.IsValid() ? textures->GetTexture(file) : TextureHandle();
    }
}

ModelComponent* Player::GetBodyModel() const
{
    const Object* const owner = GetOwner();
    return owner ? dynamic_cast<ModelComponent*>(owner->GetModelComponent()) : nullptr;
}

FilePath Player::GetBodyMeshFile() const
{
    const FilePath& itemMesh = m_oEquippedItems.GetHeadPlayerMesh();
    SceneManager* const scene = GetObjectScene(GetOwner());
    // An item's mesh wins only if it really loads; otherwise the player keeps the mesh from the
    // settings.
    if (itemMesh.IsValid() && scene && LoadsAMesh(*scene, itemMesh))
        return itemMesh;
    return m_pSettings ? m_pSettings->mesh : FilePath();
}

void Player::RefreshBodyMesh()
{
    Object* const owner = GetOwner();
    SceneManager* const scene = GetObjectScene(owner);
    if (!owner || !scene)
        return;
    const FilePath file = GetBodyMeshFile();
    // Checked before the model is touched, so a bad file leaves the current body in place. It also
    // ensures that data below isn't null and has a mesh 0.
    if (!LoadsAMesh(*scene, file))
        return;
    LevelDataReader* const data = scene->FindOrLoadAsset(file);
    ModelComponent* const model = GetBodyModel();
    // Must be worked out before SetMesh, after which the two meshes would no longer differ.
    const bool changed = !model || model->GetMesh() != data->GetMesh(0);
    if (model)
        model->SetMesh(*data, 0);
    else
        scene->AttachModel(*owner, file, Matrix4D::Identity, 0, false);
    if (changed)
        std::fprintf(stderr, "Appearance: player %d wears the body mesh %s\n", m_iPlayerIndex, file.GetName().CStr());
}

void Player::ApplyMaterialOverrides()
{
    ModelComponent* const model = GetBodyModel();
    TextureManager* const textures = TextureManager::GetCurrent();
    if (!model || !textures)
        return;
    EquippedItems::MaterialOverrideList overrides;
    m_oEquippedItems.CollectMaterialOverrides(overrides);
    for (const MaterialOverrideSettings& materialOverride : overrides) {
        const TextureHandle texture = textures->GetTexture(materialOverride.texture);
        // A texture that can't be had leaves the material as it was.
        if (!texture.IsEmpty())
            model->SetTextureParameter(texture, static_cast<std::int32_t>(materialOverride.materialId),
                                       DiffuseTextureName());
    }
}

void Player::RefreshAppearance()
{
    // The mesh comes first because this step may create the model that the next two write to.
    RefreshBodyMesh();
    // A player of no session (offline play) wears the colour of its player index.
    const std::int32_t index = GetSessionPlayerIndex() >= 0 ? GetSessionPlayerIndex() : m_iPlayerIndex;
    if (index >= 0)
        ApplyPlayerColor(index);
    // Comes last so that an item's texture replaces the player colour where both use the same
    // material.
    ApplyMaterialOverrides();
}

void Player::ApplyPlayerColor(const std::int32_t index)
{
    // The index picks the colour, while m_iPlayerIndex picks the HUD panel. Session index 2 with
    // player index 0 gives skin texture 2 and hudColor2 on panel 0.
    if (index >= 0 && index < SkinTextureCount) {
        ModelComponent* const model = GetBodyModel();
        if (model && !m_ahSkinTextures[index].IsEmpty())
            model->SetTextureParameter(m_ahSkinTextures[index], m_iUpperBodyMaterialId, DiffuseTextureName());
    }
    PlayerHUD* const hud = GetHUD();
    if (!hud || m_iPlayerIndex < 0)
        return;
    String colour;
    if (m_pSettings && index >= 0 && index < SkinTextureCount) {
        const String* const colours[SkinTextureCount] = {&m_pSettings->hudColor0, &m_pSettings->hudColor1,
                                                         &m_pSettings->hudColor2, &m_pSettings->hudColor3};
        colour = *colours[index];
    }
    // An index outside the colour range still updates the panel, with an empty colour.
    hud->UpdatePlayerPanel(static_cast<std::uint32_t>(m_iPlayerIndex), colour);
}

} // namespace Kestrum
