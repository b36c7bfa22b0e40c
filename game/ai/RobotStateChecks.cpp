/*
 * Puts the state names of a robot with four state machines into text, once as a multi-line string
 * and once as a single line on stderr that also names the robot's object and its kind. Callers
 * pass the names already looked up, and a robot without an object is logged with an empty name.
 */
#include "game/ai/RobotStateChecks.h"

#include "core/objects/Object.h"
#include "game/robots/Robot.h"

#include <cstdio>

namespace Kestrum::RobotStateChecks {

const char* RobotObjectName(const Robot& robot)
{
    const Object* const owner = robot.GetOwner();
    return owner ? owner->GetName().CStr() : "";
}

String DescribeFourMachines(const char* const movement, const char* const attack, const char* const melee,
                            const char* const spawn)
{
    String text;
    text.Printf("\nMovement State: %s\nAttack State: %s\nMelee State: %s\nSpawn State: %s\n", movement, attack, melee,
                spawn);
    return text;
}

void LogFourMachines(const Robot& robot, const char* const kind, const bool host, const char* const movement,
                     const char* const attack, const char* const melee, const char* const spawn)
{
    const Object* const owner = robot.GetOwner();
    std::fprintf(stderr, "Robots: \"%s\" %s%s movement \"%s\" attack \"%s\" melee \"%s\" spawn \"%s\"\n",
                 owner ? owner->GetName().CStr() : "", kind, host ? "" : " follows the host:", movement, attack, melee,
                 spawn);
}

} // namespace Kestrum::RobotStateChecks
