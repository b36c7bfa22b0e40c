#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum::Tools {

// Writes the bytes to a temporary file beside the path and renames it over the path, so a reader never sees
// half a file and a failed write leaves the old one. False, with the reason in `error`, when it cannot.
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);

} // namespace Kestrum::Tools
