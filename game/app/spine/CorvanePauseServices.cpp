#include "game/app/spine/CorvanePauseServices.h"

#include "game/app/spine/CorvaneGameApp.h"

namespace Kestrum {

} // namespace Kestrum
