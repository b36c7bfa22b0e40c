#pragma once

#include <cstdint>

namespace Kestrum {

class Mutex;
class String;

// An interned name: a 16-bit index into the process-wide name table, which keeps each distinct text
// once and never removes it. Names compare by index; copying one copies two bytes. Index 0 is the
// empty name. Indices depend on the order of first interning and differ between runs.
class HString {
public:
    HString() = default;
    HString(const char* text);
    explicit HString(const String& text);

    // Finds or adds the text and takes its index. A null or empty text gives the empty name; so does
    // a text that no longer fits in a full table.
    void Intern(const char* text);
    // The name of a text that is already in the table; the empty name for any other. Never adds a text,
    // so it is the way to match a text from outside (another machine) against the names the game knows.
    static HString Find(const char* text);
    // How many texts the table holds, the empty one not counted.
    static std::uint32_t GetNameCount();

    bool operator==(const HString& other) const { return m_index == other.m_index; }
    // Compares the name's text with a C text (a null text counts as "").
    bool operator==(const char* text) const;

    // Readers take no lock: an entry is complete before its index is handed out.
    const char* CStr() const;
    std::uint32_t GetSizeInBytes() const;
    std::uint32_t GetUnicodeLength() const;
    bool IsEmpty() const { return GetUnicodeLength() == 0; }
    std::uint32_t GetHash() const;
    std::uint16_t GetIndex() const { return m_index; }

    // Runs on the first intern of the process, which also registers ShutdownTable to run at exit.
    static void InitializeTable();
    static void ShutdownTable();

private:
    std::uint16_t m_index = 0;
};

std::uint32_t GetHash(HString name);

// One slot of a name table. A null text marks a free slot.
struct HStringTableEntry {
    std::uint32_t sizeInBytes = 0;
    std::uint32_t unicodeLength = 0;
    std::uint32_t hash = 0;
    char* text = nullptr;
};

// A table of 65,536 names probed linearly from the low 16 bits of the text's hash; index 0 holds the
// empty text and is never handed out for another. The process-wide table behind HString is one
// instance; separate instances serve tests of the probe. Destruction frees nothing: call Shutdown.
class HStringTable {
public:
    static constexpr std::uint32_t EntryCount = 65536;

    constexpr HStringTable() = default;
    ~HStringTable() = default;
    HStringTable(const HStringTable&) = delete;
    HStringTable& operator=(const HStringTable&) = delete;

    // Creates the lock, clears every entry and gives entry 0 its empty text.
    bool Initialize();
    // Frees every text, clears the table and deletes the lock.
    void Shutdown();
    bool IsInitialized() const { return m_mutex != nullptr; }

    // The index of the text, added when new; 0 for a null or empty text. When every usable entry
    // holds another text, reports once on stderr and returns 0: no entry is ever overwritten.
    std::uint16_t Intern(const char* text);
    // Intern with the hash already computed (HashText of the text).
    std::uint16_t InternWithHash(const char* text, std::uint32_t hash);
    // The index of the text when the table holds it; 0 otherwise. Adds nothing.
    std::uint16_t Find(const char* text) const;
    std::uint32_t GetCount() const;

    const HStringTableEntry& GetEntry(std::uint16_t index) const { return m_entries[index]; }
    // True once a full table has been reported.
    bool HasReportedFull() const { return m_reportedFull; }

private:
    std::uint16_t InternWithHashAndSize(const char* text, std::uint32_t size, std::uint32_t hash);
    std::uint32_t Probe(const char* text, std::uint32_t size, std::uint32_t hash, bool& isFree) const;
    std::uint32_t ProbeRange(const char* text, std::uint32_t size, std::uint32_t hash, std::uint32_t first,
                             std::uint32_t end, bool& isFree) const;
    std::uint16_t AddEntry(std::uint32_t index, const char* text, std::uint32_t size, std::uint32_t hash);
    void ReportFull(const char* text);

    HStringTableEntry m_entries[EntryCount] = {};
    Mutex* m_mutex = nullptr;
    std::uint32_t m_count = 0;
    bool m_reportedFull = false;
};

} // namespace Kestrum
