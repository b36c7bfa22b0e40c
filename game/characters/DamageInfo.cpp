/*
 * Turns a damage type code into text. The table follows the order of the codes, with the fallback
 * text at DamageType_None.
 */
#include "game/characters/DamageInfo.h"

namespace Kestrum {

const String& DamageTypeToString(const std::int32_t type)
{
    static const String names[] = {String("Projectile"), String("Melee"),    String("Slide"),
                                   String("BodySlam"),   String("Explosive"), String("World"),
                                   String("Unknown Damage Type")};
    return type >= 0 && type < DamageType_None ? names[type] : names[DamageType_None];
}

} // namespace Kestrum
