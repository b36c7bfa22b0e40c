#pragma once

#include "engine/gui/GUIScreenModal.h"

namespace Kestrum {

// The screen of the credits, which scroll the credits text; its state comes with its flow.
class GUIScreen_Credits : public GUIScreenModal {};

} // namespace Kestrum
