// cursor_builder <output folder>
// Writes the sample cursor files: cursor_target.cur, cursor_arrow.cur and cursor_loading.ani.
#include "tools/cursor/CursorWriter.h"

#include <cstdio>

int main(int argumentCount, char** arguments)
{
    if (argumentCount != 2) {
        std::fputs("usage: cursor_builder <output folder>\n", stderr);
        return 2;
    }
    std::string error;
    if (!Kestrum::CursorTool::WriteSampleCursors(arguments[1], error)) {
        std::fprintf(stderr, "cursor_builder: %s\n", error.c_str());
        return 1;
    }
    std::printf("cursor_builder: wrote the sample cursors into %s\n", arguments[1]);
    return 0;
}
