#include "game/progress/PlayerProfile.h"

#include "game/settings/RPGItemManager.h"

namespace Kestrum {

bool PlayerProfile::Contains(const Names& names, const HString name)
{
    return !name.IsEmpty() && names.Contains(name);
}

bool PlayerProfile::AddName(Names& names, const HString name)
{
    if (name.IsEmpty() || names.Contains(name))
        return false;
    names.PushBack(name);
    return true;
}

void PlayerProfile::Remove(Names& names, const HString name)
{
    const auto found = names.Find(name);
    if (found != names.End())
        names.Erase(found);
}

bool PlayerProfile::AddUnlockedItem(const HString name)
{
    return RPGItemManager::Get().FindItem(name).HasValidSlot() && AddName(m_unlockedItems, name);
}

bool PlayerProfile::AddUnlockedWeapon(const HString name) { return AddName(m_unlockedWeapons, name); }

bool PlayerProfile::AddPickedUpItem(const HString name)
{
    if (!RPGItemManager::Get().FindItem(name).HasValidSlot() || !AddName(m_pickedUpItems, name))
        return false;
    AddName(m_newItems, name);
    return true;
}

bool PlayerProfile::AddPickedUpWeapon(const HString name)
{
    if (!AddName(m_pickedUpWeapons, name))
        return false;
    AddName(m_newWeapons, name);
    return true;
}

} // namespace Kestrum
