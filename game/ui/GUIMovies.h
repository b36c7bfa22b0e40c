#pragma once

#include "core/containers/Vector.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class FilePath;
struct SoundEventRef;

// The content group of each list; the movies of one group are released together.
constexpr const char* PersistentGUIMovieGroup = "PersistentGameContent";
constexpr const char* MetaGUIMovieGroup = "MetaGui";
constexpr const char* EndGameGUIMovieGroup = "EndGameGui";
constexpr const char* EndGameMovieName = "MoreToCome";

// "UI\<name>.swf" in the content folder.
FilePath GetGUIMovieFilePath(const String& movieName);
// The movie the package holds ("UI\<name>.gfx", in the content or the configuration folder).
bool IsGUIMovieInPackage(const String& movieName);

// The preload lists: each movie is requested from the content load manager as GUI content of its group.
// The movies that stay loaded across levels and the front end's.
void LoadPersistentGUIMovies();
void LoadMetaGUIMovies();
// Each movie under a group of its own name (registered when missing).
void LoadGUIMovies(const Vector<String>& movieNames);
// The end-of-game movie and, for the difficulty (0 normal, 1 hard, 2 insane), the end-game music that "audio.ini"
// names, both under "EndGameGui"; without a music key only the movie is requested.
void LoadEndGameContent(std::int32_t difficulty);
// The end-game music LoadEndGameContent found; invalid before or without one.
const SoundEventRef& GetEndGameMusic();

// The names the lists request, in order.
Vector<String> GetPersistentGUIMovieNames();
Vector<String> GetMetaGUIMovieNames();

const String& GetInviteAcceptedScreenName();

} // namespace Kestrum
