/*
 * Keeps the shared matchmaker pointer, which it does not own, and translates state numbers into
 * status keys and names. SetState looks its key up here, so entering a state also replaces the
 * status shown.
 */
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

// A late failure report is ignored outside a search or join: Hosting, for instance, stays Hosting.
void CorvaneMatchmaker::OnSearchFailed()
{
    if (m_state == Search || m_state == AttemptingToJoin)
        SetState(Failed);
}

HString CorvaneMatchmaker::GetStatusKeyForState(const std::int32_t state)
{
    static const HString searching("lobby_quickmatch_searching");
    static const HString joining("lobby_quickmatch_joining");
    static const HString hosting("lobby_quickmatch_hosting");
    static const HString failed("lobby_quickmatch_failed");
    switch (state) {
    case Search:
        return searching;
    case AttemptingToJoin:
        return joining;
    case Hosting:
        return hosting;
    case Failed:
        return failed;
    // Idle, Joined and unknown numbers have no status and give an empty key.
    default:
        return HString();
    }
}

const char* CorvaneMatchmaker::GetStateName(const std::int32_t state)
{
    static const char* const names[] = {"Idle", "Search", "AttemptingToJoin", "Joined", "Hosting", "Failed"};
    // The array follows the enum's order, so Hosting (4) reads names[4]; the range test keeps
    // other values from indexing outside it.
    if (state < Idle || state > Failed)
        return "UnknownState";
    return names[state];
}

} // namespace Kestrum
