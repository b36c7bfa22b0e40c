#pragma once

#include "tools/quen/LevelDescription.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum::QuenTool {

// The ".quen" bytes of the level, little-endian whatever the host.
std::vector<std::uint8_t> WriteLevelData(const LevelDescription& level);

// Reads the description file and writes the level data file.
bool WriteLevelDataFile(const std::string& descriptionPath, const std::string& outputPath, std::string& error);

} // namespace Kestrum::QuenTool
