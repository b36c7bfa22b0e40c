#pragma once

#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "fx/runtime/Property.h"
#include "game/level/campfire/CampfireTrack.h"

#include <cstdint>

namespace Kestrum {

class CorvaneCamera;
class NurbsCurve;

// Takes the game camera for the track's window. The track does not move the camera: it registers as the camera's
// campfire controller at Start and releases it at Stop, keeps a base position up to date (the moment's root, a
// point running along a curve of the level, or an object it follows) and answers what the camera asks each frame.
class Campfire_FxCameraController : public CampfireTrack {
public:
    static constexpr const char* kFxTypeName = "CameraController";
    static constexpr std::int32_t ControlRoot = 0;
    static constexpr std::int32_t ControlSpline = 1;
    static constexpr std::int32_t ControlFollow = 2;

    // What an object reference decodes to: an actor slot, an anchor, or a qualified object name (all three at
    // their "none" values for a reference to nothing).
    struct ObjectRef {
        std::int32_t actorSlot = InvalidCampfireActorSlot;
        std::int32_t anchor = InvalidCampfireAnchor;
        String name;
    };

    Campfire_FxCameraController(const Lumora::ComponentCreationRecord& creation, void* userData);
    ~Campfire_FxCameraController() override;

    const char* GetTypeName() const override { return kFxTypeName; }
    bool OnPropertyChanged(const char* propertyName) override;
    void Update(float dt) override;
    void Start() override;
    void Stop() override;
    void Reset() override;
    virtual bool IsRunning() const { return m_running; }

    // What the camera reads.
    bool DrivesPosition() const { return m_controlType != ControlRoot; }
    const Vector3D& GetBasePosition() const { return m_basePosition; }
    Vector3D GetOffset() const;
    float GetHorizontalAngle() const;
    float GetVerticalAngle() const;
    float GetFieldOfView() const;
    bool AllowsPlayersOffScreen() const;
    // False without look-at; else the look-at object's position, or the living players' mean without one.
    bool GetLookAtPoint(Vector3D& point) const;

    std::int32_t GetControlType() const { return m_controlType; }
    const NurbsCurve* GetSpline() const { return m_pSpline; }
    float GetSplineDistance() const { return m_splineDistance; }
    ObjectHandle GetFollowObject() const { return m_followObject; }
    ObjectHandle GetLookAtObject() const { return m_lookAtObject; }

    // The reference by its value: false for values of 23 and above and for a name reference with no name.
    bool DecodeObjectRef(std::int32_t value, const char* name, ObjectRef& decoded) const;

private:
    void ReadControlType();
    bool FindSpline();
    void AdvanceSpline(float dt, bool restart);
    void FindFollowObject();
    void FindLookAtObject();
    bool FindRefObject(const Lumora::BaseProperty& reference, const Lumora::BaseProperty& name,
                       ObjectHandle& handle) const;
    // A key-framed value at the track's time; a value that is not a number gives the last good one.
    float SampleKey(const Lumora::BaseProperty& property, std::uint32_t element, float& lastGood) const;

    Lumora::IntegerProperty m_controlTypeProperty;
    Lumora::FloatKeyFrameProperty m_offset;
    Lumora::StringProperty m_curveName;
    Lumora::FloatKeyFrameProperty m_splineSpeed;
    Lumora::IntegerProperty m_curveStartPosition;
    Lumora::BooleanProperty m_loop;
    Lumora::IntegerProperty m_followRef;
    Lumora::StringProperty m_followName;
    Lumora::BooleanProperty m_lookAtSpecified;
    Lumora::IntegerProperty m_lookAtRef;
    Lumora::StringProperty m_lookAtName;
    Lumora::FloatKeyFrameProperty m_fieldOfView;
    Lumora::FloatKeyFrameProperty m_angle;
    Lumora::BooleanProperty m_allowOffScreen;
    Lumora::BooleanProperty m_resetAtEnd;

    const NurbsCurve* m_pSpline = nullptr;
    std::int32_t m_controlType = ControlRoot;
    bool m_running = false;
    Vector3D m_basePosition;
    float m_splineDistance = 1.1920929e-7f;
    bool m_startAtBeginning = true;
    bool m_lookAt = false;
    ObjectHandle m_followObject;
    ObjectHandle m_lookAtObject;
    // The last finite value of each key-framed reading.
    mutable float m_lastOffset[3] = {};
    mutable float m_lastAngle[2] = {};
    mutable float m_lastFieldOfView = 0.0f;
    float m_lastSpeed = 0.0f;
};

// The application's game camera; null without one.
CorvaneCamera* FindCampfireGameCamera();

} // namespace Kestrum
