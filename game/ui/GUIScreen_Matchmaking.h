#pragma once

#include "engine/gui/GUIScreenModal.h"

namespace Kestrum {

// The screen of the list of found games; its state comes with its flow.
class GUIScreen_Matchmaking : public GUIScreenModal {};

} // namespace Kestrum
