#pragma once

namespace Kestrum {

// Shows a warning to the user; a null or empty title reads "Warning". Here the text goes to stderr
// as "<title>: <message>".
void ShowMessageBox(const char* message, const char* title);

} // namespace Kestrum
