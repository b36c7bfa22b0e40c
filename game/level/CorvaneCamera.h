#pragma once

#include "core/containers/Vector.h"
#include "core/math/AABB.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "game/services/GameCamera.h"
#include "game/settings/CameraSettings.h"
#include "render/draw/Camera.h"

namespace Kestrum {

// The game camera: it looks at a point of the level from its settings' offset, and keeps the level's scene
// cameras and camera volumes for the camera behaviour that grows from it.
class CorvaneCamera : public Camera, public GameCamera {
public:
    struct Volume {
        String name;
        AABB box;
        CameraSettings settings;
    };
    struct SceneCamera {
        ObjectHandle object;
        CameraSettings settings;
    };

    CorvaneCamera();

    // Takes the settings' field of view, planes and offset for the given back-buffer aspect.
    void ApplySettings(const CameraSettings& settings, float aspect);
    const CameraSettings& GetSettings() const { return m_settings; }
    // Puts the camera at the point plus the offset, looking at the point.
    void ResetToPosition(const Vector3D& target) override;
    const Vector3D& GetTarget() const { return m_target; }

    void ClearLevelCameras();
    void AddSceneCamera(const SceneCamera& camera) { m_sceneCameras.PushBack(camera); }
    void AddVolume(const Volume& volume) { m_volumes.PushBack(volume); }
    const Vector<SceneCamera, MemoryBudgets::Game>& GetSceneCameras() const { return m_sceneCameras; }
    const Vector<Volume, MemoryBudgets::Game>& GetVolumes() const { return m_volumes; }
    // Keeps every player's off-screen flag and time: a player whose movement box lies wholly outside the view
    // counts the frame's time, one inside or touching it starts again from 0.
    void Update(float dt);

    // How far the camera has zoomed out, from 0 (closest) to 1 (widest); until the camera zooms by itself it
    // stays where it was set, closest by default. Values outside [0, 1] are held there, non-finite ones refused.
    void SetZoomRatio(float ratio);
    float GetZoomRatio() const { return m_zoomRatio; }
    // At its widest: the ratio above 0.99.
    bool IsFullyZoomedOut() const override { return m_zoomRatio > 0.99f; }
    const Frustum& GetViewFrustum() const override { return GetFrustum(); }

private:
    CameraSettings m_settings;
    Vector3D m_target = Vector3D::Zero;
    Vector<SceneCamera, MemoryBudgets::Game> m_sceneCameras;
    Vector<Volume, MemoryBudgets::Game> m_volumes;
    float m_zoomRatio = 0.0f;
};

} // namespace Kestrum
