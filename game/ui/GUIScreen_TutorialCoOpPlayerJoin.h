#pragma once

#include "engine/gui/GUIScreenModal.h"

namespace Kestrum {

// The screen of the co-op join panel; its state comes with its flow.
class GUIScreen_TutorialCoOpPlayerJoin : public GUIScreenModal {};

} // namespace Kestrum
