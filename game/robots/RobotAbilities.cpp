#include "game/robots/Robot.h"

namespace Kestrum {

void Robot::BeginJuggle()
{
    m_bJuggled = true;
}

} // namespace Kestrum
