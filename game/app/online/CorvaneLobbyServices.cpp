#include "game/app/online/CorvaneLobbyServices.h"

#include "game/app/spine/CorvaneGameApp.h"

namespace Kestrum {} // namespace Kestrum
