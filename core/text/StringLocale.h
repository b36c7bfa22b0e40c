#pragma once

#include <locale.h>

namespace Kestrum {

// The "C" locale, made once. Text to number and number to text use it whatever the process locale is.
locale_t GetCLocale();

// White space as the "C" locale's isspace has it.
inline bool IsCSpace(const char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace Kestrum
