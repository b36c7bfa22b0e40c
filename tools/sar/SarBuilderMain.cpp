// sar_builder <output.sar> <directory code> <source folder> [--keep-names]
// Packs every regular file below the source folder into a ".sar" package.
#include "core/text/String.h"
#include "tools/sar/PackageWriter.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* Usage =
    "usage: sar_builder <output.sar> <directory code: 1 config | 2 content | 3 alternate content> "
    "<source folder> [--keep-names]\n";

// Yields 1 so that main can print the message and end in one statement; a wrong argument count or
// option exits with 2 instead.
int Fail(const Kestrum::String& message)
{
    std::fprintf(stderr, "sar_builder: %s\n", message.CStr());
    return 1;
}

// "1", "2" or "3"; 0 for anything else.
std::uint32_t ParseDirectoryCode(const char* text)
{
    // The whole argument has to match, so "01" or "2 " falls through to 0, which main refuses.
    if (std::strcmp(text, "1") == 0)
        return Kestrum::PackageWriter::ConfigCode;
    if (std::strcmp(text, "2") == 0)
        return Kestrum::PackageWriter::ContentCode;
    if (std::strcmp(text, "3") == 0)
        return Kestrum::PackageWriter::AlternateContentCode;
    return 0;
}

} // namespace

int main(int argumentCount, char** arguments)
{
    // The count includes the program name: four without the option, five with it. A fifth argument
    // other than --keep-names is refused, not ignored.
    const bool hasOption = argumentCount == 5;
    if ((argumentCount != 4 && !hasOption) || (hasOption && std::strcmp(arguments[4], "--keep-names") != 0)) {
        std::fputs(Usage, stderr);
        return 2;
    }
    const Kestrum::String outputPath(arguments[1]);
    const std::uint32_t directoryCode = ParseDirectoryCode(arguments[2]);
    const Kestrum::String sourceFolder(arguments[3]);
    if (directoryCode == 0) {
        std::fputs(Usage, stderr);
        return Fail(Kestrum::String("unknown directory code \"") + arguments[2] + "\"");
    }

    // The check above lets a fifth argument through only as --keep-names, so hasOption serves as
    // the keep-names switch.
    Kestrum::PackageWriter writer(directoryCode, hasOption);
    Kestrum::String error;
    if (!writer.AddFolder(sourceFolder, error))
        return Fail(error);
    if (!writer.Write(outputPath, error))
        return Fail(error);
    std::printf("sar_builder: wrote %u entries to %s\n", static_cast<unsigned>(writer.GetEntryCount()),
                outputPath.CStr());
    return 0;
}
