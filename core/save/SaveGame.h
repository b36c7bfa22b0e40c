#pragma once

#include "core/containers/Delegate.h"
#include "core/text/HString.h"
#include "core/containers/HashTable.h"
#include "core/text/String.h"
#include "core/save/PlatformContentRecord.h"
#include "core/save/SaveGameResult.h"
#include "core/save/SaveValue.h"

#include <cstdint>

namespace Kestrum {

class ImplPlatformContent;
class SaveGame;
class StreamBuffer;

// Receives the save game, the result, two platform values (-1 and -1 when the engine reports the result
// itself) and the request's elapsed timer ticks (0 when it never started).
using SaveGameCallback = Delegate<void(SaveGame& saveGame, SaveGameResult result, std::int32_t value1,
                                       std::int32_t value2, std::int64_t elapsedTicks)>;

// The base of every save file: a key/value store of byte values written as one binary blob through the
// platform's content object, and read back from it. Subclasses fill the store before Save and read it
// after a successful Load.
//
// Blob, little-endian: the version entry, every other entry, the end mark (an empty key), a CRC-32 of
// everything before it, then zero bytes up to the platform's minimum save size. An entry is the key as a
// stream string followed by the value. A blob whose end mark or checksum is missing or wrong, or whose
// version differs, loads as VersionMismatch with an empty store.
//
// One request at a time: Save and Load first wait for the running one. Main thread only.
class SaveGame {
public:
    using Store = HashTable<String, SaveValue, MemoryBudgets::TBDContainer>;

    static constexpr const char* VersionKey = "__SAVE__GAME__VERSION__";

    // Makes the platform-content object for the record through the engine.
    SaveGame(const PlatformContentRecord& record, std::uint32_t expectedVersion);
    // Waits for a running request, then frees the platform-content object.
    virtual ~SaveGame();

    SaveGame(const SaveGame&) = delete;
    SaveGame& operator=(const SaveGame&) = delete;

    // Builds the title and description the platform shows; nothing in the base.
    virtual void BuildTitle() {}
    // Whether a blob of the byte size may be stored.
    virtual bool HasSpaceFor(std::uint64_t byteSize) const = 0;

    // Builds the blob and starts the platform save; the value passes through to the platform. While writing is
    // switched off nothing is written: the callback hears SaveDisabled and the write waits.
    void Save(const SaveGameCallback& callback, std::uint32_t value = 0);
    // Starts the platform load; the store holds the blob's entries when the callback reports Success.
    void Load(const SaveGameCallback& callback);

    static HString GetResultName(SaveGameResult result);
    static const char* GetVersionKey() { return VersionKey; }

    // False for an empty key; else writes the entry.
    static bool WriteEntry(StreamBuffer& buffer, const String& key, const SaveValue& value);
    // False when the key cannot be read or is empty (the end mark); else reads the value.
    static bool ReadEntry(StreamBuffer& buffer, String& key, SaveValue& value);
    // The version the file read last carries, when its first entry reads as one.
    bool ReadLoadedVersion(std::uint32_t& version) const;

    // Replaces the key's value.
    void SetValue(const String& key, const SaveValue& value);
    bool GetValue(const String& key, SaveValue& value) const;
    void ClearValues() { m_store.Clear(); }
    const Store& GetStore() const { return m_store; }

    // Writing switched on (the default) or off. The store keeps taking changes while it is off. Switching it on
    // answers true when a write was asked for meanwhile: the caller saves again so that nothing is lost.
    bool SetSaveEnabled(bool enabled);
    bool IsSaveEnabled() const { return m_saveEnabled; }
    // The store changed since it was last saved or loaded.
    bool HasPendingChanges() const { return m_pendingChanges; }
    // A write was asked for while writing was off and has not happened since.
    bool IsWritePending() const { return m_writePending; }
    void MarkWritePending() { m_writePending = true; }

    const String& GetTitle() const { return m_title; }
    bool IsSignedIn() const { return m_signedIn; }
    void SetSignedIn(bool signedIn) { m_signedIn = signedIn; }
    bool IsBusy() const { return m_busy; }
    std::uint32_t GetExpectedVersion() const { return m_expectedVersion; }
    ImplPlatformContent* GetPlatformContent() const { return m_platformContent; }

    // True when the size fits a 64-bit limit given as two words; a non-zero high word counts as room.
    static bool FitsSizeLimit(std::uint64_t byteSize, std::uint32_t limitLow, std::uint32_t limitHigh);

protected:
    void SetTitle(const String& title) { m_title = title; }

private:
    enum class EntryRead { Entry, EndMark, Broken };

    bool BuildBlob(StreamBuffer& buffer) const;
    // Reports at once and answers false without a signed-in user or a device; otherwise waits for the
    // previous request and refreshes the title.
    bool BeginRequest(const SaveGameCallback& callback);
    void StartRequest(const SaveGameCallback& callback);
    void OnSaveComplete(std::int32_t result, std::int32_t value1, std::int32_t value2);
    void OnLoadComplete(std::int32_t result, std::int32_t value1, std::int32_t value2);
    void FinishRequest(SaveGameResult result, std::int32_t value1, std::int32_t value2);
    void ReportImmediately(const SaveGameCallback& callback, SaveGameResult result);
    // Fills the store from the blob; false, with the store emptied, when the blob is damaged or of
    // another version.
    bool ReadBlob(StreamBuffer& buffer);
    static EntryRead ReadNextEntry(StreamBuffer& buffer, String& key, SaveValue& value);

    String m_title;
    ImplPlatformContent* m_platformContent = nullptr;
    Store m_store;
    bool m_signedIn = true;
    bool m_busy = false;
    bool m_saveEnabled = true;
    bool m_pendingChanges = false;
    bool m_writePending = false;
    bool m_requestIsSave = false;
    std::int64_t m_requestStartTicks = 0;
    SaveGameCallback m_pendingCallback;
    std::uint32_t m_expectedVersion;
};

} // namespace Kestrum
