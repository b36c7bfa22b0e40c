#pragma once

#include "game/settings/SettingsBase.h"

namespace Kestrum {

class IniFile;

// The tuning of the side-scrolling game camera, from a "Camera" section over a record of defaults.
class CameraSettings : public SettingsBase {
public:
    float nearPlane = 1.0f;
    float farPlane = 10000.0f;
    Vector3D offset = Vector3D(0.0f, -4000.0f, 0.0f);
    float verticalAngle = 0.0f;
    float horizontalAngle = 0.0f;
    float fieldOfView = 15.0f;
    float springConstant = 14.0f;
    float maxSpeed = 3000.0f;
    float maxZoomDistance = 0.0f;
    Vector3D edgeOfScreenPlayerBuffer = Vector3D(160.0f, 160.0f, 160.0f);
    float maxVerticalZoomInSpeed = 0.0f;
    float maxVerticalZoomOutSpeed = 0.0f;
    float maxHorizontalZoomInSpeed = 0.0f;
    float maxHorizontalZoomOutSpeed = 0.0f;
    float verticalZoomSpringConstant = 0.0f;
    float horizontalZoomSpringConstant = 0.0f;
    float autoTransitionTime = 0.5f;
    float autoTransitionQuerySearchSize = 1500.0f;
    float autoTransitionSplineEndpointTolerance = 50.0f;
    float autoTransitionHysteresis = 1.0f;
    float framingRatio = 0.5f;
    float framingStickiness = 3.0f;
    float framingForwardVelThreshold = 400.0f;
    float framingCenterVelThreshold = 40.0f;
    float framingForwardAdjustVel = 1000.0f;
    float framingCenterAdjustVel = 400.0f;
    float priorityMinimumDistance = 10000.0f;
    bool locked = false;
    bool doNotAutoTransition = false;
    bool prioritize = false;
    // Set at run time when a volume is disabled; never read from a section.
    bool disabled = false;
    bool useVolumeCenterX = false;

    // The process-wide delay before the camera leaves a dead player; -1 until a "Camera" section names it.
    static float GetPostDeathTransitionDelay();
    static void SetPostDeathTransitionDelay(float seconds);

    // Every field but the name.
    void CopyValues(const CameraSettings& other);
    // Copies the defaults' values, then reads the file's "Camera" section over them (when there is one).
    void Load(const IniFile& file, const CameraSettings& defaults);
};

} // namespace Kestrum
