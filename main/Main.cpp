#include "core/MemoryManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int ParseFrameCount(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-frames=", 8) == 0)
            return std::atoi(argv[i] + 8);
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = ParseFrameCount(argc, argv);
    for (int frame = 0; frames < 0 || frame < frames; ++frame) {
    }
    return 0;
}
