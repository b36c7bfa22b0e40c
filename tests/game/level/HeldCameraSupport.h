#pragma once

#include "core/math/AABB.h"
#include "core/math/MathFunctions.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector3D.h"
#include "core/text/String.h"
#include "game/level/CorvaneCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace Kestrum::Test {

// Holds the game camera at an eye point looking at a point, the way level data holds it: a locked box volume
// that refuses auto transitions, with springs and zoom speeds that reach the pose within one update. The
// camera's own update keeps the pose from then on (a respawn or teleport reset ends the hold). The look point
// must lie beyond the players' plane seen from the eye, as the game camera always looks into the screen.
// Each call adds a volume of its own name. The pose applies from the next update; the frame after it is drawn
// with it.
inline void HoldGameCamera(CorvaneCamera& camera, const Vector3D& eye, const Vector3D& lookAt,
                           const float fieldOfViewDegrees)
{
    static int heldCount = 0;
    Vector3D direction = lookAt - eye;
    ASSERT_GT(direction.Length(), 1.0f);
    direction = direction / direction.Length();
    ASSERT_GT(direction.y, 0.01f) << "the game camera looks into the screen";

    // The angles whose turn of (0, 1, 0) gives the direction, as the camera composes them; the camera's
    // convention picks among the candidate solutions.
    const auto turned = [](const float vertical, const float horizontal) {
        const Quaternion turn = Quaternion::CreateFromRotationX(-DegreesToRadians(vertical)) *
                                Quaternion::CreateFromRotationZ(DegreesToRadians(horizontal));
        return turn.Rotate(Vector3D(0.0f, 1.0f, 0.0f));
    };
    const float toDegrees = 180.0f / Pi;
    const float candidates[][2] = {
        {std::atan2(-direction.z, direction.y) * toDegrees, std::asin(-direction.x) * toDegrees},
        {std::asin(-direction.z) * toDegrees, std::atan2(-direction.x, direction.y) * toDegrees},
    };
    float vertical = 0.0f;
    float horizontal = 0.0f;
    float best = 1e9f;
    for (const auto& candidate : candidates) {
        for (const float verticalSign : {1.0f, -1.0f}) {
            for (const float horizontalSign : {1.0f, -1.0f}) {
                const float v = candidate[0] * verticalSign;
                const float h = candidate[1] * horizontalSign;
                const float error = (turned(v, h) - direction).Length();
                if (error < best) {
                    best = error;
                    vertical = v;
                    horizontal = h;
                }
            }
        }
    }
    ASSERT_LT(best, 1e-4f) << "no angles turn the view onto the direction";

    // The update puts the look point on the players' plane and backs off from it by the zoom distance, which
    // a locked volume holds at the distance from that plane to the box centre.
    const float plane = camera.GetLastFocus().y;
    const float along = (plane - eye.y) / direction.y;
    ASSERT_GT(along, 1.0f) << "the eye lies in front of the players' plane";
    const Vector3D look = eye + direction * along;
    const Vector3D centre(look.x, plane - along, look.z);

    CameraSettings held;
    held.CopyValues(camera.GetDefaultSettings());
    held.locked = true;
    held.doNotAutoTransition = true;
    held.verticalAngle = vertical;
    held.horizontalAngle = horizontal;
    held.fieldOfView = fieldOfViewDegrees;
    held.springConstant = 1e6f;
    held.verticalZoomSpringConstant = 1e6f;
    held.horizontalZoomSpringConstant = 1e6f;
    held.maxVerticalZoomInSpeed = held.maxVerticalZoomOutSpeed = 1e9f;
    held.maxHorizontalZoomInSpeed = held.maxHorizontalZoomOutSpeed = 1e9f;
    char name[32];
    std::snprintf(name, sizeof name, "HeldByTest%d", ++heldCount);
    camera.AddBoxVolume(String(name), AABB::CreateFromCenterAndHalfExtents(centre, Vector3D(10.0f, 10.0f, 10.0f)),
                        held);
    camera.TransitionTo(String(name), 0.0f);
    ASSERT_EQ(camera.GetCurrentBoxName(), String(name));
}

} // namespace Kestrum::Test
