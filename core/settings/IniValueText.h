#pragma once

#include "core/text/String.h"

namespace Kestrum {

// The value part of an ini key line, as read and as written.
//
// Reading (the text after the first "=", already trimmed): a pair of double quotes around the whole text
// is removed; then the escapes \" \\ \n \r \t give a double quote, a backslash, a line feed, a carriage
// return and a tab, and \0 (a zero byte) ends the value. A backslash before any other character drops
// both, a backslash at the very end is dropped, and the byte after a 0xC3 byte is always copied as it is.
String DecodeIniValue(String text);

// The text that DecodeIniValue turns back into the value: backslashes, double quotes, line feeds,
// carriage returns and tabs escaped, and the whole quoted when it would otherwise start or end with
// white space. Only a value holding a 0xC3 byte followed by a line break (not UTF-8) cannot be written
// so that it reads back the same.
String EncodeIniValue(const String& value);

// The text of a key such that the parser reads it back as that key: a key that would make the line a
// comment or a section header ("#" or "[" first) gets a blank in front.
String EncodeIniKey(const String& key);

} // namespace Kestrum
