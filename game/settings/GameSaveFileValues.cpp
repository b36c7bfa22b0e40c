/*
 * Stores typed values in the key-value store inherited from SaveGame and reads them back. Setters
 * wrap a value as a SaveValue with raw bytes and a printed text, then replace the entry under the
 * key. Number and boolean getters fetch the entry, try its bytes through GetSaveFileRawBytes and
 * turn to the text only when there are no bytes. The output argument is written only after a
 * complete read, so callers can preset a default. The remaining methods localise the texts that go
 * with a save and wait for a running request.
 */
#include "game/settings/GameSaveFile.h"

#include "core/files/BinaryIO.h"
#include "core/loc/LocManager.h"
#include "core/save/ImplPlatformContent.h"

#include <cstring>

namespace Kestrum {

GameSaveFile::GameSaveFile(const PlatformContentRecord& record, const std::uint32_t expectedVersion,
                           const char* const titleKey)
    : SaveGame(record, expectedVersion)
{
    // Looked up once, so a later change of language does not reach this title; SaveWithTexts looks
    // its own texts up again at each save.
    SetTitle(Localize(HString(titleKey)));
}

namespace {

// Decimal digits only, no sign and no spaces, at most the limit.
bool ParseSaveFileDigits(const char* text, const std::uint64_t limit, std::uint64_t& value)
{
    // Without this an empty text would pass the loop untouched and read as 0.
    if (!text || *text == '\0')
        return false;
    std::uint64_t result = 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9')
            return false;
        // Testing the limit after every digit keeps the sum far from 64-bit overflow, however long
        // the text is. With a limit of 65535, "65536" goes 6, 65, 655, 6553, 65536 and fails at
        // the last digit.
        result = result * 10 + static_cast<std::uint64_t>(*text - '0');
        if (result > limit)
            return false;
    }
    value = result;
    return true;
}

// The raw bytes of a fixed-size value, or null: a count of 0 means the text is to be read, any other count that
// is not the size makes the value unreadable.
const std::uint8_t* GetSaveFileRawBytes(const SaveValue& stored, const std::uint32_t size, bool& unreadable)
{
    unreadable = false;
    if (stored.GetByteCount() == 0)
        return nullptr;
    // A value stored with SetUInt16 has 2 bytes, so GetUInt32 ends here and fails even though the
    // printed number would parse.
    if (stored.GetByteCount() != size) {
        unreadable = true;
        return nullptr;
    }
    return stored.GetBytes();
}

} // namespace

void GameSaveFile::WaitForPendingOperation()
{
    // The wait is on the platform content object, so it is made only when that object exists and
    // this file is the one that is busy.
    if (ImplPlatformContent* const content = GetPlatformContent(); content && IsBusy())
        content->WaitForRequest();
}

void GameSaveFile::SaveWithTexts(const char* const detailsKey, const SaveGameCallback& callback)
{
    // The texts are set before Save starts, so whatever reads them through the getters during the
    // save sees those of this save.
    m_saveTitle = Localize(HString(SaveTitleKey));
    m_maker = Localize(HString(MakerKey));
    m_details = Localize(HString(detailsKey));
    Save(callback);
}

bool GameSaveFile::SetUInt32(const String& key, const std::uint32_t value)
{
    SetValue(key, SaveValue::FromUInt32(value));
    return true;
}

bool GameSaveFile::GetUInt32(const String& key, std::uint32_t& value) const
{
    SaveValue stored;
    if (!GetValue(key, stored))
        return false;
    bool unreadable = false;
    if (const std::uint8_t* const bytes = GetSaveFileRawBytes(stored, 4, unreadable)) {
        value = LoadUInt32LE(bytes);
        return true;
    }
    std::uint64_t parsed = 0;
    // The unreadable flag is tested first, so bytes of the wrong size are never replaced by the
    // text.
    if (unreadable || !ParseSaveFileDigits(stored.GetText().CStr(), 0xFFFFFFFFu, parsed))
        return false;
    value = static_cast<std::uint32_t>(parsed);
    return true;
}

bool GameSaveFile::SetUInt16(const String& key, const std::uint16_t value)
{
    // Low byte first whatever the machine's byte order: 0x1234 is stored as 0x34, 0x12.
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    String text;
    text.Printf("%hu", value);
    SetValue(key, SaveValue::FromBytes(bytes, 2, text));
    return true;
}

bool GameSaveFile::GetUInt16(const String& key, std::uint16_t& value) const
{
    SaveValue stored;
    if (!GetValue(key, stored))
        return false;
    bool unreadable = false;
    if (const std::uint8_t* const bytes = GetSaveFileRawBytes(stored, 2, unreadable)) {
        // The bytes widen to int before the shift, so the high byte is not lost: 0x34 | (0x12 <<
        // 8) gives 0x1234.
        value = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
        return true;
    }
    std::uint64_t parsed = 0;
    if (unreadable || !ParseSaveFileDigits(stored.GetText().CStr(), 0xFFFFu, parsed))
        return false;
    value = static_cast<std::uint16_t>(parsed);
    return true;
}

bool GameSaveFile::SetInt32(const String& key, const std::int32_t value)
{
    // The shifts work on the unsigned bit pattern, so negative values split cleanly: -2 becomes FE
    // FF FF FF.
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                   static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    String text;
    text.Printf("%d", value);
    SetValue(key, SaveValue::FromBytes(bytes, 4, text));
    return true;
}

bool GameSaveFile::GetInt32(const String& key, std::int32_t& value) const
{
    SaveValue stored;
    if (!GetValue(key, stored))
        return false;
    bool unreadable = false;
    if (const std::uint8_t* const bytes = GetSaveFileRawBytes(stored, 4, unreadable)) {
        value = static_cast<std::int32_t>(LoadUInt32LE(bytes));
        return true;
    }
    if (unreadable)
        return false;
    const char* text = stored.GetText().CStr();
    // The digit parser accepts no sign, so the minus is taken off here and the rest is read as a
    // magnitude.
    const bool negative = text && *text == '-';
    std::uint64_t magnitude = 0;
    // The negative range reaches one further than the positive: "-2147483648" is accepted,
    // "2147483648" is not.
    if (!ParseSaveFileDigits(negative ? text + 1 : text, negative ? 0x80000000u : 0x7FFFFFFFu, magnitude))
        return false;
    // Negated in 64 bits because the magnitude 2147483648 does not fit a 32-bit signed integer.
    value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                     : static_cast<std::int32_t>(magnitude);
    return true;
}

bool GameSaveFile::SetBoolValue(const String& key, const bool value)
{
    SetValue(key, SaveValue::FromBool(value));
    return true;
}

bool GameSaveFile::GetBoolValue(const String& key, bool& value) const
{
    SaveValue stored;
    if (!GetValue(key, stored))
        return false;
    bool unreadable = false;
    if (const std::uint8_t* const bytes = GetSaveFileRawBytes(stored, 1, unreadable)) {
        value = bytes[0] != 0;
        return true;
    }
    if (unreadable)
        return false;
    const char* const text = stored.GetText().CStr();
    // The comparison is exact, so "True" or a text with spaces fails.
    if (std::strcmp(text, "true") == 0 || std::strcmp(text, "1") == 0) {
        value = true;
        return true;
    }
    if (std::strcmp(text, "false") == 0 || std::strcmp(text, "0") == 0) {
        value = false;
        return true;
    }
    return false;
}

// A text keeps its code points as raw bytes: the store writes only a value's bytes, so a text without them would
// come back empty from the file.
bool GameSaveFile::SetText(const String& key, const String& text)
{
    SetValue(key, SaveValue::FromString(text));
    return true;
}

bool GameSaveFile::GetText(const String& key, String& text) const
{
    SaveValue stored;
    // Read into a local first so that a failed conversion leaves the caller's text as it was.
    String read;
    if (!GetValue(key, stored) || !stored.ToString(read))
        return false;
    text = read;
    return true;
}

bool GameSaveFile::SetName(const String& key, const HString name)
{
    // The characters are stored because an interned handle has meaning only within the running
    // process; GetName interns the text again.
    return SetText(key, String(name.CStr()));
}

bool GameSaveFile::GetName(const String& key, HString& name) const
{
    String text;
    if (!GetText(key, text))
        return false;
    name = HString(text);
    return true;
}

bool GameSaveFile::HasKey(const String& key) const
{
    // Only presence counts: a key can be reported here and still fail in a getter of another type.
    SaveValue stored;
    return GetValue(key, stored);
}

} // namespace Kestrum
