#pragma once

#include <locale.h>

namespace Kestrum {

// The "C" locale, made once. Text to number and number to text use it whatever the process locale is.
locale_t GetCLocale();

} // namespace Kestrum
