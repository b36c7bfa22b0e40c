#pragma once

namespace Kestrum {

class FileManager;

// The game's packages, in mount order, as paths below the base folder.
constexpr const char* GamePackageNames[] = {
    "Data\\PC_Config.sar", "Data\\PC_Content.sar", "Data\\PC_ContentPC.sar",
    "Data\\PC_Sound.sar",  "Data\\PC_UI.sar",      "Data\\PC_Video.sar",
};

// The mount callback the game's boot stores before the engine starts: mounts the six packages of the
// base folder in order, each whether or not it can be read, and then the disk, so loose files win.
void MountPackages(FileManager& fileManager);

} // namespace Kestrum
