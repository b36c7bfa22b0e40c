#pragma once

#include "core/threads/Thread.h"

namespace Kestrum::TestSupport {

// Where a job step ran.
enum class Place { MainThread, SpecialWorker, OtherThread };

inline Place CurrentPlace()
{
    if (IsMainThread())
        return Place::MainThread;
    return IsSpecialThread() ? Place::SpecialWorker : Place::OtherThread;
}

} // namespace Kestrum::TestSupport
