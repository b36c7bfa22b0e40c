#include "game/app/spine/CorvaneFrontEndServices.h"

#include "game/app/spine/CorvaneGameApp.h"

namespace Kestrum {

} // namespace Kestrum
