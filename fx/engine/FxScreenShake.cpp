/*
 * Works out the camera offset of one effect from keyframed limits, rate and intensity. The
 * constructor finds the source object and lists the shake with the manager, which then calls
 * ComputeShake through a raw pointer until the destructor takes the shake off the list. The
 * running and paused flags it tests are set by the base class in Start, Stop and SetPaused.
 */
#include "fx/engine/FxScreenShake.h"

#include "core/objects/Component.h"
#include "core/objects/Object.h"
#include "fx/engine/FxScreenShakeManager.h"
#include "fx/engine/FxSpawnData.h"
#include "fx/engine/FxUserData.h"

#include <cmath>

namespace Kestrum {

FxScreenShake::FxScreenShake(const Lumora::ComponentCreationRecord& creation, void* const userData)
    : FxStateComponent(creation)
    , m_maxDeltaPosition("Max Delta Position", this, true)
    , m_maxDeltaRollPitchYaw("Max Delta Roll Pitch Yaw", this, true)
    , m_rate("Rate", this, true)
    , m_intensity("Intensity", this, true)
{
    const FxSpawnData* const spawn = FxUserDataAs<FxSpawnData>(userData);
    // A cross-cast: it finds the Component side of an object known here only as IFxUserData. Null
    // or other user data leaves the source invalid.
    if (const auto* const component = spawn ? dynamic_cast<const Kestrum::Component*>(spawn->userData) : nullptr) {
        if (const Object* const owner = component->GetOwner())
            m_source = owner->GetHandle();
    }
    if (FxScreenShakeManager* const manager = FxScreenShakeManager::GetInstance())
        manager->AddShake(this);
}

FxScreenShake::~FxScreenShake()
{
    if (FxScreenShakeManager* const manager = FxScreenShakeManager::GetInstance())
        manager->RemoveShake(this);
}

void FxScreenShake::ComputeShake(Vector3D& position, Vector3D& rotation) const
{
    // Zeroed before the early return, so the caller gets defined offsets from a stopped or paused
    // shake too.
    position = Vector3D::Zero;
    rotation = Vector3D::Zero;
    if (!m_running || m_paused)
        return;
    const float fxTime = GetFxTime(true);
    const float normalized = GetNormalizedTime(fxTime);
    const Vector3D maxPosition(m_maxDeltaPosition.EvaluateFloatKeyFrame(0, normalized, 0.0f),
                               m_maxDeltaPosition.EvaluateFloatKeyFrame(1, normalized, 0.0f),
                               m_maxDeltaPosition.EvaluateFloatKeyFrame(2, normalized, 0.0f));
    const Vector3D maxRotation(m_maxDeltaRollPitchYaw.EvaluateFloatKeyFrame(0, normalized, 0.0f),
                               m_maxDeltaRollPitchYaw.EvaluateFloatKeyFrame(1, normalized, 0.0f),
                               m_maxDeltaRollPitchYaw.EvaluateFloatKeyFrame(2, normalized, 0.0f));
    const float t = fxTime - GetStartTime();
    const float rate = m_rate.EvaluateFloatKeyFrame(0, normalized, 0.0f);
    const float intensity = m_intensity.EvaluateFloatKeyFrame(0, normalized, 1.0f);
    // The wave starts at its peak. With rate 2 and intensity 1, t = 0 gives 1, t = 0.25 gives
    // cos(π) = -1 and t = 0.5 gives 1 again.
    const float s = std::cos(t * rate * TwoPi) * intensity;
    position = maxPosition * s;
    rotation = maxRotation * s;
}

} // namespace Kestrum
