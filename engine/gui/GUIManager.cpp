/*
 * Runs the screen stack and the movie cache behind it. PushScreen and the move and removal
 * requests only append to m_operations; Advance runs that queue through ProcessPendingOperations
 * before it updates the screens, so the stack keeps its shape while they are walked. The manager
 * owns a screen from its push until RemoveScreenInternal shuts it down and deletes it. Movie
 * definitions enter m_movieCache through the static content callbacks, which reach the manager by
 * s_instance, and wait in m_releaseList if they are unloaded while still referenced.
 */
#include "engine/gui/GUIManager.h"

#include "core/content/ContentLoadManager.h"
#include "core/events/GameEventManager.h"
#include "core/files/GamePaths.h"
#include "core/loc/LocManager.h"
#include "core/memory/MemoryManager.h"
#include "core/threads/GameTimer.h"
#include "engine/DeviceWindow.h"
#include "engine/gui/GUIFile.h"
#include "engine/gui/GUIScreen.h"
#include "engine/gui/GUITranslator.h"
#include "engine/gui/GuiContentLoader.h"

#include <cstdio>

namespace Kestrum {

namespace {
// Set by the first manager constructed and cleared by that same manager's destructor; the static
// content callbacks have no other way to the manager.
GUIManager* s_instance = nullptr;
}

// The section is looked up by the screen's own name, which CreateScreen sets to the movie name, so
// screens sharing a factory can have separate settings. Before SetOwner the answer is null.
const IniSection* GUIScreenBase::GetSettings() const
{
    return m_owner ? m_owner->GetSettingsSection(m_name) : nullptr;
}

GUIManager::GUIManager()
{
    if (!s_instance) {
        s_instance = this;
    }
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance()) {
        ContentTypeCallbacks callbacks;
        callbacks.createLoader = &GUIManager::CreateMovieLoader;
        callbacks.onLoaded = &GUIManager::OnMovieLoaded;
        callbacks.onUnloaded = &GUIManager::OnMovieUnloaded;
        content->RegisterContentType(HString(ContentTypeName), callbacks);
    }
}

GUIManager::~GUIManager()
{
    if (s_instance == this) {
        if (ContentLoadManager* const content = ContentLoadManager::GetInstance()) {
            content->UnregisterContentType(HString(ContentTypeName));
        }
        s_instance = nullptr;
    }
    // Screens still here are deleted without OnLoseFocus or Shutdown; GUIManager::Shutdown is the
    // way to close them in order.
    for (GUIScreenBase* screen : m_screens) {
        delete screen;
    }
    for (const ScreenOperation& operation : m_operations) {
        // A queued push is the only holder of its screen until the screen reaches the stack. One
        // found on the stack was deleted by the loop above, so its address is compared and not
        // deleted again.
        if (operation.code == PushOperation && FindOnStack(operation.screen) < 0) {
            delete operation.screen;
        }
    }
}

GUIManager* GUIManager::GetInstance()
{
    return s_instance;
}

void GUIManager::LoadSettings()
{
    const GamePaths* const paths = GamePaths::GetInstance();
    if (paths) {
        m_settings.Load(paths->GetGuiIniFilePath(), false, false);
    }
}

std::uint32_t GUIManager::GetScriptTimeLimitSetting() const
{
    std::int32_t milliseconds = 0;
    const IniSection* const section = GetSettingsSection(String(SettingsSectionName));
    // Zero and negative settings fall through to the default, so the cast below sees positive
    // values only.
    if (section && section->GetValue(String(ScriptTimeLimitKey), milliseconds) && milliseconds > 0) {
        return static_cast<std::uint32_t>(milliseconds);
    }
    return Movie::DefaultScriptTimeLimitMilliseconds;
}

// The opener and translator are handed to the loader before the font is loaded, because the font
// is read through the opener. A missing font is logged and does not fail the start. Screens
// already on the stack get their layout at the end.
bool GUIManager::InitializeFlash()
{
    m_translator = std::make_shared<GUITranslator>();
    m_fileOpener = std::make_shared<GUIFileOpener>();
    if (const LocManager* const loc = LocManager::GetInstance()) {
        m_translator->SetAutoLocalizePrefix(loc->GetAutoLocalizePrefix());
    }
    m_loader = std::make_unique<Movie::MovieLoader>();
    m_loader->SetFileOpener(m_fileOpener);
    m_loader->SetTranslator(m_translator);
    m_loader->SetLog([](const std::string& message) { std::fprintf(stderr, "GUI: %s\n", message.c_str()); });
    m_loader->SetScriptTimeLimit(GetScriptTimeLimitSetting());
    if (!m_loader->LoadFont(FontFileName)) {
        std::fprintf(stderr, "GUI: no font \"%s\": text fields stay empty\n", FontFileName);
    }
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        m_toggleEventId = events->RegisterEvent(String(ToggleDisplayEventName));
        events->AddCallback(InputDevice::GetButtonEventId(), this, &GUIManager::OnButtonEvent);
        events->AddCallback(InputDevice::GetAxisEventId(), this, &GUIManager::OnAxisEvent);
        // A negative id means the toggle event was not registered, so it gets no callback here and
        // is skipped again in Shutdown.
        if (m_toggleEventId >= 0) {
            events->AddCallback(m_toggleEventId, this, &GUIManager::ToggleDisplay);
        }
        m_subscribed = true;
    }
    ApplyLayoutToScreens();
    return true;
}

// The order matters. Input is cut off first, so no event reaches a screen that is closing. The
// forced pass then moves queued pushes onto the stack, where the loop closes them from the top
// down like the others. The cache, the factories and the loader go last, after the screens that
// use them.
void GUIManager::Shutdown()
{
    if (GameEventManager* const events = GameEventManager::GetInstance(); events && m_subscribed) {
        if (m_toggleEventId >= 0) {
            // The callback is removed while the event id is still registered, and the id is given
            // back afterwards.
            events->RemoveCallback(m_toggleEventId, this, &GUIManager::ToggleDisplay);
            events->UnregisterEvent(m_toggleEventId);
        }
        events->RemoveCallback(InputDevice::GetButtonEventId(), this, &GUIManager::OnButtonEvent);
        events->RemoveCallback(InputDevice::GetAxisEventId(), this, &GUIManager::OnAxisEvent);
    }
    m_subscribed = false;
    m_toggleEventId = -1;
    ProcessPendingOperations(true);
    ReleaseUnusedMovies();
    while (!m_screens.IsEmpty()) {
        RemoveScreenInternal(nullptr);
    }
    m_movieCache.Clear();
    m_releaseList.Clear();
    m_factories.Clear();
    m_loader.reset();
    m_fileOpener.reset();
    m_translator.reset();
}

bool GUIManager::IsWidescreen()
{
    const Viewport viewport = GetViewport();
    // An empty viewport counts as not wide, which also keeps a zero height out of the division.
    // 1280 by 720 gives about 1.78 and is wide; 1024 by 768 gives about 1.33 and is not.
    return !viewport.IsEmpty() && static_cast<float>(viewport.GetWidth()) / static_cast<float>(viewport.GetHeight()) >
                                      DeviceWindow::WidescreenAspectRatio;
}

void GUIManager::RegisterScreen(const String& screenName, ScreenFactory factory)
{
    if (!m_factories.Contains(screenName)) {
        m_factories.Insert(screenName, factory);
    }
}

// The screen is neither initialised nor queued here, so a direct caller owns it. It is named after
// the movie, not the factory, and that is the name FindScreen and the other lookups by name
// compare.
GUIScreenBase* GUIManager::CreateScreen(const String& screenName, const String& movieName)
{
    ScreenFactory factory = nullptr;
    if (!m_factories.GetValue(screenName, factory) || !factory) {
        return nullptr;
    }
    GUIScreenBase* const screen = factory();
    if (screen) {
        screen->SetName(movieName);
        screen->SetOwner(this);
    }
    return screen;
}

GUIScreenBase* GUIManager::PushScreen(const String& screenName, const String& movieName)
{
    GUIScreenBase* const screen = CreateScreen(screenName, movieName.IsEmpty() ? screenName : movieName);
    if (!screen) {
        return nullptr;
    }
    screen->Initialize();
    // Appended directly, since QueueOperation refuses requests on an empty stack and the first
    // screen could never get in. Initialize has already run by now, one step before the screen
    // gains focus.
    m_operations.PushBack(ScreenOperation{PushOperation, screen});
    return screen;
}

bool GUIManager::QueueOperation(std::int32_t code, GUIScreenBase* screen)
{
    // With no screen on the stack the request is refused, even if a push is already waiting in the
    // queue.
    if (m_screens.IsEmpty()) {
        return false;
    }
    m_operations.PushBack(ScreenOperation{code, screen});
    return true;
}

bool GUIManager::QueueScreenRequest(GUIScreenBase* screen)
{
    // Null is refused here because RemoveScreenInternal takes null to mean the top screen.
    return screen && QueueOperation(RemoveOperation, screen);
}

// Entries stay in the queue until the whole pass is over, so a removal that has already run in the
// current pass still answers true.
bool GUIManager::IsRemovalQueued(const GUIScreenBase* const screen) const
{
    for (const ScreenOperation& operation : m_operations)
        if (operation.code == RemoveOperation && operation.screen == screen)
            return true;
    return false;
}

bool GUIManager::QueueScreenRequestByName(const String& name)
{
    GUIScreenBase* const screen = FindScreen(name);
    return screen && QueueScreenRequest(screen);
}

bool GUIManager::MoveScreenUp(GUIScreenBase* screen)
{
    return QueueOperation(MoveUpOperation, screen);
}

bool GUIManager::MoveScreenToTop(GUIScreenBase* screen)
{
    return QueueOperation(MoveToTopOperation, screen);
}

bool GUIManager::MoveScreenDown(GUIScreenBase* screen)
{
    return QueueOperation(MoveDownOperation, screen);
}

bool GUIManager::MoveScreenToBottom(GUIScreenBase* screen)
{
    return QueueOperation(MoveToBottomOperation, screen);
}

bool GUIManager::MoveScreenToTopByName(const String& name)
{
    GUIScreenBase* const screen = FindScreen(name);
    return screen && MoveScreenToTop(screen);
}

// The name must be the one the screen carries, its movie name if it was pushed with one. Time runs
// from this call, not from the moment the screen appears; 2.5 seconds are kept as 2500
// milliseconds. An earlier timed screen is replaced, and its removal is queued if it is still on
// the stack.
void GUIManager::ShowTimedScreen(const String& screenName, float seconds)
{
    if (m_timedScreenActive) {
        // Only the earlier screen, while it is still up: once it was closed its name finds the new one's push.
        for (std::uint32_t i = m_screens.GetSize(); i > 0; --i) {
            if (m_screens[i - 1]->GetName() == m_timedScreenName) {
                QueueScreenRequest(m_screens[i - 1]);
                break;
            }
        }
        m_timedScreenActive = false;
        m_timedScreenName = String();
    }
    m_timedScreenActive = true;
    m_timedScreenName = screenName;
    m_timedScreenDuration = seconds * 1000.0f;
    m_timedScreenStart = GameTimer::GetInstance().GetMillisecondsSinceStart();
}

// Searching the queued pushes lets a caller reach a screen it pushed in the same frame. If several
// screens share a name, the topmost one wins. A screen whose removal is queued is still found
// until the pass runs.
GUIScreenBase* GUIManager::FindScreen(const String& name) const
{
    for (std::uint32_t i = m_screens.GetSize(); i > 0; --i) {
        if (m_screens[i - 1]->GetName() == name) {
            return m_screens[i - 1];
        }
    }
    for (const ScreenOperation& operation : m_operations) {
        if (operation.code == PushOperation && operation.screen && operation.screen->GetName() == name) {
            return operation.screen;
        }
    }
    return nullptr;
}

GUIScreen* GUIManager::FindGUIScreen(const String& name) const
{
    // A screen of the right name that is not a GUIScreen gives null, just like an unknown name.
    return dynamic_cast<GUIScreen*>(FindScreen(name));
}

GUIScreenBase* GUIManager::GetTopScreen() const
{
    return m_screens.IsEmpty() ? nullptr : m_screens[m_screens.GetSize() - 1];
}

String GUIManager::GetTopScreenName() const
{
    const GUIScreenBase* const top = GetTopScreen();
    return top ? top->GetName() : String();
}

const IniSection* GUIManager::GetSettingsSection(const String& name) const
{
    return m_settings.GetSection(name);
}

// Compares addresses and never reads the screen, so the pointer may belong to a screen that is
// already deleted.
std::int32_t GUIManager::FindOnStack(const GUIScreenBase* screen) const
{
    for (std::uint32_t i = 0; i < m_screens.GetSize(); ++i) {
        if (m_screens[i] == screen) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

// Works in three steps: the timed screen adds its own request, repeated removals are dropped, then
// the queue runs from front to back. With force the timed screen ends whatever time it has left.
void GUIManager::ProcessPendingOperations(bool force)
{
    if (m_timedScreenActive) {
        const double elapsed = GameTimer::GetInstance().GetMillisecondsSinceStart() - m_timedScreenStart;
        // The comparison is strict: a screen shown for 3000 milliseconds stays at exactly 3000 and
        // goes at the first pass after that.
        if (force || static_cast<double>(m_timedScreenDuration) < elapsed) {
            QueueScreenRequestByName(m_timedScreenName);
            m_timedScreenActive = false;
            m_timedScreenName = String();
        } else if (GUIScreenBase* const screen = FindScreen(m_timedScreenName)) {
            // Queued again on each pass, behind the pushes already waiting, so the timed screen
            // ends up above screens pushed in the meantime. ReorderScreen ignores the request when
            // it is already on top.
            MoveScreenToTop(screen);
        }
    }
    // Keeps the first removal of a screen and erases the later ones, because a second would work
    // on a deleted screen. Remove A, push B, remove A becomes remove A, push B.
    for (std::uint32_t i = 0; i < m_operations.GetSize(); ++i) {
        if (m_operations[i].code != RemoveOperation) {
            continue;
        }
        for (std::uint32_t j = i + 1; j < m_operations.GetSize();) {
            if (m_operations[j].code == RemoveOperation && m_operations[j].screen == m_operations[i].screen) {
                m_operations.Erase(m_operations.begin() + j);
            } else {
                ++j;
            }
        }
    }
    // Catches what the clean-up above can't see: removals and moves that screens queue while this
    // pass is running.
    Vector<GUIScreenBase*> removed;
    // Screens may queue further operations while these run; they run in this pass too.
    for (std::uint32_t i = 0; i < m_operations.GetSize(); ++i) {
        // Taken by value, because a screen called below may append to m_operations and the growing
        // vector may move its elements.
        const ScreenOperation operation = m_operations[i];
        switch (operation.code) {
        case PushOperation: PushScreenInternal(operation.screen); break;
        case RemoveOperation:
            if (!removed.Contains(operation.screen)) {
                removed.PushBack(operation.screen);
                RemoveScreenInternal(operation.screen);
            }
            break;
        case MoveUpOperation:
        case MoveToTopOperation:
        case MoveDownOperation:
        case MoveToBottomOperation:
            // A screen removed earlier in this pass is gone; its pointer is only compared.
            if (!removed.Contains(operation.screen)) {
                ReorderScreen(operation.code, operation.screen);
            }
            break;
        default: break;
        }
    }
    m_operations.Clear();
}

// The old top loses focus before the new screen is added, so two screens never hold focus at once.
bool GUIManager::PushScreenInternal(GUIScreenBase* screen)
{
    if (!m_screens.IsEmpty()) {
        GetTopScreen()->OnLoseFocus();
    }
    if (!screen) {
        return false;
    }
    m_screens.PushBack(screen);
    screen->OnGainFocus();
    return true;
}

// Null removes the top screen. A given screen that is not on the stack is still shut down and
// deleted, and false then tells that the stack did not change. On an empty stack nothing is done
// at all.
bool GUIManager::RemoveScreenInternal(GUIScreenBase* screen)
{
    if (m_screens.IsEmpty()) {
        return false;
    }
    if (!screen) {
        GUIScreenBase* const top = GetTopScreen();
        top->OnLoseFocus();
        m_screens.PopBack();
        // The screen below regains focus before the old top is shut down and deleted.
        if (GUIScreenBase* const newTop = GetTopScreen()) {
            newTop->OnGainFocus();
        }
        ForgetHeldButtons(top);
        top->Shutdown();
        delete top;
        return true;
    }
    // The held buttons must drop the screen before it is deleted. OnButtonEvent checks them by
    // address only, and a later screen could be allocated at the same one.
    ForgetHeldButtons(screen);
    const std::int32_t position = FindOnStack(screen);
    if (position < 0) {
        screen->OnLoseFocus();
        screen->Shutdown();
        delete screen;
        return false;
    }
    // Worked out before Erase changes the size: in a stack of three, position 2 is the top. A
    // screen further down lost its focus when it was covered, so its removal moves no focus.
    const bool wasTop = static_cast<std::uint32_t>(position) + 1 == m_screens.GetSize();
    m_screens.Erase(m_screens.begin() + position);
    if (wasTop) {
        screen->OnLoseFocus();
        if (GUIScreenBase* const newTop = GetTopScreen()) {
            newTop->OnGainFocus();
        }
    }
    screen->Shutdown();
    delete screen;
    return true;
}

// Moves one screen within the stack and passes focus on only if the top changes. A screen that is
// not on the stack is ignored.
void GUIManager::ReorderScreen(std::int32_t code, GUIScreenBase* screen)
{
    const std::int32_t position = FindOnStack(screen);
    if (position < 0) {
        return;
    }
    const auto last = static_cast<std::int32_t>(m_screens.GetSize()) - 1;
    const bool onTop = position == last;
    const bool atBottom = position == 0;
    // A screen already at the end it is sent to stays there without a needless loss and gain of
    // focus. This also keeps the targets position + 1 and position - 1 below within the stack.
    if ((onTop && (code == MoveUpOperation || code == MoveToTopOperation)) ||
        (atBottom && (code == MoveDownOperation || code == MoveToBottomOperation))) {
        return;
    }
    // The target is an index in the stack after the erase. Moving B up in A, B, C, D erases index
    // 1, leaving A, C, D, and inserts at 2 for A, C, B, D; to the top, index 3 is then the end.
    const auto moveTo = [&](std::int32_t target) {
        m_screens.Erase(m_screens.begin() + position);
        m_screens.Insert(m_screens.begin() + target, screen);
    };
    switch (code) {
    case MoveUpOperation: {
        // Moving up one place reaches the top only from directly below it: in A, B, C, moving B
        // has position 1 and last 2, so C loses focus before the move and B gains it after.
        const bool becomesTop = position + 1 == last;
        if (becomesTop) {
            GetTopScreen()->OnLoseFocus();
        }
        moveTo(position + 1);
        if (becomesTop) {
            screen->OnGainFocus();
        }
        break;
    }
    case MoveToTopOperation:
        GetTopScreen()->OnLoseFocus();
        moveTo(last);
        screen->OnGainFocus();
        break;
    case MoveDownOperation:
    case MoveToBottomOperation:
        // Only a screen leaving the top hands focus on. The check above has ruled out the bottom
        // position, so another screen is there to take it.
        if (onTop) {
            screen->OnLoseFocus();
        }
        moveTo(code == MoveDownOperation ? position - 1 : 0);
        if (onTop) {
            GetTopScreen()->OnGainFocus();
        }
        break;
    default: break;
    }
}

void GUIManager::Advance(float seconds)
{
    ProcessPendingOperations(false);
    for (std::uint32_t i = 0; i < m_screens.GetSize(); ++i) {
        GUIScreenBase* const screen = m_screens[i];
        // Covered screens stand still unless they ask to be updated, while the top one is advanced
        // in any case.
        if (i + 1 == m_screens.GetSize() || screen->UpdatesWhenNotOnTop()) {
            screen->Advance(seconds);
        }
    }
    ReleaseUnusedMovies();
}

void GUIManager::Render(float seconds)
{
    if (m_displayOff || m_screens.IsEmpty()) {
        return;
    }
    // Walks down from the top to the nearest opaque screen and draws upwards from there, since an
    // opaque screen hides what lies below it. With an opaque screen at 1 and a transparent one at
    // 2, drawing starts at 1 and index 0 is skipped. The walk stops at 0 even if that screen is
    // transparent, so the unsigned index can't wrap.
    std::uint32_t first = m_screens.GetSize() - 1;
    while (first > 0 && m_screens[first]->IsTransparent()) {
        --first;
    }
    for (std::uint32_t i = first; i < m_screens.GetSize(); ++i) {
        m_screens[i]->Render(seconds);
    }
}

// A button pressed over one screen and released over another (the press opened or closed a screen) is released over
// the first as well, or its movie would hold it down and take the next press as a repeat.
void GUIManager::OnButtonEvent(InputDevice* device, ButtonCode code, ButtonEventType type)
{
    // Read once, before any screen is called, so the press is recorded for the same screen that
    // hears it below.
    GUIScreenBase* const top = GetTopScreen();
    // Repeats leave the list alone. A press or a release first takes out the entry for its code,
    // so a button has at most one entry.
    if (type != ButtonRepeat) {
        for (std::uint32_t index = 0; index < m_heldButtons.GetSize(); ++index) {
            if (m_heldButtons[index].code != code)
                continue;
            GUIScreenBase* const pressedOver = m_heldButtons[index].screen;
            m_heldButtons.Erase(m_heldButtons.begin() + index);
            // Say A hears the press and opens B, and the release comes with B on top: A gets the
            // release here and B gets it below. If the screen is still the top, this call is
            // skipped so that it doesn't hear the release twice; if it has left the stack, it is
            // not called.
            if (type == ButtonReleased && pressedOver != top && FindOnStack(pressedOver) >= 0)
                pressedOver->OnButtonEvent(device, code, type);
            break;
        }
        if (type == ButtonPressed && top)
            m_heldButtons.PushBack(HeldButton{code, top});
    }
    if (top) {
        top->OnButtonEvent(device, code, type);
    }
}

void GUIManager::ForgetHeldButtons(const GUIScreenBase* const screen)
{
    // Goes from the back, so an erase shifts only entries that were already checked.
    for (std::uint32_t index = m_heldButtons.GetSize(); index > 0; --index) {
        if (m_heldButtons[index - 1].screen == screen)
            m_heldButtons.Erase(m_heldButtons.begin() + (index - 1));
    }
}

void GUIManager::OnAxisEvent(InputDevice* device, InputAxis* axis)
{
    if (GUIScreenBase* const top = GetTopScreen()) {
        top->OnAxisEvent(device, axis);
    }
}

void GUIManager::ApplyLayoutToScreens()
{
    for (GUIScreenBase* const screen : m_screens) {
        screen->ApplyLayout();
    }
}

// Paths that are not Swf files give null before the cache or the content manager is touched.
std::shared_ptr<Movie::MovieDef> GUIManager::GetMovieDef(const FilePath& path)
{
    if (path.GetFileType() != FileType::Swf) {
        return nullptr;
    }
    std::shared_ptr<Movie::MovieDef> def;
    if (!m_movieCache.GetValue(path, def)) {
        if (ContentLoadManager* const content = ContentLoadManager::GetInstance()) {
            // The load comes back through CreateMovieLoader and OnMovieLoaded, which put the
            // definition into the cache. The second lookup is therefore the test of whether it
            // worked.
            content->LoadSync(HString(ContentTypeName), ContentId(path), false);
        }
        if (!m_movieCache.GetValue(path, def)) {
            return nullptr;
        }
    }
    // The movie is wanted again, so its pending release is cancelled; otherwise it would leave the
    // cache as soon as the caller let go of it.
    const auto listed = m_releaseList.Find(path);
    if (listed != m_releaseList.End()) {
        m_releaseList.Erase(listed);
    }
    return def;
}

// Finishes the unloads that OnMovieUnloaded had to put off. A count of 1 means the cache holds the
// last reference. Paths that are no longer cached just leave the list.
void GUIManager::ReleaseUnusedMovies()
{
    for (std::uint32_t i = 0; i < m_releaseList.GetSize();) {
        const FilePath path = m_releaseList[i];
        const auto cached = m_movieCache.Find(path);
        bool drop = cached == m_movieCache.End();
        if (!drop && cached.GetValue().use_count() == 1) {
            m_movieCache.Erase(cached);
            drop = true;
        }
        if (drop) {
            // The last entry fills the gap and the index stays put so that it is checked next:
            // dropping A from A, B, C leaves C, B, and C is looked at in the same place.
            m_releaseList[i] = m_releaseList[m_releaseList.GetSize() - 1];
            m_releaseList.PopBack();
        } else {
            ++i;
        }
    }
}

// Lists the screens from the top down with their stack index, so 0 is the bottom one. The count
// printed for a movie includes the cache's own reference; 1 means nobody else uses it.
String GUIManager::PrintScreenState() const
{
    String state;
    String line;
    for (std::uint32_t i = m_screens.GetSize(); i > 0; --i) {
        line.Printf("screen %u: %s\n", i - 1, m_screens[i - 1]->GetName().CStr());
        state.Append(line);
    }
    for (const auto& entry : m_movieCache) {
        line.Printf("movie: %s (%ld references)\n", entry.key.GetPathCStr(),
                    static_cast<long>(entry.value.use_count()));
        state.Append(line);
    }
    return state;
}

// Answers in one of three ways: Failed without a manager, Loading with a new loader for a movie
// not yet cached, or Loaded with no loader for a cached one, whose pending release is cancelled.
BaseContentLoader* GUIManager::CreateMovieLoader(const ContentId& id, ContentState* state)
{
    GUIManager* const manager = s_instance;
    if (!manager) {
        *state = ContentState::Failed;
        return nullptr;
    }
    const FilePath& path = id.GetFilePath();
    if (!manager->m_movieCache.Contains(path)) {
        *state = ContentState::Loading;
        return new (MemoryBudgets::Content) GuiContentLoader(path);
    }
    const auto listed = manager->m_releaseList.Find(path);
    if (listed != manager->m_releaseList.End()) {
        manager->m_releaseList.Erase(listed);
    }
    *state = ContentState::Loaded;
    return nullptr;
}

// Takes the definition out of the loader and caches it. A missing loader, a load that gave no
// definition and a missing manager all end as Failed. The loader is deleted in each case, and its
// reference is set to null so the caller keeps no dangling pointer.
void GUIManager::OnMovieLoaded(const ContentId& id, BaseContentLoader*& loader, ContentState* state)
{
    auto* const movieLoader = static_cast<GuiContentLoader*>(loader);
    std::shared_ptr<Movie::MovieDef> def = movieLoader ? movieLoader->TakeMovieDef() : nullptr;
    if (def && s_instance) {
        s_instance->m_movieCache.Insert(id.GetFilePath(), def);
        *state = ContentState::Loaded;
    } else {
        *state = ContentState::Failed;
    }
    delete loader;
    loader = nullptr;
}

// Drops the movie at once if only the cache holds it; otherwise it is listed for
// ReleaseUnusedMovies and stays usable by its holders. True covers both cases, and false means
// there is no manager or the movie is not cached.
bool GUIManager::OnMovieUnloaded(const ContentId& id)
{
    GUIManager* const manager = s_instance;
    if (!manager) {
        return false;
    }
    const auto cached = manager->m_movieCache.Find(id.GetFilePath());
    if (cached == manager->m_movieCache.End()) {
        return false;
    }
    if (cached.GetValue().use_count() == 1) {
        // The list is checked first, so repeated unloads of a movie still in use leave a single
        // entry for its path.
        manager->m_movieCache.Erase(cached);
    } else if (!manager->m_releaseList.Contains(id.GetFilePath())) {
        manager->m_releaseList.PushBack(id.GetFilePath());
    }
    return true;
}

} // namespace Kestrum
