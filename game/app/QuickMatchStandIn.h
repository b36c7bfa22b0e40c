#pragma once

#include "core/text/HString.h"
#include "platform/net/NetTypes.h"

namespace Kestrum {

// The least of the quick match the application's remote calls need until the quick match itself arrives.
class QuickMatch {
public:
    bool IsQuickmatch() const { return false; }
    float GetCountdown() const { return 0.0f; }
    HString GetListName() const { return HString(); }
    void SetMissionListName(HString) {}
    void SendState(Net::NetworkGuid) {}
    void AdvanceMission() {}
    void Reset() {}
};

// The application's quick match; none yet.
QuickMatch* GetApplicationQuickMatch();
// The "Lobby3" screen's count-down: none yet.
bool GetLobbyCountdown(float& seconds);
bool RestartLobbyCountdown(float seconds);

} // namespace Kestrum
