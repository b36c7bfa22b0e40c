/*
 * Carries a failure from the place that notices it to one process-wide handler and turns its
 * record into English text on request. A raiser fills an ErrorInfo and calls RaiseError, which
 * passes it on synchronously; no text is built until GetMessage is called on the record.
 * GetMessage picks the text by category first and code second, so the meaning of number1, number2,
 * text1 and text2 depends on both. A raiser and its GetMessage branch must therefore agree on
 * which field holds what.
 */
#include "fx/runtime/Errors.h"

#include "fx/runtime/Component.h"
#include "fx/runtime/FxInstance.h"

#include <cstdarg>
#include <cstdio>

namespace Lumora {

namespace {

DefaultErrorHandler g_defaultErrorHandler;
// Starts at the default handler, so errors raised before SetErrorHandler is called are dropped
// quietly.
ErrorHandler* g_errorHandler = &g_defaultErrorHandler;

constexpr const char* UnknownText = "<unknown>";

// Keeps null away from %s, where it would be undefined behaviour.
const char* OrUnknown(const char* text)
{
    return text != nullptr ? text : UnknownText;
}

// Hands known straight back, so that a GetMessage branch can format and return its result in one
// statement. With a null buffer or a size of zero nothing is written, yet the result still tells
// whether the record is known.
bool Format(char* buffer, std::size_t bufferSize, bool known, const char* format, ...)
{
    if (buffer != nullptr && bufferSize > 0) {
        va_list arguments;
        va_start(arguments, format);
        // Longer text is cut to bufferSize - 1 characters, which leaves room for the NUL.
        std::vsnprintf(buffer, bufferSize, format, arguments);
        va_end(arguments);
    }
    return known;
}

} // namespace

bool DefaultErrorHandler::HandleError(const ErrorInfo&)
{
    return true;
}

void SetErrorHandler(ErrorHandler* handler)
{
    g_errorHandler = handler;
}

ErrorHandler* GetErrorHandler()
{
    return g_errorHandler;
}

void RaiseError(const ErrorInfo& error)
{
    // A null handler drops the error. A handler that wants to keep the error must copy it, because
    // the record lives on the raiser's stack and is gone after the call.
    if (g_errorHandler != nullptr)
        g_errorHandler->HandleError(error);
}

// Puts the type asked for in number1 and the type found in number2, while the PropertyWrongType
// message names them the other way round. Reading an Integer property as Float gives asked 4 and
// actual 0, and the text says "of type Integer as type Float".
void RaisePropertyError(const std::int32_t code, const Component* const component, const char* const name,
                        const std::int32_t asked, const std::int32_t actual)
{
    ErrorInfo error;
    error.category = ErrorCategory::ComponentProperties;
    error.code = code;
    error.component = component;
    error.text1 = name;
    error.number1 = asked;
    error.number2 = actual;
    RaiseError(error);
}

const char* GetPropertyTypeName(std::int32_t typeCode)
{
    // The position in the table is the type code, so a name inserted in the middle would shift the
    // later ones: 4 is Float, 13 FixedFunction and 14 Vector4.
    static constexpr const char* Names[] = {
        "Integer", "IntegerRange", "IntegerArray", "IntegerKeyFrame", "Float",         "FloatRange",
        "FloatArray", "FloatKeyFrame", "String", "StringArray",  "Vector3", "Vector3Range",
        "Vector3Array", "FixedFunction", "Vector4",
    };
    // The table size is cast to a signed type so that both tests compare signed values; -1 and 15
    // are turned away before the table is indexed.
    if (typeCode < 0 || typeCode >= static_cast<std::int32_t>(sizeof(Names) / sizeof(Names[0])))
        return "Unknown";
    return Names[typeCode];
}

const char* GetPlatformName(std::uint32_t platformCode)
{
    // Each code is four ASCII characters with the first in the lowest byte: in 0x32336E57, 0x57 is
    // W, 0x6E is n, 0x33 is 3 and 0x32 is 2.
    switch (platformCode) {
    case 0x32336E57u: // "Wn32"
        return "Win32";
    case 0x30363358u: // "X360"
        return "Xbox360";
    case 0x20335350u: // "PS3 "
        return "PS3";
    case 0x20696957u: // "Wii "
        return "Wii";
    default:
        return UnknownText;
    }
}

bool ErrorInfo::GetMessage(char* buffer, std::size_t bufferSize) const
{
    // The result is false even though the buffer receives a readable sentence, so callers can tell
    // a generic text from a specific one.
    const auto unknown = [&](const char* text) { return Format(buffer, bufferSize, false, "%s", text); };
    // The code alone does not choose the text: code 1 is a failed allocation in four categories,
    // each with its own sentence and the byte count in number1.
    switch (category) {
    case ErrorCategory::Preview:
        switch (code) {
        case 1:
            return Format(buffer, bufferSize, true, "Preview system could not allocate %d bytes of memory.", number1);
        case 2:
            return Format(buffer, bufferSize, true, "Unrecognizable handshake when connecting to Preview system.");
        case 6:
            return Format(buffer, bufferSize, true,
                          "Attempted connection to Preview system using version %d.  System is currently at version %d.",
                          number1, number2);
        case 22:
            // Both numbers are unsigned values kept in signed fields. The casts give %X and %u the
            // type they expect, so a size above 2147483647 does not print as negative.
            return Format(buffer, bufferSize, true,
                          "Preview message of type 0x%08X with %u payload bytes refused; the connection is closed.",
                          static_cast<unsigned>(number1), static_cast<unsigned>(number2));
        case 23:
            return Format(buffer, bufferSize, true,
                          "Preview bank \"%s\" refused: \"%s\" names a file outside the game folders.", OrUnknown(text1),
                          OrUnknown(text2));
        default:
            return unknown("Unknown failure while using Preview.");
        }
    case ErrorCategory::ManagerCreation:
        if (code == 1)
            return Format(buffer, bufferSize, true, "System could not allocate %d bytes of memory for a new Manager.",
                          number1);
        return unknown("Unknown failure while creating a Manager.");
    case ErrorCategory::BankLoading:
        switch (code) {
        // Code 0 has no name in ErrorCode but shares the text of ReadPastEnd.
        case 0:
        case 3:
            return Format(buffer, bufferSize, true, "Attempted to read past end of file when loading a Bank.");
        case 1:
            return Format(buffer, bufferSize, true, "System could not allocate %d bytes of memory for loading a Bank.",
                          number1);
        case 4:
            // number1 is what the bank holds and number2 what the runtime expects; the platform
            // and version cases below keep this order.
            return Format(buffer, bufferSize, true, "Attempted to load Bank with a type id of 0x%x, expected 0x%x.",
                          static_cast<unsigned>(number1), static_cast<unsigned>(number2));
        case 5:
            return Format(buffer, bufferSize, true,
                          "Attempted to load Bank packed for platform of %s while running on platform %s.",
                          GetPlatformName(static_cast<std::uint32_t>(number1)),
                          GetPlatformName(static_cast<std::uint32_t>(number2)));
        case 6:
            return Format(buffer, bufferSize, true, "Attempted to load Bank of version %d, can only read version %d.",
                          number1, number2);
        case 7:
            return Format(buffer, bufferSize, true, "Bank failed consistency check.");
        default:
            return unknown("Unknown failure while loading a Bank.");
        }
    case ErrorCategory::BankUse:
        switch (code) {
        case 7:
            return Format(buffer, bufferSize, true, "Inconsistent bank data found while using bank \"%s\".",
                          OrUnknown(text1));
        case 8:
            return Format(buffer, bufferSize, true, "Attempted to use bank \"%s\" which was not loaded.",
                          OrUnknown(text1));
        case 9:
            return Format(buffer, bufferSize, true,
                          "Attempted to access bank index %d.  Manager has only %d banks loaded.", number1, number2);
        case 11:
            // The sentence needs the bank's name. Without it the record counts as unknown and the
            // result is false, although the code is a listed one.
            if (text1 != nullptr)
                return Format(buffer, bufferSize, true,
                              "Attempted to access Fx index %d in bank \"%s\".  Bank has only %d Fx.", number1, text1,
                              number2);
            return unknown("Unknown failure.");
        default:
            return unknown("Inconsistent bank data found while using an unknown bank.");
        }
    case ErrorCategory::FxInformation:
        if (code == 10) {
            // text2 is the name of the Fx and text1 that of the bank. When text2 is null, the
            // sentence shows number1 as the id instead.
            if (text2 != nullptr)
                return Format(buffer, bufferSize, true,
                              "Attempted to get information about a non-existant fx, \"%s\", from bank \"%s\".", text2,
                              OrUnknown(text1));
            return Format(buffer, bufferSize, true,
                          "Attempted to get information about a non-existant fx, id %d, from bank \"%s\".", number1,
                          OrUnknown(text1));
        }
        return Format(buffer, bufferSize, false, "Failed to get information about an unknown fx from bank \"%s\".",
                      OrUnknown(text1));
    case ErrorCategory::FxCreation:
        switch (code) {
        case 1:
            return Format(buffer, bufferSize, true,
                          "System could not allocate %d bytes of memory for spawning an Fx.", number1);
        case 8:
            return Format(buffer, bufferSize, true, "Attempted to spawn Fx \"%s\" from unloaded bank \"%s\".",
                          OrUnknown(text2), OrUnknown(text1));
        case 10:
            // Here a null text1 selects the wording for a search that was not tied to one bank.
            if (text1 != nullptr)
                return Format(buffer, bufferSize, true, "Fx \"%s\" could not be found in bank \"%s\".",
                              OrUnknown(text2), text1);
            return Format(buffer, bufferSize, true, "Fx \"%s\" could not be found in any bank.", OrUnknown(text2));
        default:
            return unknown("Unknown failure while creating an Fx.");
        }
    case ErrorCategory::FxUse:
        // These codes report an invalid handle and their texts need no name from it, so they are
        // handled before the instance is looked at. Other codes break out to the second switch,
        // whose texts call instance->GetName() and so need the null test in between.
        switch (code) {
        case 18:
            return Format(buffer, bufferSize, true, "Called Play on an invalid FxInstance.");
        case 19:
            return Format(buffer, bufferSize, true, "Called Pause on an invalid FxInstance.");
        case 20:
            return Format(buffer, bufferSize, true, "Attempting to listen to an invalid FxInstance.");
        case 21:
            // SetPhase by name fills text1; SetPhase by index leaves it null and fills number1.
            if (text1 != nullptr)
                return Format(buffer, bufferSize, true, "Attempting to set an invalid FxInstance to phase \"%s\".",
                              text1);
            return Format(buffer, bufferSize, true, "Attempting to set an invalid FxInstance to phase index %d.",
                          number1);
        default:
            break;
        }
        if (instance == nullptr)
            return unknown("Unknown failure while using an Fx.");
        switch (code) {
        case 15:
            return Format(buffer, bufferSize, true, "Attempted to set input \"%s\" of type %s as type %s in a \"%s\" Fx.",
                          OrUnknown(text1), GetPropertyTypeName(number2), GetPropertyTypeName(number1),
                          instance->GetName());
        case 16:
            return Format(buffer, bufferSize, true, "\"%s\" Fx does not have a phase named \"%s\".", instance->GetName(),
                          OrUnknown(text1));
        case 17:
            // Name and phase count are read when the message is built, not when the error was
            // raised. A handle that has become invalid by then gives an empty name and 0 phases.
            return Format(buffer, bufferSize, true,
                          "\"%s\" Fx does not have a phase index of %d, it has a maximum of %d phases.",
                          instance->GetName(), number1, static_cast<int>(instance->GetPhaseCount()));
        default:
            return Format(buffer, bufferSize, false, "Unknown failure while using a \"%s\" Fx.", instance->GetName());
        }
    case ErrorCategory::ComponentProperties:
        // NullComponent has to come before the null test; placed after it, such a record would get
        // only the generic text. The texts below the test call component->GetTypeName(), so the
        // component must still be alive when the message is built.
        if (code == 13)
            return Format(buffer, bufferSize, true, "Attempted to read property %s from a null component pointer.",
                          OrUnknown(text1));
        if (component == nullptr)
            return unknown("Unknown failure while using a component.");
        if (code == 12)
            return Format(buffer, bufferSize, true, "Property \"%s\" does not exist in \"%s\" components.",
                          OrUnknown(text1), component->GetTypeName());
        if (code == 14)
            return Format(buffer, bufferSize, true,
                          "Attempted to read property \"%s\" of type %s as type %s in a \"%s\" component.",
                          OrUnknown(text1), GetPropertyTypeName(number2), GetPropertyTypeName(number1),
                          component->GetTypeName());
        return Format(buffer, bufferSize, false, "Unknown failure while using a \"%s\" component.",
                      component->GetTypeName());
    default:
        return unknown("Unknown failure.");
    }
}

} // namespace Lumora
