// The front end: the title screen and the main menu over the van, the local users they join and the sessions
// behind Play.
#include "game/app/spine/CorvaneGameApp.h"

namespace Kestrum {

} // namespace Kestrum
