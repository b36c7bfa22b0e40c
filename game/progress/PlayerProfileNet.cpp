#include "game/progress/PlayerProfile.h"

namespace Kestrum {

void PlayerProfile::WriteAdventureProgress(Net::BitStream&) const {}

bool PlayerProfile::ReadAdventureProgress(Net::BitStream&)
{
    return false;
}

void PlayerProfile::WriteNameList(const Names&, Net::BitStream&) {}

bool PlayerProfile::ReadNameList(Names& names, Net::BitStream&)
{
    names.Clear();
    return false;
}

} // namespace Kestrum
