// fxbank_builder <description.txt> <output.fxb>
// Writes an effect bank image from its text description.
#include "tools/fxbank/BankWriter.h"

#include <cstdio>

int main(int argumentCount, char** arguments)
{
    if (argumentCount != 3) {
        std::fputs("usage: fxbank_builder <description> <output.fxb>\n", stderr);
        return 2;
    }
    std::string error;
    if (!Kestrum::FxBank::WriteBankFile(arguments[1], arguments[2], error)) {
        std::fprintf(stderr, "fxbank_builder: %s\n", error.c_str());
        return 1;
    }
    std::printf("fxbank_builder: wrote %s\n", arguments[2]);
    return 0;
}
