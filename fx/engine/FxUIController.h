#pragma once

#include "core/files/FilePath.h"
#include "core/text/String.h"
#include "fx/engine/FxComponentBase.h"
#include "fx/runtime/Property.h"

#include <cstdint>

namespace Kestrum {

// The class names under which the game registers its effect-driven GUI screens: 0 "FxGUIScreenNonModal",
// 1 "FxGUIScreenModal"; null for any other index.
const char* GetFxGUIScreenTypeName(std::uint32_t index);

// The effect component of type "UIController": within its window it can hide the game's HUD with a fade
// and open a GUI screen; when the window ends it shows the HUD again and closes the screen. The HUD
// properties are read at Start and at Stop, the screen name once at construction.
class FxUIController : public FxComponentBase {
public:
    static constexpr const char* kFxTypeName = "UIController";
    static constexpr std::uint32_t NonModalScreenType = 0;
    static constexpr std::uint32_t ModalScreenType = 1;

    FxUIController(const Lumora::ComponentCreationRecord& creation, void* userData);

    const char* GetTypeName() const override { return kFxTypeName; }
    bool OnPropertyChanged(const char*) override { return false; }
    void Update(float) override {}
    void Render(std::int32_t) override {}
    void Start() override;
    void Stop() override;
    bool UpdateStopped(float, bool) override { return false; }
    void Reset() override {}
    void SetPaused(bool) override {}
    void OnLevelChanged(std::int32_t) override {}
    void OnLeaveRange(bool) override {}
    void OnEnterRange(bool) override {}
    // Asks for the screen's movie ahead of Start, in the "Scene" content group.
    void PrecacheContent(bool immediately) override;

    // The screen's movie in the content folder; invalid when no screen is named. A name that starts with
    // the content folder ("Data\\Content\\") gives the same movie as the name without it.
    const FilePath& GetScreenPath() const { return m_screenPath; }
    // The movie name the screen is pushed and closed by: the path's text without its extension.
    String GetScreenMovieName() const;
    static FilePath MakeScreenPath(const char* screenName);

private:
    Lumora::BooleanProperty m_hideHUD;
    Lumora::FloatProperty m_hudFadeOutTime;
    Lumora::FloatProperty m_hudFadeInTime;
    Lumora::BooleanProperty m_centerHUDElementsOnly;
    Lumora::StringProperty m_openUIScreen;
    Lumora::BooleanProperty m_allowUIScreenToPassInput;
    FilePath m_screenPath;
};

} // namespace Kestrum
