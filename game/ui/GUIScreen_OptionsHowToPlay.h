#pragma once

#include "engine/gui/GUIScreenModal.h"

namespace Kestrum {

// The screen of the how-to-play slides; its state comes with its flow.
class GUIScreen_OptionsHowToPlay : public GUIScreenModal {};

} // namespace Kestrum
