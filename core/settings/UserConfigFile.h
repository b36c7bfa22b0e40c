#pragma once

#include "core/text/String.h"

namespace Kestrum {

class IniFile;

// The per-user "gflconfig.ini": the render device keeps the window settings in it and the controls screen the
// rebound keys ("Player.Jump=Space"), both in its "DefaultSection". Every writer loads the file from disk first and
// writes back every section it holds, so no writer drops what another one stored.

// "gflconfig.ini" in the folder; empty for an empty folder.
String GetUserConfigPath(const String& userDirectory);
// The one in the game paths' user folder; empty without game paths or user folder.
String GetUserConfigPath();

// Empties the file and reads it from the full path (duplicate keys allowed, no includes); it then holds a
// "DefaultSection" whether or not the file could be read. False when the path is empty, the file is missing or
// it does not parse.
bool LoadUserConfig(const String& path, IniFile& config);

// The whole file as text: "DefaultSection" first, then the other sections in the order the file had them.
String FormatUserConfig(const IniFile& config);

// Writes FormatUserConfig over the file at the path (its folder made when missing) so that a reader never sees a
// partial file; false, with a message and the old file whole, when it could not be written.
bool SaveUserConfig(const String& path, const IniFile& config);

} // namespace Kestrum
