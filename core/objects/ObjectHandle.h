#pragma once

#include "core/objects/Handle.h"

namespace Kestrum {

class Object;

// The 32-bit handle of a level object; GetPtr needs Object's definition (core/objects/Object.h).
using ObjectHandle = THandle<Object>;

} // namespace Kestrum
