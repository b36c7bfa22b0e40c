#pragma once

#include "engine/gui/GUIScreenModal.h"

namespace Kestrum {

// The screen of the options' settings ("OptionsSettings"); its state comes with its flow.
class GUIScreen_Settings : public GUIScreenModal {};

} // namespace Kestrum
