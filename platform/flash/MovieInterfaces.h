#pragma once

#include "platform/flash/Value.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Kestrum::Movie {

class MovieView;

// A file the runtime reads a movie or an image from. The 32-bit forms return -1 where the 64-bit value does not fit.
class MovieFile {
public:
    virtual ~MovieFile() = default;
    virtual const char* GetFilePath() = 0;
    virtual bool IsValid() = 0;
    virtual bool IsWritable() = 0;
    virtual std::int32_t Tell() = 0;
    virtual std::int64_t LTell() = 0;
    virtual std::int32_t GetLength() = 0;
    virtual std::int64_t LGetLength() = 0;
    virtual std::int32_t GetErrorCode() = 0;
    virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;
    virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;
    virtual std::int32_t SkipBytes(std::int32_t count) = 0;
    virtual std::int32_t BytesAvailable() = 0;
    virtual bool Flush() = 0;
    // origin 0: from the start, 1: from the current position, other: from the end.
    virtual std::int32_t Seek(std::int32_t offset, std::int32_t origin) = 0;
    virtual std::int64_t LSeek(std::int64_t offset, std::int32_t origin) = 0;
    virtual bool ChangeSize(std::int32_t newSize) = 0;
    virtual std::int32_t CopyFromStream(MovieFile* source, std::int32_t count) = 0;
    virtual bool Close() = 0;
};

// Gives the runtime its files: every file a movie load reads (the movie and the images it names) is opened here.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    // A new file, or null; a file that failed to open may be returned and reports !IsValid().
    virtual std::unique_ptr<MovieFile> OpenFile(const char* path, std::int32_t flags, std::int32_t mode) = 0;
    virtual std::int64_t GetFileModifyTime(const char* path) = 0;
};

// Localises the text of a text field when it is set. Returns true and fills result to replace the text.
class Translator {
public:
    virtual ~Translator() = default;
    virtual bool Translate(const std::string& instanceName, const std::string& text, std::string* result) = 0;
};

// fscommand(command, arguments) from a movie's script.
class FSCommandHandler {
public:
    virtual ~FSCommandHandler() = default;
    virtual void Callback(MovieView* movie, const char* command, const char* arguments) = 0;
};

// ExternalInterface.call(method, arguments...) from a movie's script. The answer the script receives is the
// value set with MovieView::SetExternalInterfaceRetVal during the call (undefined otherwise).
class ExternalInterface {
public:
    virtual ~ExternalInterface() = default;
    virtual void Callback(MovieView* movie, const char* methodName, const Value* args, std::uint32_t argCount) = 0;
};

// A native function that a movie's script calls (made with MovieView::CreateFunction).
class FunctionHandler {
public:
    struct Params {
        Value* result = nullptr; // set it to answer the script; undefined otherwise
        MovieView* movie = nullptr;
        Value thisValue;
        const Value* args = nullptr;
        std::uint32_t argCount = 0;
        void* userData = nullptr;
    };
    virtual ~FunctionHandler() = default;
    virtual void Call(const Params& params) = 0;
};

} // namespace Kestrum::Movie
