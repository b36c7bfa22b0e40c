#pragma once

#include "core/math/Matrix4D.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "core/text/HString.h"
#include "render/device/Texture.h"
#include "world/scene/kdTreeSceneManager.h"

#include <array>
#include <cstdint>

namespace Kestrum {

class Camera;
class IMaterialParameter;
class PrecipitationRenderer;

// The game's scene manager. It keeps the playable scene's centre and size from the level's tree (recomputed
// after each rebuild), fits the key light's shadow volume around that scene, lets the scene centre follow the
// game camera along wide levels, and counts an object as relevant while it is near enough to a player.
class CorvaneKdTreeSceneManager : public kdTreeSceneManager {
public:
    // Boxes reaching further than this from the player plane (y) are backdrop and do not bound the scene; a
    // level whose half extents in x and z are both within it is compact.
    static constexpr float BoundsLimit = 5500.0f;
    static constexpr float MinimumSceneRadius = 1000.0f;
    static constexpr float RelevanceRadius = 7000.0f;
    static constexpr float RelevanceRadiusSquared = RelevanceRadius * RelevanceRadius;
    // The key light's shadow map is 512 texels wide; its projection is snapped to whole texels.
    static constexpr float ShadowTexelsHalf = 256.0f;
    static constexpr std::uint32_t MaxTrackedPlayers = 16;

    explicit CorvaneKdTreeSceneManager(const Engine* engine = nullptr);
    ~CorvaneKdTreeSceneManager() override;

    Vector3D GetSceneCenter() const { return m_sceneCentre; }
    float GetSceneRadius() const { return m_sceneRadius; }
    bool HasCompactBounds() const { return m_compactBounds; }

    // Main thread, before the tick query starts: unless the level is compact the scene centre takes the game
    // camera's x and z; the players' positions are copied for IsObjectRelevant.
    bool CanBeginTickQuery() override;
    void OnTreeRebuilt() override { ComputeSceneBounds(); }
    // From the tree's boxes that lie within the bounds limit in y.
    void ComputeSceneBounds();
    // On the worker: reads only the copied player positions and the object's bounds. An object without usable
    // bounds is not relevant.
    bool IsObjectRelevant(const Object& object) const override;

    // The key light's volume around the scene: a box of the scene radius (or the global "KeyLightShadowDistance"
    // when smaller) along the light's world direction, snapped to the shadow map's texels. The viewer is not
    // needed.
    void SetKeyLight(const IPoseable* viewer, const DirectionalLightComponent& light, Matrix4D& view,
                     Matrix4D& projection) override;
    // The key light's matrices for a direction around a centre and radius, as SetKeyLight builds them.
    static void BuildKeyLightMatrices(const Vector3D& direction, const Vector3D& centre, float radius,
                                      Matrix4D& view, Matrix4D& projection);

    // The renderer's global parameters (nothing without a renderer; null when absent).
    static void SetGlobalMaterialParameter(HString name, bool value);
    static void SetGlobalMaterialParameter(HString name, float value);
    static void SetGlobalMaterialParameter(HString name, const Vector2D& value);
    static void SetGlobalMaterialParameter(HString name, const Vector3D& value);
    static void SetGlobalMaterialParameter(HString name, const Vector4D& value);
    static void SetGlobalMaterialParameter(HString name, const Matrix4D& value);
    static void SetGlobalMaterialParameter(HString name, TextureHandle value);
    static const IMaterialParameter* GetGlobalMaterialParameter(HString name);
    // The renderer's rain and snow, and its 1 x 1 texture cleared to zero (null and empty without a renderer).
    static PrecipitationRenderer* GetPrecipitationRenderer();
    static TextureHandle GetNullTexture();

    // The camera the scene centre follows; by default the game application's. Null returns to the default.
    void SetFollowedCamera(const Camera* camera) { m_followedCamera = camera; }
    // The positions the last CanBeginTickQuery copied.
    std::uint32_t GetPlayerSnapshotCount() const { return m_playerCount; }
    const Vector3D& GetPlayerSnapshot(std::uint32_t index) const { return m_playerPositions[index]; }

protected:
    // Fills the positions of the players that have an object, up to the capacity; the count.
    virtual std::uint32_t GatherPlayerPositions(std::array<Vector3D, MaxTrackedPlayers>& positions) const;

private:
    const Camera* FindFollowedCamera() const;

    Vector3D m_sceneCentre = Vector3D::Zero;
    float m_sceneRadius = MinimumSceneRadius;
    bool m_compactBounds = false;
    const Camera* m_followedCamera = nullptr;
    std::array<Vector3D, MaxTrackedPlayers> m_playerPositions{};
    std::uint32_t m_playerCount = 0;
};

} // namespace Kestrum
