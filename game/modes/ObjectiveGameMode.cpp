#include "game/modes/ObjectiveGameMode.h"

namespace Kestrum {

const String& ObjectiveGameMode::GetName() const
{
    static String name;
    return StaticName("Objective", name);
}

} // namespace Kestrum
