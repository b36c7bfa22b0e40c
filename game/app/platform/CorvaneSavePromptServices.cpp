/*
 * Passes the save-prompt service's questions and orders on to the game application, and takes the
 * player count from Player. Nothing is cached or checked here, so an answer is whatever the
 * application reports at the moment of the call. Device numbers go through unchanged, except in
 * OpenPauseScreen, which drops its device.
 */
#include "game/app/platform/CorvaneSavePromptServices.h"

#include "game/app/spine/CorvaneGameApp.h"
#include "game/player/Player.h"

namespace Kestrum {

bool CorvaneSavePromptServices::IsGamePaused()
{
    return m_application.IsPaused();
}

bool CorvaneSavePromptServices::TakePendingPauseRequest()
{
    return m_application.TakePendingPauseRequest();
}

// The application's pause has no device of its own; the menu is the pause screen's.
void CorvaneSavePromptServices::OpenPauseScreen(std::uint32_t, const bool showMenu)
{
    m_application.OpenPauseScreen(showMenu);
}

void CorvaneSavePromptServices::Unpause()
{
    m_application.Unpause();
}

void CorvaneSavePromptServices::Quit()
{
    m_application.Quit();
}

std::uint32_t CorvaneSavePromptServices::GetConnectionCount()
{
    // A static function of the application class, so this count does not depend on m_application.
    return CorvaneGameApp::GetConnectionCount();
}

std::uint32_t CorvaneSavePromptServices::GetPlayerCount()
{
    // Also static, and the one answer that does not come from the application class.
    return Player::GetPlayerCount();
}

void CorvaneSavePromptServices::SetSlotSaveEnabled(const std::uint32_t device, const bool enabled)
{
    m_application.SetSlotSaveEnabled(device, enabled);
}

void CorvaneSavePromptServices::SetSettingsSaveEnabled(const std::uint32_t device, const bool enabled)
{
    m_application.SetSettingsSaveEnabled(device, enabled);
}

void CorvaneSavePromptServices::AcceptPlayWithoutSaving(const std::uint32_t device)
{
    m_application.AcceptPlayWithoutSaving(device);
}

// The blocking load animation is the application's own stand-in, which shows nothing.
void CorvaneSavePromptServices::SaveProfile(const std::uint32_t device, bool)
{
    // The animation flag ends here: true and false lead to the same call.
    m_application.SaveProfile(device);
}

void CorvaneSavePromptServices::SaveSettings(const std::uint32_t device)
{
    m_application.SaveSettings(device);
}

void CorvaneSavePromptServices::ContinueTitleScreenAdvance(const std::uint32_t device)
{
    m_application.ContinueTitleScreenAdvance(device);
}

} // namespace Kestrum
