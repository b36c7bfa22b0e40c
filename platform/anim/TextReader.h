#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Kestrum::Anim {

// Reads the runtime's text formats line by line: tokens split by white space, blank lines and text
// after '#' skipped. Numbers are read in the C locale's form whatever the user's locale.
class TextReader {
public:
    static constexpr std::uint32_t MaxTokens = 32;

    TextReader(const char* text, std::size_t size) : m_text(text, size) {}

    // The next line that holds a token; false at the end.
    bool NextLine();
    std::uint32_t GetTokenCount() const { return m_tokenCount; }
    std::string_view GetToken(std::uint32_t index) const { return index < m_tokenCount ? m_tokens[index] : std::string_view(); }
    bool Is(std::uint32_t index, std::string_view word) const { return GetToken(index) == word; }
    std::uint32_t GetLineNumber() const { return m_lineNumber; }
    // The text from the start of the next line on.
    std::size_t GetOffset() const { return m_position; }

    bool ReadFloat(std::uint32_t index, float& value) const;
    bool ReadInt(std::uint32_t index, std::int64_t& value) const;
    // Unsigned, decimal or "0x" hexadecimal, at most the given maximum.
    bool ReadUnsigned(std::uint32_t index, std::uint64_t maximum, std::uint64_t& value) const;

private:
    std::string_view m_text;
    std::size_t m_position = 0;
    std::uint32_t m_lineNumber = 0;
    std::string_view m_tokens[MaxTokens];
    std::uint32_t m_tokenCount = 0;
};

} // namespace Kestrum::Anim
