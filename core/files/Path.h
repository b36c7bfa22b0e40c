#pragma once

#include "core/text/String.h"

namespace Kestrum {

// Functions on path texts. Engine paths use "\\" between folders; "/" is accepted on input and turned
// into "\\" by Normalize. None of them touches the disk.
namespace Path {

// "\\"
const String& GetDirectorySeparator();
// "/"
const String& GetAltDirectorySeparator();

// White space trimmed at both ends and every "/" replaced by "\\"; nothing else changes.
String Normalize(const String& path);

// True when the first character that is not white space is a separator, or when the path holds a ':'
// with no separator before it (a drive letter).
bool IsRooted(const String& path);

// Both normalised; b alone when a is empty or b is rooted, else a and b joined by one separator.
String Combine(const String& a, const String& b);

// Combines base and relative, trims white space from each segment (dropping segments left empty), then
// removes every "." segment and every ".." segment together with the segment before it, so simplifying
// or normalising the result again changes nothing. Only whole segments count: "a..b" and "..." are names. Fails (out untouched) when a
// ".." would remove the first segment of a relative path, climb above the root of a rooted one, or ends
// the path. When the result is rooted but the base was a non-empty relative path, the leading "\\" is
// dropped unless it starts a network path ("\\\\").
bool CombineAndSimplify(const String& base, const String& relative, String& out);

// True when normalising the path or simplifying it alone gives it back unchanged: a relative path of names
// joined by single "\\", none of them ".", "..", empty or edged with white space, and no ':' or '/'.
bool IsSimplifiedRelativePath(const String& path);

// The text before the last separator (either kind); "" when there is none.
String GetDirectoryName(const String& path);
// The text after the last separator; the whole path when there is none.
String GetFileName(const String& path);
// From the last '.' of the last segment to the end, dot included; "" when that segment has no dot.
String GetExtension(const String& path);
// The path cut before the last '.' of its last segment; the whole path when that segment has none.
String GetPathWithoutExtension(const String& path);
// The file name cut before its last '.'.
String GetFileNameWithoutExtension(const String& path);

} // namespace Path
} // namespace Kestrum
