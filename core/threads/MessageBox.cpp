/*
 * Substitutes text for null arguments, so the platform call receives two non-null strings.
 */
#include "core/threads/MessageBox.h"

#include "platform/os/OsMessageBox.h"

namespace Kestrum {

void ShowMessageBox(const char* message, const char* title)
{
    const bool untitled = !title || title[0] == '\0';
    OS::ShowMessageBox(message ? message : "", untitled ? "Warning" : title);
}

} // namespace Kestrum
