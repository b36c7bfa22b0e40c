/*
 * Checks how saved values convert between numbers, text and bytes, and how a save writes and reads
 * its blob on a platform held in memory. The fixture's factory creates the platform object for a
 * TestSaveGame; Save and Load run through it into the shared MemoryStorage, and an Outcome
 * receives the result. Requests finish inside the call, so a test checks the outcome on the next
 * line without waiting. Result codes and the minimum size in the storage steer the cases and must
 * be set before the call that uses them. Round trips load through a second TestSaveGame, so the
 * values read back must come from the blob.
 */
#include "core/save/SaveGame.h"

#include "core/save/StreamBuffer.h"
#include "core/save/ImplPlatformContent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

// Storage of one blob in memory; requests finish before they return.
struct MemoryStorage {
    // No value means that nothing was written, which differs from a blob of zero bytes; tests
    // check this to prove that a refused save left the storage alone.
    std::optional<std::vector<std::uint8_t>> blob;
    std::int32_t saveResult = 0;
    std::int32_t loadResult = 0;
    // MakeContent copies this into the record. With -1 the blob gets no padding.
    std::int32_t minimumSaveSize = -1;
    std::uint32_t lastSaveValue = 0;
};

// Save reports 11 and 22 and Load reports 33 and 44, so a test can tell which request delivered
// the values it sees.
class MemoryPlatformContent : public ImplPlatformContent {
public:
    MemoryPlatformContent(const PlatformContentRecord& record, MemoryStorage& storage)
        : ImplPlatformContent(record)
        , m_storage(storage)
    {
    }

    void Save(const Completion& completion, const std::uint32_t value) override
    {
        m_storage.lastSaveValue = value;
        // A nonzero result leaves the earlier blob in place, as a write that failed before
        // touching the data would.
        if (m_storage.saveResult == 0)
            m_storage.blob.emplace(GetData().GetData(), GetData().GetData() + GetData().GetSize());
        completion(m_storage.saveResult, 11, 22);
    }

    void Load(const Completion& completion) override
    {
        // Without this, bytes left from an earlier request would stay in the buffer and mix with
        // the loaded ones.
        GetData().Clear();
        // With no blob, or one of zero bytes, the buffer stays empty but loadResult is still
        // reported, so a load can succeed with nothing to read.
        if (m_storage.blob && !m_storage.blob->empty())
            GetData().Write(m_storage.blob->data(), static_cast<std::uint32_t>(m_storage.blob->size()));
        completion(m_storage.loadResult, 33, 44);
    }

private:
    // Belongs to the fixture, which must outlive this object.
    MemoryStorage& m_storage;
};

// Replaces the two engine hooks: it counts title builds and answers the space question from a
// limit that a test can lower.
class TestSaveGame : public SaveGame {
public:
    TestSaveGame(const PlatformContentRecord& record, const std::uint32_t version)
        : SaveGame(record, version)
    {
    }
    void BuildTitle() override { ++titleBuilds; }
    // The limit is inclusive: with spaceLimit 8, 8 bytes fit and 9 do not.
    bool HasSpaceFor(const std::uint64_t byteSize) const override { return byteSize <= spaceLimit; }

    std::uint64_t spaceLimit = 1u << 20;
    int titleBuilds = 0;
};

// Keeps the values of the latest callback, while calls adds up over the object's life. A test that
// reuses one Outcome must therefore expect the running total.
struct Outcome {
    int calls = 0;
    SaveGameResult result = SaveGameResult::Success;
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    // Starts below zero so that a check for zero or more proves the callback set it.
    std::int64_t elapsed = -1;

    void Record(SaveGame&, SaveGameResult outcome, std::int32_t first, std::int32_t second, std::int64_t ticks)
    {
        ++calls;
        result = outcome;
        value1 = first;
        value2 = second;
        elapsed = ticks;
    }
    // The callback points at this object, so the Outcome must stay in place until the request has
    // finished.
    SaveGameCallback Callback() { return SaveGameCallback::FromMember<&Outcome::Record>(this); }
};

class SaveGameTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetPlatformContentFactory(PlatformContentFactory::FromMember<&SaveGameTest::MakeContent>(this));
    }
    // The factory is bound to this fixture object, so it is replaced before the object is
    // destroyed.
    void TearDown() override { SetPlatformContentFactory(PlatformContentFactory()); }

    // The minimum is read from the storage when the content is made, so a test sets it before
    // constructing the save.
    ImplPlatformContent* MakeContent(const PlatformContentRecord& record)
    {
        PlatformContentRecord padded = record;
        padded.minimumSaveSize = storage.minimumSaveSize;
        return new MemoryPlatformContent(padded, storage);
    }

    static PlatformContentRecord Record()
    {
        PlatformContentRecord record;
        record.user = 0;
        record.fileName = "test.sav";
        return record;
    }

    MemoryStorage storage;
};

// Builds the expected bytes of one entry: the key with its length and terminator, the value's byte
// count, then the value. Key "ab" with value {7, 0, 0, 0} gives 3,0,0,0,'a','b',0, then 4,0,0,0,
// then 7,0,0,0, which makes 15 bytes.
std::vector<std::uint8_t> EntryBytes(const std::string& key, const std::vector<std::uint8_t>& value)
{
    StreamBuffer buffer;
    buffer.WriteString(String(key.c_str()));
    buffer.WriteUInt32(static_cast<std::uint32_t>(value.size()));
    buffer.Write(value.data(), static_cast<std::uint32_t>(value.size()));
    return std::vector<std::uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

TEST(SaveValueTest, NumbersAndTextsConvertBothWays)
{
    const SaveValue number = SaveValue::FromUInt32(0x01020304u);
    EXPECT_EQ(number.GetByteCount(), 4u);
    // The text is the decimal form: 1 * 16777216 + 2 * 65536 + 3 * 256 + 4 = 16909060.
    EXPECT_EQ(number.GetText(), "16909060");
    std::uint32_t value = 0;
    EXPECT_TRUE(number.ToUInt32(value));
    EXPECT_EQ(value, 0x01020304u);

    const SaveValue text = SaveValue::FromString(String("abc"));
    // Text is stored with four bytes per character and no terminator, so three characters take 12
    // bytes. That is not the size of a number, and ToUInt32 refuses it below.
    EXPECT_EQ(text.GetByteCount(), 12u);
    String back;
    EXPECT_TRUE(text.ToString(back));
    EXPECT_EQ(back, "abc");
    EXPECT_FALSE(text.ToUInt32(value));

    // Two characters of two and three UTF-8 bytes, U+00E9 and U+20AC. The stored size follows the
    // characters, 2 * 4 = 8, and not the five bytes of the source.
    const SaveValue accented = SaveValue::FromString(String("\xC3\xA9\xE2\x82\xAC"));
    EXPECT_EQ(accented.GetByteCount(), 8u);
    EXPECT_TRUE(accented.ToString(back));
    EXPECT_EQ(back, "\xC3\xA9\xE2\x82\xAC");
}

TEST(SaveValueTest, BytesThatAreNotCharactersFailToConvertToText)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // Read as little-endian 32-bit units, the second case is 0xD800, the first surrogate, and the
    // third is 0x110000, one past the last code point 0x10FFFF.
    const Case cases[] = {
        {"not a multiple of four", {'a', 0, 0}},
        {"surrogate", {0x00, 0xD8, 0, 0}},
        {"beyond the code space", {0x00, 0x00, 0x11, 0x00}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        StreamBuffer buffer;
        buffer.WriteUInt32(static_cast<std::uint32_t>(test.bytes.size()));
        buffer.Write(test.bytes.data(), static_cast<std::uint32_t>(test.bytes.size()));
        buffer.Rewind();
        SaveValue value;
        // Read accepts the bytes whatever they hold; the refusal comes from the conversion.
        ASSERT_TRUE(value.Read(buffer));
        String text("untouched");
        EXPECT_FALSE(value.ToString(text));
        // A failed conversion empties the output, so the caller's old text does not survive it.
        EXPECT_TRUE(text.IsEmpty());
    }
}

TEST(SaveValueTest, ReadFailsWhenFewerBytesThanTheCountArrive)
{
    StreamBuffer buffer;
    // The count promises five bytes and two follow.
    buffer.WriteUInt32(5);
    buffer.WriteUInt8(1);
    buffer.WriteUInt8(2);
    buffer.Rewind();
    SaveValue value;
    EXPECT_FALSE(value.Read(buffer));
}

TEST(SaveGameResultTest, ResultsReadTheirTextKeys)
{
    struct Case {
        std::int32_t result;
        const char* key;
    };
    // Covers the codes 0 to 15, and 99 as a value beyond them, which falls back to "save_corrupt".
    // Several codes share a key, so the key cannot be turned back into a code.
    const Case cases[] = {
        {0, "save_success"},        {1, "save_not_signed_in"},  {10, "save_not_signed_in"},
        {2, "save_no_device"},      {3, "save_device_removed"}, {5, "save_out_of_space"},
        {12, "save_out_of_space"},  {13, "save_data_wrong_user"}, {4, "save_corrupt"},
        {6, "save_corrupt"},        {7, "save_corrupt"},        {8, "save_corrupt"},
        {9, "save_corrupt"},        {11, "save_corrupt"},       {14, "save_not_found"},
        {15, "save_disabled"},      {99, "save_corrupt"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.result);
        EXPECT_STREQ(SaveGame::GetResultName(static_cast<SaveGameResult>(test.result)).CStr(), test.key);
    }
}

TEST_F(SaveGameTest, AnEmptyStoreSavesAsTheVersionEntryTheEndMarkAndTheChecksum)
{
    TestSaveGame save(Record(), 7);
    Outcome outcome;
    save.Save(outcome.Callback(), 1234);
    ASSERT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.result, SaveGameResult::Success);
    EXPECT_EQ(outcome.value1, 11);
    EXPECT_EQ(outcome.value2, 22);
    EXPECT_GE(outcome.elapsed, 0);
    EXPECT_EQ(storage.lastSaveValue, 1234u);
    EXPECT_EQ(save.titleBuilds, 1);
    EXPECT_FALSE(save.IsBusy());

    // The version is stored as a four-byte little-endian number under its own key, ahead of the
    // end mark.
    std::vector<std::uint8_t> expected = EntryBytes(SaveGame::VersionKey, {7, 0, 0, 0});
    // The end mark is an empty key: length 1, then the terminator. No value follows it.
    expected.insert(expected.end(), {1, 0, 0, 0, 0});
    ASSERT_TRUE(storage.blob);
    // The four extra bytes are the checksum. Its size is checked here; its value is covered by the
    // damage test, where a changed byte must fail the load.
    ASSERT_EQ(storage.blob->size(), expected.size() + 4);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), storage.blob->begin()));
}

// A file whose writing is off is never written, keeps every change, and writes once it is switched on again.
TEST_F(SaveGameTest, ASwitchedOffSaveIsNotWrittenAndNothingPendingIsLost)
{
    TestSaveGame save(Record(), 2);
    Outcome outcome;
    EXPECT_TRUE(save.IsSaveEnabled());
    // The return value tells whether a write is waiting. No save has been tried yet, so it is
    // false.
    EXPECT_FALSE(save.SetSaveEnabled(false));
    save.SetValue(String("Nuts"), SaveValue::FromUInt32(40));
    EXPECT_TRUE(save.HasPendingChanges());
    // A refused save still calls back, and it leaves a waiting write behind. That state is
    // separate from pending changes, which SetValue alone already creates.
    save.Save(outcome.Callback());
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.result, SaveGameResult::SaveDisabled);
    EXPECT_FALSE(storage.blob);
    EXPECT_EQ(save.titleBuilds, 0);
    EXPECT_TRUE(save.IsWritePending());
    // Changed after the refused save, so the later write must take the store as it is then, 41,
    // and not a copy from the refused call.
    save.SetValue(String("Nuts"), SaveValue::FromUInt32(41));

    // Switched on: the caller hears that a write waits, and the write holds the latest change.
    EXPECT_TRUE(save.SetSaveEnabled(true));
    save.Save(outcome.Callback());
    ASSERT_EQ(outcome.result, SaveGameResult::Success);
    EXPECT_FALSE(save.IsWritePending());
    EXPECT_FALSE(save.HasPendingChanges());
    TestSaveGame loaded(Record(), 2);
    loaded.Load(outcome.Callback());
    SaveValue value;
    std::uint32_t nuts = 0;
    ASSERT_TRUE(loaded.GetValue(String("Nuts"), value));
    EXPECT_TRUE(value.ToUInt32(nuts));
    EXPECT_EQ(nuts, 41u);
    EXPECT_FALSE(loaded.HasPendingChanges());

    // A failed write keeps the changes pending; nothing waited, so switching on again asks for no write.
    save.SetValue(String("Nuts"), SaveValue::FromUInt32(42));
    // The memory platform now keeps the old blob and reports this code.
    storage.saveResult = static_cast<std::int32_t>(SaveGameResult::WriteFailed);
    save.Save(outcome.Callback());
    EXPECT_EQ(outcome.result, SaveGameResult::WriteFailed);
    EXPECT_TRUE(save.HasPendingChanges());
    EXPECT_FALSE(save.SetSaveEnabled(false));
    EXPECT_FALSE(save.SetSaveEnabled(true));
}

TEST_F(SaveGameTest, TheBlobIsPaddedToThePlatformMinimum)
{
    // Must come before the save is constructed, because MakeContent copies it into the record.
    storage.minimumSaveSize = 200;
    TestSaveGame save(Record(), 1);
    Outcome outcome;
    save.Save(outcome.Callback());
    ASSERT_TRUE(storage.blob);
    EXPECT_EQ(storage.blob->size(), 200u);
    EXPECT_EQ(storage.blob->back(), 0);

    // Loading has to accept the zeros at the end of the blob.
    TestSaveGame reader(Record(), 1);
    reader.Load(outcome.Callback());
    EXPECT_EQ(outcome.result, SaveGameResult::Success);
}

TEST_F(SaveGameTest, EntriesRoundTripAndTheVersionIsNotWrittenTwice)
{
    TestSaveGame save(Record(), 3);
    save.SetValue(String("Name"), SaveValue::FromString(String("Kit")));
    save.SetValue(String("Level"), SaveValue::FromUInt32(12));
    // A caller's own version entry must not reach the file: the 3 given to the constructor is
    // written instead of 99.
    save.SetValue(String(SaveGame::VersionKey), SaveValue::FromUInt32(99));
    Outcome outcome;
    save.Save(outcome.Callback());
    ASSERT_EQ(outcome.result, SaveGameResult::Success);

    TestSaveGame loaded(Record(), 3);
    loaded.Load(outcome.Callback());
    ASSERT_EQ(outcome.result, SaveGameResult::Success);
    EXPECT_EQ(outcome.value1, 33);
    // Name, Level and the version entry, which loading puts in the store too.
    EXPECT_EQ(loaded.GetStore().GetSize(), 3u);
    SaveValue value;
    String name;
    std::uint32_t number = 0;
    ASSERT_TRUE(loaded.GetValue(String("Name"), value));
    EXPECT_TRUE(value.ToString(name));
    EXPECT_EQ(name, "Kit");
    ASSERT_TRUE(loaded.GetValue(String("Level"), value));
    EXPECT_TRUE(value.ToUInt32(number));
    EXPECT_EQ(number, 12u);
    ASSERT_TRUE(loaded.GetValue(String(SaveGame::VersionKey), value));
    EXPECT_TRUE(value.ToUInt32(number));
    EXPECT_EQ(number, 3u);
}

TEST_F(SaveGameTest, AnotherVersionLoadsAsCorruptWithAnEmptyStore)
{
    TestSaveGame save(Record(), 1);
    save.SetValue(String("Key"), SaveValue::FromUInt32(5));
    Outcome outcome;
    save.Save(outcome.Callback());

    TestSaveGame newer(Record(), 2);
    // Put in before the load to show that a failed load also drops what the store held.
    newer.SetValue(String("Stale"), SaveValue::FromUInt32(1));
    newer.Load(outcome.Callback());
    EXPECT_EQ(outcome.result, SaveGameResult::VersionMismatch);
    EXPECT_STREQ(SaveGame::GetResultName(outcome.result).CStr(), "save_corrupt");
    EXPECT_TRUE(newer.GetStore().IsEmpty());
}

// No padding is used here, so the blob consists of entries, end mark and checksum, and a change to
// any byte has to be noticed. One loader serves all rounds, which also shows that a failed load
// does not spoil the next one.
TEST_F(SaveGameTest, EveryTruncationAndEveryDamagedByteLoadsAsCorruptWithAnEmptyStore)
{
    TestSaveGame save(Record(), 4);
    save.SetValue(String("Coins"), SaveValue::FromUInt32(250));
    save.SetValue(String("Hero"), SaveValue::FromString(String("Ada")));
    Outcome outcome;
    save.Save(outcome.Callback());
    ASSERT_TRUE(storage.blob);
    const std::vector<std::uint8_t> good = *storage.blob;

    TestSaveGame loader(Record(), 4);
    for (std::size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE("truncated to " + std::to_string(length));
        storage.blob = std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        loader.Load(outcome.Callback());
        EXPECT_EQ(outcome.result, SaveGameResult::VersionMismatch);
        EXPECT_TRUE(loader.GetStore().IsEmpty());
    }
    // XOR with a nonzero value changes the byte at every position. In the high byte of a length it
    // turns 0 into 0x5A, which claims more than a billion bytes, so lengths must be checked before
    // they are used.
    for (std::size_t position = 0; position < good.size(); ++position) {
        SCOPED_TRACE("damaged at " + std::to_string(position));
        storage.blob = good;
        (*storage.blob)[position] ^= 0x5A;
        loader.Load(outcome.Callback());
        EXPECT_EQ(outcome.result, SaveGameResult::VersionMismatch);
        EXPECT_TRUE(loader.GetStore().IsEmpty());
    }
    // The untouched blob must still load; otherwise the failures above would prove nothing.
    storage.blob = good;
    loader.Load(outcome.Callback());
    EXPECT_EQ(outcome.result, SaveGameResult::Success);
    EXPECT_EQ(loader.GetStore().GetSize(), 3u);
}

TEST_F(SaveGameTest, EngineRefusalsReportWithoutStartingARequest)
{
    TestSaveGame save(Record(), 1);
    Outcome outcome;

    // Even an empty store needs more: the two length fields of the version entry take 8 bytes, and
    // the key, value, end mark and checksum come on top.
    save.spaceLimit = 8;
    save.Save(outcome.Callback());
    EXPECT_EQ(outcome.result, SaveGameResult::SizeRefused);
    // With -1, -1 and a time of 0 the result shows that the platform was not asked.
    EXPECT_EQ(outcome.value1, -1);
    EXPECT_EQ(outcome.value2, -1);
    EXPECT_EQ(outcome.elapsed, 0);
    EXPECT_EQ(save.GetPlatformContent()->GetData().GetSize(), 0u);
    EXPECT_FALSE(storage.blob);

    save.spaceLimit = 1u << 20;
    // An empty key is the end mark of the file, so an entry under it would end the list early when
    // read.
    save.SetValue(String(), SaveValue::FromUInt32(1));
    save.Save(outcome.Callback());
    EXPECT_EQ(outcome.result, SaveGameResult::EntryWithoutKey);
    EXPECT_EQ(save.GetPlatformContent()->GetData().GetSize(), 0u);

    // The entry with the empty key is still in the store, so this result also shows that the
    // sign-in is checked before the entries.
    save.SetSignedIn(false);
    save.Save(outcome.Callback());
    EXPECT_EQ(outcome.result, SaveGameResult::NotSignedInEngine);
    save.Load(outcome.Callback());
    EXPECT_EQ(outcome.result, SaveGameResult::NotSignedInEngine);
    EXPECT_EQ(outcome.calls, 4);
    EXPECT_FALSE(storage.blob);
}

TEST_F(SaveGameTest, PlatformFailuresPassThroughAndAMissingCallbackIsSkipped)
{
    TestSaveGame save(Record(), 1);
    Outcome outcome;
    // The platform's number becomes the result unchanged: 5 is WriteFailed and 14 is NoSave.
    storage.saveResult = 5;
    save.Save(outcome.Callback());
    EXPECT_EQ(outcome.result, SaveGameResult::WriteFailed);
    storage.loadResult = 14;
    save.Load(outcome.Callback());
    EXPECT_EQ(outcome.result, SaveGameResult::NoSave);
    // The request must still finish and clear the busy state when there is nobody to call.
    save.Load(SaveGameCallback());
    EXPECT_FALSE(save.IsBusy());
}

TEST_F(SaveGameTest, WithoutAnEngineFactoryThereIsNoDevice)
{
    // Undoes the factory from SetUp before the save is constructed, so no platform content exists.
    SetPlatformContentFactory(PlatformContentFactory());
    TestSaveGame save(Record(), 1);
    EXPECT_EQ(save.GetPlatformContent(), nullptr);
    Outcome outcome;
    save.Save(outcome.Callback());
    EXPECT_EQ(outcome.result, SaveGameResult::NoDevice);
    save.Load(outcome.Callback());
    EXPECT_EQ(outcome.result, SaveGameResult::NoDevice);
}

// With a high word of 0 the size is compared with the low word, inclusively. With a nonzero high
// word the size fits without comparison: 0xFFFFFFFFFF passes although 1 * 2^32 is smaller.
TEST(SaveGameSizeLimitTest, AHighWordCountsAsRoom)
{
    EXPECT_TRUE(SaveGame::FitsSizeLimit(100, 100, 0));
    EXPECT_FALSE(SaveGame::FitsSizeLimit(101, 100, 0));
    EXPECT_TRUE(SaveGame::FitsSizeLimit(0xFFFFFFFFFFull, 0, 1));
}

} // namespace
} // namespace Kestrum
