#pragma once

#include <string>

namespace Kestrum::OS {

// The login name of the user running the process: the password database's entry for the effective user,
// else $USER, else $LOGNAME. False when none is known.
bool GetLoginName(std::string& name);

} // namespace Kestrum::OS
