/*
 * Keeps one process-wide function pointer through which new factories reach their owner; while it
 * is null, HandOverFxFactoryOnce reports the type and creates nothing.
 */
#include "fx/engine/FxFactoryHandOver.h"

#include <cstdio>

namespace Kestrum {

namespace {

FxFactoryOwner g_factoryOwner = nullptr;

} // namespace

void SetFxFactoryOwner(const FxFactoryOwner owner)
{
    g_factoryOwner = owner;
}

FxFactoryOwner GetFxFactoryOwner()
{
    return g_factoryOwner;
}

void ReportNoFxFactoryOwner(const char* const typeName)
{
    std::fprintf(stderr, "Effects: no effects manager takes the \"%s\" component factory; effects make none yet\n",
                 typeName);
}

} // namespace Kestrum
