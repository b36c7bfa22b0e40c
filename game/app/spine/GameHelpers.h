#pragma once

#include "core/math/Vector3D.h"
#include "core/text/HString.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

const char* GetTallyScreenName();
// "FxGUIScreenModal" or "FxGUIScreenNonModal", each built once.
const String& GetFxGUIScreenTypeName(bool modal);

// The point on the plane the players move on: its Y replaced by the application's player plane.
Vector3D ProjectOntoPlayerPlane(const Vector3D& point);

// Shows the message in the modal dialog box.
void ShowModalDialogBox(HString message);

// The localised name of a difficulty: 1 hard, 2 insane, anything else normal.
const char* GetDifficultyNameToken(std::int32_t difficulty);

} // namespace Kestrum
