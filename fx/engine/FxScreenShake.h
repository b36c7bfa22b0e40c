#pragma once

#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "fx/engine/FxStateComponent.h"
#include "fx/runtime/Property.h"

namespace Kestrum {

// The effect component of type "ScreenShake": while running it moves the camera by a cosine of its rate,
// scaled by its intensity, up to its largest position and rotation offsets. Each shake lists itself with the
// process-wide screen-shake manager for its whole life; the camera asks the manager for the sum.
class FxScreenShake : public FxStateComponent {
public:
    static constexpr const char* kFxTypeName = "ScreenShake";
    // 2π in single precision.
    static constexpr float TwoPi = 6.2831855f;

    // Only FxSpawnData user data is read; a spawn for an object's component makes that object the source.
    FxScreenShake(const Lumora::ComponentCreationRecord& creation, void* userData);
    ~FxScreenShake() override;

    const char* GetTypeName() const override { return kFxTypeName; }
    // This shake's offsets now; zero while it is not running or paused.
    void ComputeShake(Vector3D& position, Vector3D& rotation) const;
    // The object the effect plays on; invalid when it was spawned for none.
    ObjectHandle GetSource() const { return m_source; }

private:
    Lumora::FloatKeyFrameProperty m_maxDeltaPosition;
    Lumora::FloatKeyFrameProperty m_maxDeltaRollPitchYaw;
    Lumora::FloatKeyFrameProperty m_rate;
    Lumora::FloatKeyFrameProperty m_intensity;
    ObjectHandle m_source;
};

} // namespace Kestrum
