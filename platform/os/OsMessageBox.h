#pragma once

namespace Kestrum::OS {

// There is no desktop to show a box on: the text goes to stderr as "<title>: <message>".
void ShowMessageBox(const char* message, const char* title);

} // namespace Kestrum::OS
