#include "game/robots/RobotDamageBehavior.h"

#include "game/robots/Robot.h"
#include "game/settings/RobotSettings.h"

namespace Kestrum {

RobotDamageBehavior::RobotDamageBehavior(Robot& robot) : m_robot(robot) {}

const RobotDamageSettings* RobotDamageBehavior::GetSettings() const
{
    const RobotSettings* const settings = m_robot.GetSettings();
    return settings ? &settings->damage : nullptr;
}

bool RobotDamageBehavior::KnocksBack(const std::int32_t damageType) const
{
    const RobotDamageSettings* const settings = GetSettings();
    if (!settings)
        return true;
    return damageType == 2 ? settings->canBeKnockedBackFromSlide : settings->canBeKnockedBackFromMelee;
}

bool RobotDamageBehavior::IsStationaryCorpse() const
{
    const RobotDamageSettings* const settings = GetSettings();
    return settings && settings->stationaryCorpse;
}

} // namespace Kestrum
