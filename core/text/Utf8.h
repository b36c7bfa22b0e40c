#pragma once

#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

enum class TextEncoding : std::uint32_t {
    ISO8859_1 = 0,
    Windows1252 = 1,
    UTF8 = 2,
    UTF16 = 3, // native byte order
    UTF16LE = 4,
    UTF16BE = 5,
};

// 0 to 0x10FFFF, except the surrogates 0xD800-0xDFFF and the non-characters 0xFDD0-0xFDEF, 0xFFFE, 0xFFFF.
bool IsValidUnicodeChar(UniChar character);

// Every lead byte (110xxxxx, 1110xxxx, 11110xxx) is followed by its 1, 2 or 3 continuation bytes
// within the length, and no other byte is 0x80 or above. Overlong forms and ranges are not checked.
// A length of -1 means NUL-terminated; a null text is invalid.
bool IsValidUTF8String(const char* text, std::int32_t length = -1);

// Code points in NUL-terminated text. Stray bytes of 0x80 and above count nothing; the terminator
// ends the count even inside a sequence. A null text has none.
std::uint32_t UTF8Strlen(const char* text);

// 1 below 0x80, 2 below 0x800, 3 up to 0xFFFF, 4 above.
std::uint32_t UTF8BytesPerChar(UniChar character);

// Writes the 1-4 bytes of the character (no terminator) and returns their count.
std::uint32_t UTF8EncodeChar(UniChar character, char* output);

// Decodes the sequence at text without validating it: a byte below 0x80 is itself, 110xxxxx takes one
// continuation byte, 1110xxxx two, any other byte of 0x80 or above three. Reading stops at a NUL (the
// missing bits are zero). byteCount, when given, receives the bytes the sequence spans.
UniChar UTF8DecodeChar(const char* text, std::uint32_t* byteCount = nullptr);

// The buffer converters write at most size - 1 characters (UTF-16: units) and a terminator, and return
// the number of characters plus one: the size a complete result needs. A size of 0 writes nothing.
// Characters that have no byte in the target become the replacement byte.
std::uint32_t ConvertUTF8ToISO8859_1(const char* text, char* buffer, std::uint32_t size, char replacement);
std::uint32_t ConvertUTF8ToWindows1252(const char* text, char* buffer, std::uint32_t size, char replacement);
// Code points above 0xFFFF become surrogate pairs; a pair is never split.
std::uint32_t ConvertUTF8ToUTF16(const char* text, char16_t* buffer, std::uint32_t units);

String ISO8859_1ToUTF8(const char* text);
String Windows1252ToUTF8(const char* text);
// A high surrogate combines with a following low surrogate; unpaired surrogates are dropped.
String UTF16ToUTF8(const char16_t* text);

// Converts input bytes in the given encoding into UTF-8 (no terminator is written). Malformed sequences
// and unpaired surrogates are skipped; with foldLineEnds, CR followed by LF becomes one LF. Stops
// before a character whose encoding does not fit in the output, or at an incomplete sequence at the
// end of the input. Returns the output bytes written; consumed (when given) receives the input bytes
// used.
std::uint32_t ConvertToUTF8(const void* input, std::uint32_t inputSize, char* output, std::uint32_t outputSize,
                            TextEncoding encoding, bool foldLineEnds, std::uint32_t* consumed);

// The text as well-formed UTF-8 of at most maxBytes bytes: a byte that does not start a complete sequence in its
// shortest form of a code point up to 0x10FFFF outside the surrogates becomes U+FFFD, and the text ends before the
// first character that would not fit whole. A null text gives the empty string.
String MakeBoundedUTF8(const char* text, std::uint32_t maxBytes);

// Bounded copy and append of C text; size counts the terminator. Size 0 does nothing; so does StrNCat
// when the destination holds no terminator within size.
void StrNCopy(char* destination, const char* source, std::uint32_t size);
void StrNCat(char* destination, const char* source, std::uint32_t size);

} // namespace Kestrum
