#pragma once

#include "core/containers/HashTable.h"
#include "core/containers/Vector.h"
#include "core/content/ContentEntry.h"
#include "core/content/ContentId.h"
#include "core/files/FilePath.h"
#include "core/settings/IniFile.h"
#include "core/text/String.h"
#include "engine/gui/GUIScreenBase.h"
#include "platform/flash/MovieLoader.h"
#include "platform/flash/Renderer.h"

#include <cstdint>
#include <memory>

namespace Kestrum {

class BaseContentLoader;
class GUIFileOpener;
class GUIScreen;
class GUITranslator;

// Hosts every menu, dialog and the HUD: screens made by name through registered factories, kept on a stack
// (the last element is the top) that changes only through a queue of operations run at the start of
// Advance; screens advance and draw in stack order and the top one gets the input. Owns the movie loader
// and its states (translator, file opener, font) and caches the movie definitions the screens load, as the
// handler of the content type "Gui". One manager exists at a time (GetInstance). Main thread only.
class GUIManager {
public:
    using ScreenFactory = GUIScreenBase* (*)();

    enum OperationCode : std::int32_t {
        PushOperation = 0,
        RemoveOperation = 1,
        MoveUpOperation = 2,
        MoveToTopOperation = 3,
        MoveDownOperation = 4,
        MoveToBottomOperation = 5,
    };

    struct ScreenOperation {
        std::int32_t code = PushOperation;
        GUIScreenBase* screen = nullptr;
    };

    // The part of the drawing buffer the screens are laid out in; a buffer size of 0 means the rectangle's own.
    struct Viewport {
        std::int32_t left = 0;
        std::int32_t top = 0;
        std::int32_t right = 0;
        std::int32_t bottom = 0;
        std::int32_t bufferWidth = 0;
        std::int32_t bufferHeight = 0;

        std::int32_t GetWidth() const { return right - left; }
        std::int32_t GetHeight() const { return bottom - top; }
        bool IsEmpty() const { return right <= left || bottom <= top; }
    };

    static constexpr const char* ContentTypeName = "Gui";
    static constexpr const char* ToggleDisplayEventName = "ToggleGUIDisplay";
    static constexpr const char* FontFileName = "Fonts\\DejaVuSans.ttf";
    // The "gui.ini" section of the manager's own settings, and its key for how many milliseconds one call
    // into a movie's script may run before it is stopped (missing or not positive: the runtime's default).
    static constexpr const char* SettingsSectionName = "GUIManager";
    static constexpr const char* ScriptTimeLimitKey = "ScriptTimeLimit";

    // Registers the content type "Gui" and becomes the process-wide manager.
    GUIManager();
    // Unregisters the content type and forgets the process-wide pointer.
    virtual ~GUIManager();
    GUIManager(const GUIManager&) = delete;
    GUIManager& operator=(const GUIManager&) = delete;

    static GUIManager* GetInstance();

    virtual bool PlayVideo(const FilePath& path, bool loop) = 0;
    virtual void StopVideo() = 0;
    virtual bool IsVideoPlaying() = 0;
    virtual bool Initialize() = 0;
    virtual void Shutdown();
    virtual void Render(float seconds);
    virtual Viewport GetViewport() = 0;
    // Whether the screens take their "wide" layout: the viewport is wider than 1.45 to 1.
    virtual bool IsWidescreen();
    virtual bool GetMousePosition(std::int32_t& x, std::int32_t& y) = 0;
    virtual void RequestClose() = 0;
    virtual void OnLostDevice() = 0;
    virtual void OnResetDevice() = 0;
    virtual void ToggleDisplay() { m_displayOff = !m_displayOff; }

    // The first registration of a name wins.
    void RegisterScreen(const String& screenName, ScreenFactory factory);
    GUIScreenBase* CreateScreen(const String& screenName, const String& movieName);
    // Creates and initialises the screen; it joins the stack at the next Advance. Null for an unknown name.
    GUIScreenBase* PushScreen(const String& screenName, const String& movieName = String());

    bool QueueScreenRequest(GUIScreenBase* screen);
    bool QueueScreenRequestByName(const String& name);
    bool MoveScreenUp(GUIScreenBase* screen);
    bool MoveScreenToTop(GUIScreenBase* screen);
    bool MoveScreenDown(GUIScreenBase* screen);
    bool MoveScreenToBottom(GUIScreenBase* screen);
    bool MoveScreenToTopByName(const String& name);
    // Keeps the named screen on top until the time is over, then removes it (the caller pushes it).
    void ShowTimedScreen(const String& screenName, float seconds);
    bool IsTimedScreenActive() const { return m_timedScreenActive; }
    // "" while no timed screen is active.
    const String& GetTimedScreenName() const { return m_timedScreenName; }

    // The stack from the top down, then the pushes still queued.
    GUIScreenBase* FindScreen(const String& name) const;
    GUIScreen* FindGUIScreen(const String& name) const;
    GUIScreenBase* GetTopScreen() const;
    String GetTopScreenName() const;
    const IniSection* GetSettingsSection(const String& name) const;
    // A ".swf" movie from the cache (loaded when missing) with a reference for the caller; null otherwise.
    std::shared_ptr<Movie::MovieDef> GetMovieDef(const FilePath& path);
    String PrintScreenState() const;
    std::uint32_t GetFlashMemoryUsage() const { return 0; }

    void Advance(float seconds);
    void OnButtonEvent(InputDevice* device, ButtonCode code, ButtonEventType type);
    void OnAxisEvent(InputDevice* device, InputAxis* axis);
    void ApplyLayoutToScreens();
    void ProcessPendingOperations(bool force);

    bool IsDisplayOff() const { return m_displayOff; }
    std::uint32_t GetScreenCount() const { return m_screens.GetSize(); }
    GUIScreenBase* GetScreen(std::uint32_t index) const { return m_screens[index]; }
    // The active screens, bottom to top.
    const Vector<GUIScreenBase*>& GetScreenStack() const { return m_screens; }
    std::uint32_t GetQueuedOperationCount() const { return m_operations.GetSize(); }
    // Whether the screen's removal waits for the next Advance.
    bool IsRemovalQueued(const GUIScreenBase* screen) const;
    std::uint32_t GetCachedMovieCount() const { return m_movieCache.GetSize(); }

    // Where the screens draw their movies; null draws nothing.
    Movie::Renderer* GetRenderer() const { return m_renderer; }
    void SetRenderer(Movie::Renderer* renderer) { m_renderer = renderer; }
    Movie::MovieLoader* GetLoader() const { return m_loader.get(); }
    GUITranslator* GetTranslator() const { return m_translator.get(); }

    // The "Gui" content type's callbacks.
    static BaseContentLoader* CreateMovieLoader(const ContentId& id, ContentState* state);
    static void OnMovieLoaded(const ContentId& id, BaseContentLoader*& loader, ContentState* state);
    static bool OnMovieUnloaded(const ContentId& id);

protected:
    // "gui.ini" from the configuration folder; missing, every section lookup answers null.
    void LoadSettings();
    std::uint32_t GetScriptTimeLimitSetting() const;
    // The translator, file opener, font and loader, and the input and toggle subscriptions.
    bool InitializeFlash();
    void ReleaseUnusedMovies();

    Movie::Renderer* m_renderer = nullptr;

private:
    bool PushScreenInternal(GUIScreenBase* screen);
    bool RemoveScreenInternal(GUIScreenBase* screen);
    void ReorderScreen(std::int32_t code, GUIScreenBase* screen);
    bool QueueOperation(std::int32_t code, GUIScreenBase* screen);
    std::int32_t FindOnStack(const GUIScreenBase* screen) const;

    std::shared_ptr<GUIFileOpener> m_fileOpener;
    std::unique_ptr<Movie::MovieLoader> m_loader;
    HashTable<FilePath, std::shared_ptr<Movie::MovieDef>> m_movieCache;
    Vector<FilePath> m_releaseList;
    bool m_displayOff = false;
    IniFile m_settings;
    HashTable<String, ScreenFactory> m_factories;
    Vector<GUIScreenBase*> m_screens;
    // Each held button and the screen that heard it pressed.
    struct HeldButton {
        ButtonCode code;
        GUIScreenBase* screen;
    };
    Vector<HeldButton> m_heldButtons;
    void ForgetHeldButtons(const GUIScreenBase* screen);
    Vector<ScreenOperation> m_operations;
    std::int32_t m_toggleEventId = -1;
    bool m_subscribed = false;
    std::shared_ptr<GUITranslator> m_translator;
    bool m_timedScreenActive = false;
    String m_timedScreenName;
    float m_timedScreenDuration = 0.0f;
    double m_timedScreenStart = 0.0;
};

} // namespace Kestrum
