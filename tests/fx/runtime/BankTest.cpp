/*
 * Checks which bank images the loader accepts, what it reports when it refuses one, and how a
 * loaded bank answers lookups. Images are built from text descriptions, then single words or bytes
 * are overwritten to break one rule at a time. Most of this goes through the fixture's
 * LoadMessage, which loads an image, checks that success and silence go together, and returns the
 * message for comparison. Offsets are not hard-coded: the tests follow them from the header
 * through the definitions to the record they want to damage. Lookups and string reads are tested
 * on the manager and on a Bank placed directly over an image.
 */
#include "fx/runtime/Bank.h"
#include "fx/runtime/BankFormat.h"
#include "fx/runtime/Manager.h"
#include "tests/fx/runtime/FxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

using FxTest::BuildImage;
using FxTest::PutWord;
using FxTest::WordAt;
namespace Layout = Lumora::BankLayout;

// The first text is expected where the data runs beyond the buffer, the second where offsets or
// values stay readable but contradict each other or the format.
constexpr const char* ReadPastEnd = "Attempted to read past end of file when loading a Bank.";
constexpr const char* Inconsistent = "Bank failed consistency check.";

// Uses every record kind the runtime reads, so that every part of the image is reachable.
constexpr const char* FullBank = R"(
    bank Full
    type Emitter {
        property Color IntegerKeyFrame array 1 default [ { 0 0 1 0xFFFFFFFF } { 0 5 } ]
        property Size FloatKeyFrame perlevel default cubic { 1 0 0 1 2 }
        property Spin FixedFunction default sine 1 2 3 4
        property Spread FloatRange default 1 2
        property Count IntegerRange default 3 4
        property Offset Vector3 default 1 2 3
        property Tint Vector4 default 1 2 3 4
        property Label String default "spark"
        property Rate Float default 2.5
        property Bits IntegerArray default { 1 2 3 }
        property Names StringArray default { "a" "b" }
    }
    fx "Burst" id 7 duration 2 {
        levels Heat [ 0 10 20 ]
        input Strength Float 1
        input Title String "hello"
        input Where Vector3 1 2 3
        input Aim Vector4 1 2 3 4
        phase Intro 0.5 repeat 2
        phase Body 1
        component Emitter start 0 end 1.5 tag 9 trailing 2 {
            override Size levels [ linear { 0 1 } linear { 0 2 } ]
            override Spread 5 6
            bind Rate Strength
            bind Label Title
        }
        component Emitter start 1 end 2
    }
    fx "alpha" id 3 duration 1 { }
)";

// Gives every test its own manager. The error handler is a member, so it exists before SetUp
// creates the manager and is still there when TearDown destroys it.
class FxBankTest : public testing::Test {
protected:
    void SetUp() override { m_manager = Lumora::CreateManager(); }
    void TearDown() override { Lumora::DestroyManager(m_manager); }

    // Loads the image and returns the one message raised ("" when it loaded silently).
    std::string LoadMessage(const std::vector<std::uint8_t>& image, std::size_t size)
    {
        // Earlier messages would otherwise be taken for the result of this load.
        m_errors.Clear();
        const bool loaded = m_manager->LoadBank(image.data(), size);
        // Ties the return value to the reports: a load that succeeds must be silent, and one that
        // fails must say why, exactly once.
        EXPECT_EQ(loaded, m_errors.messages.empty());
        EXPECT_LE(m_errors.messages.size(), 1u);
        // A bank left behind would still be loaded when the next image is tried, and the cases are
        // meant to be independent.
        if (loaded)
            m_manager->UnloadAllBanks();
        return m_errors.Last();
    }

    FxTest::RecordingErrorHandler m_errors;
    Lumora::Manager* m_manager = nullptr;
};

TEST_F(FxBankTest, HeaderChecksRefuseWithTheirMessages)
{
    // Every case starts from a copy of this image and changes one thing, so the message can be
    // traced to that change.
    const std::vector<std::uint8_t> valid = BuildImage(FullBank);
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> change;
        std::size_t size; // 0: the whole image
        const char* message;
    };
    // The type id case shows the byte order: image[3] is the highest byte of the first word, so
    // writing 'x' (0x78) turns 0x6b427846 into 0x78427846. The 95-byte case is one byte short of
    // the 96-byte header. The id table has to start exactly where the 8-byte entries of the name
    // table end, so moving it by 8 is enough to be refused.
    const std::vector<Case> cases = {
        {"95 bytes", [](auto&) {}, 95, ReadPastEnd},
        {"type id", [](auto& image) { image[3] = 'x'; }, 0,
         "Attempted to load Bank with a type id of 0x78427846, expected 0x6b427846."},
        {"version", [](auto& image) { PutWord(image, Layout::HeaderVersion, 6); }, 0,
         "Attempted to load Bank of version 6, can only read version 7."},
        {"platform", [](auto& image) { PutWord(image, Layout::HeaderPlatform, Lumora::MakeFourCC("X360")); }, 0,
         "Attempted to load Bank packed for platform of Xbox360 while running on platform Win32."},
        {"image size beyond the buffer",
         [](auto& image) { PutWord(image, Layout::HeaderImageSize, static_cast<std::uint32_t>(image.size() + 1)); }, 0,
         ReadPastEnd},
        {"id table not after the name table",
         [](auto& image) { PutWord(image, Layout::HeaderFxByIdTable, WordAt(image, Layout::HeaderFxByIdTable) + 8); }, 0,
         Inconsistent},
        {"first definition not after the id table",
         [](auto& image) { PutWord(image, Layout::HeaderFirstFxDefinition, 0); }, 0, Inconsistent},
        {"string pool without its terminator",
         [](auto& image) { image[WordAt(image, Layout::HeaderStringPoolEnd) - 1] = 'x'; }, 0, Inconsistent},
    };
    // The unchanged image has to load silently, or the refusals below would prove nothing.
    EXPECT_EQ(LoadMessage(valid, valid.size()), "");
    for (const Case& entry : cases) {
        std::vector<std::uint8_t> image = valid;
        entry.change(image);
        // A size of 0 in the table means the changed image's own size, which is worked out here,
        // after the change.
        EXPECT_EQ(LoadMessage(image, entry.size == 0 ? image.size() : entry.size), entry.message) << entry.name;
    }
    m_errors.Clear();
    // A null image is refused like a truncated one, even though the size given is large enough for
    // a header.
    EXPECT_FALSE(m_manager->LoadBank(nullptr, 1000));
    EXPECT_EQ(m_errors.Last(), ReadPastEnd);
    // None of the refused images may leave a bank registered.
    EXPECT_EQ(m_manager->GetBankCount(), 0u);
}

TEST_F(FxBankTest, EmptyHeaderOnlyBankLoadsWithNoFx)
{
    // 96 bytes are the header alone. With no Fx the tables have no length, so every table offset
    // and both ends of the string pool can stand at 96, the end of the image. An empty pool has no
    // last byte that would have to be a terminator.
    std::vector<std::uint8_t> image(96, 0);
    PutWord(image, Layout::HeaderTypeId, Layout::TypeId);
    PutWord(image, Layout::HeaderVersion, 7);
    PutWord(image, Layout::HeaderPlatform, Layout::Platform);
    PutWord(image, Layout::HeaderImageSize, 96);
    PutWord(image, Layout::HeaderStringPoolStart, 96);
    PutWord(image, Layout::HeaderStringPoolEnd, 96);
    for (const std::uint32_t field : {Layout::HeaderFxByNameTable, Layout::HeaderFxByIdTable, Layout::HeaderFirstFxDefinition})
        PutWord(image, field, 96);
    ASSERT_TRUE(m_manager->LoadBank(image.data(), image.size()));
    // The bank is addressed by its image pointer because it has no usable name. Its name offset
    // stays 0, which lies below the pool's start at 96, so the name reads as the empty text.
    EXPECT_EQ(m_manager->GetFxCount(image.data()), 0u);
    EXPECT_STREQ(Lumora::Bank::GetNameFromImage(image.data(), image.size()), "");
}

// Cut at every record boundary the writer reports (with the size word following the cut), or pointing
// offsets past the end: every such image is refused without a read outside it.
TEST_F(FxBankTest, CorruptedImagesAreRefusedCleanly)
{
    std::vector<FxBank::ImageBoundary> boundaries;
    const std::vector<std::uint8_t> valid = BuildImage(FullBank, &boundaries);
    ASSERT_GE(boundaries.size(), 9u);
    for (const FxBank::ImageBoundary& boundary : boundaries) {
        // Cutting at the end of the image or beyond would remove nothing, and the image would
        // rightly load.
        if (boundary.offset >= valid.size())
            continue;
        // A buffer of exactly the cut size, so that the sanitizers catch any read beyond it.
        std::vector<std::uint8_t> image(valid.begin(), valid.begin() + std::max<std::uint32_t>(boundary.offset, 96));
        // The size word has to follow the cut. Left as it was, it would exceed the buffer and
        // every cut would be refused by that one header check, without the records being looked
        // at. Keeping at least 96 bytes leaves room for this word and gets the image past the
        // header length check.
        PutWord(image, Layout::HeaderImageSize, static_cast<std::uint32_t>(image.size()));
        const std::string message = LoadMessage(image, image.size());
        // Either refusal is right here: a cut can remove a record that something points to, or
        // leave the offsets disagreeing with each other.
        EXPECT_TRUE(message == ReadPastEnd || message == Inconsistent) << "cut at " << boundary.what << ": " << message;
    }

    // An entry of this table is two words, the name's offset and then the definition's offset,
    // which is why the cases below use fxByName and fxByName + 4.
    const std::uint32_t fxByName = WordAt(valid, Layout::HeaderFxByNameTable);
    const std::uint32_t firstFx = WordAt(valid, Layout::HeaderFirstFxDefinition);
    // Definitions follow the description's order.
    const std::uint32_t burst = firstFx;
    // From here on each offset is read out of the record found before it: definition, component,
    // type record, property. The unchanged image has to be used, since a damaged one would lead
    // elsewhere.
    const std::uint32_t component = WordAt(valid, burst + Layout::FxFirstComponent);
    const std::uint32_t typeRecord = WordAt(valid, component + Layout::ComponentType);
    const std::uint32_t levelTable = WordAt(valid, burst + Layout::FxLevelTable);
    const std::uint32_t inputList = WordAt(valid, burst + Layout::FxInputList);
    // The input list holds one 4-byte offset per input. Strength is at 0, so Title is at 4.
    const std::uint32_t titleInput = WordAt(valid, inputList + 4);
    const std::uint32_t overrideTable = WordAt(valid, component + Layout::ComponentOverrideTable);
    // Color is the first property, 8 bytes into the type record. This is the offset of its
    // default, not the default itself.
    const std::uint32_t colorDefault = WordAt(valid, typeRecord + 8 + Layout::PropertyDefault);
    const std::uint32_t end = static_cast<std::uint32_t>(valid.size());
    struct Case {
        const char* name;
        std::uint32_t offset;
        std::uint32_t word;
        // Cases that leave the message out expect the read past the end.
        const char* message = ReadPastEnd;
    };
    // Each row overwrites one word. Offsets near the end leave too little room for the record they
    // should lead to, while some counts are chosen to wrap: 0x40000000 inputs of 4 bytes come to
    // 2^32, which is 0 in 32 bits and would seem to fit. A count of 3 components is just one more
    // than Burst has.
    const Case cases[] = {
        {"fx-by-name entry's definition", fxByName + 4, end - 8},
        // The table offsets only agree with this count when 8 x count wraps at 32 bits.
        {"fx count with 32-bit wrap", Layout::HeaderFxCount, 0x20000000, Inconsistent},
        {"level table", burst + Layout::FxLevelTable, end - 4},
        {"level count", levelTable + Layout::LevelTableCount, 0xFFFFFFFF},
        {"input count", burst + Layout::FxInputCount, 0x40000000},
        {"input definition", inputList, end - 8},
        {"string default past the end", titleInput + Layout::InputDefault, end},
        {"phase count", burst + Layout::FxPhaseCount, 0x15555556},
        {"component count", burst + Layout::FxComponentCount, 3},
        {"component type record", component + Layout::ComponentType, end},
        {"property count", typeRecord + Layout::TypeRecordPropertyCount, 0x10000000},
        {"override table", component + Layout::ComponentOverrideTable, 0xFFFFFFF8},
        {"override key", overrideTable, end - 4},
        {"per-level override array", overrideTable + 4, end - 4},
        {"binding count", component + Layout::ComponentBindingCount, 0x20000001},
        {"trailing count", component + Layout::ComponentTrailingCount, 0x15555556},
        {"array default", typeRecord + 8 + Layout::PropertyDefault, end - 4},
        {"key frame count", WordAt(valid, colorDefault), 0x20000000},
        {"fixed function record", typeRecord + 8 + 2 * Layout::PropertySize + Layout::PropertyDefault, end - 16},
        {"string pool end", Layout::HeaderStringPoolEnd, end + 1},
        // Names are checked at load like every other offset, not only when read.
        {"fx-by-name entry's name", fxByName, end + 100},
        {"fx definition's name", burst + Layout::FxName, end},
        {"input definition's name", titleInput + Layout::InputName, end + 4},
        {"input name outside the string pool", titleInput + Layout::InputName, fxByName, Inconsistent},
        {"level table's name", levelTable + Layout::LevelTableName, end},
        {"phase name", WordAt(valid, burst + Layout::FxPhaseTable) + Layout::PhaseName, end},
        {"component type's name", typeRecord + Layout::TypeRecordName, end},
        {"property name", typeRecord + 8 + Layout::PropertyName, 95, Inconsistent},
    };
    for (const Case& entry : cases) {
        // A fresh copy per case keeps the damage of one row out of the next.
        std::vector<std::uint8_t> image = valid;
        PutWord(image, entry.offset, entry.word);
        // The count alone would already disagree with the table offsets. Here they are made to
        // agree under wrapping: 8 * 0x20000000 is 0 in 32 bits, so both offsets land on fxByName
        // itself and only a check without the wrap can tell.
        if (entry.offset == Layout::HeaderFxCount) {
            PutWord(image, Layout::HeaderFxByIdTable, fxByName + 8 * entry.word);
            PutWord(image, Layout::HeaderFirstFxDefinition, fxByName + 16 * entry.word);
        }
        EXPECT_EQ(LoadMessage(image, image.size()), entry.message) << entry.name;
    }
}

// Inputs that generated banks found, each the smallest that shows its fault.
TEST_F(FxBankTest, BanksThatWouldMisleadTheRuntimeAreRefused)
{
    // One phase so short that its repeats never move the timeline: every update would run one pass per repeat.
    const std::vector<std::uint8_t> tiny = BuildImage("bank T\nfx F id 1 duration 1 { phase Tiny 1e-30 repeat 2000000000 }");
    // Two billion repeats of 1e-30 add up to 2e-21, so even their sum is lost when added to a
    // float time near 1.
    EXPECT_EQ(LoadMessage(tiny, tiny.size()), Inconsistent);

    const std::vector<std::uint8_t> phased = BuildImage("bank P\nfx F id 1 duration 2 { phase A 0.5\nphase B 1 repeat -1 }");
    // The phase table is an array of fixed-size records, so the second phase begins one PhaseSize
    // after the first.
    const std::uint32_t phaseB = WordAt(phased, WordAt(phased, Layout::HeaderFirstFxDefinition) + Layout::FxPhaseTable) +
                                 Layout::PhaseSize;
    struct Duration {
        const char* name;
        // Kept as raw bits so that not-a-number, negative zero and the denormal reach the image
        // exactly.
        std::uint32_t bits;
        bool loads;
    };
    // The limit lies between the last two positive values. Floats just above 1 are about 1.2e-7
    // apart, so adding 1e-8 to a time of 1 gives 1 again and the timeline stands still, while 1e-3
    // still moves it.
    const Duration durations[] = {
        {"infinite", 0x7F800000u, false},
        {"not a number", 0x7FC00000u, false},
        {"negative", 0xBF800000u, false},
        {"zero", 0x00000000u, false},
        {"negative zero", 0x80000000u, false},
        {"below the timeline's resolution", std::bit_cast<std::uint32_t>(1e-8f), false},
        {"denormal", 0x00000001u, false},
        {"a millisecond", std::bit_cast<std::uint32_t>(1e-3f), true},
    };
    for (const Duration& entry : durations) {
        std::vector<std::uint8_t> image = phased;
        PutWord(image, phaseB + Layout::PhaseDuration, entry.bits);
        EXPECT_EQ(LoadMessage(image, image.size()), entry.loads ? "" : Inconsistent) << entry.name;
    }

    // A colour key-frame property bound to a Vector3 input would read its keys from the input's 12 bytes.
    const std::vector<std::uint8_t> bound = BuildImage(R"(
        bank B
        type Glow {
            property Where Vector3 default 0 0 0
            property Color IntegerKeyFrame default { 0 0xFF000000 1 0xFFFFFFFF }
        }
        fx F id 1 duration 1 {
            input Aim Vector3 1 2 3
            component Glow start 0 end 1 { bind Where Aim }
        })");
    // The binding of Where to Aim, both Vector3, is valid as built, so the refusals below come
    // from the changes alone.
    EXPECT_EQ(LoadMessage(bound, bound.size()), "");
    const std::uint32_t component = WordAt(bound, WordAt(bound, Layout::HeaderFirstFxDefinition) + Layout::FxFirstComponent);
    const std::uint32_t binding = WordAt(bound, component + Layout::ComponentBindingTable);
    std::vector<std::uint8_t> mismatched = bound;
    // The first word of a binding is the offset of the bound property. One PropertySize further on
    // is Color, so the key-frame property is now paired with the Vector3 input.
    PutWord(mismatched, binding, WordAt(bound, binding) + Layout::PropertySize);
    EXPECT_EQ(LoadMessage(mismatched, mismatched.size()), Inconsistent);

    // Value records of words at an offset that is not a multiple of four.
    const std::uint32_t typeRecord = WordAt(bound, component + Layout::ComponentType);
    const std::uint32_t whereDefault = typeRecord + Layout::TypeRecordProperties + Layout::PropertyDefault;
    // Color follows Where in the type record, so the same field is one PropertySize further on.
    const std::uint32_t colorDefault = whereDefault + Layout::PropertySize;
    const std::uint32_t inputList = WordAt(bound, WordAt(bound, Layout::HeaderFirstFxDefinition) + Layout::FxInputList);
    const std::uint32_t aimDefault = WordAt(bound, inputList) + Layout::InputDefault;
    // Adding 1 keeps each record well inside the image, so alignment is the rule being broken. The
    // three fields cover a plain property default, a key-frame default and an input default.
    for (const std::uint32_t field : {whereDefault, colorDefault, aimDefault}) {
        std::vector<std::uint8_t> image = bound;
        PutWord(image, field, WordAt(bound, field) + 1);
        EXPECT_EQ(LoadMessage(image, image.size()), Inconsistent) << "record at " << field;
    }
    // The same image one byte off a word boundary in memory: every record of words is misaligned.
    std::vector<std::uint8_t> shifted(bound.size() + 1);
    // The vector's own storage is aligned for words, so starting at index 1 gives an odd address
    // while the content stays the same as the image that loaded above.
    std::copy(bound.begin(), bound.end(), shifted.begin() + 1);
    m_errors.Clear();
    EXPECT_FALSE(m_manager->LoadBank(shifted.data() + 1, bound.size()));
    EXPECT_EQ(m_errors.Last(), Inconsistent);
}

TEST_F(FxBankTest, LookupsByNameIdAndPosition)
{
    // The Fx are described out of name order and with mixed case, so the checks below can tell the
    // order of the description from that of the name table.
    const std::vector<std::uint8_t> image = BuildImage(R"(
        bank Looks
        fx "Mixed.Case" id 40 duration 1 { }
        fx "alpha" id 7 duration 1 { }
        fx "Zed" id 1000 duration 1 { })");
    ASSERT_TRUE(m_manager->LoadBank(image.data(), image.size()));
    // Both the bank name and the Fx name are matched without regard to case.
    EXPECT_EQ(m_manager->GetFxId("LOOKS", "MIXED.CASE"), 40);
    EXPECT_EQ(m_manager->GetFxId(image.data(), "zed"), 1000);
    EXPECT_STREQ(m_manager->GetFxName("looks", 7u), "alpha");
    // Positions count through the name table, not the description: alpha is 0, Mixed.Case is 1 and
    // Zed is 2, although Mixed.Case was described first.
    EXPECT_STREQ(m_manager->GetFxNameAt("Looks", 0u), "alpha");
    EXPECT_STREQ(m_manager->GetFxNameAt("Looks", 1u), "Mixed.Case");
    EXPECT_EQ(m_manager->GetFxIdAt("Looks", 2u), 1000);
    EXPECT_TRUE(m_errors.messages.empty());

    // Failed lookups answer with a neutral value, the empty text for names, -1 for ids and 0 for
    // counts, and report the reason through the handler. Position 3 is the first one past the end.
    EXPECT_STREQ(m_manager->GetFxNameAt("Looks", 3u), "");
    EXPECT_EQ(m_errors.Last(), "Attempted to access Fx index 3 in bank \"Looks\".  Bank has only 3 Fx.");
    EXPECT_EQ(m_manager->GetFxIdAt(image.data(), 3u), -1);
    EXPECT_EQ(m_manager->GetFxId("Looks", "Missing"), -1);
    EXPECT_EQ(m_errors.Last(), "Attempted to get information about a non-existant fx, \"Missing\", from bank \"Looks\".");
    EXPECT_STREQ(m_manager->GetFxName("Looks", 8u), "");
    EXPECT_EQ(m_errors.Last(), "Attempted to get information about a non-existant fx, id 8, from bank \"Looks\".");
    EXPECT_EQ(m_manager->GetFxCount("Other"), 0u);
    EXPECT_EQ(m_errors.Last(), "Attempted to use bank \"Other\" which was not loaded.");
    const std::uint8_t other[4] = {};
    // This address belongs to no loaded image. There is no name to quote, so the message puts
    // <byte-stream> in its place.
    EXPECT_EQ(m_manager->GetFxId(static_cast<const void*>(other), "Zed"), -1);
    EXPECT_EQ(m_errors.Last(), "Attempted to use bank \"<byte-stream>\" which was not loaded.");

    // A name table that is not sorted ignoring case makes the search miss names that exist.
    std::vector<std::uint8_t> unsorted = image;
    const std::uint32_t table = WordAt(unsorted, Layout::HeaderFxByNameTable);
    // Swaps the first and third entries. Entries are 8 bytes, so the third starts at 16, and both
    // of its words have to move together to keep each name with its definition. The order becomes
    // Zed, Mixed.Case, alpha.
    const std::uint32_t first[2] = {WordAt(unsorted, table), WordAt(unsorted, table + 4)};
    PutWord(unsorted, table, WordAt(unsorted, table + 16));
    PutWord(unsorted, table + 4, WordAt(unsorted, table + 20));
    PutWord(unsorted, table + 16, first[0]);
    PutWord(unsorted, table + 20, first[1]);
    PutWord(unsorted, Layout::HeaderBankName, WordAt(unsorted, Layout::HeaderBankName));
    m_manager->UnloadAllBanks();
    // The load succeeds, so the order of the name table is something the writer must guarantee;
    // the loader does not refuse a wrong one.
    ASSERT_TRUE(m_manager->LoadBank(unsorted.data(), unsorted.size()));
    // Compared with Mixed.Case in the middle, alpha sorts earlier, so the search turns towards Zed
    // and away from where alpha now stands.
    EXPECT_EQ(m_manager->GetFxId(unsorted.data(), "alpha"), -1);
}

TEST_F(FxBankTest, StringsOutsideThePoolGiveTheEmptyText)
{
    std::vector<std::uint8_t> image = BuildImage("bank Pool\nfx Boom id 1 duration 1 { }");
    const std::uint32_t poolEnd = WordAt(image, Layout::HeaderStringPoolEnd);
    // The bank is placed directly over the image without going through LoadBank, so the header can
    // be changed under it later in the test.
    Lumora::Bank bank(*m_manager, image.data());
    // The pool starts right after the 96-byte header, and its first string here is the bank name.
    EXPECT_STREQ(bank.GetString(96), "Pool");
    // The pool's end is exclusive for GetString, and offset 95, the last byte of the header, is
    // just as much outside at the other side.
    EXPECT_STREQ(bank.GetString(poolEnd), "");
    EXPECT_EQ(m_errors.Last(), "Inconsistent bank data found while using bank \"Pool\".");
    EXPECT_STREQ(bank.GetString(95), "");

    // The pool end itself is still a bank name when read straight from the header.
    PutWord(image, Layout::HeaderBankName, poolEnd);
    EXPECT_NE(Lumora::Bank::GetNameFromImage(image.data(), image.size()), nullptr);
    // Addresses are compared instead of text, because what stands at the pool's end need not be a
    // string.
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(Lumora::Bank::GetNameFromImage(image.data(), image.size())),
              image.data() + poolEnd);
    m_errors.Clear();
    // The bank reads the name offset from the image at each call, so it sees the change made
    // above. Unlike the static function it refuses the pool's end, and the report cannot quote a
    // name.
    EXPECT_STREQ(bank.GetName(), "");
    EXPECT_EQ(m_errors.Last(), "Inconsistent bank data found while using bank \"<bank name is invalid>\".");
    PutWord(image, Layout::HeaderBankName, poolEnd + 1);
    EXPECT_STREQ(Lumora::Bank::GetNameFromImage(image.data(), image.size()), "");
    // 95 bytes are too few for a header, so the name offset is not followed.
    EXPECT_STREQ(Lumora::Bank::GetNameFromImage(image.data(), 95), "");
}

} // namespace
} // namespace Kestrum
