// Stand-ins for the dialogs' and save prompts' handlers, until their own files take over.
#include "game/ui/GUIDialogs.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUISavePrompts.h"

namespace Kestrum {

// These definitions have the same signatures as those in GUIDialogs.cpp, so one program can link
// only one of the two files. The arguments are ignored, and the box is left open: the handler just
// logs its event name, once per name however often it fires.
void OnDialogBoxMouseAdvance(std::uint32_t, const FlashValue*) { ReportPendingEvent("GUI.DialogBox.MouseAdvance"); }
void OnDialogBoxMouseAdvanceTitleScreen(std::uint32_t, const FlashValue*)
{
    ReportPendingEvent("GUI.DialogBox.MouseAdvanceTitleScreen");
}
void OnDialogBoxAdvance(InputDevice*) { ReportPendingEvent("GUI.DialogBox.Advance"); }
void OnDialogBoxAdvanceTitleScreen(InputDevice*) { ReportPendingEvent("GUI.DialogBox.AdvanceTitleScreen"); }
// Does nothing, but gives the "ShowModalDialogBox" flow registered in GUIEvents.cpp a function to
// point to.
void ShowSampleModalDialogBox() {}

// No save data is retried, wiped or kept by the handlers from here on; they only report.
void OnDataCorruptRetry(std::uint32_t, const FlashValue*) { ReportPendingEvent("GUI.DataCorrupt.Retry"); }
void OnDataCorruptWipe(std::uint32_t, const FlashValue*) { ReportPendingEvent("GUI.DataCorrupt.Wipe"); }
void OnDataCorruptContinue(std::uint32_t, const FlashValue*) { ReportPendingEvent("GUI.DataCorrupt.Continue"); }
void OnSavingFailedRetry(std::uint32_t, const FlashValue*) { ReportPendingEvent("GUI.SavingFailed.Retry"); }
void OnSavingFailedQuit(std::uint32_t, const FlashValue*) { ReportPendingEvent("GUI.SavingFailed.Quit"); }
void OnSavingFailedContinueSettings(std::uint32_t, const FlashValue*)
{
    ReportPendingEvent("GUI.SavingFailed.ContinueSettings");
}
void OnSavingFailedContinueSlot(std::uint32_t, const FlashValue*)
{
    ReportPendingEvent("GUI.SavingFailed.ContinueSlot");
}
void OnWaitInProgressSelect(std::uint32_t, const FlashValue*) { ReportPendingEvent("GUI.WaitInProgress.Select"); }
// Likewise an empty target, for the "ShowSaveCorruptDialog" flow.
void ShowSampleSaveCorruptDialog() {}

} // namespace Kestrum
