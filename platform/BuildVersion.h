#pragma once

#include <cstdint>

// The build this executable reports: in network handshakes and search replies, in crash reports and in the
// window title.
#define KESTRUM_BUILD_NUMBER 90538
#define KESTRUM_BUILD_TEXT_OF(number) #number
#define KESTRUM_BUILD_TEXT(number) KESTRUM_BUILD_TEXT_OF(number)
#define KESTRUM_BUILD_NUMBER_TEXT KESTRUM_BUILD_TEXT(KESTRUM_BUILD_NUMBER)

namespace Kestrum {

constexpr std::uint32_t BuildMajorVersion = 0;
constexpr std::uint32_t BuildMinorVersion = 1;
constexpr std::uint32_t BuildNumber = KESTRUM_BUILD_NUMBER;

} // namespace Kestrum
