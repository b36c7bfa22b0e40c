#include "game/modes/CaravanGameMode.h"

namespace Kestrum {

const String& CaravanGameMode::GetName() const
{
    static String name;
    return StaticName("Caravan", name);
}

void CaravanGameMode::SetCaravan(Object*) {}

void CaravanGameMode::SetTimeLimit(float) {}

void CaravanGameMode::SetProgress(float) {}

} // namespace Kestrum
