#pragma once

#include "engine/gui/GUIScreenModal.h"

namespace Kestrum {

// The screen of the co-op join panel; its state comes with its flow.
class GUIScreen_TutorialCoOpPlayerJoin : public GUIScreenModal {};

// Once per frame, from the application's update: while the tutorial waits for its players, the open panel shows
// the local players again.
void RefreshTutorialCoOpPlayerJoin();

} // namespace Kestrum
