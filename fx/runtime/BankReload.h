#pragma once

#include <cstdint>

namespace Lumora {

// Whether two value words of a property type hold the same value, each read in its own bank image: the words
// themselves for Integer and Float, the records they point at for the other types. Floats compare exactly
// (a NaN equals nothing); types the runtime does not compare are never equal.
bool ValuesEqual(std::int32_t typeCode, const std::uint8_t* wordA, const std::uint8_t* imageA,
                 const std::uint8_t* wordB, const std::uint8_t* imageB);

// Whether a new image of a bank can be swapped in for the current one in place: the same two layout words,
// sections 1 and 2 of the same lengths, section 3 (the component types) the same bytes.
bool HaveSameLayout(const std::uint8_t* current, const std::uint8_t* next);

} // namespace Lumora
