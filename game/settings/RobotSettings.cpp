#include "game/settings/RobotSettings.h"

#include "core/settings/IniFile.h"

#include <cstdio>

namespace Kestrum {

bool RobotSettings::Load(const IniFile& file, const String& sectionName)
{
    return LoadChain(file, sectionName, 0);
}

bool RobotSettings::LoadChain(const IniFile& file, const String& sectionName, const std::uint32_t depth)
{
    const IniSection* const section = file.GetSection(sectionName);
    if (!section)
        return false;
    String parent;
    if (section->GetValue(String("InheritsFrom"), parent) && !parent.IsEmpty()) {
        if (depth + 1 >= MaxInheritanceDepth)
            std::fprintf(stderr, "Settings: robot \"%s\" inherits more than %u deep; its parents are not read\n",
                         sectionName.CStr(), MaxInheritanceDepth);
        else
            LoadChain(file, parent, depth + 1);
    }
    suppressor.Load(*section);
    gorilla.Load(*section);
    sixPack.Load(*section);
    blimp.Load(*section);
    turret.Load(*section);
    driller.Load(*section);
    overlord.Load(*section);
    return true;
}

} // namespace Kestrum
