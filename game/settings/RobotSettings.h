#pragma once

#include "game/settings/RobotKindSettings.h"
#include "game/settings/SettingsBase.h"

#include <cstdint>

namespace Kestrum {

class IniFile;

// One robot type of the robot data: one record of every robot kind, all loaded from the robot's section
// whatever its class. So far it holds the seven kind records; the robot's own keys come with its reader.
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

private:
    bool LoadChain(const IniFile& file, const String& sectionName, std::uint32_t depth);
};

} // namespace Kestrum
