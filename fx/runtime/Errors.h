#pragma once

#include <cstddef>
#include <cstdint>

namespace Lumora {

class Component;
class FxInstance;
class Manager;

// What was being done when an error happened.
namespace ErrorCategory {
enum Code : std::int32_t {
    Unset = -1,
    Preview = 0,
    ManagerCreation = 1,
    BankLoading = 2,
    BankUse = 3,
    FxInformation = 4,
    FxCreation = 5,
    FxUse = 6,
    ComponentProperties = 7,
};
} // namespace ErrorCategory

// What went wrong.
namespace ErrorCode {
enum Code : std::int32_t {
    Unset = -1,
    OutOfMemory = 1,
    BadHandshake = 2,
    ReadPastEnd = 3,
    WrongTypeId = 4,
    WrongPlatform = 5,
    WrongVersion = 6,
    Inconsistent = 7,
    BankNotLoaded = 8,
    BankIndexOutOfRange = 9,
    FxNotFound = 10,
    FxIndexOutOfRange = 11,
    PropertyNotFound = 12,
    NullComponent = 13,
    PropertyWrongType = 14,
    InputWrongType = 15,
    PhaseNameNotFound = 16,
    PhaseIndexOutOfRange = 17,
    PlayInvalidInstance = 18,
    PauseInvalidInstance = 19,
    ListenInvalidInstance = 20,
    SetPhaseInvalidInstance = 21,
    // The preview service closed a connection over a message of a refused size.
    BadMessage = 22,
    // The preview service refused a bank naming a file outside the game folders.
    NameOutsideGameFolders = 23,
};
} // namespace ErrorCode

// One failure, built on the stack where it happens and handed to the current error handler.
struct ErrorInfo {
    std::int32_t category = ErrorCategory::Unset;
    std::int32_t code = ErrorCode::Unset;
    Manager* manager = nullptr;
    const FxInstance* instance = nullptr;
    const Component* component = nullptr;
    std::int32_t number1 = 0;
    std::int32_t number2 = 0;
    const char* text1 = nullptr;
    const char* text2 = nullptr;
    const void* image = nullptr;

    // Writes the record's message as a NUL-terminated text (cut to the buffer). True when the category and
    // code are known; false for the generic texts.
    bool GetMessage(char* buffer, std::size_t bufferSize) const;
};

class ErrorHandler {
public:
    virtual ~ErrorHandler() = default;
    // The runtime ignores the result.
    virtual bool HandleError(const ErrorInfo& error) = 0;
};

// Does nothing with an error; current until another handler is set.
class DefaultErrorHandler : public ErrorHandler {
public:
    bool HandleError(const ErrorInfo& error) override;
};

// Not reference-counted: the caller keeps the handler alive while it is current.
void SetErrorHandler(ErrorHandler* handler);
ErrorHandler* GetErrorHandler();

// Passes the record to the current handler.
void RaiseError(const ErrorInfo& error);
// A component-properties error about the property name of component; asked and actual are its numbers.
void RaisePropertyError(std::int32_t code, const Component* component, const char* name, std::int32_t asked = 0,
                        std::int32_t actual = 0);

// "Integer" ... "Vector4" for the codes 0 to 14, "Unknown" otherwise.
const char* GetPropertyTypeName(std::int32_t typeCode);
// "Win32", "Xbox360", "PS3", "Wii" for the known platform codes, "<unknown>" otherwise.
const char* GetPlatformName(std::uint32_t platformCode);

} // namespace Lumora
