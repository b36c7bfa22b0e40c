#pragma once

#include "engine/gui/GUIScreenModal.h"

namespace Kestrum {

// The screen of the world map; its state comes with its flow.
class GUIScreen_MetaMap : public GUIScreenModal {};

} // namespace Kestrum
