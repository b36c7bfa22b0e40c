/*
 * Checks the text rules of Path: separators, trimming, rooted paths, joining, resolving of dot
 * segments and splitting into parts. Apart from the separator check, the tests walk tables of
 * literal inputs and expected results and stream the inputs into their failure messages.
 * CombineAndSimplify reports failure by its return value and must then leave its output string
 * alone; a null expectation in a table stands for that. The tests share no state.
 */
#include "core/files/Path.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum {
namespace {

struct TextCase {
    const char* input;
    const char* expected;
};

TEST(PathTest, SeparatorsAreBackslashAndSlash)
{
    EXPECT_EQ(Path::GetDirectorySeparator(), "\\");
    EXPECT_EQ(Path::GetAltDirectorySeparator(), "/");
}

TEST(PathTest, NormalizeTrimsAndTurnsSlashesOnly)
{
    // Only the two ends are trimmed, form feed included. Letter case and dot segments stay as they
    // are, so "..\x/./y" just has its slashes turned.
    const TextCase cases[] = {
        {"a/b/c", "a\\b\\c"},
        {"  a/B\\c.TXT \t\r\n", "a\\B\\c.TXT"},
        {"..\\x/./y", "..\\x\\.\\y"},
        {"/", "\\"},
        {" \f", ""},
        {"", ""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(Path::Normalize(c.input), c.expected) << "input: " << c.input;
}

TEST(PathTest, IsRootedBySeparatorOrDriveColon)
{
    // Leading white space is skipped before the first character is judged. A colon counts in "a:b"
    // but not in "a\b:c", where a separator comes before it.
    const struct {
        const char* path;
        bool rooted;
    } cases[] = {
        {"\\a", true},        {"/a", true},   {"  \\a", true}, {"\t\n/a", true}, {"a:b", true},
        {"C:\\a", true},      {"a\\b:c", false}, {"a/b:c", false}, {"a\\b", false},  {"", false},
        {"   ", false},       {"x y\\z", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Path::IsRooted(c.path), c.rooted) << "path: '" << c.path << "'";
}

TEST(PathTest, CombineJoinsWithOneSeparatorUnlessSecondIsRooted)
{
    // "C:\a" and "C:\a\" both give "C:\a\b", as a separator is added only where the first part
    // lacks one. An empty first part adds none, but an empty second part still does: "a" with ""
    // gives "a\". Both parts are normalised on the way.
    const struct {
        const char* a;
        const char* b;
        const char* expected;
    } cases[] = {
        {"C:\\a", "b", "C:\\a\\b"},
        {"C:\\a\\", "b", "C:\\a\\b"},
        {"C:/a/", "b/c", "C:\\a\\b\\c"},
        {"C:\\a", "D:\\b", "D:\\b"},
        {"C:\\a", "\\b", "\\b"},
        {"", "b", "b"},
        {" a ", " b ", "a\\b"},
        {"a", "", "a\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Path::Combine(c.a, c.b), c.expected) << c.a << " + " << c.b;
}

struct SimplifyCase {
    const char* base;
    const char* relative;
    const char* expected; // null: the simplification fails
};

TEST(PathTest, CombineAndSimplifyResolvesWholeDotSegments)
{
    // A parent reference removes the segment before it, except the first segment of an unrooted
    // path: "a\b\..\c" gives "a\c", while "file.\..\x" fails. Under a leading separator that
    // segment can go, so "\work" with "..\x" gives "\x".
    const SimplifyCase cases[] = {
        {"C:\\a\\b", "..\\c", "C:\\a\\c"},
        {"C:\\a", ".\\c", "C:\\a\\c"},
        {"C:\\a\\b\\c", "..\\..\\d", "C:\\a\\d"},
        {"", "a\\b\\..\\c", "a\\c"},
        {"", ".\\", ""},
        {"", "a\\.\\b\\.\\c", "a\\b\\c"},
        {"", "a\\b\\", "a\\b\\"},
        {"\\work\\game", "..\\x", "\\work\\x"},
        {"\\work", "..\\x", "\\x"},
        {"", "\\\\server\\share\\..\\x", "\\\\server\\x"},
        // Names holding dots are names, not parent or current folder references.
        {"", "a..b\\c", "a..b\\c"},
        {"", "x\\...\\y", "x\\...\\y"},
        {"", "..a\\b", "..a\\b"},
        {"", "a.\\b", "a.\\b"},
        {"", "file.\\..\\x", nullptr},
        {"C:\\a", "b..\\c", "C:\\a\\b..\\c"},
        {"", "a//b", "a\\b"},
        // A rooted relative path under a relative base loses its leading separator, unless it is a
        // network path.
        {"base", "\\x", "x"},
        {"base", "\\\\server\\x", "\\\\server\\x"},
    };
    for (const SimplifyCase& c : cases) {
        // The marker text shows whether a failed call wrote to its output. A successful call must
        // replace it, even by the empty string that ".\" gives.
        String out("untouched");
        const bool simplified = Path::CombineAndSimplify(c.base, c.relative, out);
        if (c.expected) {
            EXPECT_TRUE(simplified) << c.base << " + " << c.relative;
            EXPECT_EQ(out, c.expected) << c.base << " + " << c.relative;
        } else {
            EXPECT_FALSE(simplified) << c.base << " + " << c.relative << " gave " << out.CStr();
            EXPECT_EQ(out, "untouched");
        }
    }
}

TEST(PathTest, CombineAndSimplifyFailsWhenParentReferencesClimbOut)
{
    // A path that ends in a parent reference fails too, even where a segment is left to remove, as
    // in "a\b\..". Names after the climb do not make up for it, as in "a\b\..\..\..\c".
    const SimplifyCase cases[] = {
        {"C:\\", "..\\x", nullptr},
        {"", "a\\..\\x", nullptr},
        {"", "..\\x", nullptr},
        {"", "..", nullptr},
        {"", "a\\b\\..", nullptr},
        {"", "a\\b\\..\\", nullptr},
        {"", "\\..\\x", nullptr},
        {"\\work", "..\\..\\x", nullptr},
        {"", "levels\\..\\..\\etc\\passwd", nullptr},
        {"", "a\\b\\..\\..\\..\\c", nullptr},
        {"", "./../x", nullptr},
    };
    for (const SimplifyCase& c : cases) {
        String out("untouched");
        EXPECT_FALSE(Path::CombineAndSimplify(c.base, c.relative, out)) << c.base << " + " << c.relative;
        EXPECT_EQ(out, "untouched");
    }
}

// White space at segment ends is trimmed before dot segments are resolved: a segment of a line feed and
// ".." is a parent reference, and no result changes when it is normalised or simplified again.
TEST(PathTest, CombineAndSimplifyTrimsSegmentsFirstSoItsResultIsStable)
{
    const SimplifyCase cases[] = {
        {"", "x\\..\\\n..\\y", nullptr},
        {"", "a\\b\\\n..\\c", "a\\c"},
        {"", "a\\b\\ ..\t\\c", "a\\c"},
        {"", "a\\ . \\b", "a\\b"},
        {"", "a\\ \\b", "a\\b"},
        {"", " a \\ b ", "a\\b"},
        {"base", "\\ x", "x"},
        {"\\work\\cfg ", "\t..\\ x.ini", "\\work\\x.ini"},
        {"C:\\a", "b\\\f..\\..\\c", "C:\\c"},
    };
    for (const SimplifyCase& c : cases) {
        String out("untouched");
        const bool simplified = Path::CombineAndSimplify(c.base, c.relative, out);
        if (!c.expected) {
            EXPECT_FALSE(simplified) << c.base << " + " << c.relative << " gave " << out.CStr();
            continue;
        }
        ASSERT_TRUE(simplified) << c.base << " + " << c.relative;
        EXPECT_EQ(out, c.expected) << c.base << " + " << c.relative;
        // A second pass that changed the text would mean that one path has several simplified
        // spellings.
        String again;
        ASSERT_TRUE(Path::CombineAndSimplify(String(), out, again)) << out.CStr();
        EXPECT_EQ(again, out);
        EXPECT_EQ(Path::Normalize(out), out);
        // The file name starts in the middle of the path, so trimming the whole path would not
        // reveal white space at its front.
        EXPECT_EQ(Path::Normalize(Path::GetFileName(out)), Path::GetFileName(out));
    }
}

// A path already in simplified form is recognised without splitting it; whatever is recognised comes back
// unchanged from the full simplification (with a base, which always takes the full way).
TEST(PathTest, SimplifiedRelativePathsAreRecognised)
{
    const struct {
        const char* path;
        bool simplified;
    } cases[] = {
        {"Levels\\Props\\Crate.quen", true},
        {"a", true},
        {"a b\\c.d", true},
        {"a..b\\...\\.x", true},
        {"", false},
        {"\\a", false},
        {"a\\", false},
        {"a\\\\b", false},
        {"a/b", false},
        {"C:a", false},
        {".\\a", false},
        {"a\\..\\b", false},
        {"a\\.", false},
        {" a", false},
        {"a\\ b", false},
        {"a\t\\b", false},
        {"a\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Path::IsSimplifiedRelativePath(c.path), c.simplified) << c.path;
        if (!c.simplified)
            continue;
        String out;
        ASSERT_TRUE(Path::CombineAndSimplify(String("base"), c.path, out)) << c.path;
        EXPECT_EQ(out, String("base\\") + c.path);
        ASSERT_TRUE(Path::CombineAndSimplify(String(), c.path, out)) << c.path;
        EXPECT_EQ(out, c.path);
    }
}

TEST(PathTest, PartsOfAPath)
{
    // The parts are cut from the text as given, so "a/b" keeps its slash. The extension starts at
    // the last dot of the file name: "x.y\z" has none, "c.tar.gz" has ".gz", and ".hidden" is all
    // extension with an empty name before it.
    const struct {
        const char* path;
        const char* directory;
        const char* fileName;
        const char* extension;
        const char* withoutExtension;
        const char* fileNameWithoutExtension;
    } cases[] = {
        {"x\\y.Z", "x", "y.Z", ".Z", "x\\y", "y"},
        {"x.y\\z", "x.y", "z", "", "x.y\\z", "z"},
        {"a/b\\c.tar.gz", "a/b", "c.tar.gz", ".gz", "a/b\\c.tar", "c.tar"},
        {"name", "", "name", "", "name", "name"},
        {"dir\\", "dir", "", "", "dir\\", ""},
        {".hidden", "", ".hidden", ".hidden", "", ""},
        {"C:\\a\\b.", "C:\\a", "b.", ".", "C:\\a\\b", "b"},
        {"", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Path::GetDirectoryName(c.path), c.directory) << c.path;
        EXPECT_EQ(Path::GetFileName(c.path), c.fileName) << c.path;
        EXPECT_EQ(Path::GetExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(Path::GetPathWithoutExtension(c.path), c.withoutExtension) << c.path;
        EXPECT_EQ(Path::GetFileNameWithoutExtension(c.path), c.fileNameWithoutExtension) << c.path;
    }
}

} // namespace
} // namespace Kestrum
