/*
 * Marks a robot as juggled and logs its owner's name, or an empty one, to stderr.
 */
#include "core/objects/Object.h"
#include "game/robots/Robot.h"

#include <cstdio>

namespace Kestrum {

void Robot::BeginJuggle()
{
    m_bJuggled = true;
    const Object* const owner = GetOwner();
    std::fprintf(stderr, "Robots: \"%s\" juggled\n", owner ? owner->GetName().CStr() : "");
}

} // namespace Kestrum
