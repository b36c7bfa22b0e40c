#pragma once

#include <cstdint>

namespace Lumora {

// Walks everything the runtime can reach from a bank header (Fx tables, definitions, level tables, inputs,
// phases, component records, type records, property defaults, overrides, bindings and value records) and
// checks, in 64-bit arithmetic, that each lies inside the image; also that every string the string pool
// hands out ends inside it and every name read through it lies in it, that records of words start on a
// word, that bindings join a property and an input of one type, and that every phase has a duration that
// moves its timeline. Returns 0 when the image is sound, else the bank-loading error code: 3 for something
// past the end, 7 for anything else inconsistent.
std::int32_t CheckBankImage(const std::uint8_t* image, std::uint32_t imageSize);

} // namespace Lumora
