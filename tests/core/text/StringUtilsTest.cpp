/*
 * Checks trimming, comma splitting and table parsing on Kestrum strings, mostly through tables of
 * input text and expected result. Results held in Kestrum containers go through ToStd into
 * standard ones, so that the whole content is compared in one step. The split and parse tests put
 * an entry into the output container first: success has to replace it, failure has to leave it as
 * it was.
 */
#include "core/text/StringUtils.h"

#include <gtest/gtest.h>

#include <cstring>

#include <map>
#include <string>
#include <vector>

using Kestrum::String;

namespace {

using StringVector = Kestrum::Vector<String, Kestrum::MemoryBudgets::Strings>;
using StringTable = Kestrum::HashTable<String, String, Kestrum::MemoryBudgets::Strings>;

std::vector<std::string> ToStd(const StringVector& pieces)
{
    // Pieces keep their order, so a swapped pair of pieces fails the comparison too.
    std::vector<std::string> result;
    for (const String& piece : pieces)
        result.emplace_back(piece.CStr());
    return result;
}

std::map<std::string, std::string> ToStd(const StringTable& table)
{
    // The sorted map makes the comparison independent of the order in which the hash table is
    // walked.
    std::map<std::string, std::string> result;
    for (const auto& node : table)
        result.emplace(node.key.CStr(), node.value.CStr());
    return result;
}

TEST(StringTrim, RemovesOuterWhiteSpaceOnly)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // The vertical tab is not trimmed, as "\vv\v" comes back whole, and the bytes of a multi-byte
    // character at the edges of the text must survive.
    const Case cases[] = {
        {"  a b  ", "a b"}, {"\t\r\n\fx\f\n\r\t", "x"}, {" \t\r\n\f ", ""}, {"", ""},
        {"none", "none"},   {"\vv\v", "\vv\v"},      {" \xC3\xA9 ", "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(Kestrum::TrimWhiteSpace(String(c.text)).CStr(), c.expected) << '"' << c.text << '"';
        // The byte-range forms see only the range: here the text without its first and last byte.
        const std::size_t size = std::strlen(c.text);
        // With fewer than two bytes, the unsigned size - 2 below would wrap to a huge length.
        if (size < 2)
            continue;
        const String inner(c.text + 1, static_cast<std::uint32_t>(size - 2));
        const char* begin = c.text + 1;
        // The end is exclusive. For "  a b  " with 7 bytes the range covers indexes 1 to 5, " a b
        // ", which trims to "a b".
        const char* end = c.text + size - 1;
        Kestrum::TrimWhiteSpaceRange(begin, end);
        // TrimWhiteSpaceRange moves both pointers, so the length has to be taken after the call.
        EXPECT_EQ(String(begin, static_cast<std::uint32_t>(end - begin)), Kestrum::TrimWhiteSpace(inner)) << c.text;
        EXPECT_EQ(Kestrum::TrimWhiteSpace(c.text + 1, c.text + size - 1), Kestrum::TrimWhiteSpace(inner)) << c.text;
    }
}

TEST(StringSplit, SplitsAtCommasOutsideParentheses)
{
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    // Empty pieces are dropped without failing: " x ,, y ," yields two pieces and " , " none.
    const Case cases[] = {
        {"a, (b, c), d", {"a", "(b, c)", "d"}},
        {"one", {"one"}},
        {" x ,, y ,", {"x", "y"}},
        {"", {}},
        {" , ", {}},
        {"f(a, (b, c)), g()", {"f(a, (b, c))", "g()"}},
    };
    for (const Case& c : cases) {
        StringVector pieces;
        pieces.PushBack(String("stale"));
        EXPECT_TRUE(Kestrum::SplitString(String(c.text), pieces)) << c.text;
        EXPECT_EQ(ToStd(pieces), c.pieces) << c.text;
    }
}

TEST(StringSplit, UnbalancedParenthesesFailAndKeepTheList)
{
    // ")(" has as many closing as opening parentheses but closes first, so comparing the totals
    // alone would not catch it.
    for (const char* text : {"a), b", "(a, b", "a, (b, (c)", ")(", "a)"}) {
        StringVector pieces;
        pieces.PushBack(String("kept"));
        EXPECT_FALSE(Kestrum::SplitString(String(text), pieces)) << text;
        EXPECT_EQ(ToStd(pieces), std::vector<std::string>{"kept"}) << text;
    }
}

TEST(StringParseTable, ParsesPairs)
{
    struct Case {
        const char* text;
        std::map<std::string, std::string> pairs;
    };
    // Quotes and nested parentheses both protect commas inside a value, but quotes are removed
    // while parentheses stay part of the value. Empty text is a valid empty table, unlike "()" in
    // the next test.
    const Case cases[] = {
        {"(a=1, b = two)", {{"a", "1"}, {"b", "two"}}},
        {"  \t(key = \"x, y = z\")  \n", {{"key", "x, y = z"}}},
        {"(colour = (1, 0.5, 0), name = n)", {{"colour", "(1, 0.5, 0)"}, {"name", "n"}}},
        {"(a = 1, a = 2)", {{"a", "1"}}},  // the first value stays
        {"(empty = )", {{"empty", ""}}},
        {"(\"quoted key\" = v)", {{"quoted key", "v"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        StringTable table;
        table.Insert(String("stale"), String("entry"));
        EXPECT_TRUE(Kestrum::ParseTable(String(c.text), table)) << c.text;
        EXPECT_EQ(ToStd(table), c.pairs) << c.text;
    }
}

TEST(StringParseTable, MalformedTextFailsAndKeepsTheTable)
{
    const char* const cases[] = {
        "x(a = 1)",          // a letter before the opening parenthesis
        "()",                // the first key is empty
        "(a = 1,)",          // an empty key after a comma
        "( = 1)",            // an empty key
        "(a = \"open)",      // quote left open
        "(a = (1, 2",        // nesting never closed
        "no parenthesis at all",
        "(a = 1) x",         // text after the closing parenthesis
        "(a = \xC3\xA9)",    // not ASCII
    };
    // In texts such as "(a = 1,)" and "(a = 1) x" a good pair comes before the error, so the check
    // below also shows that no early pair reaches the table.
    for (const char* text : cases) {
        StringTable table;
        table.Insert(String("kept"), String("value"));
        EXPECT_FALSE(Kestrum::ParseTable(String(text), table)) << text;
        // The parentheses around the expected map keep the preprocessor from splitting the macro
        // argument at the comma inside the braces.
        EXPECT_EQ(ToStd(table), (std::map<std::string, std::string>{{"kept", "value"}})) << text;
    }
}

} // namespace
