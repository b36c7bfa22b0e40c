/*
 * Adapts the game application to the SavePromptService interface, so that code holding only the
 * interface can pause, quit, save and switch saving. Its only state is a reference to the
 * application.
 */
#pragma once

#include "game/services/SavePromptService.h"

namespace Kestrum {

// A declaration is enough here because the class only stores a reference; the calls are in the
// source file, which includes the full type.
class CorvaneGameApp;

// The application's side of the save-prompt service: each call goes to the application.
class CorvaneSavePromptServices final : public SavePromptService {
public:
    explicit CorvaneSavePromptServices(CorvaneGameApp& application) : m_application(application) {}

    bool IsGamePaused() override;
    bool TakePendingPauseRequest() override;
    void OpenPauseScreen(std::uint32_t device, bool showMenu) override;
    void Unpause() override;
    void Quit() override;
    std::uint32_t GetConnectionCount() override;
    std::uint32_t GetPlayerCount() override;
    void SetSlotSaveEnabled(std::uint32_t device, bool enabled) override;
    void SetSettingsSaveEnabled(std::uint32_t device, bool enabled) override;
    void AcceptPlayWithoutSaving(std::uint32_t device) override;
    void SaveProfile(std::uint32_t device, bool withLoadAnimation) override;
    void SaveSettings(std::uint32_t device) override;
    void ContinueTitleScreenAdvance(std::uint32_t device) override;

private:
    // Not owned: the application must outlive this object.
    CorvaneGameApp& m_application;
};

} // namespace Kestrum
