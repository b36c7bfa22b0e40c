/*
 * Checks a table that stores CSV cells under keys made of text hashes, and the reader that fills
 * it. A cell's key is the row's key cells followed by the column name, so the tests rebuild that
 * sequence with MakeKey to look a cell up. One parameterised test runs the cell rules, another the
 * texts whose hashes collide. A parse replaces the table's old entries when it succeeds, and the
 * failure tests check that they stay when it does not.
 */
#include "core/text/HString.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"

#include "tests/core/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

// Add drops empty and repeated texts, so {"x", "x", "V"} gives the same key as {"x", "V"}. The
// result of Add is ignored here for that reason.
CSVTableKey MakeKey(const std::vector<std::string>& texts)
{
    CSVTableKey key;
    for (const std::string& text : texts)
        key.Add(text.c_str());
    return key;
}

// Uses a new reader with no included or excluded columns. Rows count from zero, so headerRow 2
// skips two lines.
bool ParseTable(CSVTable& table, const std::string& text, std::uint32_t keyColumns, std::uint32_t headerRow = 0)
{
    CSVFile reader;
    return reader.ParseText(table, text.data(), static_cast<std::uint32_t>(text.size()), keyColumns, headerRow, "test.csv");
}

TEST(CSVTableKey, ElementsAreUniqueHashesInOrder)
{
    CSVTableKey key;
    // An empty text adds no element, which is why the key still prints as empty.
    EXPECT_FALSE(key.Add(""));
    EXPECT_STREQ(key.ToString().CStr(), "<Empty Key>");
    EXPECT_TRUE(key.Add("3"));
    EXPECT_FALSE(key.Add("3")) << "equal cells count once";
    // Insert takes a finished hash where Add takes text. Both end up as the same kind of element,
    // so code can mix stored names and plain texts in one key.
    EXPECT_TRUE(key.Insert(HString("Experience").GetHash()));
    EXPECT_EQ(key.GetElementCount(), 2u);
    EXPECT_STREQ(key.ToString().CStr(), "");

    const CSVTableKey sameByText = MakeKey({"3", "Experience"});
    EXPECT_TRUE(key == sameByText) << "a name's hash and its text's hash are the same element";
    EXPECT_EQ(key.GetHash(), sameByText.GetHash());
    EXPECT_FALSE(key == MakeKey({"Experience", "3"})) << "the order counts";

    CSVTableKey copy(key);
    EXPECT_TRUE(copy == key);
    copy.Clear();
    EXPECT_EQ(copy.GetElementCount(), 0u);
}

TEST(CSVTableValue, KindsAndDiagnosticText)
{
    EXPECT_EQ(CSVTableValue().GetKind(), CSVTableValue::Uninitialized);
    EXPECT_STREQ(CSVTableValue().ToString().CStr(), "[TableValue] Uninitialized.");
    EXPECT_EQ(CSVTableValue(12.0f).GetKind(), CSVTableValue::Number);
    EXPECT_STREQ(CSVTableValue(12.0f).ToString().CStr(), "[TableValue] Float: 12");
    EXPECT_EQ(CSVTableValue(String("x")).GetKind(), CSVTableValue::Text);
    EXPECT_STREQ(CSVTableValue(String("x")).ToString().CStr(), "[TableValue] String: x");
}

TEST(CSVTable, FirstValueForAKeyWinsAndGettersCheckTheKind)
{
    CSVTable table;
    const CSVTableKey number = MakeKey({"1", "Damage"});
    const CSVTableKey text = MakeKey({"1", "Name"});
    EXPECT_TRUE(table.SetFloat(number, 2.5f));
    // Reports success although the key is taken and the first value stays. The return value does
    // not tell whether the value was stored.
    EXPECT_TRUE(table.SetString(number, "ignored"));
    EXPECT_TRUE(table.SetString(text, "Blaster"));

    float value = 0.0f;
    String name;
    EXPECT_TRUE(table.GetFloat(number, value));
    EXPECT_FLOAT_EQ(value, 2.5f);
    // The getters do not convert: a number is not handed out as text, nor text as a number.
    EXPECT_FALSE(table.GetString(number, name));
    EXPECT_TRUE(table.GetString(text, name));
    EXPECT_STREQ(name.CStr(), "Blaster");
    EXPECT_FALSE(table.GetFloat(text, value));

    // Starts with a known number so that a write by the failed lookup would show.
    CSVTableValue copied(7.0f);
    EXPECT_FALSE(table.GetValue(MakeKey({"2", "Damage"}), copied));
    EXPECT_FLOAT_EQ(copied.GetNumber(), 7.0f) << "untouched when absent";
    EXPECT_TRUE(table.GetValue(text, copied));
    EXPECT_EQ(copied.GetKind(), CSVTableValue::Text);

    table.Clear();
    EXPECT_EQ(table.GetEntryCount(), 0u);
}

// C++ leaves the direct conversion of a float outside the target's range undefined, so these rows
// pin the results down. Fractions are cut, 3.9 to 3; negative numbers give 0; 4294967040 is the
// largest float below 2^32 and stays exact; 5e9 wraps to 5000000000 - 4294967296 = 705032704.
TEST(CSVTable, GetUInt32TruncatesAndClampsNegativeNumbersToZero)
{
    struct UnsignedCase {
        float stored;
        std::uint32_t expected;
    };
    const UnsignedCase cases[] = {
        {3.9f, 3u}, {0.0f, 0u}, {-0.5f, 0u}, {-1.5f, 0u}, {-1e9f, 0u}, {4294967040.0f, 4294967040u}, {5e9f, 705032704u},
    };
    for (const UnsignedCase& testCase : cases) {
        CSVTable table;
        const CSVTableKey key = MakeKey({"k"});
        table.SetFloat(key, testCase.stored);
        std::uint32_t value = 12345;
        EXPECT_TRUE(table.GetUInt32(key, value)) << testCase.stored;
        EXPECT_EQ(value, testCase.expected) << testCase.stored;
    }
    CSVTable table;
    table.SetString(MakeKey({"k"}), "text");
    // A value no case expects, so the check below shows that a failed read leaves the output
    // alone.
    std::uint32_t value = 12345;
    EXPECT_FALSE(table.GetUInt32(MakeKey({"k"}), value));
    EXPECT_EQ(value, 12345u);
}

// For a Number entry the number is compared, otherwise the text; the other field is a filler.
struct ExpectedEntry {
    std::vector<std::string> key;
    std::string column;
    CSVTableValue::Kind kind;
    float number;
    std::string text;
};

// The entry count is listed apart from the entries, so that a cell stored by mistake fails the
// test even when the expected ones are all there. The name becomes part of the test name and must
// be unique and made of letters, digits or underscores.
struct CellCase {
    const char* name;
    std::string text;
    std::uint32_t keyColumns;
    std::uint32_t headerRow;
    std::vector<ExpectedEntry> entries;
    std::uint32_t entryCount;
};

// The list lives in a function-local static, so it is built on the first call, and the returned
// reference stays valid while the tests run.
const std::vector<CellCase>& GetCellCases()
{
    using V = CSVTableValue;
    // An empty cell has no kind of its own: after the number in "r,5," it is the number 0, after
    // the text in "r,x," it is empty text, and in "r,,5" it follows the key cell r. A cell that
    // begins with a number is a number, so "12abc" stores 12. Quotes have no special meaning, so a
    // comma inside them splits the cell. A row whose key cell is empty or blank stores nothing,
    // and a last row without a line end is dropped.
    static const std::vector<CellCase> cases = {
        {"NumberAndTextCells", "Level,Experience,HealthBonus\n3, 150 ,x\n", 1, 0,
         {{{"3"}, "Experience", V::Number, 150.0f, ""}, {{"3"}, "HealthBonus", V::Text, 0.0f, "x"}}, 2},
        {"LeadingNumberIsANumber", "K,A,B,C,D\nr,12abc,-2.5,1e3,.5\n", 1, 0,
         {{{"r"}, "A", V::Number, 12.0f, ""}, {{"r"}, "B", V::Number, -2.5f, ""}, {{"r"}, "C", V::Number, 1000.0f, ""},
          {{"r"}, "D", V::Number, 0.5f, ""}},
         4},
        {"BooleansAreText", "K,On,Off\nr,true,FALSE\n", 1, 0,
         {{{"r"}, "On", V::Text, 0.0f, "true"}, {{"r"}, "Off", V::Text, 0.0f, "FALSE"}}, 2},
        {"QuotesAreOrdinaryAndCommasSplit", "K,A,B\nr,\"a,b\"\n", 1, 0,
         {{{"r"}, "A", V::Text, 0.0f, "\"a"}, {{"r"}, "B", V::Text, 0.0f, "b\""}}, 2},
        {"EmptyCellAfterTextIsEmptyText", "K,A,B\nr,,5\n", 1, 0,
         {{{"r"}, "A", V::Text, 0.0f, ""}, {{"r"}, "B", V::Number, 5.0f, ""}}, 2},
        {"EmptyLastCellAfterNumberIsZero", "K,A,B\nr,5,\n", 1, 0,
         {{{"r"}, "A", V::Number, 5.0f, ""}, {{"r"}, "B", V::Number, 0.0f, ""}}, 2},
        {"EmptyCellTakesKindOfPreviousText", "K,A,B\nr,x,\n", 1, 0,
         {{{"r"}, "A", V::Text, 0.0f, "x"}, {{"r"}, "B", V::Text, 0.0f, ""}}, 2},
        {"MissingCellsStoreNothing", "K,A,B\nr,5\n", 1, 0, {{{"r"}, "A", V::Number, 5.0f, ""}}, 1},
        {"CellsBeyondTheHeaderIgnored", "K,A\nr,1,2,3\n", 1, 0, {{{"r"}, "A", V::Number, 1.0f, ""}}, 1},
        {"CommentColumnsNeverRead", "K,Designer Comment,COMMENTS,A\nr,5,6,7\n", 1, 0, {{{"r"}, "A", V::Number, 7.0f, ""}}, 1},
        {"EmptyHeaderCellColumnNeverRead", "K,,A\nr,5,6\n", 1, 0, {{{"r"}, "A", V::Number, 6.0f, ""}}, 1},
        {"EmptyKeyCellEndsTheRow", "K,A\n,5\n  ,6\nr,7\n", 1, 0, {{{"r"}, "A", V::Number, 7.0f, ""}}, 1},
        {"LastRowWithoutLineEndIsLost", "K,A\nr,1\ns,2", 1, 0, {{{"r"}, "A", V::Number, 1.0f, ""}}, 1},
        {"CarriageReturnsAndBlanksTrimmed", "K , A \r\n r , 1 \r\n", 1, 0, {{{"r"}, "A", V::Number, 1.0f, ""}}, 1},
        {"FormFeedEndsALine", "K,A\fr,1\f", 1, 0, {{{"r"}, "A", V::Number, 1.0f, ""}}, 1},
        {"TwoKeyColumns", "Adventure,Mission,Stars\nforest,2,3\nforest,3,5\n", 2, 0,
         {{{"forest", "2"}, "Stars", V::Number, 3.0f, ""}, {{"forest", "3"}, "Stars", V::Number, 5.0f, ""}}, 2},
        {"EqualKeyCellsMakeOneElement", "A,B,V\nx,x,1\n", 2, 0, {{{"x"}, "V", V::Number, 1.0f, ""}}, 1},
        {"RowsBeforeTheHeaderSkipped", "title row\nnotes,1\nK,A\nr,1\n", 1, 2, {{{"r"}, "A", V::Number, 1.0f, ""}}, 1},
        {"DuplicateRowKeyKeepsTheFirst", "K,A\nr,1\nr,2\n", 1, 0, {{{"r"}, "A", V::Number, 1.0f, ""}}, 1},
        {"NoKeyColumns", "A,B\n1,x\n", 0, 0, {{{}, "A", V::Number, 1.0f, ""}, {{}, "B", V::Text, 0.0f, "x"}}, 2},
    };
    return cases;
}

class CSVCellTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(CSVCellTest, StoresEachValueCellUnderRowKeyAndColumn)
{
    const CellCase& testCase = GetParam();
    CSVTable table;
    ASSERT_TRUE(ParseTable(table, testCase.text, testCase.keyColumns, testCase.headerRow));
    EXPECT_EQ(table.GetEntryCount(), testCase.entryCount);
    for (const ExpectedEntry& expected : testCase.entries) {
        std::vector<std::string> texts = expected.key;
        // The column name goes last because the order of elements counts. With no key columns it
        // is the whole key, so rows compete for it and the first would win.
        texts.push_back(expected.column);
        CSVTableValue value;
        // Stops the case here, since the checks below would otherwise look at a value that was not
        // filled in.
        ASSERT_TRUE(table.GetValue(MakeKey(texts), value)) << expected.column;
        EXPECT_EQ(value.GetKind(), expected.kind) << expected.column;
        // The accessor must match the kind, so the check branches on the expected one.
        if (expected.kind == CSVTableValue::Number)
            EXPECT_FLOAT_EQ(value.GetNumber(), expected.number) << expected.column;
        else
            EXPECT_STREQ(value.GetText().CStr(), expected.text.c_str()) << expected.column;
    }
}

INSTANTIATE_TEST_SUITE_P(Cells, CSVCellTest, ::testing::ValuesIn(GetCellCases()),
                         [](const ::testing::TestParamInfo<CellCase>& info) { return std::string(info.param.name); });

TEST(CSVFile, ParseReplacesTheEntriesAndSizesTheTableByLines)
{
    CSVTable table;
    ASSERT_TRUE(ParseTable(table, "K,A\nold,1\n", 1));
    // The header and 99 rows end 100 lines, and the empty tail after the last line end counts as
    // one more, which gives the 101 lines below.
    std::string text = "K,A\n";
    for (int row = 0; row < 99; ++row)
        text += "r" + std::to_string(row) + "," + std::to_string(row) + "\n";
    ASSERT_TRUE(ParseTable(table, text, 1));
    EXPECT_EQ(table.GetEntryCount(), 99u);
    // The table takes a size from its own steps, so a request for 101 buckets ends at 193.
    EXPECT_EQ(table.GetBucketCount(), 193u) << "101 lines ask for 101 buckets";
    float value = 0.0f;
    // The entry of the first parse is gone: entries are replaced, not added to.
    EXPECT_FALSE(table.GetFloat(MakeKey({"old", "A"}), value));
    EXPECT_TRUE(table.GetFloat(MakeKey({"r98", "A"}), value));
    EXPECT_FLOAT_EQ(value, 98.0f);
}

// Each text holds "Ab" and "BR" in places that feed keys, so the test can look for the same two
// names in every message.
struct CollisionCase {
    const char* name;
    std::string text;
    std::uint32_t keyColumns;
};

class CSVCollisionTest : public ::testing::TestWithParam<CollisionCase> {};

// "Ab" and "BR" have the same text hash (65 * 16 + 98 = 66 * 16 + 82).
TEST_P(CSVCollisionTest, DifferentTextsOfOneHashFailTheLoadAndKeepTheTable)
{
    // The cases depend on this collision. If the hash function changes, this fails first and shows
    // that new texts are needed.
    ASSERT_EQ(GetHash(String("Ab")), GetHash(String("BR")));
    CSVTable table;
    // Gives the table contents that the failed parse must leave alone.
    ASSERT_TRUE(ParseTable(table, "K,A\nkept,1\n", 1));

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(ParseTable(table, GetParam().text, GetParam().keyColumns));
    const std::string message = ::testing::internal::GetCapturedStderr();
    // The message has to name both texts, since a hash alone would not tell the author of a table
    // which cells to rename.
    EXPECT_NE(message.find("\"Ab\""), std::string::npos) << message;
    EXPECT_NE(message.find("\"BR\""), std::string::npos) << message;

    EXPECT_EQ(table.GetEntryCount(), 1u);
    float value = 0.0f;
    EXPECT_TRUE(table.GetFloat(MakeKey({"kept", "A"}), value));
}

// Keys hold hashes and not texts, so two texts with one hash could not be told apart. The check
// covers row keys and column names together. In the last case the full keys {x, Ab} and {y, BR}
// differ, yet the load fails, because single texts are compared and not whole keys.
INSTANTIATE_TEST_SUITE_P(Keys, CSVCollisionTest,
                         ::testing::Values(CollisionCase{"RowKeys", "K,A\nAb,1\nBR,2\n", 1},
                                           CollisionCase{"ColumnNames", "K,Ab,BR\nr,1,2\n", 1},
                                           CollisionCase{"RowKeyAndColumnName", "K,Ab\nBR,1\n", 1},
                                           CollisionCase{"SecondKeyColumn", "K,L,A\nx,Ab,1\ny,BR,2\n", 2}),
                         [](const ::testing::TestParamInfo<CollisionCase>& info) { return std::string(info.param.name); });

TEST(CSVFile, EqualTextsInKeysAndColumnsAndCollidingValueTextsAreNotCollisions)
{
    CSVTable table;
    // A and B each name a row and a column, and equal texts are no collision. The keys are {A},
    // {A, B}, {B, A} and {B}, four different ones since order counts and repeats collapse. "Ab"
    // and "BR" are values here and take no part in keys.
    ASSERT_TRUE(ParseTable(table, "K,A,B\nA,1,Ab\nB,3,BR\n", 1));
    EXPECT_EQ(table.GetEntryCount(), 4u);
}

TEST(CSVFile, ShouldReadColumn)
{
    struct ColumnCase {
        const char* name;
        bool read;
    };
    // A column is skipped when its name contains "comment" in any letter case, even in the middle,
    // without being listed.
    CSVFile all;
    for (const ColumnCase& testCase : {ColumnCase{"Damage", true}, ColumnCase{"comment", false}, ColumnCase{"XCoMmEnTx", false}})
        EXPECT_EQ(all.ShouldReadColumn(testCase.name), testCase.read) << testCase.name;

    CSVFile excluding;
    excluding.ExcludeColumn("Damage");
    EXPECT_FALSE(excluding.ShouldReadColumn("Damage"));
    EXPECT_TRUE(excluding.ShouldReadColumn("damage")) << "names compare byte for byte";

    CSVFile including;
    including.IncludeColumn("Damage");
    // Listed on both sides to show which list decides. Once a column is included, those not
    // listed, such as Speed, are skipped.
    including.ExcludeColumn("Damage");
    EXPECT_TRUE(including.ShouldReadColumn("Damage")) << "an included list wins over the excluded one";
    EXPECT_FALSE(including.ShouldReadColumn("Speed"));

    CSVTable table;
    const std::string text = "K,Damage,Speed\nr,1,2\n";
    // The key column K is not in the included list, yet its cell still forms the row key; the list
    // filters value columns. Damage alone is stored, so one entry remains.
    ASSERT_TRUE(including.ParseText(table, text.data(), static_cast<std::uint32_t>(text.size()), 1, 0));
    EXPECT_EQ(table.GetEntryCount(), 1u);
}

class CSVFileLoadTest : public SettingsTest::MemoryFilesFixture {};

TEST_F(CSVFileLoadTest, ParseReadsThroughTheFileManagerAndRefusesOversizedFiles)
{
    m_files->AddFile(Config("table.csv"), "K,A\nr,4\n");
    // The content is short and valid, and just the given size is one past the limit, so the
    // refusal below must come from the size.
    m_files->AddFile(Config("huge.csv"), "K,A\nr,5\n", CSVFile::MaxFileSize + 1);

    CSVFile reader;
    CSVTable table;
    ASSERT_TRUE(reader.Parse(table, Config("table.csv"), 1, 0));
    float value = 0.0f;
    EXPECT_TRUE(table.GetFloat(MakeKey({"r", "A"}), value));
    EXPECT_FLOAT_EQ(value, 4.0f);

    // The table still holds the 4 from table.csv afterwards; a 5 would mean that the oversized
    // file had been read.
    EXPECT_FALSE(reader.Parse(table, Config("huge.csv"), 1, 0));
    EXPECT_FALSE(reader.Parse(table, Config("missing.csv"), 1, 0));
    EXPECT_TRUE(table.GetFloat(MakeKey({"r", "A"}), value));
    EXPECT_FLOAT_EQ(value, 4.0f) << "a failed parse leaves the table as it was";
}

} // namespace
} // namespace Kestrum
