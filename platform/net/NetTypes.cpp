/*
 * Converts addresses to and from dotted text. FromString parses into locals through ReadDecimal,
 * which moves the text pointer along, and stores the result only once the whole text has matched.
 */
#include "platform/net/NetTypes.h"

#include <cstdio>
#include <cstdlib>

namespace Kestrum::Net {

namespace {

// Reads a decimal number of at most max; text advances past it.
bool ReadDecimal(const char*& text, std::uint32_t max, std::uint32_t& value)
{
    if (*text < '0' || *text > '9')
        return false;
    std::uint32_t result = 0;
    while (*text >= '0' && *text <= '9') {
        result = result * 10 + static_cast<std::uint32_t>(*text - '0');
        // Testing after each digit also prevents overflow: with max 65535, result never exceeds
        // 655359 before the test.
        if (result > max)
            return false;
        ++text;
    }
    value = result;
    return true;
}

} // namespace

std::string SystemAddress::ToString(const bool withPort, const char delimiter) const
{
    char text[32];
    if (withPort)
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u%c%u", host >> 24, (host >> 16) & 0xFF, (host >> 8) & 0xFF,
                      host & 0xFF, delimiter, static_cast<unsigned>(port));
    else
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u", host >> 24, (host >> 16) & 0xFF, (host >> 8) & 0xFF,
                      host & 0xFF);
    return text;
}

bool SystemAddress::FromString(const char* text)
{
    if (text == nullptr)
        return false;
    std::uint32_t parsedHost = 0;
    for (int part = 0; part < 4; ++part) {
        std::uint32_t value = 0;
        if (!ReadDecimal(text, 255, value))
            return false;
        parsedHost = (parsedHost << 8) | value;
        if (part < 3 && *text++ != '.')
            return false;
    }
    // Text without a port keeps the port the address already has.
    std::uint32_t parsedPort = port;
    if (*text == '|' || *text == ':') {
        ++text;
        if (!ReadDecimal(text, 65535, parsedPort) || parsedPort == 0)
            return false;
    }
    if (*text != '\0')
        return false;
    host = parsedHost;
    port = static_cast<std::uint16_t>(parsedPort);
    return true;
}

} // namespace Kestrum::Net
