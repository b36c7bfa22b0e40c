/*
 * Plays a movie once an allowed screen has gone without input for a configured time.
 * UpdateAttractMovies adds up frame times in the application's idle time and, when the threshold
 * is reached, starts a movie chosen by PickAttractMovie. The button and axis handlers set the idle
 * time back to zero and stop a running movie. Both sides share the playing flag and the idle time,
 * which does not build up while a movie runs.
 */
#include "game/app/spine/CorvaneGameApp.h"

#include "core/events/GameEventManager.h"
#include "core/files/FilePath.h"
#include "core/math/GlobalRandom.h"
#include "core/settings/IniSection.h"
#include "engine/gui/GUIManager.h"
#include "engine/input/InputDevice.h"

#include <limits>

namespace Kestrum {

namespace {

const String& GetAttractSectionName()
{
    static const String name("GlobalSettings");
    return name;
}

const String& GetAllowedScreensKey()
{
    static const String key("AttractMoviesAllowedScreens");
    return key;
}

const String& GetIdleSecondsKey()
{
    static const String key("AttractMoviesTimeInSeconds");
    return key;
}

const String& GetMoviesKey()
{
    static const String key("AttractMovies");
    return key;
}

} // namespace

void UpdateAttractMovies(CorvaneGameApp& application, const float frameSeconds)
{
    GUIManager* const gui = GUIManager::GetInstance();
    const IniSection* const section = gui ? gui->GetSettingsSection(GetAttractSectionName()) : nullptr;
    if (!section)
        return;
    if (application.IsAttractMoviePlaying()) {
        if (gui->IsVideoPlaying()) {
            application.SetAttractIdleTime(0.0f);
            return;
        }
        // The movie has ended by itself; with the flag dropped, this same frame can already count
        // towards the next wait.
        application.SetAttractMoviePlaying(false);
    }
    Vector<String, MemoryBudgets::Game> screens;
    if (!section->GetValue(GetAllowedScreensKey(), screens) || screens.IsEmpty())
        return;
    bool allowed = false;
    for (const String& screen : screens)
        allowed = allowed || gui->FindScreen(screen) != nullptr;
    if (!allowed)
        return;
    application.SetAttractIdleTime(application.GetAttractIdleTime() + frameSeconds);
    float threshold = std::numeric_limits<float>::max();
    if (!section->GetValue(GetIdleSecondsKey(), threshold) || threshold > application.GetAttractIdleTime())
        return;
    // Zeroed before the pick, so an empty list or a failed start waits out the full threshold
    // again instead of retrying on the next frame.
    application.SetAttractIdleTime(0.0f);
    const FilePath movie = application.PickAttractMovie(*section);
    if (movie.IsValid() && gui->PlayVideo(movie, false))
        application.SetAttractMoviePlaying(true);
}

FilePath CorvaneGameApp::PickAttractMovie(const IniSection& section) const
{
    Vector<String, MemoryBudgets::Game> movies;
    if (!section.GetValue(GetMoviesKey(), movies) || movies.IsEmpty())
        return FilePath();
    // The unsigned cast keeps the remainder within the list even for a negative number; with 3
    // movies, 10 gives index 1.
    const auto index = static_cast<std::uint32_t>(GlobalRandom::Rand()) % movies.GetSize();
    return FilePath::CreateContentFilePath(movies[index]);
}

void CorvaneGameApp::OnAttractButtonEvent()
{
    if (m_attractMoviePlaying) {
        if (GUIManager* const gui = GUIManager::GetInstance())
            gui->StopVideo();
        m_attractMoviePlaying = false;
    }
    m_attractIdleTime = 0.0f;
}

void CorvaneGameApp::OnAttractAxisEvent(const float value)
{
    if (value != 0.0f)
        OnAttractButtonEvent();
}

} // namespace Kestrum
