// quen_builder <description.txt> <output.quen>
// Writes a level data file from its text description.
#include "tools/quen/LevelDataWriter.h"

#include <cstdio>

int main(int argumentCount, char** arguments)
{
    if (argumentCount != 3) {
        std::fputs("usage: quen_builder <description> <output.quen>\n", stderr);
        return 2;
    }
    std::string error;
    if (!Kestrum::QuenTool::WriteLevelDataFile(arguments[1], arguments[2], error)) {
        std::fprintf(stderr, "quen_builder: %s\n", error.c_str());
        return 1;
    }
    std::printf("quen_builder: wrote %s\n", arguments[2]);
    return 0;
}
