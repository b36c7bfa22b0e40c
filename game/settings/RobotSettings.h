#pragma once

#include "game/settings/RobotKindSettings.h"
#include "game/settings/SettingsBase.h"

#include <cstdint>

namespace Kestrum {

class IniFile;

// One robot type: a file of "Robots" holding a section of the type's name, with one record of every
// robot kind, all loaded from that section whatever its class. So far it holds the seven kind records; the robot's own keys come with its reader.
class RobotSettings : public SettingsBase {
public:
    // "InheritsFrom" chains longer than this are cut, with a message, so a chain that loops ends.
    static constexpr std::uint32_t MaxInheritanceDepth = 32;

    SuppressorRobotSettings suppressor;
    GorillaRobotSettings gorilla;
    SixPackRobotSettings sixPack;
    BlimpRobotSettings blimp;
    TurretRobotSettings turret;
    DrillerRobotSettings driller;
    OverlordRobotSettings overlord;

    // Loads the parent section named by "InheritsFrom" first (into the same record), then the section's own
    // keys, in the kind order suppressor, gorilla, six-pack, blimp, turret, driller, overlord. False without
    // the section.
    bool Load(const IniFile& file, const String& sectionName);
    // The type's own file, "Robots\\" and the type name: its section of that name, with a parent named by
    // "InheritsFrom" read from the parent's own file. False when the file or the section is missing.
    bool Load(const String& typeName);

private:
    bool LoadChain(const IniFile& file, const String& sectionName, std::uint32_t depth);
    bool LoadType(const String& typeName, std::uint32_t depth);
};

} // namespace Kestrum
