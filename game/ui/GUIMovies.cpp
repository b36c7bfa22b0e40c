/*
 * Turns lists of movie names into load requests, each tied to a content group under which the
 * movie can later be released. The public loaders choose a list and a group, RequestGUIMovies
 * builds the paths and registers missing groups, and the content manager gets the requests. Only
 * the end-game loader keeps something afterwards: the music it found, in one static reference that
 * GetEndGameMusic reads, so it has to run before that getter is of use.
 */
#include "game/ui/GUIMovies.h"

#include "core/content/ContentGroupTable.h"
#include "core/content/ContentLoadManager.h"
#include "core/files/FileManager.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "engine/gui/GUIManager.h"
#include "engine/sound/SoundEvent.h"

#include <cstdio>
#include <iterator>

namespace Kestrum {

namespace {

// OptionsControls stands in this list and in the front end's, so it is requested once under each
// of the two groups.
const char* const PersistentGUIMovieNames[] = {
    "BlockingLoadAnimation", "ButtonDialog",  "Confirmation",   "DialogBox",      "HUD",
    "Inventory",             "LeaderboardMain", "OptionsControls", "OptionsHowToPlay", "OptionsMenu",
    "OptionsSettings",       "Pause",         "TallyScreen",    "LoadingScreen",  "InviteAccepted",
    "WaitInProgress"};

const char* const MetaGUIMovieNames[] = {"OptionsControls", "Credits", "LevelSelect", "Lobby3",
                                         "LobbyOptions",    "MainMenu", "MetaMap",     "TitleScreen"};

// Indexed directly by difficulty, so the order matters: 1 picks HardEndGameMusic. The array's
// length is also the upper limit LoadEndGameContent checks against.
const char* const EndGameMusicKeys[] = {"NormalEndGameMusic", "HardEndGameMusic", "InsaneEndGameMusic"};

SoundEventRef& GetEndGameMusicReference()
{
    static SoundEventRef music;
    return music;
}

// A mask of 0 means the group is not registered yet. It is read again after registering because
// only then does the name have a mask.
std::uint32_t GetOrRegisterGroupMask(const char* const group)
{
    const HString name(group);
    if (GetContentGroupMask(name) == 0)
        RegisterContentGroup(name);
    return GetContentGroupMask(name);
}

String BuildGUIMoviePath(const String& movieName, const char* const extension)
{
    String path("UI\\");
    path.Append(movieName);
    path.Append(extension);
    return path;
}

// Requests the movies; a movie the package lacks is a failed load that names it.
void RequestGUIMovies(const String* const names, const std::uint32_t count, const char* const group)
{
    ContentLoadManager* const content = ContentLoadManager::GetInstance();
    if (!content)
        return;
    for (std::uint32_t index = 0; index < count; ++index) {
        const String& name = names[index];
        // With a null group each movie is its own group, so it can be released without the others;
        // otherwise all of the list share one mask.
        const std::uint32_t groups = group ? GetOrRegisterGroupMask(group) : GetOrRegisterGroupMask(name.CStr());
        content->Load(HString(GUIManager::ContentTypeName), ContentId(GetGUIMovieFilePath(name)), groups, false);
    }
}

// The array length is deduced from the argument, so a name added to a table is picked up without a
// count to keep in step.
template <std::size_t Count>
Vector<String> ToMovieNameList(const char* const (&names)[Count])
{
    Vector<String> strings;
    for (const char* const name : names)
        strings.PushBack(String(name));
    return strings;
}

} // namespace

// For HUD this gives UI\HUD.swf, the name used for load requests; IsGUIMovieInPackage looks for
// UI\HUD.gfx instead.
FilePath GetGUIMovieFilePath(const String& movieName)
{
    return FilePath::CreateContentFilePath(BuildGUIMoviePath(movieName, ".swf"));
}

bool IsGUIMovieInPackage(const String& movieName)
{
    const FileManager* const files = FileManager::GetInstance();
    const String path = BuildGUIMoviePath(movieName, ".gfx");
    return files && (files->Exists(FilePath::CreateContentFilePath(path)) ||
                     files->Exists(FilePath::CreateConfigFilePath(path)));
}

Vector<String> GetPersistentGUIMovieNames()
{
    return ToMovieNameList(PersistentGUIMovieNames);
}

Vector<String> GetMetaGUIMovieNames()
{
    return ToMovieNameList(MetaGUIMovieNames);
}

void LoadPersistentGUIMovies()
{
    const Vector<String> names = GetPersistentGUIMovieNames();
    RequestGUIMovies(names.GetData(), names.GetSize(), PersistentGUIMovieGroup);
}

void LoadMetaGUIMovies()
{
    const Vector<String> names = GetMetaGUIMovieNames();
    RequestGUIMovies(names.GetData(), names.GetSize(), MetaGUIMovieGroup);
}

void LoadGUIMovies(const Vector<String>& movieNames)
{
    RequestGUIMovies(movieNames.GetData(), movieNames.GetSize(), nullptr);
}

void LoadEndGameContent(const std::int32_t difficulty)
{
    const String movie(EndGameMovieName);
    RequestGUIMovies(&movie, 1, EndGameGUIMovieGroup);
    SoundEventRef& music = GetEndGameMusicReference();
    // Cleared before any of the early returns, so that music found for an earlier difficulty is
    // not left over when this call finds none.
    music = SoundEventRef();
    if (difficulty < 0 || difficulty >= static_cast<std::int32_t>(std::size(EndGameMusicKeys)))
        return;
    IniFile audio;
    if (!audio.Load(FilePath::CreateConfigFilePath(String("audio.ini")), false, true))
        return;
    const IniSection* const section = audio.GetSection(String("Audio"));
    ContentId project;
    // The order counts: GetValue fills music, and MakeContentId then derives the sound content
    // from it. If the second step fails, music already holds a value, which is why the branch
    // clears it again.
    if (!section || !GetValue(*section, String(EndGameMusicKeys[difficulty]), music) ||
        !MakeContentId(music, project)) {
        music = SoundEventRef();
        return;
    }
    // Without a content manager the reference stays set although nothing was requested.
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance())
        content->Load(HString("Sound"), project, GetOrRegisterGroupMask(EndGameGUIMovieGroup), false);
}

const SoundEventRef& GetEndGameMusic()
{
    return GetEndGameMusicReference();
}

const String& GetInviteAcceptedScreenName()
{
    static const String name("InviteAccepted");
    return name;
}

} // namespace Kestrum
