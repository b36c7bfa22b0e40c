/*
 * Checks interned names and the hash table behind them with GoogleTest. The tests of the HString
 * suite go through the process-wide table, which nothing here resets, so they compare indices with
 * one another and fix no number except 0. The HStringTableTest fixture gives each test a fresh
 * table, where exact entries follow from the hash: probing starts at its low 16 bits, steps up by
 * one and wraps from 65,535 to 1. Entry 0 holds the empty text and is also the answer when an
 * intern or a look-up fails. The threaded tests gather indices per thread and compare them after
 * joining.
 */
#include "core/text/HString.h"

#include "core/text/String.h"
#include "tests/core/threads/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Kestrum::HString;
using Kestrum::HStringTable;
using Kestrum::HStringTableEntry;

namespace {

// ---------------------------------------------------------------------------------------------------
// The process-wide table through HString

TEST(HString, EmptyNames)
{
    // The casts select the const char* overload, so null and "" both reach the text constructor.
    // All four forms must end at entry 0, whose hash is 0 too.
    const HString names[] = {HString(), HString(static_cast<const char*>(nullptr)), HString(""),
                             HString(Kestrum::String())};
    for (const HString& name : names) {
        EXPECT_EQ(name.GetIndex(), 0);
        EXPECT_TRUE(name.IsEmpty());
        EXPECT_STREQ(name.CStr(), "");
        EXPECT_EQ(name.GetSizeInBytes(), 0u);
        EXPECT_EQ(name.GetUnicodeLength(), 0u);
        EXPECT_EQ(name.GetHash(), 0u);
        EXPECT_TRUE(name == "");
        EXPECT_TRUE(name == static_cast<const char*>(nullptr));
        EXPECT_EQ(name, HString());
    }

    // Interning an empty text makes an existing name empty.
    HString name("HStringTest.NotEmptyYet");
    name.Intern("");
    EXPECT_EQ(name.GetIndex(), 0);
}

TEST(HString, SameTextSameIndexAndCaseMatters)
{
    const HString first("HStringTest.Key");
    const HString again("HStringTest.Key");
    const HString fromString(Kestrum::String("HStringTest.Key"));
    const HString otherCase("HStringTest.KEY");
    // Index 0 is ruled out first: if interning had failed, every name would be 0 and the equality
    // checks below would pass for the wrong reason.
    EXPECT_NE(first.GetIndex(), 0);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first, fromString);
    EXPECT_NE(first, otherCase);
    EXPECT_TRUE(first == "HStringTest.Key");
    EXPECT_FALSE(first == "HStringTest.KEY");
    EXPECT_TRUE("HStringTest.Key" == first);

    HString copy;
    copy = first;
    EXPECT_EQ(copy.GetIndex(), first.GetIndex());
}

TEST(HString, EntryDescribesTheText)
{
    struct Case {
        const char* text;
        std::uint32_t bytes;
        std::uint32_t characters;
    };
    // Bytes and characters part ways once text is not ASCII. The second text has 12 bytes of
    // prefix plus 2 + 1 + 2 for its three last characters, so 17 bytes but 15 characters.
    const Case cases[] = {
        {"HStringTest.Plain", 17, 17},
        {"HStringTest.\xC3\xA9t\xC3\xA9", 17, 15},
        {"\xE2\x82\xAC", 3, 1},
    };
    for (const Case& c : cases) {
        const HString name(c.text);
        EXPECT_STREQ(name.CStr(), c.text);
        EXPECT_EQ(name.GetSizeInBytes(), c.bytes) << c.text;
        EXPECT_EQ(name.GetUnicodeLength(), c.characters) << c.text;
        EXPECT_FALSE(name.IsEmpty());
        // The stored hash must match a fresh computation over the same text, because the table's
        // probe starts from that value.
        EXPECT_EQ(name.GetHash(), Kestrum::HashText(c.text)) << c.text;
        EXPECT_EQ(Kestrum::GetHash(name), name.GetHash());
        EXPECT_STREQ(Kestrum::String(name).CStr(), c.text);
    }
}

TEST(HString, SameTextFromManyThreadsYieldsOneIndex)
{
    constexpr int threadCount = 8;
    constexpr int nameCount = 200;
    // Each thread writes only its own row, and the rows have their full size before any thread
    // starts, so the results need no lock.
    std::vector<std::vector<std::uint16_t>> indices(threadCount, std::vector<std::uint16_t>(nameCount));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            // Holds every thread until all eight have counted themselves in, so that the interning
            // overlaps instead of running thread after thread.
            Kestrum::TestSupport::WaitUntil([&] { return ready.load() >= threadCount; });
            // Each thread walks the names in its own order so that first interns race.
            for (int i = 0; i < nameCount; ++i) {
                // 7 and 200 share no factor, so each thread meets every n exactly once. Thread 0
                // goes 0, 7, 14 and thread 1 goes 31, 38, 45.
                const int n = (i * 7 + t * 31) % nameCount;
                const std::string text = "HStringTest.Thread." + std::to_string(n);
                indices[t][n] = HString(text.c_str()).GetIndex();
            }
        });
    }
    // The join must come before the rows are read: it makes the threads' writes visible to this
    // one.
    for (std::thread& thread : threads)
        thread.join();

    // Interning once more from this thread must lead to the entry the racing threads agreed on,
    // not to a second copy of the text.
    for (int n = 0; n < nameCount; ++n) {
        const std::string text = "HStringTest.Thread." + std::to_string(n);
        const HString name(text.c_str());
        EXPECT_NE(name.GetIndex(), 0);
        EXPECT_STREQ(name.CStr(), text.c_str());
        for (int t = 0; t < threadCount; ++t)
            EXPECT_EQ(indices[t][n], name.GetIndex()) << text << " on thread " << t;
    }
}

// ---------------------------------------------------------------------------------------------------
// Probing, on a table of the test's own

class HStringTableTest : public testing::Test {
protected:
    // A failed Initialize is fatal, so the test body is skipped. GoogleTest still calls TearDown
    // then, which means Shutdown also runs on a table that did not start.
    void SetUp() override { ASSERT_TRUE(m_table->Initialize()); }
    void TearDown() override { m_table->Shutdown(); }

    std::unique_ptr<HStringTable> m_table = std::make_unique<HStringTable>();
};

TEST_F(HStringTableTest, EntryZeroHoldsTheEmptyText)
{
    const HStringTableEntry& entry = m_table->GetEntry(0);
    ASSERT_NE(entry.text, nullptr);
    EXPECT_STREQ(entry.text, "");
    EXPECT_EQ(entry.sizeInBytes, 0u);
    EXPECT_EQ(entry.unicodeLength, 0u);
    EXPECT_EQ(entry.hash, 0u);
    // A null text marks an entry that is free, which sets it apart from entry 0 with its empty but
    // present text.
    EXPECT_EQ(m_table->GetEntry(1).text, nullptr);
    EXPECT_EQ(m_table->Intern(""), 0);
    EXPECT_EQ(m_table->Intern(nullptr), 0);
}

TEST_F(HStringTableTest, ProbeStartsAtTheLowSixteenBitsOfTheHash)
{
    // The hash multiplies by 16 and adds the next byte: 97, then 97 * 16 + 98 = 1650, then 1650 *
    // 16 + 99 = 26499. That is below 65,536, so the start index equals the hash.
    EXPECT_EQ(m_table->Intern("abc"), 26499);
    const HStringTableEntry& entry = m_table->GetEntry(26499);
    EXPECT_STREQ(entry.text, "abc");
    EXPECT_EQ(entry.hash, 26499u);
    EXPECT_EQ(entry.sizeInBytes, 3u);
    EXPECT_EQ(entry.unicodeLength, 3u);

    // Two bytes of one UTF-8 character hash as signed values: 0x0FFFF229.
    EXPECT_EQ(m_table->Intern("\xC3\xA9"), 0xF229);
}

TEST_F(HStringTableTest, CollisionsTakeTheNextFreeEntry)
{
    // "aabc" and "qabc" agree in the low 16 bits of their hashes (0x67783 and 0x77783).
    ASSERT_EQ(Kestrum::HashText("aabc") & 0xFFFF, Kestrum::HashText("qabc") & 0xFFFF);
    // Both texts start at 0x7783. The first one keeps that entry, the second moves to 0x7784, and
    // interning either again must retrace the same steps.
    const std::uint16_t start = Kestrum::HashText("aabc") & 0xFFFF;
    EXPECT_EQ(m_table->Intern("aabc"), start);
    EXPECT_EQ(m_table->Intern("qabc"), start + 1);
    EXPECT_EQ(m_table->Intern("aabc"), start);
    EXPECT_EQ(m_table->Intern("qabc"), start + 1);
    // A text whose own start is now taken moves on as well.
    const std::uint32_t nextStartHash = start + 1;
    // InternWithHash takes the hash from the caller, so any start can be forced. Here 0x7784 is
    // held by "qabc" and the text lands on 0x7785.
    EXPECT_EQ(m_table->InternWithHash("ForgedHash", nextStartHash), start + 2);
}

TEST_F(HStringTableTest, ProbeWrapsFromTheLastEntryToOne)
{
    // "hxyo" and "hyio" share the full hash 0x6FFFF (start 65,535); "hxyp" hashes to 0x70000 (start 0).
    ASSERT_EQ(Kestrum::HashText("hxyo"), 0x6FFFFu);
    ASSERT_EQ(Kestrum::HashText("hyio"), 0x6FFFFu);
    ASSERT_EQ(Kestrum::HashText("hxyp"), 0x70000u);
    // The order of these interns decides the result: the first text with start 65,535 keeps that
    // entry, and the later ones are pushed past the end.
    EXPECT_EQ(m_table->Intern("hxyo"), 65535);
    EXPECT_EQ(m_table->Intern("hyio"), 1);  // same hash, other text: not a match
    EXPECT_EQ(m_table->Intern("hxyp"), 2);  // entry 0 never matches, 1 is taken
    EXPECT_EQ(m_table->Intern("hyio"), 1);
    EXPECT_EQ(m_table->Intern("hxyp"), 2);
    EXPECT_EQ(m_table->Intern("hxyo"), 65535);
    EXPECT_STREQ(m_table->GetEntry(0).text, "");
}

TEST_F(HStringTableTest, FullTableReportsOnceAndOverwritesNothing)
{
    // Every usable entry filled, each at its own start index.
    std::vector<std::string> texts(HStringTable::EntryCount);
    // With i as the forged hash every text finds its own start free, so the table fills without a
    // single collision. Entry 0 is left out because it is taken from the start.
    for (std::uint32_t i = 1; i < HStringTable::EntryCount; ++i) {
        texts[i] = "name" + std::to_string(i);
        ASSERT_EQ(m_table->InternWithHash(texts[i].c_str(), i), i);
    }
    EXPECT_FALSE(m_table->HasReportedFull());

    // Capturing has to begin before the first intern that fails, since the report goes to stderr
    // at that moment.
    testing::internal::CaptureStderr();
    const std::uint16_t first = m_table->Intern("one name too many");
    // This one starts at the last entry and has to wrap before it can find out that nothing is
    // free.
    const std::uint16_t second = m_table->InternWithHash("another name too many", 0xFFFF);
    const std::string report = testing::internal::GetCapturedStderr();

    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(m_table->HasReportedFull());
    EXPECT_NE(report.find("full"), std::string::npos) << report;
    // The first and the last occurrence of the word are the same only if it was printed once,
    // although two interns failed.
    EXPECT_EQ(report.find("full"), report.rfind("full")) << "reported more than once: " << report;

    for (std::uint32_t i = 1; i < HStringTable::EntryCount; ++i) {
        ASSERT_STREQ(m_table->GetEntry(static_cast<std::uint16_t>(i)).text, texts[i].c_str());
        ASSERT_EQ(m_table->GetEntry(static_cast<std::uint16_t>(i)).hash, i);
    }
    EXPECT_STREQ(m_table->GetEntry(0).text, "");
    // Names already present are still found, even when the probe has to go all the way round.
    EXPECT_EQ(m_table->InternWithHash(texts[1].c_str(), 1), 1);
    EXPECT_EQ(m_table->InternWithHash(texts[40000].c_str(), 40000), 40000);
    EXPECT_EQ(m_table->InternWithHash(texts[3].c_str(), 3), 3);
}

TEST_F(HStringTableTest, ShutdownFreesAndInitializeStartsOver)
{
    EXPECT_EQ(m_table->Intern("abc"), 26499);
    m_table->Shutdown();
    EXPECT_FALSE(m_table->IsInitialized());
    EXPECT_EQ(m_table->GetEntry(26499).text, nullptr);
    EXPECT_EQ(m_table->GetEntry(0).text, nullptr);
    // Without a running table an intern returns 0, the same answer as for a full one.
    EXPECT_EQ(m_table->Intern("abc"), 0);

    // After the restart both texts get the entries of an empty table again. TearDown then shuts
    // down this second run.
    ASSERT_TRUE(m_table->Initialize());
    EXPECT_EQ(m_table->Intern("hxyo"), 65535);
    EXPECT_EQ(m_table->Intern("hyio"), 1);
}

TEST_F(HStringTableTest, ConcurrentInternsOfCollidingTextsAgree)
{
    // Texts that all start at the same entry, interned from several threads in different orders.
    constexpr int threadCount = 6;
    constexpr int textCount = 64;
    std::vector<std::vector<std::uint16_t>> indices(threadCount, std::vector<std::uint16_t>(textCount));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            Kestrum::TestSupport::WaitUntil([&] { return ready.load() >= threadCount; });
            for (int i = 0; i < textCount; ++i) {
                // Even threads go up through the texts and odd ones go down, so they meet new
                // texts from both ends: thread 1 begins with n = 63.
                const int n = (t % 2 == 0) ? i : textCount - 1 - i;
                const std::string text = "colliding" + std::to_string(n);
                indices[t][n] = m_table->InternWithHash(text.c_str(), 0x1234);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::vector<bool> used(HStringTable::EntryCount, false);
    for (int n = 0; n < textCount; ++n) {
        const std::uint16_t index = indices[0][n];
        // 64 texts with one common start fill 64 entries in a row, 0x1234 to 0x1273, whichever
        // thread wins. Which text gets which entry is left open.
        EXPECT_GE(index, 0x1234);
        EXPECT_LT(index, 0x1234 + textCount);
        EXPECT_FALSE(used[index]) << "two texts share entry " << index;
        used[index] = true;
        // The string passed to the intern was gone long before this read, so the entry must hold a
        // copy of its own.
        EXPECT_EQ(m_table->GetEntry(index).text, "colliding" + std::to_string(n));
        for (int t = 1; t < threadCount; ++t)
            EXPECT_EQ(indices[t][n], index);
    }
}

} // namespace

namespace {

// A look-up finds what was interned, wherever the probe put it, and never adds or reports anything.
TEST_F(HStringTableTest, FindTakesNoNewEntry)
{
    const std::uint16_t plain = m_table->Intern("abc");
    const std::uint16_t first = m_table->Intern("aabc");
    const std::uint16_t collided = m_table->Intern("qabc");
    // A braced list is evaluated from left to right, so "hxyo" gets 65,535 and "hyio" wraps to 1.
    // In the other order they would swap.
    const std::uint16_t wrapped[] = {m_table->Intern("hxyo"), m_table->Intern("hyio")};
    ASSERT_EQ(collided, first + 1);
    ASSERT_EQ(wrapped[1], 1);
    const std::uint32_t count = m_table->GetCount();
    // Five texts were interned; the built-in empty entry does not count.
    EXPECT_EQ(count, 5u);

    EXPECT_EQ(m_table->Find("abc"), plain);
    EXPECT_EQ(m_table->Find("aabc"), first);
    EXPECT_EQ(m_table->Find("qabc"), collided);
    EXPECT_EQ(m_table->Find("hxyo"), wrapped[0]);
    EXPECT_EQ(m_table->Find("hyio"), wrapped[1]);
    // "hyip" hashes to 0x70000 and starts at 0, passes "hyio" in entry 1 and stops at the free
    // entry 2.
    for (const char* const absent : {"abd", "ABC", "zabc", "hyip", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(m_table->Find(absent), 0) << (absent ? absent : "null");
    EXPECT_EQ(m_table->GetCount(), count);
    // "abd" would start at 26500, right after "abc"; that entry must still be free after the
    // failed look-up.
    EXPECT_EQ(m_table->GetEntry(static_cast<std::uint16_t>(Kestrum::HashText("abd") & 0xFFFF)).text, nullptr);
}

TEST_F(HStringTableTest, FindInAFullTableGoesAllTheWayRound)
{
    // "hxyo" and "hyio" share the hash 0x6FFFF: the second wraps to entry 1. Every other entry is then filled.
    ASSERT_EQ(m_table->Intern("hxyo"), 65535);
    ASSERT_EQ(m_table->Intern("hyio"), 1);
    // Entries 1 and 65,535 are already taken, so the loop runs from 2 to 65,534 and leaves no
    // entry free.
    for (std::uint32_t i = 2; i < HStringTable::EntryCount - 1; ++i)
        ASSERT_EQ(m_table->InternWithHash(("name" + std::to_string(i)).c_str(), i), i);
    EXPECT_EQ(m_table->GetCount(), HStringTable::EntryCount - 1);

    EXPECT_EQ(m_table->Find("hxyo"), 65535);
    EXPECT_EQ(m_table->Find("hyio"), 1) << "past the last entry";
    // No free entry stops the probe of an absent text: it goes round once and finds nothing.
    EXPECT_EQ(m_table->Find("hyip"), 0);
    EXPECT_EQ(m_table->Find("one name too many"), 0);
    EXPECT_FALSE(m_table->HasReportedFull()) << "a look-up is no intern";
    EXPECT_EQ(m_table->GetCount(), HStringTable::EntryCount - 1);
}

TEST(HString, FindMatchesWithoutInterning)
{
    const HString known("HStringTest.Known");
    // The count is compared with itself later because other tests may have added names to the
    // shared table.
    const std::uint32_t count = HString::GetNameCount();
    EXPECT_EQ(HString::Find("HStringTest.Known"), known);
    EXPECT_EQ(HString::Find(Kestrum::String("HStringTest.Known").CStr()), known);
    for (const char* const text : {"HStringTest.NeverInterned", "HStringTest.known", "", static_cast<const char*>(nullptr)})
        EXPECT_TRUE(HString::Find(text).IsEmpty()) << (text ? text : "null");
    EXPECT_EQ(HString::GetNameCount(), count);
    // This text must not have been interned earlier in the process, or the count would not rise by
    // one.
    const HString added("HStringTest.NeverInterned");
    EXPECT_EQ(HString::GetNameCount(), count + 1);
    EXPECT_EQ(HString::Find("HStringTest.NeverInterned"), added);
}

} // namespace
