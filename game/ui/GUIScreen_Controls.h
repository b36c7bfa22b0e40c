#pragma once

#include "engine/gui/GUIScreenModal.h"

namespace Kestrum {

// The screen of the controls screen ("OptionsControls"); its state comes with its flow.
class GUIScreen_Controls : public GUIScreenModal {};

} // namespace Kestrum
