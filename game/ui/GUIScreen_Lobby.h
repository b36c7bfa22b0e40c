#pragma once

#include "engine/gui/GUIScreenModal.h"

namespace Kestrum {

// The screen of the online lobby ("Lobby3"); its state comes with its flow.
class GUIScreen_Lobby : public GUIScreenModal {};

} // namespace Kestrum
