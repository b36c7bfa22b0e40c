/*
 * Splits text into lines and tokens and converts tokens to numbers. Tokens are views into the
 * caller's buffer, which must therefore outlive the reader. Each successful advance replaces the
 * tokens of the line before, and the number readers work on the current line, leaving the output
 * untouched when they fail.
 */
#include "platform/anim/TextReader.h"

#include <charconv>
#include <cmath>

namespace Kestrum::Anim {

namespace {

// '\n' is absent because NextLine already cuts there; '\r' lets lines ending in "\r\n" read the
// same.
bool IsSpace(const char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

bool TextReader::NextLine()
{
    while (m_position < m_text.size()) {
        std::size_t end = m_text.find('\n', m_position);
        if (end == std::string_view::npos)
            end = m_text.size();
        std::string_view line = m_text.substr(m_position, end - m_position);
        // Steps over the newline, or stays at the end for a last line without one: "a\nbc" moves
        // the position to 2, then 4.
        m_position = end < m_text.size() ? end + 1 : end;
        // Blank and comment lines count too, so the number matches the line in the text.
        ++m_lineNumber;
        const std::size_t comment = line.find('#');
        if (comment != std::string_view::npos)
            line = line.substr(0, comment);
        m_tokenCount = 0;
        std::size_t at = 0;
        while (at < line.size() && m_tokenCount < MaxTokens) {
            while (at < line.size() && IsSpace(line[at]))
                ++at;
            const std::size_t start = at;
            while (at < line.size() && !IsSpace(line[at]))
                ++at;
            // Trailing white space leaves at equal to start, which must not become an empty token.
            if (at > start)
                m_tokens[m_tokenCount++] = line.substr(start, at - start);
        }
        if (m_tokenCount > 0)
            return true;
    }
    m_tokenCount = 0;
    return false;
}

bool TextReader::ReadFloat(const std::uint32_t index, float& value) const
{
    const std::string_view token = GetToken(index);
    if (token.empty())
        return false;
    float parsed = 0.0f;
    // from_chars accepts no leading '+', so it is stepped over.
    const char* const first = token.data() + (token.front() == '+' ? 1 : 0);
    const auto result = std::from_chars(first, token.data() + token.size(), parsed);
    // The end check refuses "1.5x"; isfinite refuses "inf" and "nan", which from_chars parses.
    if (result.ec != std::errc() || result.ptr != token.data() + token.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool TextReader::ReadInt(const std::uint32_t index, std::int64_t& value) const
{
    const std::string_view token = GetToken(index);
    std::int64_t parsed = 0;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), parsed);
    if (token.empty() || result.ec != std::errc() || result.ptr != token.data() + token.size())
        return false;
    value = parsed;
    return true;
}

bool TextReader::ReadUnsigned(const std::uint32_t index, const std::uint64_t maximum, std::uint64_t& value) const
{
    std::string_view token = GetToken(index);
    int base = 10;
    // from_chars takes no "0x" prefix, so "0x1F" is cut to "1F" and gives 31. A bare "0x" stays
    // decimal and fails at the 'x'.
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        token.remove_prefix(2);
        base = 16;
    }
    std::uint64_t parsed = 0;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), parsed, base);
    if (token.empty() || result.ec != std::errc() || result.ptr != token.data() + token.size() || parsed > maximum)
        return false;
    value = parsed;
    return true;
}

} // namespace Kestrum::Anim
