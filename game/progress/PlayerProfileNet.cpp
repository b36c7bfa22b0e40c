#include "game/progress/PlayerProfile.h"

#include "core/text/String.h"
#include "game/progress/AdventureList.h"
#include "platform/net/BitStream.h"

#include <cstring>

namespace Kestrum {

namespace {

// A name travels as its length + 1, its bytes and a 0 byte; a length above this is refused.
constexpr std::uint32_t MaxNetNameLength = 1024;
// At most this many missions per adventure.
constexpr std::uint32_t MaxNetMissionWords = 20;
// The fewest bits an entry can take: the length, the 0 byte and, for an adventure, the word count.
constexpr std::uint32_t MinNetNameBits = (4 + 1) * 8;
constexpr std::uint32_t MinNetAdventureBits = MinNetNameBits + 4 * 8;

void WriteProgressName(Net::BitStream& stream, const HString name)
{
    const char* const text = name.CStr();
    const std::size_t size = text ? std::strlen(text) : 0u;
    stream.Write(static_cast<std::uint32_t>(size + 1));
    for (std::size_t index = 0; index < size; ++index)
        stream.Write(static_cast<std::uint8_t>(text[index]));
    stream.Write(std::uint8_t{0});
}

// The text of one name, its 0 byte checked. The bytes are read only once the stream is known to hold them.
bool ReadProgressNameText(Net::BitStream& stream, String& text)
{
    std::uint32_t length = 0;
    if (!stream.Read(length) || length == 0 || length > MaxNetNameLength ||
        length > stream.GetNumberOfUnreadBits() / 8)
        return false;
    char bytes[MaxNetNameLength];
    for (std::uint32_t index = 0; index < length; ++index) {
        std::uint8_t byte = 0;
        if (!stream.Read(byte))
            return false;
        bytes[index] = static_cast<char>(byte);
    }
    if (bytes[length - 1] != 0)
        return false;
    text = String(bytes);
    return true;
}

// A name from another machine is matched against the names this one knows, never added to the name table; one
// this machine has never heard of cannot name an adventure, item or weapon of its own.
bool ReadKnownName(Net::BitStream& stream, const bool lowerCase, HString& name)
{
    String text;
    if (!ReadProgressNameText(stream, text))
        return false;
    name = HString::Find(lowerCase ? text.ToLowerASCII().CStr() : text.CStr());
    return !name.IsEmpty();
}

bool HasRoomFor(const Net::BitStream& stream, const std::uint32_t count, const std::uint32_t bitsEach)
{
    return count <= stream.GetNumberOfUnreadBits() / bitsEach;
}

} // namespace

void PlayerProfile::WriteAdventureProgress(Net::BitStream& stream) const
{
    stream.Write(m_adventureProgress.GetSize());
    for (auto entry = m_adventureProgress.Begin(); entry != m_adventureProgress.End(); ++entry) {
        WriteProgressName(stream, entry.GetKey());
        const MissionWords& words = entry.GetValue();
        stream.Write(words.GetSize());
        for (const std::uint32_t word : words)
            stream.Write(word);
    }
}

bool PlayerProfile::ReadAdventureProgress(Net::BitStream& stream)
{
    m_adventureProgress.Clear();
    std::uint32_t count = 0;
    bool read = stream.Read(count) && HasRoomFor(stream, count, MinNetAdventureBits);
    for (std::uint32_t entry = 0; read && entry < count; ++entry) {
        HString adventure;
        std::uint32_t wordCount = 0;
        read = ReadKnownName(stream, false, adventure) && !m_adventureProgress.Contains(adventure) &&
               stream.Read(wordCount) && wordCount <= MaxNetMissionWords && HasRoomFor(stream, wordCount, 32);
        MissionWords words;
        for (std::uint32_t index = 0; read && index < wordCount; ++index) {
            std::uint32_t word = 0;
            read = stream.Read(word);
            words.PushBack(word);
        }
        read = read && m_adventureProgress.Insert(adventure, words).isNew;
    }
    if (!read)
        m_adventureProgress.Clear();
    return read;
}

void PlayerProfile::WriteNameList(const Names& names, Net::BitStream& stream)
{
    stream.Write(names.GetSize());
    for (const HString name : names)
        WriteProgressName(stream, name);
}

bool PlayerProfile::ReadNameList(Names& names, Net::BitStream& stream)
{
    names.Clear();
    std::uint32_t count = 0;
    bool read = stream.Read(count) && HasRoomFor(stream, count, MinNetNameBits);
    for (std::uint32_t index = 0; read && index < count; ++index) {
        HString name;
        read = ReadKnownName(stream, true, name);
        if (read && !names.Contains(name))
            names.PushBack(name);
    }
    if (!read)
        names.Clear();
    return read;
}

bool PlayerProfile::IsAdventureProgressKnown(const AdventureList* const adventures) const
{
    if (!adventures)
        return m_adventureProgress.IsEmpty();
    for (auto entry = m_adventureProgress.Begin(); entry != m_adventureProgress.End(); ++entry) {
        const auto adventure = adventures->FindAdventure(entry.GetKey());
        if (adventure == adventures->GetAdventures().End() ||
            entry.GetValue().GetSize() > adventure->missions.GetSize())
            return false;
        for (const std::uint32_t word : entry.GetValue()) {
            if ((word & MissionStarBits) > MissionDefinition::StarCount)
                return false;
        }
    }
    return true;
}

} // namespace Kestrum
