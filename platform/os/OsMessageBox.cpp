/*
 * Writes the message to stderr and flushes it; a null title or message prints as empty text.
 */
#include "platform/os/OsMessageBox.h"

#include <cstdio>

namespace Kestrum::OS {

void ShowMessageBox(const char* message, const char* title)
{
    std::fprintf(stderr, "%s: %s\n", title ? title : "", message ? message : "");
    std::fflush(stderr);
}

} // namespace Kestrum::OS
