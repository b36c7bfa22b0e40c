#include "game/app/spine/CorvaneOptionsServices.h"

#include "game/app/platform/GamePlatform.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/settings/SaveGameSettings.h"

namespace Kestrum {

bool CorvaneOptionsServices::CanSaveSettings(const std::uint32_t device) const
{
    return m_application.CanSaveSettings(device);
}

bool CorvaneOptionsServices::SaveSettings(const std::uint32_t device)
{
    // The options go into the save first, so that a failure is known here; the application's save then writes them
    // again and starts the write of the file.
    SaveGameSettings* const save = m_application.GetSaveGameSettings(device);
    if (!save || !save->SaveUserOptions())
        return false;
    m_application.SaveSettings(device);
    return true;
}

void CorvaneOptionsServices::RequestRestart()
{
    Kestrum::RequestRestart();
}

} // namespace Kestrum
