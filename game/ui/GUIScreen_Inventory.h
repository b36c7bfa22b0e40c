#pragma once

#include "engine/gui/GUIScreenModal.h"

namespace Kestrum {

// The screen of the inventory of items and weapons; its state comes with its flow.
class GUIScreen_Inventory : public GUIScreenModal {};

} // namespace Kestrum
