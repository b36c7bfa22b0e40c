/*
 * Checks the bank writer from description text to binary image. The tests parse a description,
 * write its image and compare bytes or follow the offsets stored in it, which count from the start
 * of the image. One small bank is compared whole, a larger one shows sorting and nested tables,
 * and the rest cover refused descriptions and writing to files.
 */
#include "tests/core/files/FileTestSupport.h"
#include "tools/fxbank/BankWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

// Runs both steps as one. A description that fails to parse never reaches the writer, so the image
// stays empty and the parser's message remains in error.
std::vector<std::uint8_t> Write(const std::string& description, std::string& error)
{
    FxBank::BankDescription bank;
    std::vector<std::uint8_t> image;
    if (FxBank::ParseBankDescription(description, bank, error))
        FxBank::WriteBankImage(bank, image, error);
    return image;
}

// Reads a word stored with its lowest byte first. The caller must make sure that offset + 3 lies
// inside the image.
std::uint32_t WordAt(const std::vector<std::uint8_t>& image, std::size_t offset)
{
    // The top byte is made unsigned before its shift because a byte promotes to int, where 0x80 or
    // more shifted by 24 would reach the sign bit.
    return image[offset] | image[offset + 1] << 8 | image[offset + 2] << 16 | std::uint32_t(image[offset + 3]) << 24;
}

// Builds an expected image from words and texts.
class Bytes {
public:
    // Appends the lowest byte first, the order WordAt reads, whatever the byte order of the
    // machine.
    Bytes& Word(std::uint32_t word)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
        return *this;
    }
    Bytes& Text(const char* text)
    {
        // The extra 1 copies the terminating zero, which is part of the stored text.
        m_bytes.insert(m_bytes.end(), text, text + std::strlen(text) + 1);
        return *this;
    }
    Bytes& Zeros(std::size_t count)
    {
        m_bytes.insert(m_bytes.end(), count, 0);
        return *this;
    }
    const std::vector<std::uint8_t>& Get() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// The expected offsets follow from the sizes: a header of 96 bytes, names from 96, the name table
// at 104, the id table at 112, the Fx record at 120, its phase at 164 and the end at 176. A change
// to the size of one part moves each offset behind it.
TEST(FxBankWriterTest, SmallBankIsWrittenByteForByte)
{
    std::string error;
    const std::vector<std::uint8_t> image = Write("bank B\nfx A id 3 duration 1.5 { phase P 0.5 repeat -1 }", error);
    ASSERT_TRUE(error.empty()) << error;
    Bytes expected;
    // These six words and 36 zero bytes fill the first 60 bytes; the nine words after them
    // complete the header's 96.
    expected.Word(0x6B427846).Word(7).Word(0x32336E57).Word(176).Word(96).Word(96).Zeros(36);
    // Layout word A (type count), pool end, layout word B (property count), sections 2 and 3, tables, count, first Fx.
    expected.Word(0).Word(104).Word(0).Word(104).Word(104).Word(104).Word(112).Word(1).Word(120);
    // The names start at 96, 98 and 100 and take six bytes; two zeros bring the next table to 104,
    // a multiple of four.
    expected.Text("B").Text("A").Text("P").Zeros(2);
    // One entry in each table: the name at 98 and then the id 3, both leading to the record at
    // 120.
    expected.Word(98).Word(120).Word(3).Word(120);
    // Name, id, duration, no level table, inputs (count, list, buffer size), phases, components.
    expected.Word(98).Word(3).Word(0x3FC00000).Word(0xFFFFFFFF).Word(0).Word(164).Word(0).Word(1).Word(164).Word(0).Word(176);
    // The phase: its name at 100, 0.5 as a float, and the repeat count -1 as all bits set.
    expected.Word(100).Word(0x3F000000).Word(0xFFFFFFFF);
    EXPECT_EQ(image, expected.Get());
}

TEST(FxBankWriterTest, TablesAreSortedAndRecordsLaidOutInOrder)
{
    std::string error;
    // Filled by the writer with an offset and a label for the parts of the image.
    std::vector<FxBank::ImageBoundary> boundaries;
    FxBank::BankDescription bank;
    ASSERT_TRUE(FxBank::ParseBankDescription(R"(
        bank Sorted
        type T {
            property Key FloatKeyFrame array 1 perlevel default [ linear { 0 1 } cubic { 0 1 2 3 4 } ]
            property Name String default "n"
        }
        fx "beta" id 30 duration 1 { }
        fx "Alpha" id 20 duration 1 {
            levels L [ 0 1 2 ]
            input I String "text"
            component T start 0 end 1 tag 5 trailing 2 {
                override Key levels [ [ linear { 0 1 } linear { 0 2 } ] [ linear { 0 3 } linear { 0 4 } ] ]
                bind Name I
            }
        }
        fx "GAMMA" id 10 duration 1 { })",
                                             bank, error))
        << error;
    std::vector<std::uint8_t> image;
    ASSERT_TRUE(FxBank::WriteBankImage(bank, image, error, &boundaries)) << error;
    // The word at 0x0C holds the size of the whole image.
    EXPECT_EQ(WordAt(image, 0x0C), image.size());
    EXPECT_EQ(image.size() % 4, 0u);
    // The header words at 0x50 and 0x54 lead to the tables by name and by id. Entries in both are
    // eight bytes: the key, then the offset of the Fx record.
    const std::uint32_t byName = WordAt(image, 0x50);
    const std::uint32_t byId = WordAt(image, 0x54);
    const auto text = [&](std::uint32_t offset) { return std::string(reinterpret_cast<const char*>(&image[offset])); };
    // The order ignores case: plain byte order would put GAMMA before beta.
    EXPECT_EQ(text(WordAt(image, byName)), "Alpha");
    EXPECT_EQ(text(WordAt(image, byName + 8)), "beta");
    EXPECT_EQ(text(WordAt(image, byName + 16)), "GAMMA");
    // The ids were described as 30, 20, 10, so the first entry must be 10 and the third, 16 bytes
    // on, 30.
    EXPECT_EQ(WordAt(image, byId), 10u);
    EXPECT_EQ(WordAt(image, byId + 16), 30u);
    // The component record: its tables follow its head, its trailing entries follow its tables.
    const std::uint32_t alpha = WordAt(image, byName + 4);
    const std::uint32_t component = WordAt(image, alpha + 0x28);
    EXPECT_EQ(WordAt(image, component + 12), 5u);
    // The head takes 40 bytes and the tables two words, which puts the trailing entries at
    // component + 48.
    EXPECT_EQ(WordAt(image, component + 20), component + 40);
    EXPECT_EQ(WordAt(image, component + 28), component + 48);
    EXPECT_EQ(WordAt(image, component + 32), 2u);
    // The one String input needs four bytes of input buffer.
    EXPECT_EQ(WordAt(image, alpha + 0x18), 4u);
    // Per-level words lead to the arrays of each level.
    const std::uint32_t perLevel = WordAt(image, component + 44);
    const std::uint32_t level1 = WordAt(image, perLevel + 4);
    const std::uint32_t key = WordAt(image, level1 + 4);
    // The path took the second level and then the second array element, which is linear { 0 4 };
    // its last value is the fourth word.
    EXPECT_EQ(WordAt(image, key + 12), 0x40800000u); // 4.0f
    EXPECT_FALSE(boundaries.empty());
    // Neighbours may share an offset, but none may step back.
    for (std::size_t i = 1; i < boundaries.size(); ++i)
        EXPECT_LE(boundaries[i - 1].offset, boundaries[i].offset) << boundaries[i].what;
}

TEST(FxBankWriterTest, RefusedDescriptionsSayWhy)
{
    struct Case {
        const char* description;
        const char* error;
    };
    // Messages about a single place carry its line, counted from 1. Repeated names or ids, missing
    // level values and bad bindings name the fx, id or property instead. Text that ends too early
    // is reported as the unexpected empty word "". Three level bounds such as [ 0 1 2 ] make two
    // levels, so one value is too few.
    const Case cases[] = {
        {"fx A id 1 duration 1 { }", "line 1: the description names no bank"},
        {"bank B\nfx A id 1 duration 1 {", "line 2: unexpected \"\" in fx \"A\""},
        {"bank B\ntype T { property P Colour default 1 }", "line 2: unknown property type \"Colour\""},
        {"bank B\nfx A id 1 duration 1 { }\nfx a id 2 duration 1 { }", "fx \"a\" is described twice (names ignore case)"},
        {"bank B\nfx A id 1 duration 1 { }\nfx C id 1 duration 1 { }", "fx id 1 is used twice"},
        {"bank B\nfx A id 1 duration 1 { component T start 0 end 1 }",
         "line 2: component type \"T\" is not described before its use"},
        {"bank B\ntype T { property P Float default 1 }\nfx A id 1 duration 1 { component T start 0 end 1 { override Q 1 } }",
         "line 3: component type \"T\" has no property \"Q\""},
        {"bank B\ntype T { property P Float perlevel default 1 }\n"
         "fx A id 1 duration 1 { levels L [ 0 1 2 ]\ncomponent T start 0 end 1 { override P levels [ 1 ] } }",
         "property \"P\" of fx \"A\" needs 2 level values"},
        {"bank B\ntype T { property P Float array 2 default [ 1 2 ] }", "line 2: an array with highest index 2 needs 3 values"},
        {"bank B\ntype T { property P Integer default 1.5 }", "line 2: \"1.5\" is not a 32-bit integer"},
        {"bank B\nfx A id 1 duration 1 { input I Float 1 }\nfx C id 2 duration 1 { }\n"
         "type T { property P Float default 1 }\nfx D id 3 duration 1 { component T start 0 end 1 { bind P I } }",
         "fx \"D\" has no input \"I\""},
        {"bank B\ntype T { property C IntegerKeyFrame default { 0 0 }\nproperty W Vector3 default 0 0 0 }\n"
         "fx A id 1 duration 1 { input I Vector3 1 2 3\ncomponent T start 0 end 1 { bind W I\nbind C I } }",
         "property \"C\" of type IntegerKeyFrame cannot be bound to input \"I\" of type Vector3 in fx \"A\""},
        {"bank \"B", "line 1: text without its closing quote"},
        {"bank B\nplatform Win", "line 2: a platform has four characters"},
    };
    for (const Case& entry : cases) {
        std::string error;
        const std::vector<std::uint8_t> image = Write(entry.description, error);
        // Holds for both kinds of refusal, in the parser and in the writer: no partial image comes
        // back.
        EXPECT_TRUE(image.empty()) << entry.description;
        EXPECT_EQ(error, entry.error) << entry.description;
    }
}

TEST(FxBankWriterTest, BankFilesAreWrittenWholeOrNotAtAll)
{
    FileTestSupport::TemporaryFolder folder;
    folder.WriteFile("good.fxbank", "bank Good\nplatform \"PS3 \"\nfx A id 1 duration 1 { }\n");
    // The text ends where the duration's number should stand.
    folder.WriteFile("bad.fxbank", "bank Bad\nfx A id 1 duration\n");
    const std::string output = (folder / "out.fxb").string();
    std::string error;
    ASSERT_TRUE(FxBank::WriteBankFile((folder / "good.fxbank").string(), output, error)) << error;
    std::ifstream written(output, std::ios::binary);
    const std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    ASSERT_GE(image.size(), 96u);
    // The platform's four characters in order, 'P' 0x50, 'S' 0x53, '3' 0x33 and the space 0x20,
    // read as one word with the lowest byte first.
    EXPECT_EQ(WordAt(image, 8), 0x20335350u);

    EXPECT_FALSE(FxBank::WriteBankFile((folder / "bad.fxbank").string(), (folder / "bad.fxb").string(), error));
    EXPECT_NE(error.find("expected a number"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(folder / "bad.fxb"));
    // A missing description fails without removing the output of the earlier success.
    EXPECT_FALSE(FxBank::WriteBankFile((folder / "missing.fxbank").string(), output, error));
    EXPECT_TRUE(std::filesystem::exists(output));
}

} // namespace
} // namespace Kestrum
