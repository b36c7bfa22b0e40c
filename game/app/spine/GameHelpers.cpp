/*
 * Supplies fixed screen and difficulty names, and two helpers that go through the running game
 * application and tolerate its absence.
 */
#include "game/app/spine/GameHelpers.h"

#include "game/app/spine/CorvaneGameApp.h"

namespace Kestrum {

const char* GetTallyScreenName()
{
    return "TallyScreen";
}

const String& GetFxGUIScreenTypeName(const bool modal)
{
    // Function statics, so the returned reference stays valid after the call.
    static const String modalName("FxGUIScreenModal");
    static const String nonModalName("FxGUIScreenNonModal");
    return modal ? modalName : nonModalName;
}

Vector3D ProjectOntoPlayerPlane(const Vector3D& point)
{
    const CorvaneGameApp* const application = CorvaneGameApp::GetInstance();
    // Without an application the plane is Y 0, so (3, 7, -2) becomes (3, 0, -2).
    return Vector3D(point.x, application ? application->GetPlayerPlaneY() : 0.0f, point.z);
}

void ShowModalDialogBox(const HString message)
{
    // Without an application the message is dropped.
    if (CorvaneGameApp* const application = CorvaneGameApp::GetInstance()) {
        DialogRequest request;
        request.messageKey = String(message);
        request.modal = true;
        application->ShowDialogBox(request);
    }
}

const char* GetDifficultyNameToken(const std::int32_t difficulty)
{
    switch (difficulty) {
    case 1:
        return "difficulty_hard";
    case 2:
        return "difficulty_insane";
    default:
        return "difficulty_normal";
    }
}

} // namespace Kestrum
