/*
 * Turns a key/value store into a checksummed binary blob and back, and runs the platform requests
 * that move it. Save builds the blob in the platform object's own buffer, and a finished Load is
 * parsed from that same buffer. Both pass through BeginRequest and StartRequest, and their
 * completions meet in FinishRequest, which updates the flags and calls the caller's callback.
 * Refusals found before a request starts go straight to the callback and leave the busy state and
 * pending callback alone.
 */
#include "core/save/SaveGame.h"

#include "core/threads/GameTimer.h"
#include "core/save/StreamBuffer.h"
#include "core/save/ImplPlatformContent.h"

namespace Kestrum {

namespace {

constexpr std::int32_t EngineValue = -1;

std::uint32_t ComputeCrc32(const std::uint8_t* const bytes, const std::uint32_t size)
{
    // The table is built on the first call and reused. 0xEDB88320 is the bit-reflected CRC-32
    // polynomial, which is why the bits shift right. With no bytes the start value meets the final
    // inversion and the result is 0.
    static const auto table = [] {
        struct Table {
            std::uint32_t entries[256];
        } result{};
        for (std::uint32_t index = 0; index < 256; ++index) {
            std::uint32_t value = index;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1u) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
            result.entries[index] = value;
        }
        return result;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint32_t index = 0; index < size; ++index)
        crc = table.entries[(crc ^ bytes[index]) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::int64_t ReadTimerTicks()
{
    return GameTimer::GetInstance().GetCurrentTicks();
}

} // namespace

SaveGame::SaveGame(const PlatformContentRecord& record, const std::uint32_t expectedVersion)
    : m_platformContent(CreatePlatformContent(record))
    , m_expectedVersion(expectedVersion)
{
}

SaveGame::~SaveGame()
{
    // The object is null when no factory was installed. A running request holds a completion bound
    // to this save game and uses the content's buffer, so it has to end before either is
    // destroyed.
    if (m_platformContent) {
        m_platformContent->WaitForRequest();
        delete m_platformContent;
    }
}

HString SaveGame::GetResultName(const SaveGameResult result)
{
    switch (result) {
    case SaveGameResult::Success:
        return HString("save_success");
    case SaveGameResult::NotSignedIn:
    case SaveGameResult::NotSignedInEngine:
        return HString("save_not_signed_in");
    case SaveGameResult::NoDevice:
        return HString("save_no_device");
    case SaveGameResult::DeviceRemoved:
        return HString("save_device_removed");
    case SaveGameResult::WriteFailed:
    case SaveGameResult::OutOfSpace:
        return HString("save_out_of_space");
    case SaveGameResult::WrongUser:
        return HString("save_data_wrong_user");
    case SaveGameResult::NoSave:
        return HString("save_not_found");
    case SaveGameResult::SaveDisabled:
        return HString("save_disabled");
    // Also takes numbers the enum does not list, since platform results are cast to it without a
    // range check.
    default:
        return HString("save_corrupt");
    }
}

bool SaveGame::WriteEntry(StreamBuffer& buffer, const String& key, const SaveValue& value)
{
    // An empty key is the blob's end mark; written as an entry it would make the reader stop there
    // and lose the rest.
    if (key.IsEmpty())
        return false;
    buffer.WriteString(key);
    value.Write(buffer);
    return true;
}

bool SaveGame::ReadLoadedVersion(std::uint32_t& version) const
{
    if (!m_platformContent || m_platformContent->GetData().GetSize() == 0)
        return false;
    // Parses a copy, because reading moves the position and the platform's buffer is to keep its
    // own.
    StreamBuffer bytes;
    bytes.Write(m_platformContent->GetData().GetData(), m_platformContent->GetData().GetSize());
    bytes.Rewind();
    String key;
    SaveValue value;
    // Looking at the first entry is enough: BuildBlob writes the version ahead of everything else.
    // The checksum is not examined here.
    return ReadEntry(bytes, key, value) && key == String(VersionKey) && value.ToUInt32(version);
}

bool SaveGame::ReadEntry(StreamBuffer& buffer, String& key, SaveValue& value)
{
    return ReadNextEntry(buffer, key, value) == EntryRead::Entry;
}

SaveGame::EntryRead SaveGame::ReadNextEntry(StreamBuffer& buffer, String& key, SaveValue& value)
{
    if (!buffer.ReadString(key))
        return EntryRead::Broken;
    // The end mark is stored as length 1 plus a zero byte, so it reads successfully as an empty
    // key. A stored length of 0 fails in ReadString and counts as Broken.
    if (key.IsEmpty())
        return EntryRead::EndMark;
    return value.Read(buffer) ? EntryRead::Entry : EntryRead::Broken;
}

void SaveGame::SetValue(const String& key, const SaveValue& value)
{
    // The old entry goes first, so replacing a value does not depend on how Insert treats a key
    // already present.
    m_store.Erase(key);
    m_store.Insert(key, value);
    m_pendingChanges = true;
}

bool SaveGame::SetSaveEnabled(const bool enabled)
{
    m_saveEnabled = enabled;
    // The pending flag stays set here; a successful save clears it in FinishRequest, so a retry
    // that fails is still remembered.
    return enabled && m_writePending;
}

bool SaveGame::GetValue(const String& key, SaveValue& value) const
{
    return m_store.GetValue(key, value);
}

bool SaveGame::FitsSizeLimit(const std::uint64_t byteSize, const std::uint32_t limitLow, const std::uint32_t limitHigh)
{
    // A non-zero high word means at least 4 GiB, more than a buffer's 32-bit size can reach. With
    // a high word of 0 and a low word of 100, 100 bytes fit and 101 do not.
    return limitHigh != 0 || byteSize <= limitLow;
}

bool SaveGame::BeginRequest(const SaveGameCallback& callback)
{
    if (!m_signedIn) {
        ReportImmediately(callback, SaveGameResult::NotSignedInEngine);
        return false;
    }
    if (!m_platformContent) {
        ReportImmediately(callback, SaveGameResult::NoDevice);
        return false;
    }
    // Requests share the content buffer, the start time and the pending callback, so the running
    // one must finish before any of them is overwritten.
    m_platformContent->WaitForRequest();
    BuildTitle();
    return true;
}

void SaveGame::Save(const SaveGameCallback& callback, const std::uint32_t value)
{
    if (!m_saveEnabled) {
        m_writePending = true;
        ReportImmediately(callback, SaveGameResult::SaveDisabled);
        return;
    }
    if (!BeginRequest(callback))
        return;
    StreamBuffer& buffer = m_platformContent->GetData();
    if (!BuildBlob(buffer)) {
        // A partial or refused blob must not stay behind: it already starts with a version entry,
        // which ReadLoadedVersion would report.
        buffer.Clear();
        ReportImmediately(callback, SaveGameResult::EntryWithoutKey);
        return;
    }
    if (!HasSpaceFor(buffer.GetSize())) {
        buffer.Clear();
        ReportImmediately(callback, SaveGameResult::SizeRefused);
        return;
    }
    // The request state is set before the platform is called, because a completion arriving during
    // that call already needs the callback, start time and request kind.
    StartRequest(callback);
    m_requestIsSave = true;
    m_platformContent->Save(ImplPlatformContent::Completion::FromMember<&SaveGame::OnSaveComplete>(this), value);
}

bool SaveGame::BuildBlob(StreamBuffer& buffer) const
{
    buffer.Clear();
    const String versionKey(VersionKey);
    WriteEntry(buffer, versionKey, SaveValue::FromUInt32(m_expectedVersion));
    for (const Store::Node& entry : m_store) {
        // A loaded store contains the version entry too. Skipping it keeps the version in the blob
        // once, with the expected number written above.
        if (entry.key == versionKey)
            continue;
        if (!WriteEntry(buffer, entry.key, entry.value))
            return false;
    }
    buffer.WriteString(String());
    // The size is taken before the checksum is appended, so the sum covers the entries and the end
    // mark. With an empty store that is 36 bytes of version entry plus 5 of end mark, 41 in all,
    // and the blob is 45 bytes before padding.
    buffer.WriteUInt32(ComputeCrc32(buffer.GetData(), buffer.GetSize()));
    const std::int32_t minimumSize = m_platformContent->GetMinimumSaveSize();
    // A negative minimum means no padding; cast to unsigned, -1 would ask for almost 4 GiB. The
    // zeros follow the checksum and are not covered by it.
    if (minimumSize >= 0)
        buffer.PadTo(static_cast<std::uint32_t>(minimumSize));
    return true;
}

void SaveGame::Load(const SaveGameCallback& callback)
{
    if (!BeginRequest(callback))
        return;
    StartRequest(callback);
    m_requestIsSave = false;
    m_platformContent->Load(ImplPlatformContent::Completion::FromMember<&SaveGame::OnLoadComplete>(this));
}

void SaveGame::StartRequest(const SaveGameCallback& callback)
{
    m_busy = true;
    m_requestStartTicks = ReadTimerTicks();
    m_pendingCallback = callback;
}

void SaveGame::OnSaveComplete(const std::int32_t result, const std::int32_t value1, const std::int32_t value2)
{
    FinishRequest(static_cast<SaveGameResult>(result), value1, value2);
}

void SaveGame::OnLoadComplete(const std::int32_t result, const std::int32_t value1, const std::int32_t value2)
{
    SaveGameResult outcome = static_cast<SaveGameResult>(result);
    // The blob is parsed after a platform success alone; when the platform fails, the store keeps
    // its earlier entries.
    if (outcome == SaveGameResult::Success && !ReadBlob(m_platformContent->GetData()))
        outcome = SaveGameResult::VersionMismatch;
    FinishRequest(outcome, value1, value2);
}

bool SaveGame::ReadBlob(StreamBuffer& buffer)
{
    m_store.Clear();
    buffer.Rewind();
    String key;
    SaveValue value;
    EntryRead read;
    while ((read = ReadNextEntry(buffer, key, value)) == EntryRead::Entry)
        m_store.Insert(key, value);

    // After an end mark the position equals the number of bytes the checksum covers, 41 for a blob
    // with just the version. It must be taken before ReadUInt32 moves on.
    const std::uint32_t checkedSize = buffer.GetPosition();
    std::uint32_t storedChecksum = 0;
    const bool intact = read == EntryRead::EndMark && buffer.ReadUInt32(storedChecksum) &&
                        storedChecksum == ComputeCrc32(buffer.GetData(), checkedSize);
    SaveValue versionValue;
    std::uint32_t version = 0;
    const bool sameVersion = m_store.GetValue(String(VersionKey), versionValue) && versionValue.ToUInt32(version) &&
                             version == m_expectedVersion;
    if (intact && sameVersion)
        return true;
    // Entries went into the store before the checksum could be compared, so a rejected blob's
    // entries have to be removed again.
    m_store.Clear();
    return false;
}

void SaveGame::FinishRequest(const SaveGameResult result, const std::int32_t value1, const std::int32_t value2)
{
    m_busy = false;
    if (result == SaveGameResult::Success) {
        // What was written or read is what the store holds now.
        m_pendingChanges = false;
        // A load leaves the pending flag alone, because the write that was held back has still not
        // happened.
        if (m_requestIsSave)
            m_writePending = false;
    }
    const std::int64_t elapsedTicks = ReadTimerTicks() - m_requestStartTicks;
    m_requestStartTicks = 0;
    // The callback is copied and its slot reset before the call, so a request started from inside
    // it can store its own callback without losing it here.
    const SaveGameCallback callback = m_pendingCallback;
    m_pendingCallback.Reset();
    if (callback.IsBound())
        callback(*this, result, value1, value2, elapsedTicks);
}

void SaveGame::ReportImmediately(const SaveGameCallback& callback, const SaveGameResult result)
{
    if (callback.IsBound())
        callback(*this, result, EngineValue, EngineValue, 0);
}

} // namespace Kestrum
