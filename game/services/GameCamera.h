#pragma once

namespace Kestrum {

class Frustum;
class Vector3D;

// What the players ask of the game camera: whether it is zoomed out as far as it goes, the frustum whose
// sides hold a local player's moves, a jump to a new target, and whether a script holds it.
class GameCamera {
public:
    virtual ~GameCamera() = default;
    virtual bool IsFullyZoomedOut() const = 0;
    virtual const Frustum& GetViewFrustum() const = 0;
    virtual void ResetToPosition(const Vector3D& target) = 0;
    // A scripted volume or scene holds the camera; robots and the application hold back meanwhile.
    virtual bool IsUnderScriptedControl() const { return false; }
};

} // namespace Kestrum
