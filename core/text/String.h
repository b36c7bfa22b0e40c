#pragma once

#include <compare>
#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace Kestrum {

// A Unicode code point.
using UniChar = std::uint32_t;

class HString;

// The engine's mutable text: UTF-8 bytes (by convention, not enforced), always NUL-terminated.
// Texts shorter than 16 bytes live in the object itself; longer ones in a heap block under the
// "Strings" budget. Sizes and positions are byte counts; NotFound marks an absent position.
// Growth that cannot be satisfied leaves the text and buffer as they were and reports false.
class String {
public:
    static constexpr std::uint32_t InlineCapacity = 16;
    static constexpr std::uint32_t NotFound = 0xFFFFFFFFu;

    // Walks the code points of a string; holds the string and a byte index.
    class Iterator {
    public:
        Iterator(const String& string, std::uint32_t index) : m_string(&string), m_index(index) {}

        // The code point that starts at the index (0 at the end).
        UniChar operator*() const;

        // Forward skips the continuation bytes that follow; back stops on the previous byte that is
        // not a continuation byte. Neither leaves the range [0, size].
        Iterator& operator++();
        Iterator operator++(int);
        Iterator& operator--();
        Iterator operator--(int);
        // Steps n times forward (n < 0: back).
        Iterator& operator+=(std::int32_t steps);
        Iterator& operator-=(std::int32_t steps);
        Iterator operator+(std::int32_t steps) const;
        Iterator operator-(std::int32_t steps) const;

        bool operator==(const Iterator& other) const = default;

        std::uint32_t GetIndex() const { return m_index; }

    private:
        const String* m_string;
        std::uint32_t m_index;
    };

    String();
    // A null pointer gives the empty string.
    String(const char* text);
    // The bytes are copied and terminated; the size is the C length of the copy.
    String(const char* bytes, std::uint32_t length);
    String(UniChar character, std::uint32_t count);
    String(const HString& name);
    String(const String& other);
    String(String&& other) noexcept;
    ~String();

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    String& operator=(const char* text);

    // Assignment reserves exactly the size needed (length + 1). False when the buffer cannot grow.
    bool Assign(const char* text);
    bool Assign(const char* bytes, std::uint32_t length);
    bool Assign(UniChar character, std::uint32_t count);
    bool Assign(const String& other);

    // Appending grows, when needed, to max(2 x capacity, size + added + 1). False when it cannot.
    bool Append(const char* text);
    bool Append(const char* bytes, std::uint32_t length);
    bool Append(UniChar character, std::uint32_t count);
    bool Append(const String& other);
    String& operator+=(const String& other);
    String& operator+=(const char* text);
    String& operator+=(UniChar character);

    // Makes the capacity (terminator included) at least the given number of bytes. On failure the
    // text and buffer are kept as they were.
    bool Reserve(std::uint32_t capacity);
    // Frees the heap block and returns to the empty inline state.
    void Clear();

    // strcmp order; a null text counts as "".
    int Compare(const String& other) const;
    int Compare(const char* text) const;
    // The same order with ASCII letters folded to lower case.
    int CompareASCIICaseInsensitive(const String& other) const;
    int CompareASCIICaseInsensitive(const char* text) const;

    std::uint32_t Find(UniChar character, std::uint32_t start = 0) const;
    std::uint32_t Find(const String& text, std::uint32_t start = 0) const;
    // Backward searches: start is clamped to the last byte; a match must end at or before start.
    std::uint32_t FindLast(UniChar character, std::uint32_t start = NotFound) const;
    std::uint32_t FindLast(const String& text, std::uint32_t start = NotFound) const;
    // Searches for a code point that is (or is not) one of the set's code points.
    std::uint32_t FindFirstOf(const String& set, std::uint32_t start = 0) const;
    std::uint32_t FindFirstNotOf(const String& set, std::uint32_t start = 0) const;
    std::uint32_t FindLastOf(const String& set, std::uint32_t start = NotFound) const;
    std::uint32_t FindLastNotOf(const String& set, std::uint32_t start = NotFound) const;

    bool StartsWith(const String& prefix) const;
    bool StartsWithASCIICaseInsensitive(const String& prefix) const;
    bool EndsWith(const String& suffix) const;

    // Empty when position is at or past the size.
    String Substring(std::uint32_t position) const;
    String Substring(std::uint32_t position, std::uint32_t length) const;
    // Every non-overlapping occurrence, left to right, replaced. An empty search text changes nothing.
    String ReplaceAll(const String& search, const String& replacement) const;
    String ToUpperASCII() const;
    String ToLowerASCII() const;

    bool IsEmpty() const { return m_size == 0; }
    // True when no byte is 0x80 or above.
    bool IsASCII() const;
    std::uint32_t GetSize() const { return m_size; }
    std::uint32_t GetCapacity() const { return m_capacity; }
    const char* CStr() const { return IsInline() ? m_buffer.inlineText : m_buffer.heapText; }
    char operator[](std::uint32_t index) const { return CStr()[index]; }
    // Number of code points.
    std::uint32_t GetUnicodeLength() const;

    // Replaces the text with the formatted text. False (text unchanged) on a format error or when
    // the buffer cannot grow.
    bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool VPrintf(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));

    Iterator Begin() const { return Iterator(*this, 0); }
    Iterator End() const { return Iterator(*this, m_size); }

private:
    // The first (last) position at or after (before) start whose character is in the set when inSet,
    // or outside it otherwise.
    std::uint32_t FindFirstInSetOrNot(const String& set, std::uint32_t start, bool inSet) const;
    std::uint32_t FindLastInSetOrNot(const String& set, std::uint32_t start, bool inSet) const;
    bool IsInline() const { return m_capacity <= InlineCapacity; }
    char* GetBuffer() { return IsInline() ? m_buffer.inlineText : m_buffer.heapText; }
    bool ReserveBytes(std::uint64_t capacity);
    bool GrowForAppend(std::uint64_t added);
    // Both copy length bytes and end the text at the first zero among them; a text that holds no zero (another
    // String's) passes hasNoZero and skips the search.
    bool AssignBytes(const char* bytes, std::uint32_t length, bool hasNoZero);
    bool AppendBytes(const char* bytes, std::uint32_t length, bool hasNoZero = false);
    bool VPrintfInCurrentLocale(const char* format, va_list arguments);
    void TakeOver(String& other);

    // While the capacity is 16 or less the text lives in inlineText; above, the first bytes of the
    // buffer hold the heap block's address (widened to pointer size on 64-bit hosts).
    union Buffer {
        char inlineText[InlineCapacity];
        char* heapText;
    };

    Buffer m_buffer;
    std::uint32_t m_size;
    std::uint32_t m_capacity;
};

String operator+(const String& left, const String& right);
String operator+(const String& left, const char* right);
String operator+(const char* left, const String& right);

inline bool operator==(const String& left, const String& right)
{
    return left.GetSize() == right.GetSize() && std::memcmp(left.CStr(), right.CStr(), left.GetSize()) == 0;
}
bool operator==(const String& left, const char* right);
std::strong_ordering operator<=>(const String& left, const String& right);
std::strong_ordering operator<=>(const String& left, const char* right);

// PJW hash over the bytes of a NUL-terminated text, each byte taken as a signed 8-bit value.
// Fits in 28 bits; the hash of "abc" is 26,499. A null text hashes to 0.
std::uint32_t HashText(const char* text);
// The same, also giving the text's byte length.
std::uint32_t HashText(const char* text, std::uint32_t& size);
std::uint32_t GetHash(const String& string);

} // namespace Kestrum
