#include "game/settings/RobotSettings.h"

#include "core/settings/IniFile.h"

#include <cstdio>

namespace Kestrum {

bool RobotSettings::Load(const IniFile& file, const String& sectionName)
{
    return LoadChain(file, sectionName, 0);
}

bool RobotSettings::Load(const String& typeName)
{
    return LoadType(typeName, 0);
}

bool RobotSettings::LoadType(const String& typeName, const std::uint32_t depth)
{
    IniFile file;
    const FilePath path = FilePath::CreateConfigFilePath(String("Robots\\") + typeName + ".ini");
    if (!path.IsValid() || !file.Load(path, false, false))
        return false;
    return LoadChain(file, typeName, depth);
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
        else if (file.GetSection(parent))
            LoadChain(file, parent, depth + 1);
        else
            LoadType(parent, depth + 1);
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
