#pragma once

#include "core/math/Matrix4D.h"
#include "core/math/Vector3D.h"
#include "render/draw/RenderTags.h"

#include <cstdint>

namespace Kestrum {

class AABB;
class Camera;
class RenderPass;

// Something a render pass can pose and draw: a pass root, or an object of the scene a root visits.
class IPoseable {
public:
    virtual ~IPoseable() = default;

    virtual RenderTagMask GetRenderTags() const = 0;
    // Gives the object the frame time; the camera is the visiting camera, or null when a pass calls its root.
    virtual void Pose(float frameSeconds, RenderPass& pass, RenderTagMask tags, Camera* camera);
    // Records the object's draws into the pass's command stream.
    virtual void Render(RenderPass& pass, RenderTagMask tags, Camera* camera) = 0;
    // Whether the object takes part in queries and drawing now.
    virtual bool IsVisible() const { return true; }
    // What the object draws, for weighting it in the scene.
    virtual std::uint32_t GetPrimitiveCount() const { return 0; }
    // Brings the world transforms up to date; the owner calls it just before asking for the bounds.
    virtual void UpdateTransform() {}
    // Bounds in the owner's space. Without them the scene keeps the object outside its tree and returns it
    // for every query that matches its tags.
    virtual bool GetLocalBounds(AABB& bounds) const;
    // Depth of a box along the view direction, for views.
    virtual float GetNearPlaneDistance(const AABB& bounds) const;
    virtual const Matrix4D& GetProjectionMatrix() const { return Matrix4D::Identity; }
    virtual const Matrix4D& GetViewMatrix() const { return Matrix4D::Identity; }
    virtual const Matrix4D& GetViewProjectionMatrix() const { return Matrix4D::Identity; }
    virtual Vector3D GetPosition() const { return Vector3D::Zero; }
    // Kept in the scene's list of objects every query returns.
    virtual bool IsUnpartitioned() const { return false; }
    virtual bool IsAlwaysDrawn() const { return false; }
    // Lights answer true with the index of their shadow technique; shadow passes clear depth per light.
    virtual bool GetShadowTechniqueIndex(std::int32_t& index) const
    {
        index = 0;
        return false;
    }
};

// The engine's scene as the renderer sees it: the world's scene manager answers it.
class RenderScene {
public:
    using Callback = void (*)(IPoseable& object, void* data);

    virtual ~RenderScene() = default;
    // Calls the callback for every object in the camera's frustum that carries one of the tags.
    virtual void QueryObjects(const Camera& camera, RenderTagMask tags, Callback callback, void* data,
                              RenderStats& stats) = 0;
    // Four floats of ambient light for the effects.
    virtual Vector4D GetAmbientLight() const { return Vector4D(0.0f, 0.0f, 0.0f, 0.0f); }

    // The scene the renderer's cameras ask; null when there is none.
    static RenderScene* GetCurrent();
    static void SetCurrent(RenderScene* scene);
};

} // namespace Kestrum
