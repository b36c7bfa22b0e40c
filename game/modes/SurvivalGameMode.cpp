#include "game/modes/SurvivalGameMode.h"

namespace Kestrum {

const String& SurvivalGameMode::GetName() const
{
    static String name;
    return StaticName("Survival", name);
}

} // namespace Kestrum
