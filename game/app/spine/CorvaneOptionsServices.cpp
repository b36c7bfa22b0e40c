#include "game/app/spine/CorvaneOptionsServices.h"

#include "game/app/spine/CorvaneGameApp.h"

namespace Kestrum {} // namespace Kestrum
