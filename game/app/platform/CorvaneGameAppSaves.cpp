/*
 * Creates, reads and writes the settings, profile and leaderboard saves of a user, and acts on the
 * result of each operation. A load or save is started with a member callback; the callback finds
 * the user through the save's platform content, has DecideLoadFollowUp or DecideSaveFollowUp turn
 * the result into a follow-up, and carries that out. The save objects must exist before a load or
 * save is asked for, otherwise the request does nothing. Profile writes are gated by
 * m_profileSaveEnabled, which SwitchProfileSave sets together with the slot's own switch, so that
 * a profile that could not be read is not overwritten.
 */
#include "core/memory/MemoryManager.h"
#include "core/save/ImplPlatformContent.h"
#include "core/save/StreamBuffer.h"
#include "engine/Engine.h"
#include "engine/SessionInterface.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/app/platform/SaveFollowUp.h"
#include "game/player/Player.h"
#include "game/progress/SaveGameLeaderboardData.h"
#include "game/settings/SaveGameSettings.h"
#include "game/progress/SaveGameSlot.h"
#include "game/ui/GUISavePrompts.h"
#include "game/settings/GameSettings.h"
#include "game/settings/PlayerSettings.h"
#include "online/AchievementManager.h"

#include <cstdio>

namespace Kestrum {

namespace {

constexpr const char* UserSettingsFileName = "Settings.sav";
constexpr const char* UserProfileFileName = "Profile.sav";
constexpr const char* UserLeaderboardDataFileName = "LeaderboardData.sav";

PlatformContentRecord MakeUserSaveRecord(const std::uint32_t user, const char* const fileName)
{
    PlatformContentRecord record;
    record.user = user;
    record.fileName = String(fileName);
    return record;
}

// A save without platform content yields NoUser, which the getters and the per-user switches below
// turn away, so callbacks can pass the answer on without a test of their own.
std::uint32_t GetUserOfSave(const SaveGame& save)
{
    const ImplPlatformContent* const content = save.GetPlatformContent();
    return content ? content->GetUser() : CorvaneGameApp::NoUser;
}

// The slot's view of a player.
class PlayerSaveSlotView final : public SaveSlotPlayer {
public:
    explicit PlayerSaveSlotView(Player& player)
        : m_player(player)
    {
    }

    PlayerProfile& GetProfile() override { return m_player.GetProfile(); }
    bool IsProfileLoaded() const override { return m_player.IsProfileLoaded(); }
    void SetProfileLoaded() override { m_player.SetProfileLoaded(true); }
    void GetWeaponNames(Names& names) const override { m_player.GetLoadoutWeaponNames(names); }
    void GetSettingsWeaponNames(Names& names) const override
    {
        // Cleared first, so that a player without settings gives an empty list and not the names
        // the caller had in it before.
        names.Clear();
        if (const PlayerSettings* const settings = m_player.GetSettings())
            names = settings->weapons;
    }
    void SetWeaponLoadout(const Names& names) override
    {
        m_player.SetWeaponLoadout(names);
        // Comes after the new loadout is set, so that the refresh works with the new weapons.
        m_player.RefreshEquipment();
    }
    const RPGItemInterface* GetEquippedItem(const std::int32_t slot) const override
    {
        const EquippedItems& items = m_player.GetEquippedItems();
        // Null stands for an empty slot; GetItem is asked only for a filled one.
        return items.IsSlotFilled(slot) ? &items.GetItem(slot) : nullptr;
    }
    void EquipRPGItem(const HString name) override { m_player.EquipRPGItem(name); }

private:
    Player& m_player;
};

// A file that does not read whose version entry names another version; a damaged file of this version, or bytes
// without a readable version entry, are not.
bool IsLoadedSaveOfOtherVersion(const SaveGame& save)
{
    std::uint32_t version = 0;
    // Both parts are needed: with version 4 expected, a readable 3 gives true, while a readable 4
    // or an entry that cannot be read gives false.
    return save.ReadLoadedVersion(version) && version != save.GetExpectedVersion();
}

Player* FindLocalPlayerOfSaveUser(const std::uint32_t user)
{
    for (std::uint32_t index = 0; index < Player::GetPlayerCount(); ++index) {
        Player* const player = Player::GetPlayer(index);
        if (player && player->IsLocalPlayer() && player->GetLocalUserIndex() == user)
            return player;
    }
    return nullptr;
}

} // namespace

std::uint32_t CorvaneGameApp::GetFirstSignedInUser() const
{
    const SessionInterface* const session = const_cast<CorvaneGameApp*>(this)->GetEngine().GetSession();
    if (!session)
        return NoUser;
    // The lowest signed-in index wins: with users 1 and 2 signed in, the answer is 1.
    for (std::uint32_t user = 0; user < NoUser; ++user)
        if (SessionInterface::IsSignedIn(session->GetUserSignInState(user)))
            return user;
    return NoUser;
}

SaveGameSettings* CorvaneGameApp::GetSaveGameSettings(const std::uint32_t user) const
{
    // NoUser is both the "no user" value and the size limit of the per-user arrays, so this one
    // comparison covers both, and callers need only test for null.
    return user < NoUser ? m_settingsSaves[user] : nullptr;
}

SaveGameSlot* CorvaneGameApp::GetSaveGameSlot(const std::uint32_t user) const
{
    return user < NoUser ? m_profileSaves[user] : nullptr;
}

SaveGameLeaderboardData* CorvaneGameApp::GetSaveGameLeaderboardData(const std::uint32_t user) const
{
    return user < NoUser ? m_leaderboardSaves[user] : nullptr;
}

void CorvaneGameApp::CreateUserSaves(const std::uint32_t user)
{
    // The settings save stands for all three: they are created together here and deleted together
    // in DestroyUserSaves, so testing one is enough. Creating them again would leak the old
    // objects.
    if (user >= NoUser || m_settingsSaves[user])
        return;
    m_settingsSaves[user] = new (MemoryBudgets::Game)
        SaveGameSettings(MakeUserSaveRecord(user, UserSettingsFileName), SaveGameSettings::DataVersion);
    m_profileSaves[user] = new (MemoryBudgets::Game)
        SaveGameSlot(MakeUserSaveRecord(user, UserProfileFileName), SaveGameSlot::DataVersion, 0);
    m_leaderboardSaves[user] = new (MemoryBudgets::Game) SaveGameLeaderboardData(
        MakeUserSaveRecord(user, UserLeaderboardDataFileName), SaveGameLeaderboardData::DataVersion);
}

// The platform reports its signed-in user with its first frame, so the first sign-in may come after start-up.
void CorvaneGameApp::StartUserSaves(const std::uint32_t user)
{
    if (user >= NoUser)
        return;
    // A user who signed out and back in has the saves made before: they are read again.
    if (!m_settingsSaves[user]) {
        // Only one user gets saves by this path. If user 0 has them and user 1 signs in, the loop
        // returns before anything is created or loaded for user 1; that lasts until
        // DestroyUserSaves has cleared the pointers.
        for (std::uint32_t other = 0; other < NoUser; ++other)
            if (m_settingsSaves[other])
                return;
        CreateUserSaves(user);
    }
    // Settings and profile are read here; the leaderboard save has been created too, but its
    // reading is left to LoadLeaderboardData.
    LoadSettings(user);
    LoadProfile(user);
}

void CorvaneGameApp::DestroyUserSaves()
{
    for (std::uint32_t user = 0; user < NoUser; ++user) {
        delete m_settingsSaves[user];
        delete m_profileSaves[user];
        delete m_leaderboardSaves[user];
        // Nulled so that the getters report no save and CreateUserSaves can make new ones for this
        // user.
        m_settingsSaves[user] = nullptr;
        m_profileSaves[user] = nullptr;
        m_leaderboardSaves[user] = nullptr;
    }
}

void CorvaneGameApp::LoadSettings(const std::uint32_t user)
{
    // Without a save object no load starts, and so OnSettingsLoaded is not called either.
    if (SaveGameSettings* const save = GetSaveGameSettings(user))
        save->Load(SaveGameCallback::FromMember(this, &CorvaneGameApp::OnSettingsLoaded));
}

void CorvaneGameApp::LoadProfile(const std::uint32_t user)
{
    if (SaveGameSlot* const save = GetSaveGameSlot(user))
        save->Load(SaveGameCallback::FromMember(this, &CorvaneGameApp::OnProfileLoaded));
}

void CorvaneGameApp::LoadLeaderboardData(const std::uint32_t user)
{
    if (SaveGameLeaderboardData* const save = GetSaveGameLeaderboardData(user))
        save->Load(SaveGameCallback::FromMember(this, &CorvaneGameApp::OnLeaderboardDataLoaded));
}

// The save holds exactly the user's options; one that cannot be written leaves it empty.
void CorvaneGameApp::SaveSettings(const std::uint32_t user)
{
    SaveGameSettings* const save = GetSaveGameSettings(user);
    if (!save)
        return;
    // The options must be copied into the save before it is written; the other way round, the file
    // would get the values of the time before.
    save->SaveUserOptions();
    save->SaveWithTexts(SaveGameSettings::DetailsKey,
                        SaveGameCallback::FromMember(this, &CorvaneGameApp::OnSettingsSaved));
}

bool CorvaneGameApp::LoadOrSaveProfileOfUser(const std::uint32_t user)
{
    SaveGameSlot* const save = GetSaveGameSlot(user);
    Player* const player = FindLocalPlayerOfSaveUser(user);
    if (!save || !player)
        return false;
    // The view lives on the stack for this one call and only refers to the player, so nothing may
    // hold on to it after the function returns.
    PlayerSaveSlotView view(*player);
    // Read before the call, because LoadOrSaveProfile can set the player's loaded flag through the
    // view; afterwards a load could no longer be told from a save. A player whose profile is not
    // loaded yet takes it from the slot, and one whose profile is loaded is written into the slot.
    const bool loading = !player->IsProfileLoaded();
    const bool done = save->LoadOrSaveProfile(&view);
    // A profile read from the slot takes the platform's statistics, which count what the slot may not yet.
    if (loading && done && m_achievementManager)
        m_achievementManager->RefreshStats();
    // A profile that does not read is kept as the file has it: a copy aside, and no save over it.
    if (save->HasUnreadableProfile() && m_profileSaveEnabled[user]) {
        // Once switched off, later calls skip this block, so the copy is made once and not at each
        // attempt until saving is switched on again.
        SwitchProfileSave(user, false);
        String copy;
        save->KeepCopyOfLoadedBytes(copy);
        std::fprintf(stderr, "Progress: the profile in the slot of user %u does not read; the slot is not saved\n",
                     user);
    }
    return done;
}

void CorvaneGameApp::LoadOrSaveLocalProfiles()
{
    for (std::uint32_t index = 0; index < Player::GetPlayerCount(); ++index) {
        const Player* const player = Player::GetPlayer(index);
        // The result is ignored on purpose of the loop: a player whose slot cannot be filled does
        // not keep the next ones from their turn.
        if (player && player->IsLocalPlayer())
            LoadOrSaveProfileOfUser(player->GetLocalUserIndex());
    }
}

// A profile whose save was switched off (it could not be read, or the user plays on without saving) is not
// overwritten: the write waits for the switch. Without a local player of the user the data is saved as it is; a
// fill that fails saves nothing.
void CorvaneGameApp::SaveProfile(const std::uint32_t user)
{
    SaveGameSlot* const save = GetSaveGameSlot(user);
    if (save && !m_profileSaveEnabled[user])
        save->MarkWritePending();
    if (save && m_profileSaveEnabled[user]) {
        // With a local player present, the slot is first brought up to date from that player. The
        // same call loads instead if the player's profile has not been loaded yet.
        if (FindLocalPlayerOfSaveUser(user) && !LoadOrSaveProfileOfUser(user)) {
            std::fprintf(stderr, "Progress: the slot of user %u could not be filled; it is not saved\n", user);
        } else if (m_profileSaveEnabled[user]) {
            // The switch is tested a second time just above because LoadOrSaveProfileOfUser may
            // have turned it off after finding an unreadable profile; without that test the file
            // would be overwritten after all.
            save->SaveWithTexts(SaveGameSlot::DescriptionKey,
                                SaveGameCallback::FromMember(this, &CorvaneGameApp::OnProfileSaved));
        }
    }
    // Runs even if nothing was written, so the rating is refreshed also while saving is switched
    // off.
    RefreshMatchmakingRating(user);
}

void CorvaneGameApp::SaveLeaderboardData(const std::uint32_t user)
{
    if (SaveGameLeaderboardData* const save = GetSaveGameLeaderboardData(user))
        save->SaveWithTexts(SaveGameLeaderboardData::DetailsKey,
                            SaveGameCallback::FromMember(this, &CorvaneGameApp::OnLeaderboardDataSaved));
}

void CorvaneGameApp::SaveAllLeaderboardData()
{
    // Goes through all user indices; those without a leaderboard save are passed over by the null
    // test in SaveLeaderboardData.
    for (std::uint32_t user = 0; user < NoUser; ++user)
        SaveLeaderboardData(user);
}

void CorvaneGameApp::OnSettingsLoaded(SaveGame& save, const SaveGameResult result, std::int32_t, std::int32_t,
                                      std::int64_t)
{
    const std::uint32_t user = GetUserOfSave(save);
    SaveFollowUp followUp = DecideLoadFollowUp(SaveKind::Settings, result);
    // Settings of another version are written anew; a damaged file of this version is the user's to decide on.
    if (result == SaveGameResult::VersionMismatch && !IsLoadedSaveOfOtherVersion(save))
        followUp = SaveFollowUp::MarkSettingsCorrupt;
    // The follow-up for a version mismatch depends on the file: if its version entry reads and
    // differs from the expected one, the decided follow-up stands; if not, the case has been
    // turned into MarkSettingsCorrupt above.
    switch (followUp) {
    case SaveFollowUp::ApplySettings:
        // Set even if some options could not be read or no GameSettings exists, so it tells that a
        // load was acted on, not that every option was taken over.
        m_settingsApplied = true;
        if (const GameSettings* const options = GameSettings::GetInstance()) {
            const bool read = static_cast<SaveGameSettings&>(save).LoadUserOptions();
            std::fprintf(stderr, "GameSettings: options %s the settings save: music %g, sound %g\n",
                         read ? "read from" : "not all read from", static_cast<double>(options->musicVolume),
                         static_cast<double>(options->soundVolume));
        }
        break;
    case SaveFollowUp::MarkSettingsCorrupt:
        m_corruptSettingsUser = user;
        std::fprintf(stderr, "GameSettings: the settings save of user %u is damaged; it is not written\n", user);
        SetSettingsSaveEnabled(user, false);
        // Damaged settings without a known user are logged but open no dialog, since there is
        // nobody to ask.
        if (user < NoUser) {
            PrepareDialogs();
            ShowSaveCorruptDialog(user, result, SaveKind::Settings);
        }
        break;
    case SaveFollowUp::WriteNew:
        // Writes the options now in force, so the new file starts from them.
        SaveSettings(user);
        break;
    default:
        break;
    }
}

void CorvaneGameApp::OnProfileLoaded(SaveGame& save, const SaveGameResult result, std::int32_t, std::int32_t,
                                     std::int64_t)
{
    const std::uint32_t user = GetUserOfSave(save);
    // The cast holds because this callback is bound only in LoadProfile, to a SaveGameSlot.
    auto& slot = static_cast<SaveGameSlot&>(save);
    switch (DecideLoadFollowUp(SaveKind::Profile, result)) {
    case SaveFollowUp::MarkUserReady:
        // Must come before LoadOrSaveProfileOfUser, which may switch saving off again for an
        // unreadable profile; switched on afterwards, that protection would be lost.
        SwitchProfileSave(user, true);
        if (IsRunning()) {
            LoadOrSaveProfileOfUser(user);
            MarkUserReady(user);
        }
        break;
    case SaveFollowUp::WriteNew:
        // The user is not marked ready here; that can follow from OnProfileSaved once the write
        // has reported back.
        if (IsRunning())
            SaveProfile(user);
        break;
    case SaveFollowUp::KeepCopyOfProfile: {
        // A file of another version gives way to defaults once its copy is kept; a damaged one is kept as it is.
        String copy;
        const bool kept = slot.KeepCopyOfLoadedBytes(copy);
        std::uint32_t version = 0;
        const bool otherVersion = slot.ReadLoadedVersion(version) && version != slot.GetExpectedVersion();
        // Both conditions count. With version 4 expected, a file of version 3 whose copy was kept
        // is replaced by a new save; if the copy failed, or the file is a damaged version 4,
        // saving is switched off and the result is shown.
        if (kept && otherVersion) {
            std::fprintf(stderr, "Progress: the slot of user %u holds version %u; it starts afresh at version %u\n",
                         user, version, slot.GetExpectedVersion());
            if (IsRunning())
                SaveProfile(user);
            break;
        }
        // Switched off before ShowSaveResult, which picks its dialog by this very switch.
        SwitchProfileSave(user, false);
        if (IsRunning())
            ShowSaveResult(user, result, SaveKind::Profile);
        break;
    }
    case SaveFollowUp::ShowProfileLoadError:
        SwitchProfileSave(user, false);
        if (IsRunning())
            ShowSaveResult(user, result, SaveKind::Profile);
        break;
    default:
        break;
    }
}

void CorvaneGameApp::OnLeaderboardDataLoaded(SaveGame& save, const SaveGameResult result, std::int32_t, std::int32_t,
                                             std::int64_t)
{
    // Only the request for a new file is acted on; any other result of this load passes without a
    // dialog.
    if (DecideLoadFollowUp(SaveKind::LeaderboardData, result) == SaveFollowUp::WriteNew)
        SaveLeaderboardData(GetUserOfSave(save));
}

void CorvaneGameApp::OnSettingsSaved(SaveGame& save, const SaveGameResult result, std::int32_t, std::int32_t,
                                     std::int64_t)
{
    // Dialogs are shown only while the game runs; a result that arrives outside that time is
    // dropped.
    if (IsRunning() && DecideSaveFollowUp(SaveKind::Settings, result) == SaveFollowUp::ShowSaveResult)
        ShowSaveResult(GetUserOfSave(save), result, SaveKind::Settings);
}

void CorvaneGameApp::OnProfileSaved(SaveGame& save, const SaveGameResult result, std::int32_t, std::int32_t,
                                    std::int64_t)
{
    if (!IsRunning())
        return;
    const SaveFollowUp followUp = DecideSaveFollowUp(SaveKind::Profile, result);
    if (result == SaveGameResult::Success) {
        const ImplPlatformContent* const content = save.GetPlatformContent();
        // Logged for a success whatever the follow-up is; a save without content counts as 0
        // bytes.
        std::fprintf(stderr, "Progress: slot of user %u saved (%u bytes)\n", GetUserOfSave(save),
                     content ? content->GetData().GetSize() : 0u);
    }
    if (followUp == SaveFollowUp::MarkUserReady)
        MarkUserReady(GetUserOfSave(save));
    else if (followUp == SaveFollowUp::ShowSaveResult)
        ShowSaveResult(GetUserOfSave(save), result, SaveKind::Profile);
}

void CorvaneGameApp::OnLeaderboardDataSaved(SaveGame& save, const SaveGameResult result, std::int32_t, std::int32_t,
                                            std::int64_t)
{
    if (IsRunning() && DecideSaveFollowUp(SaveKind::LeaderboardData, result) == SaveFollowUp::ShowSaveResult)
        ShowSaveResult(GetUserOfSave(save), result, SaveKind::LeaderboardData);
}

// A file that did not load asks whether to wipe it; a write that failed offers another device.
void CorvaneGameApp::ShowSaveResult(const std::uint32_t user, const SaveGameResult result, const SaveKind kind)
{
    // Stored before the user is checked, so the last message is kept even for a result that
    // belongs to no valid user and opens no dialog.
    m_lastSaveResultMessage = SaveGame::GetResultName(result);
    std::fprintf(stderr, "Corvane: dialog \"%s\"\n", m_lastSaveResultMessage.CStr());
    if (user >= NoUser)
        return;
    PrepareDialogs();
    // A failed load is recognised by the profile switch, which OnProfileLoaded turns off before it
    // calls here. A profile write that fails with the switch still on takes the other dialog, as
    // do settings and leaderboard data; damaged settings get their corrupt dialog straight from
    // OnSettingsLoaded.
    const bool loadFailed = kind == SaveKind::Profile && !IsProfileSaveEnabled(user);
    if (loadFailed)
        ShowSaveCorruptDialog(user, result, kind);
    else
        ShowSavingFailedForResult(user, result, kind);
}

void CorvaneGameApp::SwitchProfileSave(const std::uint32_t user, const bool enabled)
{
    if (user >= NoUser)
        return;
    m_profileSaveEnabled[user] = enabled;
    // The answer of SetSaveEnabled is not used, so this switch starts no write by itself, unlike
    // SetSlotSaveEnabled, which saves when the answer is true.
    if (SaveGameSlot* const slot = GetSaveGameSlot(user))
        slot->SetSaveEnabled(enabled);
}

void CorvaneGameApp::MarkUserReady(const std::uint32_t user)
{
    if (user < NoUser)
        m_userReady[user] = true;
}

void CorvaneGameApp::ForgetUser(const std::uint32_t user)
{
    if (user >= NoUser)
        return;
    m_userReady[user] = false;
    m_playingWithoutSaving[user] = false;
    // Back on, so that a profile that could not be read does not block saving for whoever uses
    // this index next.
    SwitchProfileSave(user, true);
    // The values are cleared but the objects stay, which is how StartUserSaves recognises a
    // returning user and reads the files again without creating new saves.
    if (m_settingsSaves[user])
        m_settingsSaves[user]->ClearValues();
    if (m_profileSaves[user])
        m_profileSaves[user]->ClearValues();
    if (m_leaderboardSaves[user])
        m_leaderboardSaves[user]->ClearValues();
}

} // namespace Kestrum
