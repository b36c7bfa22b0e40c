/*
 * Ties an effect component to the vibration manager: the constructor takes the player from the
 * spawn data and lists the component, the destructor takes it off the list, and in between the
 * manager asks for its motor speeds.
 */
#include "fx/engine/FxControllerVibration.h"

#include "fx/engine/FxControllerVibrationManager.h"
#include "fx/engine/FxSpawnData.h"

namespace Kestrum {

FxControllerVibration::FxControllerVibration(const Lumora::ComponentCreationRecord& creation, void* const userData)
    : FxStateComponent(creation)
    , m_vibration("Vibration", this, true)
    , m_affectedPlayers("Affected Players", this, true)
    , m_player(FxSpawnData::NoPlayer)
{
    if (const FxSpawnData* const spawn = FxUserDataAs<FxSpawnData>(userData))
        m_player = spawn->player;
    if (FxControllerVibrationManager* const manager = FxControllerVibrationManager::GetInstance())
        manager->AddVibration(this);
}

FxControllerVibration::~FxControllerVibration()
{
    // Looked up afresh, because the manager present at construction may be gone by now.
    if (FxControllerVibrationManager* const manager = FxControllerVibrationManager::GetInstance())
        manager->RemoveVibration(this);
}

bool FxControllerVibration::IsForSpawningPlayerOnly() const
{
    return m_affectedPlayers.GetIntValue(AllPlayers) == SpawningPlayer;
}

void FxControllerVibration::GetMotorSpeeds(float& first, float& second) const
{
    first = 0.0f;
    second = 0.0f;
    if (m_paused)
        return;
    const float normalized = GetNormalizedTime(GetFxTime(true));
    // Channel 0 drives the first motor and channel 1 the second. A key value of 50 gives 0.5, and
    // 150 gives 1.5, as the upper limit is applied only to the manager's sum.
    first = m_vibration.EvaluateFloatKeyFrame(0, normalized, 0.0f) * 0.01f;
    second = m_vibration.EvaluateFloatKeyFrame(1, normalized, 0.0f) * 0.01f;
}

} // namespace Kestrum
