/*
 * Moves the user's options between the game settings and the key and value data of a save. The two
 * whole-file operations first wait for a pending operation, so that they do not touch data it may
 * still be using. The setters refuse a key that is already there, so saving has to clear the data
 * before the options are written.
 */
#include "game/settings/SaveGameSettings.h"

#include "game/settings/GameSettings.h"

#include "core/text/FromString.h"

#include <cstring>

namespace Kestrum {

bool SaveGameSettings::LoadUserOptions()
{
    WaitForPendingOperation();
    GameSettings* const options = GameSettings::GetInstance();
    return options && options->LoadUserOptions(*this);
}

bool SaveGameSettings::SaveUserOptions()
{
    WaitForPendingOperation();
    ClearData();
    const GameSettings* const options = GameSettings::GetInstance();
    if (!options)
        return false;
    if (options->SaveUserOptions(*this))
        return true;
    // A write that fails partway may have stored some keys already; they are dropped so that half
    // a set is not kept.
    ClearData();
    return false;
}

bool SaveGameSettings::SetFloat(const String& key, const float value)
{
    SaveValue existing;
    if (GetValue(key, existing))
        return false;
    SaveValue stored;
    if (!stored.SetFloat(value))
        return false;
    SetValue(key, stored);
    return true;
}

bool SaveGameSettings::GetFloat(const String& key, float& value) const
{
    SaveValue stored;
    return GetValue(key, stored) && stored.GetFloat(value);
}

bool SaveGameSettings::SetBool(const String& key, const bool value)
{
    SaveValue existing;
    if (GetValue(key, existing))
        return false;
    SetValue(key, SaveValue::FromBool(value));
    return true;
}

bool SaveGameSettings::GetBool(const String& key, bool& value) const
{
    SaveValue stored;
    return GetValue(key, stored) && stored.GetBool(value);
}

} // namespace Kestrum
