#include "engine/EnginePC.h"
#include "game/app/platform/GameBoot.h"

#include <csignal>

namespace {

void RequestQuit(int)
{
    Kestrum::EnginePC::PostQuitMessage();
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGINT, RequestQuit);
    std::signal(SIGTERM, RequestQuit);
    return Kestrum::RunGame(argc, argv);
}
