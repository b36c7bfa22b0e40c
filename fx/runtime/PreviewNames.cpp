/*
 * Searches a bank image for the first text that would lead outside the game folders if opened as a
 * file. FindNameOutsideGameFolders goes through the table of effects and passes each definition to
 * NameWalk, which follows input defaults, property defaults and component overrides down to the
 * words that locate texts. Each text is judged by IsNameInsideGameFolders, and the walk remembers
 * the first one that fails. Offsets and counts are followed without bounds checks, so the image
 * must already have passed validation.
 */
#include "fx/runtime/PreviewNames.h"

#include "fx/runtime/BankFormat.h"

#include <string_view>

namespace Lumora {

using namespace BankLayout;

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The position just past "data\content\" when it starts a segment of the text; 0 when it is not there.
std::size_t SkipContentPrefix(std::string_view text)
{
    // Written in lower case with backslashes, because the loop below lowers only the text's
    // letters and lets either separator stand for a backslash.
    constexpr std::string_view prefix = "data\\content\\";
    for (std::size_t start = 0; start + prefix.size() <= text.size(); ++start) {
        // A match may begin only at the start of the text or after a separator, so
        // "mydata\content\x" gives 0.
        if (start > 0 && !IsSeparator(text[start - 1]))
            continue;
        bool matches = true;
        for (std::size_t i = 0; i < prefix.size() && matches; ++i) {
            const char c = text[start + i];
            matches = IsSeparator(prefix[i]) ? IsSeparator(c) : Lower(c) == prefix[i];
        }
        // The leftmost match wins. In "C:\Game\Data/Content/a.dds" it starts at 8 and the prefix
        // has 13 characters, so the result is 21 and "a.dds" remains to be judged.
        if (matches)
            return start + prefix.size();
    }
    return 0;
}

// Each String value a property may hand out: the word itself names the text, or (arrays, per level) the word
// leads to the words that do.
class NameWalk {
public:
    explicit NameWalk(const std::uint8_t* image) : m_image(image) {}

    const char* Found() const { return m_found; }

    void Text(std::uint32_t offset)
    {
        const char* text = reinterpret_cast<const char*>(m_image + offset);
        // Later failures don't replace the first, so the rest of a definition may still be walked
        // without changing the result.
        if (m_found == nullptr && !IsNameInsideGameFolders(text))
            m_found = text;
    }

    void Words(std::uint32_t offset, std::uint32_t count)
    {
        for (std::uint32_t i = 0; i < count; ++i)
            Text(ReadWord(m_image + offset + std::size_t(i) * 4));
    }

    // A value word of a String property: levels > 0 when it is read per level.
    void Value(std::uint32_t word, std::uint32_t highestIndex, std::uint32_t levels)
    {
        // Without levels the word is either the offset of the text or, for an array, the offset of
        // highestIndex + 1 words that each locate one.
        if (levels == 0) {
            if (highestIndex == 0)
                Text(word);
            else
                Words(word, highestIndex + 1);
            return;
        }
        // Per level, the word leads to one word for each level, and each of those is read as a
        // plain value or an array. With 3 levels and a highest index of 1, six texts are checked.
        for (std::uint32_t level = 0; level < levels; ++level) {
            const std::uint32_t levelWord = ReadWord(m_image + word + std::size_t(level) * 4);
            if (highestIndex == 0)
                Text(levelWord);
            else
                Words(levelWord, highestIndex + 1);
        }
    }

    void Fx(const std::uint8_t* definition)
    {
        const std::uint32_t inputCount = ReadWord(definition, FxInputCount);
        const std::uint8_t* inputList = m_image + ReadWord(definition, FxInputList);
        for (std::uint32_t i = 0; i < inputCount; ++i) {
            const std::uint8_t* input = m_image + ReadWord(inputList + std::size_t(i) * 4);
            if (ReadInt(input + InputType) == PropertyType::String)
                Text(ReadWord(input, InputDefault));
        }
        const std::uint32_t levels = LevelCountOf(m_image, definition);
        const std::uint8_t* record = m_image + ReadWord(definition, FxFirstComponent);
        const std::uint32_t componentCount = ReadWord(definition, FxComponentCount);
        for (std::uint32_t c = 0; c < componentCount; ++c, record = NextComponentRecord(record))
            Component(record, levels);
    }

private:
    void Component(const std::uint8_t* record, std::uint32_t levels)
    {
        const std::uint8_t* type = m_image + ReadWord(record, ComponentType);
        const std::uint32_t propertyCount = ReadWord(type, TypeRecordPropertyCount);
        for (std::uint32_t j = 0; j < propertyCount; ++j) {
            const std::uint8_t* property = type + TypeRecordProperties + std::size_t(j) * PropertySize;
            // Defaults are not stored per level, hence 0 levels, which agrees with how
            // FindPropertyValue reads them. They are checked even when an override replaces them.
            if (ReadInt(property + PropertyTypeCode) == PropertyType::String)
                Value(ReadWord(property, PropertyDefault), ReadWord(property, PropertyFlags) & PropertyHighestIndexMask, 0);
        }
        const std::uint32_t overrideCount = ReadWord(record, ComponentOverrideCount);
        const std::uint8_t* overrides = m_image + ReadWord(record, ComponentOverrideTable);
        for (std::uint32_t i = 0; i < overrideCount; ++i) {
            const std::uint8_t* entry = overrides + std::size_t(i) * OverrideEntrySize;
            // The first word of an override entry is the offset of the property definition, which
            // supplies the type and flags needed to read the second word.
            const std::uint8_t* property = m_image + ReadWord(entry);
            if (ReadInt(property + PropertyTypeCode) != PropertyType::String)
                continue;
            const std::uint32_t flags = ReadWord(property, PropertyFlags);
            Value(ReadWord(entry, 4), flags & PropertyHighestIndexMask, (flags & PropertyPerLevelFlag) != 0 ? levels : 0);
        }
    }

    const std::uint8_t* m_image;
    const char* m_found = nullptr;
};

} // namespace

bool IsNameInsideGameFolders(const char* text)
{
    if (text == nullptr)
        return true;
    std::string_view name(text);
    name.remove_prefix(SkipContentPrefix(name));
    if (name.empty())
        return true;
    // This is tested after the prefix has been removed, so "data\content\C:\x" fails too. The
    // colon alone decides, so "c:x" without a separator also fails.
    if (IsSeparator(name[0]) || (name.size() >= 2 && name[1] == ':'))
        return false;
    std::int64_t depth = 0;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        const std::string_view segment = name.substr(start, end - start);
        // Depth counts the folders entered so far. "a\..\b" goes 1, 0, 1 and passes, while
        // "a\..\..\b" reaches -1 and fails at once, even if later segments would descend again.
        if (segment == "..") {
            if (--depth < 0)
                return false;
        } else if (!segment.empty() && segment != ".") {
            // Empty segments and "." add no depth. If they counted, "a//../.." would seem one
            // folder deeper than it is and would pass.
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

const char* FindNameOutsideGameFolders(const std::uint8_t* image)
{
    NameWalk walk(image);
    const std::uint32_t count = ReadWord(image, HeaderFxCount);
    const std::uint8_t* table = image + ReadWord(image, HeaderFxByNameTable);
    for (std::uint32_t i = 0; i < count && walk.Found() == nullptr; ++i)
        walk.Fx(image + ReadWord(table + std::size_t(i) * FxTableEntrySize, 4));
    return walk.Found();
}

} // namespace Lumora
