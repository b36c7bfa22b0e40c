#pragma once

#include "tools/fxbank/BankDescription.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum::FxBank {

// Where the writer put the parts of an image: every record start, in image order, named for messages and
// tests (the header's own offsets are in the image).
struct ImageBoundary {
    std::string what;
    std::uint32_t offset = 0;
};

// Writes a bank image in the effects runtime's layout, every number little-endian and every record 4-byte
// aligned: the 96-byte header, the string pool, section 1 (property value records), section 2 (level
// tables, input definitions and their default values), section 3 (component type records), the Fx tables
// sorted by name ignoring case and by id, the Fx definitions, then each Fx's input list, phase table and
// component records with their tables. Refuses duplicate Fx names or ids, overrides and bindings of unknown
// properties or inputs, per-level overrides whose level count differs from the Fx's level table, and images
// beyond 4 GiB.
bool WriteBankImage(const BankDescription& bank, std::vector<std::uint8_t>& image, std::string& error,
                    std::vector<ImageBoundary>* boundaries = nullptr);

// Parses the description file and writes the image to a temporary file beside the output, then renames it.
bool WriteBankFile(const std::string& descriptionPath, const std::string& outputPath, std::string& error);

} // namespace Kestrum::FxBank
