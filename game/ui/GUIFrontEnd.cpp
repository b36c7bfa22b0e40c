#include "game/ui/GUIFrontEnd.h"

#include "game/ui/GUIEventHandlers.h"

namespace Kestrum {

void ShowTitleScreen()
{
    ReportMissingScreen("TitleScreen");
}

bool AdvanceTitleScreen(std::int32_t)
{
    return false;
}

void RetryTitleScreenAdvance(std::int32_t) {}

void ShowMainMenu()
{
    ReportMissingScreen("MainMenu");
}

void ReturnToMainMenu()
{
    ShowMainMenu();
}

void OnReturnToMainMenuAnswer(const std::int32_t answer)
{
    if (answer == 0)
        ReturnToMainMenu();
}

bool ShowLeaderboardsForDevice(std::int32_t, std::int32_t, std::int32_t)
{
    return false;
}

void ShowAchievementsForDevice(std::int32_t) {}

void ShowAccountLimitationMessage() {}

} // namespace Kestrum
