/*
 * Takes path texts apart and rebuilds them by scanning characters. CombineAndSimplify ties most of
 * it together: Combine yields one text with only backslashes, SplitSegments cuts it into trimmed
 * names, ResolveDotSegments uses its result list as a stack, and JoinSegments puts the names back
 * behind the leading separators. The functions for directory, file name and extension do not
 * normalise first, so their scans from the end accept both kinds of separator.
 */
#include "core/files/Path.h"

#include "core/text/StringUtils.h"
#include "core/containers/Vector.h"

#include <cstring>

namespace Kestrum {
namespace Path {

namespace {

using SegmentList = Vector<String, MemoryBudgets::Strings>;

bool IsSeparator(char character) { return character == '\\' || character == '/'; }

// The index of the last separator (either kind), NotFound when none.
std::uint32_t FindLastSeparator(const String& path)
{
    const char* const text = path.CStr();
    // The counter stays one above the index, so the unsigned loop can end at 0 without wrapping.
    for (std::uint32_t i = path.GetSize(); i > 0; --i) {
        if (IsSeparator(text[i - 1]))
            return i - 1;
    }
    return String::NotFound;
}

// The index of the last '.' after the last separator, NotFound when none.
std::uint32_t FindExtensionDot(const String& path)
{
    // Meeting a separator first ends the scan, so a dot in a folder name is not taken: "a.b\c" has
    // no extension dot, while "a\b.c.d" gives the one before "d".
    const char* const text = path.CStr();
    for (std::uint32_t i = path.GetSize(); i > 0; --i) {
        if (IsSeparator(text[i - 1]))
            return String::NotFound;
        if (text[i - 1] == '.')
            return i - 1;
    }
    return String::NotFound;
}

// Counts backslashes only, so the path must have been normalised before.
std::uint32_t CountLeadingSeparators(const String& path)
{
    std::uint32_t count = 0;
    while (count < path.GetSize() && path[count] == '\\')
        ++count;
    return count;
}

// The segments between separators from position start, each trimmed of white space (so that no later
// trim of a piece of the result changes it, nor turns a segment into "." or ".."); empty ones are left out.
SegmentList SplitSegments(const String& path, std::uint32_t start)
{
    SegmentList segments;
    const char* const text = path.CStr();
    const std::uint32_t size = path.GetSize();
    std::uint32_t segmentStart = start;
    // Running up to size itself closes the last segment even when no separator follows it.
    for (std::uint32_t i = start; i <= size; ++i) {
        if (i < size && text[i] != '\\')
            continue;
        const String segment = TrimWhiteSpace(text + segmentStart, text + i);
        if (!segment.IsEmpty())
            segments.PushBack(segment);
        segmentStart = i + 1;
    }
    return segments;
}

// Applies "." and ".." segments. A ".." may not end the path, remove the first segment of a path
// without a root, or climb above the root.
bool ResolveDotSegments(const SegmentList& segments, bool hasRoot, SegmentList& resolved)
{
    for (std::uint32_t i = 0; i < segments.GetSize(); ++i) {
        const String& segment = segments[i];
        if (segment == ".")
            continue;
        if (segment != "..") {
            resolved.PushBack(segment);
            continue;
        }
        const bool isLast = i + 1 == segments.GetSize();
        // A rooted path may lose its only name, a relative one may not: "\a\..\b" becomes "\b",
        // but "a\..\b" fails because just one name is kept when ".." arrives. "a\b\..\c" has two
        // and becomes "a\c".
        const std::uint32_t minimumKept = hasRoot ? 1u : 2u;
        if (isLast || resolved.GetSize() < minimumKept)
            return false;
        resolved.PopBack();
    }
    return true;
}

String JoinSegments(const SegmentList& segments)
{
    String joined;
    for (std::uint32_t i = 0; i < segments.GetSize(); ++i) {
        if (i > 0)
            joined.Append("\\");
        joined.Append(segments[i]);
    }
    return joined;
}

} // namespace

bool IsSimplifiedRelativePath(const String& path)
{
    const char* const text = path.CStr();
    const std::uint32_t size = path.GetSize();
    std::uint32_t segmentStart = 0;
    for (std::uint32_t i = 0; i <= size; ++i) {
        // The end counts as a separator, so the last name is checked like the others and an empty
        // path fails as one empty segment.
        const char c = i < size ? text[i] : '\\';
        if (c == '/' || c == ':')
            return false;
        if (c != '\\')
            continue;
        const std::uint32_t length = i - segmentStart;
        // The length test must come first: for an empty segment at the start, text[i - 1] would
        // lie before the text.
        if (length == 0 || IsWhiteSpace(text[segmentStart]) || IsWhiteSpace(text[i - 1]))
            return false;
        if (text[segmentStart] == '.' && (length == 1 || (length == 2 && text[segmentStart + 1] == '.')))
            return false;
        segmentStart = i + 1;
    }
    return true;
}

const String& GetDirectorySeparator()
{
    // Built on the first call, so it is ready even for code that runs during static
    // initialisation.
    static const String separator("\\");
    return separator;
}

const String& GetAltDirectorySeparator()
{
    static const String separator("/");
    return separator;
}

String Normalize(const String& path)
{
    const String trimmed = TrimWhiteSpace(path);
    if (trimmed.Find('/') == String::NotFound)
        return trimmed;
    return trimmed.ReplaceAll(GetAltDirectorySeparator(), GetDirectorySeparator());
}

bool IsRooted(const String& path)
{
    const char* const text = path.CStr();
    std::uint32_t first = 0;
    while (first < path.GetSize() && IsWhiteSpace(text[first]))
        ++first;
    if (first < path.GetSize() && IsSeparator(text[first]))
        return true;
    // A separator before the colon puts the colon inside a later name: "C:\x" is rooted, "a\b:c"
    // is not.
    for (std::uint32_t i = 0; i < path.GetSize(); ++i) {
        if (IsSeparator(text[i]))
            return false;
        if (text[i] == ':')
            return true;
    }
    return false;
}

String Combine(const String& a, const String& b)
{
    const String first = Normalize(a);
    const String second = Normalize(b);
    if (first.IsEmpty() || IsRooted(second))
        return second;
    if (first.EndsWith(GetDirectorySeparator()))
        return first + second;
    // An empty b still adds the separator, so "a" and "" give "a\".
    return first + GetDirectorySeparator() + second;
}

bool CombineAndSimplify(const String& base, const String& relative, String& out)
{
    // Such a path would come out of the steps below unchanged, so the splitting and joining are
    // skipped. An empty relative path does not pass the check and takes the long way.
    if (base.IsEmpty() && IsSimplifiedRelativePath(relative)) {
        out = relative;
        return true;
    }
    const String normalizedBase = Normalize(base);
    const String combined = Combine(normalizedBase, relative);
    const std::uint32_t leadingSeparators = CountLeadingSeparators(combined);
    // A path made of leading separators alone does not count as ending with one, since those are
    // already kept as the root.
    const bool endsWithSeparator = combined.GetSize() > leadingSeparators && combined.EndsWith(GetDirectorySeparator());

    SegmentList resolved;
    if (!ResolveDotSegments(SplitSegments(combined, leadingSeparators), leadingSeparators > 0, resolved))
        return false;

    String simplified = combined.Substring(0, leadingSeparators) + JoinSegments(resolved);
    // When no name is left the separator is not put back, or ".\" would turn into the rooted "\".
    if (endsWithSeparator && !resolved.IsEmpty())
        simplified.Append("\\");

    const bool baseIsRelative = !normalizedBase.IsEmpty() && !IsSeparator(normalizedBase[0]);
    const bool isNetworkPath = leadingSeparators >= 2;
    // A relative base gives a rooted result only when Combine dropped it for a rooted second path.
    // Base "a" with "\b" therefore gives "b", while a second path starting with two backslashes
    // keeps both.
    if (leadingSeparators > 0 && baseIsRelative && !isNetworkPath)
        simplified = simplified.Substring(1);
    out = simplified;
    return true;
}

String GetDirectoryName(const String& path)
{
    const std::uint32_t separator = FindLastSeparator(path);
    // A trailing separator is itself the last one, so "a\b\" gives "a\b"; "\a" gives an empty
    // text.
    return separator == String::NotFound ? String() : path.Substring(0, separator);
}

String GetFileName(const String& path)
{
    const std::uint32_t separator = FindLastSeparator(path);
    return separator == String::NotFound ? path : path.Substring(separator + 1);
}

String GetExtension(const String& path)
{
    const std::uint32_t dot = FindExtensionDot(path);
    // A name that starts with its only dot is all extension: ".cfg" gives ".cfg", and
    // GetPathWithoutExtension leaves nothing of it.
    return dot == String::NotFound ? String() : path.Substring(dot);
}

String GetPathWithoutExtension(const String& path)
{
    const std::uint32_t dot = FindExtensionDot(path);
    return dot == String::NotFound ? path : path.Substring(0, dot);
}

String GetFileNameWithoutExtension(const String& path) { return GetPathWithoutExtension(GetFileName(path)); }

} // namespace Path
} // namespace Kestrum
