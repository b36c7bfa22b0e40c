/*
 * Checks the two functions that turn the result of a load or a save into the application's next
 * step. One table gives both answers for each pair of file kind and result, and a single loop asks
 * for them.
 */
#include "game/app/platform/SaveFollowUp.h"

#include <gtest/gtest.h>

namespace Kestrum {
namespace {

TEST(SaveFollowUpTest, EachResultOfEachFileLeadsToItsFollowUp)
{
    using R = SaveGameResult;
    using F = SaveFollowUp;
    // Load and save are separate columns because the same result can call for different steps: a
    // missing settings file is written anew after a load but reported after a save.
    struct Case {
        SaveKind kind;
        R result;
        F load;
        F save;
    };
    // The kind matters too. A version mismatch on load gives WriteNew for settings, but
    // KeepCopyOfProfile for a profile.
    const Case cases[] = {
        {SaveKind::Settings, R::Success, F::ApplySettings, F::None},
        {SaveKind::Settings, R::NotSignedInEngine, F::None, F::None},
        {SaveKind::Settings, R::CreateFailed, F::MarkSettingsCorrupt, F::ShowSaveResult},
        {SaveKind::Settings, R::OpenFailed, F::WriteNew, F::ShowSaveResult},
        {SaveKind::Settings, R::NoSave, F::WriteNew, F::ShowSaveResult},
        {SaveKind::Settings, R::VersionMismatch, F::WriteNew, F::ShowSaveResult},
        {SaveKind::Settings, R::OutOfSpace, F::None, F::ShowSaveResult},
        {SaveKind::Settings, R::SaveDisabled, F::None, F::None},
        {SaveKind::Profile, R::Success, F::MarkUserReady, F::MarkUserReady},
        {SaveKind::Profile, R::NotSignedInEngine, F::MarkUserReady, F::MarkUserReady},
        {SaveKind::Profile, R::NoSave, F::WriteNew, F::ShowSaveResult},
        {SaveKind::Profile, R::OpenFailed, F::WriteNew, F::ShowSaveResult},
        {SaveKind::Profile, R::VersionMismatch, F::KeepCopyOfProfile, F::ShowSaveResult},
        {SaveKind::Profile, R::WrongUser, F::ShowProfileLoadError, F::ShowSaveResult},
        {SaveKind::Profile, R::NotSignedIn, F::ShowProfileLoadError, F::ShowSaveResult},
        {SaveKind::Profile, R::SaveDisabled, F::ShowProfileLoadError, F::None},
        {SaveKind::LeaderboardData, R::Success, F::None, F::None},
        {SaveKind::LeaderboardData, R::NoSave, F::WriteNew, F::ShowSaveResult},
        {SaveKind::LeaderboardData, R::VersionMismatch, F::WriteNew, F::ShowSaveResult},
        {SaveKind::LeaderboardData, R::DeviceRemoved, F::None, F::ShowSaveResult},
        {SaveKind::LeaderboardData, R::SizeRefused, F::None, F::ShowSaveResult},
    };
    for (const Case& c : cases) {
        // Kind and result are printed as numbers, so a failure in the loop can be traced to its
        // row.
        EXPECT_EQ(DecideLoadFollowUp(c.kind, c.result), c.load)
            << "load of kind " << static_cast<int>(c.kind) << ", result " << static_cast<int>(c.result);
        EXPECT_EQ(DecideSaveFollowUp(c.kind, c.result), c.save)
            << "save of kind " << static_cast<int>(c.kind) << ", result " << static_cast<int>(c.result);
    }
}

} // namespace
} // namespace Kestrum
