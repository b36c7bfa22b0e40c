/*
 * Turns name texts into 16-bit slot numbers of one process-wide table and back. The first use sets
 * the table up and registers its shutdown; an intern then hashes the text and, under the table's
 * lock, probes until it meets the text or a free slot to fill. Readers go straight from the index
 * to the slot without the lock, which works because a filled slot is neither moved nor changed
 * until the shutdown. Slot 0 doubles as the empty name and as the answer for failures.
 */
#include "core/text/HString.h"

#include "core/memory/MemoryManager.h"
#include "core/threads/Mutex.h"
#include "core/text/String.h"
#include "core/text/Utf8.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace Kestrum {

namespace {

// Constant-initialised, so global name constants of any translation unit may intern during static
// initialisation.
constinit HStringTable s_table;
constinit std::once_flag s_tableInitialized;
// Never goes back to false, so names interned or looked up after the shutdown come out empty.
constinit std::atomic<bool> s_tableShutDown{false};

// Exit handlers run in reverse order of registration, so a static object fully constructed before
// the first intern is destroyed after the table is gone and then reads its names as empty.
void InitializeTableOnFirstUse()
{
    std::call_once(s_tableInitialized, [] {
        HString::InitializeTable();
        std::atexit(HString::ShutdownTable);
    });
}

const HStringTableEntry& EntryOf(std::uint16_t index) { return s_table.GetEntry(index); }

} // namespace

// ---------------------------------------------------------------------------------------------------
// HString

HString::HString(const char* text) { Intern(text); }

HString::HString(const String& text) { Intern(text.CStr()); }

void HString::Intern(const char* text)
{
    InitializeTableOnFirstUse();
    if (!text || !*text || s_tableShutDown.load(std::memory_order_acquire)) {
        m_index = 0;
        return;
    }
    m_index = s_table.Intern(text);
}

HString HString::Find(const char* text)
{
    InitializeTableOnFirstUse();
    HString name;
    if (text && *text && !s_tableShutDown.load(std::memory_order_acquire))
        name.m_index = s_table.Find(text);
    return name;
}

std::uint32_t HString::GetNameCount()
{
    InitializeTableOnFirstUse();
    return s_table.GetCount();
}

bool HString::operator==(const char* text) const { return std::strcmp(CStr(), text ? text : "") == 0; }

const char* HString::CStr() const
{
    // Entries are empty before the table is set up and after it is shut down.
    const char* const text = EntryOf(m_index).text;
    return text ? text : "";
}

std::uint32_t HString::GetSizeInBytes() const { return EntryOf(m_index).sizeInBytes; }

std::uint32_t HString::GetUnicodeLength() const { return EntryOf(m_index).unicodeLength; }

std::uint32_t HString::GetHash() const { return EntryOf(m_index).hash; }

void HString::InitializeTable()
{
    if (!s_table.Initialize())
        std::fprintf(stderr, "HString: the name table could not be set up\n");
}

void HString::ShutdownTable()
{
    // The flag goes up before the teardown, so an intern that sees it turns back without reaching
    // the lock deleted below.
    s_tableShutDown.store(true, std::memory_order_release);
    s_table.Shutdown();
}

std::uint32_t GetHash(HString name) { return name.GetHash(); }

// ---------------------------------------------------------------------------------------------------
// HStringTable

bool HStringTable::Initialize()
{
    if (IsInitialized())
        return true;
    void* const mutexBlock = MemoryManager::Allocate(sizeof(Mutex), MemoryBudgets::HString);
    char* const emptyText = static_cast<char*>(MemoryManager::Allocate(1, MemoryBudgets::HString));
    // Both blocks are obtained before the table is touched; on failure it stays uninitialised and
    // interns return 0.
    if (!mutexBlock || !emptyText) {
        MemoryManager::Deallocate(mutexBlock);
        MemoryManager::Deallocate(emptyText);
        return false;
    }
    for (HStringTableEntry& entry : m_entries)
        entry = HStringTableEntry();
    emptyText[0] = '\0';
    // A filled slot 0 keeps index 0 from being handed out. A text whose hash ends in 0x0000 starts
    // probing here, finds length 0 unequal to its own and moves on to slot 1.
    m_entries[0].text = emptyText;
    m_count = 0;
    m_reportedFull = false;
    // IsInitialized tests this pointer, so it is set last, once the slots are ready.
    m_mutex = new (mutexBlock) Mutex();
    return true;
}

void HStringTable::Shutdown()
{
    if (!IsInitialized())
        return;
    for (HStringTableEntry& entry : m_entries) {
        if (entry.text)
            MemoryManager::Deallocate(entry.text);
        // The reset leaves a null text, so a surviving HString reads "" rather than the freed
        // block.
        entry = HStringTableEntry();
    }
    m_mutex->~Mutex();
    MemoryManager::Deallocate(m_mutex);
    m_mutex = nullptr;
    m_count = 0;
}

std::uint16_t HStringTable::Intern(const char* text)
{
    if (!text || !*text)
        return 0;
    std::uint32_t size = 0;
    const std::uint32_t hash = HashText(text, size);
    return InternWithHashAndSize(text, size, hash);
}

// The hash must be the one HashText gives: another value files the text where Intern does not
// look, and the same text could then be stored twice.
std::uint16_t HStringTable::InternWithHash(const char* text, std::uint32_t hash)
{
    if (!text || !*text)
        return 0;
    return InternWithHashAndSize(text, static_cast<std::uint32_t>(std::strlen(text)), hash);
}

std::uint16_t HStringTable::Find(const char* text) const
{
    if (!text || !*text || !IsInitialized())
        return 0;
    std::uint32_t size = 0;
    const std::uint32_t hash = HashText(text, size);
    Lock lock(*m_mutex);
    bool isFree = false;
    const std::uint32_t index = Probe(text, size, hash, isFree);
    // A full table and a free slot both mean that the text is not stored.
    return index == EntryCount || isFree ? 0 : static_cast<std::uint16_t>(index);
}

std::uint32_t HStringTable::GetCount() const
{
    if (!IsInitialized())
        return 0;
    Lock lock(*m_mutex);
    return m_count;
}

std::uint16_t HStringTable::InternWithHashAndSize(const char* text, std::uint32_t size, std::uint32_t hash)
{
    if (!IsInitialized())
        return 0;
    // Held from the probe through AddEntry; otherwise two threads could pick the same free slot.
    Lock lock(*m_mutex);
    bool isFree = false;
    const std::uint32_t index = Probe(text, size, hash, isFree);
    if (index == EntryCount) {
        ReportFull(text);
        return 0;
    }
    if (!isFree)
        return static_cast<std::uint16_t>(index);
    return AddEntry(index, text, size, hash);
}

// The index that holds the text or the free one where it would go, probing from the hash's home index round to
// index 1; EntryCount when the table is full without it. The caller holds the lock.
std::uint32_t HStringTable::Probe(const char* text, std::uint32_t size, std::uint32_t hash, bool& isFree) const
{
    // Hash 0x0012FFFE starts at 65534, goes on to 65535, then wraps to 1 and ends at 65533.
    const std::uint32_t start = hash & 0xFFFF;
    const std::uint32_t index = ProbeRange(text, size, hash, start, EntryCount, isFree);
    return index != EntryCount ? index : ProbeRange(text, size, hash, 1, start, isFree);
}

// The first index in [first, end) that is free or holds the text; EntryCount when there is none.
// The stored hash and length are compared before the text.
std::uint32_t HStringTable::ProbeRange(const char* text, std::uint32_t size, std::uint32_t hash, std::uint32_t first,
                                       std::uint32_t end, bool& isFree) const
{
    for (std::uint32_t index = first; index < end; ++index) {
        const HStringTableEntry& entry = m_entries[index];
        // A free slot ends the search for good: entries are not removed one by one, so no gap can
        // open between a text's home slot and its place.
        if (!entry.text) {
            isFree = true;
            return index;
        }
        if (entry.hash == hash && entry.sizeInBytes == size && std::memcmp(entry.text, text, size) == 0) {
            isFree = false;
            return index;
        }
    }
    return EntryCount;
}

std::uint16_t HStringTable::AddEntry(std::uint32_t index, const char* text, std::uint32_t size, std::uint32_t hash)
{
    char* const copy = static_cast<char*>(MemoryManager::Allocate(std::size_t(size) + 1, MemoryBudgets::HString));
    // The slot has not been written yet, so it stays free and a later intern of the text can still
    // succeed.
    if (!copy) {
        std::fprintf(stderr, "HString: out of memory interning \"%s\"\n", text);
        return 0;
    }
    // The extra byte is the terminating zero, so text[size] must be 0.
    std::memcpy(copy, text, std::size_t(size) + 1);
    HStringTableEntry& entry = m_entries[index];
    entry.sizeInBytes = size;
    entry.unicodeLength = UTF8Strlen(copy);
    entry.hash = hash;
    entry.text = copy;
    ++m_count;
    return static_cast<std::uint16_t>(index);
}

// Runs with the lock held by InternWithHashAndSize; Initialize clears the flag again.
void HStringTable::ReportFull(const char* text)
{
    if (m_reportedFull)
        return;
    m_reportedFull = true;
    std::fprintf(stderr, "HString: the name table is full (65,535 names); \"%s\" becomes the empty name\n", text);
}

} // namespace Kestrum
