/*
 * Implements a zero-terminated UTF-8 string that keeps short text inside the object and longer
 * text in a heap block. Assigning and appending first get room through ReserveBytes or
 * GrowForAppend, then write the bytes, the zero and m_size; when no room can be had they return
 * false with the text unchanged. m_size counts bytes without the zero and m_capacity counts them
 * with it, so m_size stays below m_capacity. Searches and substrings work in byte offsets, while
 * the iterator steps by code point. Formatting goes through a temporary string under the C locale,
 * and HashText supplies the hash that the name table probes with.
 */
#include "core/text/String.h"

#include "core/text/HString.h"
#include "core/memory/MemoryManager.h"
#include "core/text/StringLocale.h"
#include "core/text/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Kestrum {

static_assert(sizeof(String) == 24, "16-byte buffer holding the text or the heap pointer, size and capacity");

namespace {

// Capacity is kept in 32 bits and includes the zero, so the longest text has 4,294,967,294 bytes.
constexpr std::uint64_t MaxCapacity = 0xFFFFFFFFu;

// UTF-8 marks these bytes with the top bits 10: in "é" (C3 A9), C3 & C0 is C0 and starts the
// character, A9 & C0 is 80 and continues it.
bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Works on A to Z alone, whatever the locale; bytes of multi-byte characters pass unchanged, so
// lowering cannot damage them.
char LowerASCIIByte(char byte) { return (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte + ('a' - 'A')) : byte; }

char UpperASCIIByte(char byte) { return (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - ('a' - 'A')) : byte; }

int CompareTexts(const char* left, const char* right)
{
    // A null text counts as "". Bytes compare as unsigned, which for valid UTF-8 is also code
    // point order.
    return std::strcmp(left ? left : "", right ? right : "");
}

// Compares lowered bytes, so the order can differ from CompareTexts: "_" against "A" gives 0x5F -
// 0x61 = -2 here, but 0x5F is above 0x41 there. When one text ends first, its zero differs from
// the other's byte, so the loop stops before reading past either end.
int CompareTextsASCIICaseInsensitive(const char* left, const char* right)
{
    const unsigned char* a = reinterpret_cast<const unsigned char*>(left ? left : "");
    const unsigned char* b = reinterpret_cast<const unsigned char*>(right ? right : "");
    for (;; ++a, ++b) {
        const int difference = static_cast<unsigned char>(LowerASCIIByte(static_cast<char>(*a))) -
                               static_cast<unsigned char>(LowerASCIIByte(static_cast<char>(*b)));
        if (difference != 0 || *a == 0)
            return difference;
    }
}

bool IsASCIIText(const char* text)
{
    for (const char* cursor = text; *cursor; ++cursor)
        if (static_cast<unsigned char>(*cursor) >= 0x80)
            return false;
    return true;
}

// True when the code point is one of the set's code points.
bool SetContains(const String& set, UniChar character)
{
    for (String::Iterator it = set.Begin(); it != set.End(); ++it)
        if (*it == character)
            return true;
    return false;
}

// The first byte at or before position that is not a continuation byte (0 at worst).
std::uint32_t MoveToSequenceStart(const char* text, std::uint32_t position)
{
    // In "aé" (61 C3 A9) position 2 moves back to 1. The position must lie within the text or on
    // its zero.
    while (position > 0 && IsContinuationByte(text[position]))
        --position;
    return position;
}

// The first byte at or after position that is not a continuation byte (size at worst).
std::uint32_t SkipToSequenceStart(const char* text, std::uint32_t position, std::uint32_t size)
{
    while (position < size && IsContinuationByte(text[position]))
        ++position;
    return position;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Iterator

UniChar String::Iterator::operator*() const { return UTF8DecodeChar(m_string->CStr() + m_index); }

// Takes one byte, then the continuation bytes after it: on "aé" (61 C3 A9) the index goes 0, 1, 3
// and then stays at 3, the end.
String::Iterator& String::Iterator::operator++()
{
    const char* const text = m_string->CStr();
    const std::uint32_t size = m_string->GetSize();
    if (m_index < size)
        ++m_index;
    while (m_index < size && IsContinuationByte(text[m_index]))
        ++m_index;
    return *this;
}

String::Iterator String::Iterator::operator++(int)
{
    const Iterator before = *this;
    ++*this;
    return before;
}

// Steps back one byte and on to the start of that character: on "aé" the index goes 3, 1, 0 and
// then stays at 0.
String::Iterator& String::Iterator::operator--()
{
    if (m_index > 0)
        m_index = MoveToSequenceStart(m_string->CStr(), m_index - 1);
    return *this;
}

String::Iterator String::Iterator::operator--(int)
{
    const Iterator before = *this;
    --*this;
    return before;
}

// Walks one code point at a time, so the cost grows with the count. Both ends clamp, so moving on
// by 5 near the end and back by 5 need not return to the same place.
String::Iterator& String::Iterator::operator+=(std::int32_t steps)
{
    for (; steps > 0; --steps)
        ++*this;
    for (; steps < 0; ++steps)
        --*this;
    return *this;
}

// Has loops of its own because negating the count for += would overflow for the smallest 32-bit
// value.
String::Iterator& String::Iterator::operator-=(std::int32_t steps)
{
    for (; steps > 0; --steps)
        --*this;
    for (; steps < 0; ++steps)
        ++*this;
    return *this;
}

String::Iterator String::Iterator::operator+(std::int32_t steps) const
{
    Iterator moved = *this;
    return moved += steps;
}

String::Iterator String::Iterator::operator-(std::int32_t steps) const
{
    Iterator moved = *this;
    return moved -= steps;
}

// ---------------------------------------------------------------------------------------------------
// Construction and assignment

String::String() : m_size(0), m_capacity(InlineCapacity) { m_buffer.inlineText[0] = '\0'; }

// The constructors here start from the default one, since Assign and TakeOver need a valid inline
// string to work on. If memory runs out, the new string is simply empty.
String::String(const char* text) : String() { Assign(text); }

String::String(const char* bytes, std::uint32_t length) : String() { Assign(bytes, length); }

String::String(UniChar character, std::uint32_t count) : String() { Assign(character, count); }

String::String(const HString& name) : String() { Assign(name.CStr(), name.GetSizeInBytes()); }

String::String(const String& other) : String() { Assign(other); }

String::String(String&& other) noexcept : String() { TakeOver(other); }

String::~String() { Clear(); }

String& String::operator=(const String& other)
{
    Assign(other);
    return *this;
}

String& String::operator=(String&& other) noexcept
{
    // Without this test a self-move would clear the text before taking it over. Clear has to come
    // first, as TakeOver overwrites a heap pointer without freeing it.
    if (this != &other) {
        Clear();
        TakeOver(other);
    }
    return *this;
}

String& String::operator=(const char* text)
{
    Assign(text);
    return *this;
}

// Copies the raw buffer, whether it holds inline text or the heap pointer. This string must own no
// block at that point; the other one is left empty and inline, so its destructor does not free the
// block that now belongs here.
void String::TakeOver(String& other)
{
    std::memcpy(&m_buffer, &other.m_buffer, sizeof(m_buffer));
    m_size = other.m_size;
    m_capacity = other.m_capacity;
    other.m_size = 0;
    other.m_capacity = InlineCapacity;
    other.m_buffer.inlineText[0] = '\0';
}

bool String::Assign(const char* text)
{
    // The length comes from strlen, so the later scan for a zero can be skipped.
    return AssignBytes(text, text ? static_cast<std::uint32_t>(std::strlen(text)) : 0, true);
}

namespace {

// The length of text up to its first zero, at most length; eight bytes at a time.
std::uint32_t LengthUpToZero(const char* const text, const std::uint32_t length)
{
    constexpr std::uint64_t Ones = 0x0101010101010101ull;
    constexpr std::uint64_t Highs = 0x8080808080808080ull;
    std::uint32_t size = 0;
    for (; size + 8 <= length; size += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text + size, sizeof(word));
        // Non-zero exactly when one of the eight bytes is 0. A 00 byte becomes FF after the
        // subtraction and keeps its top bit: FF & FF & 80 = 80. An ordinary 41 gives 40 & BE & 80
        // = 0.
        if ((word - Ones) & ~word & Highs)
            break;
    }
    // Finds the exact zero inside the word that stopped the loop above, and covers the last bytes
    // that do not fill a word.
    while (size < length && text[size] != '\0')
        ++size;
    return size;
}

} // namespace

bool String::Assign(const char* bytes, std::uint32_t length) { return AssignBytes(bytes, length, false); }

// Unless hasNoZero is set, length is only an upper limit: the five bytes "ab\0cd" are all copied,
// but m_size becomes 2. Callers that pass true vouch that the range holds no zero.
bool String::AssignBytes(const char* bytes, std::uint32_t length, const bool hasNoZero)
{
    // Empties the text but keeps the block and its capacity, unlike Clear.
    if (!bytes || length == 0) {
        GetBuffer()[0] = '\0';
        m_size = 0;
        return true;
    }
    // A range inside this string's own text never needs growth, so the source stays valid.
    if (!ReserveBytes(std::uint64_t(length) + 1))
        return false;
    char* const buffer = GetBuffer();
    // The source may overlap the target, as when a string is assigned its own tail, so memcpy
    // would not do.
    std::memmove(buffer, bytes, length);
    buffer[length] = '\0';
    m_size = hasNoZero ? length : LengthUpToZero(buffer, length);
    return true;
}

bool String::Assign(UniChar character, std::uint32_t count)
{
    if (character == 0 || count == 0) {
        GetBuffer()[0] = '\0';
        m_size = 0;
        return true;
    }
    char encoded[4];
    const std::uint32_t encodedSize = UTF8EncodeChar(character, encoded);
    // Computed in 64 bits so that ReserveBytes can refuse it: 2,000,000,000 three-byte characters
    // need 6,000,000,000 bytes, which would wrap in 32 bits.
    const std::uint64_t length = std::uint64_t(encodedSize) * count;
    if (!ReserveBytes(length + 1))
        return false;
    char* const buffer = GetBuffer();
    for (std::uint32_t i = 0; i < count; ++i)
        std::memcpy(buffer + std::uint64_t(i) * encodedSize, encoded, encodedSize);
    buffer[length] = '\0';
    m_size = static_cast<std::uint32_t>(length);
    return true;
}

bool String::Assign(const String& other)
{
    if (this == &other)
        return true;
    return AssignBytes(other.CStr(), other.m_size, true);
}

// ---------------------------------------------------------------------------------------------------
// Growth

bool String::Reserve(std::uint32_t capacity) { return ReserveBytes(capacity); }

// Grows to exactly the capacity asked for, terminating zero included, and never shrinks. Moves the
// text from the object to the heap the first time it outgrows the inline buffer.
bool String::ReserveBytes(std::uint64_t capacity)
{
    if (capacity <= m_capacity)
        return true;
    if (capacity > MaxCapacity)
        return false;
    if (IsInline()) {
        char* const block = static_cast<char*>(MemoryManager::Allocate(capacity, MemoryBudgets::Strings));
        if (!block)
            return false;
        // The heap pointer shares its storage with the inline text, so the text has to be copied
        // out, zero included, before the pointer is stored.
        std::memcpy(block, m_buffer.inlineText, m_size + 1);
        m_buffer.heapText = block;
    } else {
        char* const block =
            static_cast<char*>(MemoryManager::Reallocate(m_buffer.heapText, capacity, MemoryBudgets::Strings));
        // The result is tested before it replaces heapText, so a failure does not lose the old
        // pointer.
        if (!block)
            return false;
        m_buffer.heapText = block;
    }
    m_capacity = static_cast<std::uint32_t>(capacity);
    return true;
}

// At least doubles the capacity, so a run of small appends reallocates seldom. With size 10 and
// capacity 16, adding 10 bytes needs 21 and reserves 32; adding 100 needs 111 and reserves just
// that.
bool String::GrowForAppend(std::uint64_t added)
{
    const std::uint64_t needed = std::uint64_t(m_size) + added + 1;
    if (needed <= m_capacity)
        return true;
    if (needed > MaxCapacity)
        return false;
    // The cap keeps a doubled value beyond the 32-bit limit from being refused when the needed
    // size still fits.
    const std::uint64_t doubled = std::min<std::uint64_t>(std::uint64_t(m_capacity) * 2, MaxCapacity);
    return ReserveBytes(std::max(doubled, needed));
}

// Gives the heap block back and returns to the inline buffer; the destructor relies on it to free
// the text.
void String::Clear()
{
    if (!IsInline())
        MemoryManager::Deallocate(m_buffer.heapText);
    m_size = 0;
    m_capacity = InlineCapacity;
    m_buffer.inlineText[0] = '\0';
}

// ---------------------------------------------------------------------------------------------------
// Appending

bool String::AppendBytes(const char* bytes, std::uint32_t length, const bool hasNoZero)
{
    if (!bytes || length == 0)
        return true;
    // A piece that would pass the size limit is cut to what fits: at m_size 4,294,967,280 there is
    // room for 14 more bytes. False comes back only when there is no room at all or growth fails.
    const std::uint32_t room = static_cast<std::uint32_t>(MaxCapacity - 1 - m_size);
    length = std::min(length, room);
    if (length == 0)
        return false;
    // The source may lie in this string's own buffer, which growth can move.
    const std::uintptr_t ownText = reinterpret_cast<std::uintptr_t>(CStr());
    const std::uintptr_t source = reinterpret_cast<std::uintptr_t>(bytes);
    // Compared as integers because the two pointers may belong to unrelated blocks. The offset
    // outlives a reallocation; the pointer would not.
    const bool ownSource = source >= ownText && source <= ownText + m_size;
    const std::uintptr_t ownOffset = ownSource ? source - ownText : 0;
    if (!GrowForAppend(length))
        return false;
    char* const buffer = GetBuffer();
    std::memmove(buffer + m_size, ownSource ? buffer + ownOffset : bytes, length);
    buffer[m_size + length] = '\0';
    // Scans just the new bytes, so an append costs no more for a long string than for a short one.
    m_size += hasNoZero ? length : LengthUpToZero(buffer + m_size, length);
    return true;
}

bool String::Append(const char* text)
{
    return AppendBytes(text, text ? static_cast<std::uint32_t>(std::strlen(text)) : 0, true);
}

bool String::Append(const char* bytes, std::uint32_t length) { return AppendBytes(bytes, length); }

bool String::Append(UniChar character, std::uint32_t count)
{
    // A zero character would end the text, so it adds nothing and still counts as success.
    if (character == 0 || count == 0)
        return true;
    char encoded[4];
    const std::uint32_t encodedSize = UTF8EncodeChar(character, encoded);
    const std::uint64_t added = std::uint64_t(encodedSize) * count;
    if (!GrowForAppend(added))
        return false;
    char* const buffer = GetBuffer();
    for (std::uint32_t i = 0; i < count; ++i)
        std::memcpy(buffer + m_size + std::uint64_t(i) * encodedSize, encoded, encodedSize);
    m_size += static_cast<std::uint32_t>(added);
    buffer[m_size] = '\0';
    return true;
}

// Also works for a string appended to itself: the length is passed by value before growth, and
// AppendBytes finds the source again by its offset.
bool String::Append(const String& other) { return AppendBytes(other.CStr(), other.m_size, true); }

// The += operators drop Append's result, so a failed growth shows only in the unchanged text; call
// Append where that matters.
String& String::operator+=(const String& other)
{
    Append(other);
    return *this;
}

String& String::operator+=(const char* text)
{
    Append(text);
    return *this;
}

String& String::operator+=(UniChar character)
{
    Append(character, 1);
    return *this;
}

String operator+(const String& left, const String& right)
{
    String result(left);
    result.Append(right);
    return result;
}

String operator+(const String& left, const char* right)
{
    String result(left);
    result.Append(right);
    return result;
}

String operator+(const char* left, const String& right)
{
    String result(left);
    result.Append(right);
    return result;
}

// ---------------------------------------------------------------------------------------------------
// Comparison

int String::Compare(const String& other) const { return CompareTexts(CStr(), other.CStr()); }

int String::Compare(const char* text) const { return CompareTexts(CStr(), text); }

int String::CompareASCIICaseInsensitive(const String& other) const
{
    return CompareTextsASCIICaseInsensitive(CStr(), other.CStr());
}

int String::CompareASCIICaseInsensitive(const char* text) const
{
    return CompareTextsASCIICaseInsensitive(CStr(), text);
}

// A null right side equals an empty string, as in CompareTexts.
bool operator==(const String& left, const char* right) { return left.Compare(right) == 0; }

std::strong_ordering operator<=>(const String& left, const String& right) { return left.Compare(right) <=> 0; }

std::strong_ordering operator<=>(const String& left, const char* right) { return left.Compare(right) <=> 0; }

// ---------------------------------------------------------------------------------------------------
// Search

std::uint32_t String::Find(UniChar character, std::uint32_t start) const
{
    // Character 0 is turned away because strchr would find the terminating zero and report a
    // position past the text.
    if (start >= m_size || character == 0)
        return NotFound;
    const char* const text = CStr();
    const char* found = nullptr;
    if (character < 0x80) {
        found = std::strchr(text + start, static_cast<int>(character));
    } else {
        // Four bytes for the longest encoding and one for the zero strstr needs. In valid UTF-8
        // one character's bytes never occur inside another's, so a byte match is a character
        // match.
        char encoded[5];
        encoded[UTF8EncodeChar(character, encoded)] = '\0';
        found = std::strstr(text + start, encoded);
    }
    return found ? static_cast<std::uint32_t>(found - text) : NotFound;
}

std::uint32_t String::Find(const String& text, std::uint32_t start) const
{
    if (start >= m_size)
        return NotFound;
    const char* const own = CStr();
    const char* const found = std::strstr(own + start, text.CStr());
    return found ? static_cast<std::uint32_t>(found - own) : NotFound;
}

// start is the last byte a match may cover, not the last place it may begin; a start past the end
// is clamped to the last byte.
std::uint32_t String::FindLast(UniChar character, std::uint32_t start) const
{
    if (m_size == 0 || character == 0)
        return NotFound;
    start = std::min(start, m_size - 1);
    const char* const text = CStr();
    char encoded[4];
    const std::uint32_t length = UTF8EncodeChar(character, encoded);
    if (start + 1 < length)
        return NotFound;
    // The test for 0 stands before the decrement because position is unsigned and would wrap to a
    // huge index.
    for (std::uint32_t position = start + 1 - length;; --position) {
        if (std::memcmp(text + position, encoded, length) == 0)
            return position;
        if (position == 0)
            return NotFound;
    }
}

std::uint32_t String::FindLast(const String& search, std::uint32_t start) const
{
    if (m_size == 0)
        return NotFound;
    start = std::min(start, m_size - 1);
    const std::uint32_t length = search.m_size;
    if (std::uint64_t(start) + 1 < length)
        return NotFound;
    const char* const text = CStr();
    // The first candidate ends on start. For "bc" in "abcabc", start 5 tries position 4 and finds
    // it; start 4 tries 3, then 2, then finds 1.
    for (std::uint32_t position = start + 1 - length;; --position) {
        if (std::memcmp(text + position, search.CStr(), length) == 0)
            return position;
        if (position == 0)
            return NotFound;
    }
}

// Serves both FindFirstOf (inSet true) and FindFirstNotOf (inSet false); the result is a byte
// offset.
std::uint32_t String::FindFirstInSetOrNot(const String& set, std::uint32_t start, const bool inSet) const
{
    if (start >= m_size)
        return NotFound;
    // An ASCII set can be matched byte by byte, since the bytes of a multi-byte character are all
    // 0x80 or above. When nothing is found the C functions stop at the terminating zero, which
    // gives position m_size and so NotFound.
    if (set.IsASCII()) {
        const char* const from = CStr() + start;
        const std::size_t skipped = inSet ? std::strcspn(from, set.CStr()) : std::strspn(from, set.CStr());
        const std::uint32_t position = start + static_cast<std::uint32_t>(skipped);
        return position < m_size ? position : NotFound;
    }
    // A start inside a character moves forward to the next one, so decoding begins on a first
    // byte.
    for (Iterator it(*this, SkipToSequenceStart(CStr(), start, m_size)); it != End(); ++it)
        if (SetContains(set, *it) == inSet)
            return it.GetIndex();
    return NotFound;
}

// The backward twin of FindFirstInSetOrNot. For "ab  " and a set of one space, inSet false tries
// 3, 2 and then returns 1, the last byte to keep when trimming.
std::uint32_t String::FindLastInSetOrNot(const String& set, std::uint32_t start, const bool inSet) const
{
    if (m_size == 0)
        return NotFound;
    const char* const text = CStr();
    std::uint32_t position = MoveToSequenceStart(text, std::min(start, m_size - 1));
    const bool asciiSet = set.IsASCII();
    for (;;) {
        const bool contained = asciiSet ? std::strchr(set.CStr(), text[position]) != nullptr
                                        : SetContains(set, UTF8DecodeChar(text + position));
        if (contained == inSet)
            return position;
        if (position == 0)
            return NotFound;
        // Goes to the start of the previous character, so a multi-byte one is tested once and as a
        // whole.
        position = MoveToSequenceStart(text, position - 1);
    }
}

std::uint32_t String::FindFirstOf(const String& set, std::uint32_t start) const
{
    return FindFirstInSetOrNot(set, start, true);
}

std::uint32_t String::FindFirstNotOf(const String& set, std::uint32_t start) const
{
    return FindFirstInSetOrNot(set, start, false);
}

std::uint32_t String::FindLastOf(const String& set, std::uint32_t start) const
{
    return FindLastInSetOrNot(set, start, true);
}

std::uint32_t String::FindLastNotOf(const String& set, std::uint32_t start) const
{
    return FindLastInSetOrNot(set, start, false);
}

// ---------------------------------------------------------------------------------------------------
// Other operations

bool String::StartsWith(const String& prefix) const
{
    // The size test comes first so that memcmp does not read past this text; an empty prefix
    // matches any string.
    return prefix.m_size <= m_size && std::memcmp(CStr(), prefix.CStr(), prefix.m_size) == 0;
}

// Folds A to Z alone: "É" (C3 89) and "é" (C3 A9) stay different.
bool String::StartsWithASCIICaseInsensitive(const String& prefix) const
{
    if (prefix.m_size > m_size)
        return false;
    const char* const text = CStr();
    const char* const other = prefix.CStr();
    for (std::uint32_t i = 0; i < prefix.m_size; ++i)
        if (LowerASCIIByte(text[i]) != LowerASCIIByte(other[i]))
            return false;
    return true;
}

bool String::EndsWith(const String& suffix) const
{
    return suffix.m_size <= m_size &&
           std::memcmp(CStr() + (m_size - suffix.m_size), suffix.CStr(), suffix.m_size) == 0;
}

String String::Substring(std::uint32_t position) const
{
    // m_size is at least what remains after position, so the other overload cuts it to the rest of
    // the text.
    return Substring(position, m_size);
}

// Counts bytes, so a range can split a character. "hello" from 3 with length 9 gives min(9, 2) = 2
// bytes, "lo"; a position at or past the end gives an empty string.
String String::Substring(std::uint32_t position, std::uint32_t length) const
{
    String part;
    if (position < m_size)
        part.AssignBytes(CStr() + position, std::min(length, m_size - position), true);
    return part;
}

// Matches are sought in the original text, so inserted replacements are not searched again: "aaa"
// with "aa" replaced by "a" gives "aa".
String String::ReplaceAll(const String& search, const String& replacement) const
{
    // An empty search would match without moving copied on, and the loop would not end.
    if (search.IsEmpty())
        return *this;
    String result;
    std::uint32_t copied = 0;
    for (std::uint32_t found = Find(search, 0); found != NotFound; found = Find(search, copied)) {
        result.Append(CStr() + copied, found - copied);
        result.Append(replacement);
        copied = found + search.m_size;
    }
    result.Append(CStr() + copied, m_size - copied);
    return result;
}

// Changes the copy in place; the byte count stays the same, so m_size needs no update.
String String::ToUpperASCII() const
{
    String result(*this);
    char* const buffer = result.GetBuffer();
    for (std::uint32_t i = 0; i < result.m_size; ++i)
        buffer[i] = UpperASCIIByte(buffer[i]);
    return result;
}

String String::ToLowerASCII() const
{
    String result(*this);
    char* const buffer = result.GetBuffer();
    for (std::uint32_t i = 0; i < result.m_size; ++i)
        buffer[i] = LowerASCIIByte(buffer[i]);
    return result;
}

bool String::IsASCII() const { return IsASCIIText(CStr()); }

std::uint32_t String::GetUnicodeLength() const { return UTF8Strlen(CStr()); }

// ---------------------------------------------------------------------------------------------------
// Formatting

bool String::Printf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const bool formatted = VPrintf(format, arguments);
    va_end(arguments);
    return formatted;
}

bool String::VPrintf(const char* format, va_list arguments)
{
    if (!format)
        return false;
    // Switches the calling thread alone, so numbers get a "." as decimal point whatever locale is
    // set. The formatting is a separate method so that each of its early returns still passes the
    // line that restores the caller's locale.
    const locale_t callerLocale = uselocale(GetCLocale());
    const bool formatted = VPrintfInCurrentLocale(format, arguments);
    uselocale(callerLocale);
    return formatted;
}

bool String::VPrintfInCurrentLocale(const char* format, va_list arguments)
{
    // Formatting runs twice, first to measure and then to write. The first pass uses up its
    // argument list, so it works on a copy.
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length < 0)
        return false;
    // Formatted into a separate buffer: an argument may be this string's own text.
    String formatted;
    if (!formatted.ReserveBytes(std::uint64_t(length) + 1))
        return false;
    std::vsnprintf(formatted.GetBuffer(), formatted.m_capacity, format, arguments);
    formatted.m_size = static_cast<std::uint32_t>(length);
    // The zero needs a byte too: with capacity 16, a length of 15 is copied into the present
    // buffer and a length of 16 is not. The longer result hands over its own buffer after Clear
    // has freed the old one.
    if (m_capacity > static_cast<std::uint32_t>(length)) {
        std::memcpy(GetBuffer(), formatted.CStr(), formatted.m_size + 1);
        m_size = formatted.m_size;
    } else {
        Clear();
        TakeOver(formatted);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Hashing and locale

locale_t GetCLocale()
{
    // Created once, on the first call, and kept for the life of the process.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return cLocale;
}

// Returns the hash and, from the same pass, the length in bytes. Stored entries are looked up by
// this value, so a change here has to reach every user of the hash at once.
std::uint32_t HashText(const char* text, std::uint32_t& size)
{
    size = 0;
    if (!text)
        return 0;
    std::uint32_t hash = 0;
    const char* cursor = text;
    for (; *cursor; ++cursor) {
        // Bytes count as signed whatever the platform's char is, so 0xC3 adds -61 and the hash
        // agrees between platforms.
        const std::int32_t byte = static_cast<std::int8_t>(*cursor);
        // The fold below leaves the top nibble clear, so this shift loses no bits. "ab" gives
        // 0x61, then 0x610 + 0x62 = 0x672.
        hash = (hash << 4) + static_cast<std::uint32_t>(byte);
        // The top nibble is folded into bits 4-7 and cleared.
        hash = (hash & 0x0FFFFFFFu) ^ ((hash >> 24) & 0xF0u);
    }
    size = static_cast<std::uint32_t>(cursor - text);
    return hash;
}

std::uint32_t HashText(const char* text)
{
    std::uint32_t size = 0;
    return HashText(text, size);
}

// Gives the same value that HString::Intern computes for the same text.
std::uint32_t GetHash(const String& string) { return HashText(string.CStr()); }

} // namespace Kestrum
