/*
 * Pins down the byte form in which a PlayerProfile sends its adventure progress and name lists,
 * and what a reader does with input that breaks it. PutName and PutWords build messages by hand,
 * so a case can go wrong at a chosen spot, and AdventureCount gets a profile's size from its own
 * stream form. The fixture makes the usual names known beforehand, because a reader refuses names
 * it doesn't know and adds none. The last test uses no stream: it holds a profile against an
 * adventure list.
 */
#include "core/text/HString.h"
#include "game/progress/AdventureList.h"
#include "game/progress/MissionKey.h"
#include "game/progress/PlayerProfile.h"
#include "platform/net/BitStream.h"
#include "tests/game/progress/AdventureTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// A progress name as it travels: the length field (the text's length + 1 unless given), the bytes, the 0 byte
// unless left out.
void PutName(Net::BitStream& stream, const std::string& text, std::int64_t lengthField = -1, bool terminator = true)
{
    // The length counts the 0 byte: "Adventure1" has 10 letters and travels as 11. The parameter
    // is 64 bits wide so that -1 can mean "not given" while 0xFFFFFFFF can still be passed as a
    // real field value.
    stream.Write(static_cast<std::uint32_t>(lengthField >= 0 ? lengthField : std::int64_t(text.size() + 1)));
    for (const char byte : text)
        stream.Write(static_cast<std::uint8_t>(byte));
    if (terminator)
        stream.Write(std::uint8_t{0});
}

// The count always matches the words that follow, and their values run from 0 up. A message with
// 21 words is therefore refused for its number of words, not for missing data.
void PutWords(Net::BitStream& stream, std::uint32_t count)
{
    stream.Write(count);
    for (std::uint32_t index = 0; index < count; ++index)
        stream.Write(index);
}

// How many adventures the profile holds: the count its own stream form starts with.
std::uint32_t AdventureCount(const PlayerProfile& profile)
{
    // Writes the profile out and reads back only the leading count. The check is an EXPECT_
    // because an ASSERT_ can't be used in a function that returns a value; a failed read reports
    // the failure.
    Net::BitStream stream;
    profile.WriteAdventureProgress(stream);
    std::uint32_t count = 0;
    EXPECT_TRUE(stream.Read(count));
    return count;
}

class ProgressStreamTest : public testing::Test {
protected:
    // Making an HString enters its text in the shared name table, where it stays after the
    // temporary is gone. Without these lines the name lists with "helmet" and "boots" could be
    // refused as unknown.
    void SetUp() override
    {
        // The names a game knows before any message arrives.
        HString("Adventure1");
        HString("Adventure2");
        HString("helmet");
        HString("boots");
    }

    // Mission indexes start at 0, so the third mission has index 2. The key in the second
    // adventure serves as old content that a read has to remove.
    const MissionKey first{HString("Adventure1"), 0};
    const MissionKey third{HString("Adventure1"), 2};
    const MissionKey other{HString("Adventure2"), 1};
};

TEST_F(ProgressStreamTest, AdventureProgressAndNameListsRoundTrip)
{
    PlayerProfile sent;
    // The first mission is played, starred and completed, the third only played, and the second
    // left alone, so a zero word has to travel between them. "Adventure2" is only seen and has no
    // mission marked.
    sent.MarkMissionPlayed(first);
    sent.MergeMissionStars(first, 4);
    sent.MarkMissionCompleted(first);
    sent.MarkMissionPlayed(third);
    sent.MarkAdventureSeen(HString("Adventure2"));
    Net::BitStream stream;
    sent.WriteAdventureProgress(stream);
    PlayerProfile::Names names;
    names.PushBack(HString("helmet"));
    names.PushBack(HString("boots"));
    // Two lists follow the progress in the same stream. Each read has to stop exactly at the end
    // of its own message, or the next one starts in the wrong place.
    PlayerProfile::WriteNameList(names, stream);
    PlayerProfile::WriteNameList(PlayerProfile::Names(), stream);

    PlayerProfile received;
    // This completed mission belongs to "Adventure2", which the message also carries. Merging
    // would keep it; replacing the table must lose it.
    received.MarkMissionCompleted(other);
    ASSERT_TRUE(received.ReadAdventureProgress(stream));
    EXPECT_EQ(received.GetMissionStars(first), 4u);
    EXPECT_TRUE(received.IsMissionCompleted(first));
    EXPECT_FALSE(received.IsMissionNew(first));
    EXPECT_FALSE(received.IsMissionCompleted(third));
    EXPECT_FALSE(received.IsMissionNew(third)) << "played";
    EXPECT_TRUE(received.IsMissionNew(MissionKey(HString("Adventure1"), 1))) << "the zero word between";
    EXPECT_FALSE(received.IsAdventureNew(HString("Adventure2")));
    EXPECT_FALSE(received.IsMissionCompleted(other)) << "reading replaces the table";
    // An adventure that was only seen still counts as an entry, which makes two.
    EXPECT_EQ(AdventureCount(received), 2u);

    PlayerProfile::Names read;
    // Filled beforehand to show that reading clears the list first: the result must be the two
    // names sent, in their order, and not three.
    read.PushBack(HString("boots"));
    ASSERT_TRUE(PlayerProfile::ReadNameList(read, stream));
    ASSERT_EQ(read.GetSize(), 2u);
    EXPECT_EQ(read[0], HString("helmet"));
    EXPECT_EQ(read[1], HString("boots"));
    ASSERT_TRUE(PlayerProfile::ReadNameList(read, stream));
    EXPECT_TRUE(read.IsEmpty());
    // With no bits left over, the three reads together took exactly what the three writes put in.
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
}

// Every number is 32 bits and every byte 8, little-endian: the empty profile is four zero bytes, one adventure
// with one word its count, the name and the word.
TEST_F(ProgressStreamTest, TheStreamFormIsByteExact)
{
    PlayerProfile profile;
    Net::BitStream empty;
    profile.WriteAdventureProgress(empty);
    // An empty profile is just its 32-bit adventure count.
    EXPECT_EQ(empty.GetNumberOfBitsUsed(), 32u);

    profile.MarkMissionCompleted(first);
    Net::BitStream stream;
    profile.WriteAdventureProgress(stream);
    // The 27 bytes are 4 for the adventure count, 4 for the length 11, 10 letters, the 0 byte, 4
    // for the word count and 4 for the word. A completed mission sets the word's top bit,
    // 0x80000000, which in little-endian order puts 0x80 last.
    const std::vector<std::uint8_t> expected = {1, 0, 0, 0, 11, 0, 0, 0, 'A', 'd', 'v', 'e', 'n', 't', 'u', 'r', 'e', '1',
                                                0, 1, 0, 0, 0, 0, 0, 0, 0x80};
    // Stops the test on a different size, so the loop below never reads past the bytes written.
    ASSERT_EQ(stream.GetNumberOfBytesUsed(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index)
        EXPECT_EQ(stream.GetData()[index], expected[index]) << index;
}

// Malformed adventure progress is refused whole: the table a failed read leaves is empty.
TEST_F(ProgressStreamTest, MalformedAdventureStreamsAreRefusedWhole)
{
    // 1,023 letters and the 0 byte make the longest allowed length, 1,024. The name is made known
    // first, so that case depends on its length alone.
    const std::string longest(1023, 'q');
    HString(longest.c_str());
    struct Case {
        const char* what;
        std::function<void(Net::BitStream&)> write;
        bool reads;
    };
    // Pairs of cases mark the limits: 20 words are read and 21 refused. With the length field at
    // 10, the tenth byte of "Adventure1" is the letter "1" where the 0 byte belongs. The offset 8
    // * 9 keeps nine bytes: the count, the length and the first letter.
    const Case cases[] = {
        {"nothing at all", [](Net::BitStream&) {}, false},
        {"no adventures", [](Net::BitStream& s) { s.Write(std::uint32_t(0)); }, true},
        {"a length of 0", [](Net::BitStream& s) { s.Write(std::uint32_t(1)); PutName(s, "", 0, false); PutWords(s, 1); }, false},
        {"a length of 1,024",
         [&](Net::BitStream& s) { s.Write(std::uint32_t(1)); PutName(s, longest); PutWords(s, 1); }, true},
        {"a length of 1,025",
         [&](Net::BitStream& s) { s.Write(std::uint32_t(1)); PutName(s, longest + "q"); PutWords(s, 1); }, false},
        {"a length of 0xFFFFFFFF",
         [](Net::BitStream& s) { s.Write(std::uint32_t(1)); PutName(s, "Adventure1", 0xFFFFFFFFll); PutWords(s, 1); }, false},
        {"no terminator",
         [](Net::BitStream& s) { s.Write(std::uint32_t(1)); PutName(s, "Adventure1", 10, false); PutWords(s, 1); }, false},
        {"20 words", [](Net::BitStream& s) { s.Write(std::uint32_t(1)); PutName(s, "Adventure1"); PutWords(s, 20); }, true},
        {"21 words", [](Net::BitStream& s) { s.Write(std::uint32_t(1)); PutName(s, "Adventure1"); PutWords(s, 21); }, false},
        {"cut inside a word",
         [](Net::BitStream& s) {
             // Moving the write offset back by 8 bits leaves the third word with 24 of its 32
             // bits, while the count still promises three whole words.
             s.Write(std::uint32_t(1));
             PutName(s, "Adventure1");
             PutWords(s, 3);
             s.SetWriteOffset(s.GetNumberOfBitsUsed() - 8);
         },
         false},
        {"cut inside a name",
         [](Net::BitStream& s) { s.Write(std::uint32_t(1)); PutName(s, "Adventure1"); s.SetWriteOffset(8 * 9); }, false},
        {"an adventure twice",
         [](Net::BitStream& s) {
             // Both entries are well formed on their own. A repeated adventure fails the whole
             // message, whereas a repeated name in a name list is merely taken once.
             s.Write(std::uint32_t(2));
             PutName(s, "Adventure1");
             PutWords(s, 1);
             PutName(s, "Adventure1");
             PutWords(s, 2);
         },
         false},
        {"a count past the bits left",
         [](Net::BitStream& s) { s.Write(std::uint32_t(0x10000000)); PutName(s, "Adventure1"); PutWords(s, 1); }, false},
        {"a second entry missing",
         [](Net::BitStream& s) { s.Write(std::uint32_t(2)); PutName(s, "Adventure1"); PutWords(s, 1); }, false},
        {"a name this game never heard of",
         [](Net::BitStream& s) { s.Write(std::uint32_t(1)); PutName(s, "NotAnAdventureOfThisGame"); PutWords(s, 1); }, false},
    };
    for (const Case& test : cases) {
        Net::BitStream stream;
        test.write(stream);
        PlayerProfile profile;
        // Old progress is put in first, because both outcomes must remove it: a good read replaces
        // the table and a failed one empties it.
        profile.MarkMissionCompleted(other);
        // Taken after the case and the old progress have made their names, so any growth comes
        // from the read itself.
        const std::uint32_t names = HString::GetNameCount();
        EXPECT_EQ(profile.ReadAdventureProgress(stream), test.reads) << test.what;
        EXPECT_EQ(HString::GetNameCount(), names) << test.what << ": no name is added";
        EXPECT_FALSE(profile.IsMissionCompleted(other)) << test.what;
        if (!test.reads) {
            EXPECT_EQ(AdventureCount(profile), 0u) << test.what;
        }
    }
}

// Name lists are more lenient than adventure progress in two ways: a repeated name is taken once,
// and "Boots" counts as the known "boots". Any other defect refuses the whole list.
TEST_F(ProgressStreamTest, MalformedNameListsAreRefusedWhole)
{
    struct Case {
        const char* what;
        std::function<void(Net::BitStream&)> write;
        bool reads;
        std::uint32_t size;
    };
    // In the last case "helmet" is fine and the name after it is not; the expected size of 0 shows
    // that names already read are dropped too.
    const Case cases[] = {
        {"nothing at all", [](Net::BitStream&) {}, false, 0},
        {"a name twice",
         [](Net::BitStream& s) { s.Write(std::uint32_t(2)); PutName(s, "helmet"); PutName(s, "helmet"); }, true, 1},
        {"a name in capitals", [](Net::BitStream& s) { s.Write(std::uint32_t(1)); PutName(s, "Boots"); }, true, 1},
        {"a length of 0", [](Net::BitStream& s) { s.Write(std::uint32_t(1)); PutName(s, "", 0, false); }, false, 0},
        {"a length of 1,025",
         [](Net::BitStream& s) { s.Write(std::uint32_t(1)); PutName(s, std::string(1024, 'h')); }, false, 0},
        {"no terminator",
         [](Net::BitStream& s) { s.Write(std::uint32_t(1)); PutName(s, "helmetx", 7, false); }, false, 0},
        {"cut short", [](Net::BitStream& s) { s.Write(std::uint32_t(2)); PutName(s, "helmet"); }, false, 0},
        {"a count past the bits left",
         [](Net::BitStream& s) { s.Write(std::uint32_t(0xFFFFFFFF)); PutName(s, "helmet"); }, false, 0},
        {"an unknown name",
         [](Net::BitStream& s) { s.Write(std::uint32_t(2)); PutName(s, "helmet"); PutName(s, "nosuchitemhere"); }, false, 0},
    };
    for (const Case& test : cases) {
        Net::BitStream stream;
        test.write(stream);
        PlayerProfile::Names names;
        // A leftover name, so that a size of 0 after a failed read means the list was really
        // emptied.
        names.PushBack(HString("boots"));
        EXPECT_EQ(PlayerProfile::ReadNameList(names, stream), test.reads) << test.what;
        EXPECT_EQ(names.GetSize(), test.size) << test.what;
    }
}

// What a host takes: adventures of its list, no more words than missions, at most five stars a mission.
TEST_F(ProgressStreamTest, OnlyKnownAdventuresMissionsAndStarCountsAreKnownProgress)
{
    PlayerProfile profile;
    EXPECT_TRUE(profile.IsAdventureProgressKnown(nullptr)) << "nothing to know";
    profile.MarkMissionPlayed(first);
    EXPECT_FALSE(profile.IsAdventureProgressKnown(nullptr)) << "no list knows it";

    AdventureList list;
    // Two levels under one adventure give it missions 0 and 1, so index 2 is the first one out of
    // range.
    ASSERT_TRUE(ReadAdventureTexts(list, LevelNameFiles{{"Alpha", ""}, {"Beta", ""}},
                                   {{"Adventure1", "Level,Level_Order\nAlpha,1\nBeta,2\n"}}));
    EXPECT_TRUE(profile.IsAdventureProgressKnown(&list));
    // Sits on both limits at once, the last mission of the list and the highest star count, and
    // must still be accepted.
    profile.MergeMissionStars(MissionKey(HString("Adventure1"), 1), MissionDefinition::StarCount);
    EXPECT_TRUE(profile.IsAdventureProgressKnown(&list));

    struct Case {
        const char* what;
        std::function<void(PlayerProfile&)> spoil;
    };
    const Case cases[] = {
        {"six stars", [&](PlayerProfile& p) { p.MergeMissionStars(first, 6); }},
        {"a third mission of two", [&](PlayerProfile& p) { p.MarkMissionPlayed(third); }},
        {"an adventure the list lacks", [&](PlayerProfile& p) { p.MarkAdventureSeen(HString("Adventure2")); }},
    };
    for (const Case& test : cases) {
        // Starts from progress the list knows, so the one change made by the case is the only
        // ground for refusal.
        PlayerProfile spoilt;
        spoilt.MarkMissionPlayed(first);
        test.spoil(spoilt);
        EXPECT_FALSE(spoilt.IsAdventureProgressKnown(&list)) << test.what;
    }
}

} // namespace
} // namespace Kestrum::Test
