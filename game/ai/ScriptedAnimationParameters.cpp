/*
 * Keeps at most one of a robot's listed bool control parameters on, by writing all of them at each
 * change; Add must list a name before Select can show it.
 */
#include "game/ai/ScriptedAnimationParameters.h"

#include "game/robots/Robot.h"

namespace Kestrum {

void ScriptedAnimationParameters::Add(const Robot& robot, const HString name)
{
    if (m_parameters.Contains(name))
        return;
    const std::uint16_t id = robot.GetControlParameterId(String(name.CStr()));
    // Only found names are stored, so a missing one is looked up again next time.
    if (id != Character::InvalidAnimationId)
        m_parameters.Insert(name, id);
}

void ScriptedAnimationParameters::Select(Robot& robot, const HString name) const
{
    for (auto it = m_parameters.Begin(); it != m_parameters.End(); ++it)
        robot.SetControlParameterBool(it.GetValue(), it.GetKey() == name);
}

void ScriptedAnimationParameters::TurnAllOff(Robot& robot) const
{
    for (auto it = m_parameters.Begin(); it != m_parameters.End(); ++it)
        robot.SetControlParameterBool(it.GetValue(), false);
}

} // namespace Kestrum
