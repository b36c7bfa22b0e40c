#include "game/progress/CorvaneAchievementSet.h"

#include "core/memory/MemoryManager.h"
#include "core/settings/IniSection.h"

namespace Kestrum {

BaseAchievement* CorvaneAchievementSet::CreateAchievement(const IniSection& section)
{
    String type;
    String platformId;
    if (!section.GetValue(String("AchievementType"), type) || !section.GetValue(String("PCAchievementId"), platformId) ||
        platformId.IsEmpty())
        return nullptr;
    const HString id(section.GetName());
    if (type == String("Standard"))
        return new (MemoryBudgets::Game) CorvaneStandardAchievement(id, platformId);
    if (type == String("Custom"))
        return new (MemoryBudgets::Game) CorvaneCustomAchievement(id, platformId);
    return nullptr;
}

} // namespace Kestrum
