#include "game/services/CorvaneMatchmaker.h"

namespace Kestrum {

namespace {

CorvaneMatchmaker* g_matchmaker = nullptr;

} // namespace

CorvaneMatchmaker* CorvaneMatchmaker::GetInstance()
{
    return g_matchmaker;
}

void CorvaneMatchmaker::SetInstance(CorvaneMatchmaker* const matchmaker)
{
    g_matchmaker = matchmaker;
}

const char* CorvaneMatchmaker::GetStateName(const std::int32_t state)
{
    static const char* const names[] = {"Idle", "Search", "AttemptingToJoin", "Joined", "Hosting", "Failed"};
    if (state < Idle || state > Failed)
        return "UnknownState";
    return names[state];
}

} // namespace Kestrum
