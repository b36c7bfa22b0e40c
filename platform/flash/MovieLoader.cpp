/*
 * Loads a movie with everything it depends on and wraps the result for making views. CreateMovie
 * reads and parses the file, gathers its libraries' scripts depth first and decodes its images; if
 * a step fails, it logs the reason and returns null. Files are reached through the FileOpener, so
 * one must be set before a load. The mutex guards the opener and the shared states: loading copies
 * them under the lock and does its slow work without it.
 */
#include "platform/flash/MovieLoader.h"

#include "platform/flash/ImageDecoder.h"
#include "platform/flash/MovieView.h"

#include <algorithm>
#include <cstdio>

namespace Kestrum::Movie {

namespace {
constexpr std::int64_t MaxFileSize = 64ll * 1024 * 1024;
// Compared with the length of the chain, which includes the movie itself, so at most 31 libraries
// can be open below it.
constexpr std::size_t MaxLibraryNesting = 32;
} // namespace

// The libraries being loaded (the chain from the movie down) and those already gathered, by normalised path.
struct MovieLoader::LibraryWalk {
    // A path stays in chain while its own libraries are being loaded and moves to done afterwards,
    // so it is not in both at once.
    std::vector<std::string> chain;
    std::vector<std::string> done;
};

MovieDef::MovieDef(std::shared_ptr<const MovieDefinition> definition, LoaderStates states)
    : m_definition(std::move(definition)), m_states(std::move(states))
{
}

std::unique_ptr<MovieView> MovieDef::CreateInstance() const
{
    return std::unique_ptr<MovieView>(new MovieView(m_definition, m_states));
}

MovieLoader::MovieLoader()
{
    m_states.font = std::make_shared<FontCache>();
}

void MovieLoader::SetFileOpener(std::shared_ptr<FileOpener> opener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_opener = std::move(opener);
}

void MovieLoader::SetTranslator(std::shared_ptr<Translator> translator)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_states.translator = std::move(translator);
}

void MovieLoader::SetLog(LogFunction log)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_states.log = std::move(log);
}

void MovieLoader::SetScriptTimeLimit(const std::uint32_t milliseconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // 0 selects the default limit, not an unlimited run.
    m_states.scriptTimeLimitMilliseconds = milliseconds > 0 ? milliseconds : DefaultScriptTimeLimitMilliseconds;
}

std::uint32_t MovieLoader::GetScriptTimeLimit() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_states.scriptTimeLimitMilliseconds;
}

std::shared_ptr<FontCache> MovieLoader::GetFont() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_states.font;
}

void MovieLoader::Log(const std::string& message) const
{
    // Copied so that the callback runs unlocked: a log function that calls back into the loader
    // would otherwise block on the mutex.
    LogFunction log;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        log = m_states.log;
    }
    if (log) {
        log(message);
    } else {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
}

bool MovieLoader::ReadWholeFile(const char* path, std::vector<std::uint8_t>* bytes, std::string* error) const
{
    std::shared_ptr<FileOpener> opener;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        opener = m_opener;
    }
    if (!opener) {
        *error = "no file opener";
        return false;
    }
    std::unique_ptr<MovieFile> file = opener->OpenFile(path, 0, 0);
    if (!file || !file->IsValid()) {
        *error = "cannot open";
        return false;
    }
    const std::int64_t length = file->LGetLength();
    if (length < 0 || length > MaxFileSize) {
        *error = "file too large";
        return false;
    }
    bytes->assign(static_cast<std::size_t>(length), 0);
    std::int64_t done = 0;
    // Read may deliver less than was asked, so the loop adds up what arrives; 2.5 MiB is requested
    // as 1, 1 and 0.5 MiB if each read is complete. An empty file skips the loop and succeeds with
    // no bytes.
    while (done < length) {
        const auto chunk = static_cast<std::int32_t>(std::min<std::int64_t>(length - done, 1 << 20));
        const std::int32_t got = file->Read(bytes->data() + done, chunk);
        if (got <= 0) {
            *error = "read failed";
            return false;
        }
        done += got;
    }
    file->Close();
    return true;
}

bool MovieLoader::LoadFont(const char* path)
{
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(path, &bytes, &error)) {
        Log(std::string("Error: font '") + path + "': " + error);
        return false;
    }
    // Loaded into a new cache without holding the lock, which ReadWholeFile takes itself. A failed
    // load keeps the current font, and movies created earlier keep the cache they copied.
    auto font = std::make_shared<FontCache>();
    if (!font->Load(std::move(bytes), &error)) {
        Log(std::string("Error: font '") + path + "': " + error);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_states.font = std::move(font);
    return true;
}

bool MovieLoader::ReadDefinition(const std::string& path, MovieDefinition* out, std::string* error) const
{
    std::vector<std::uint8_t> bytes;
    std::string text;
    return ReadWholeFile(path.c_str(), &bytes, error) && MovieFormat::Decompress(bytes, &text, error) &&
           MovieFormat::Parse(text, out, error);
}

// Adds libraries to out in the order they run. If the movie uses a and b and both use c, out
// becomes c, a, b, and the second c is skipped. On failure walk and out are left part way, so the
// caller has to give up the load.
bool MovieLoader::LoadLibraries(const MovieDefinition& movie, LibraryWalk& walk, std::vector<LibraryScript>& out,
                                std::string* error) const
{
    for (const LibraryUse& use : movie.uses) {
        const std::string where = "line " + std::to_string(use.line) + ": uses \"" + use.path + "\": ";
        const std::string key = MovieFormat::NormalizeLibraryPath(use.path);
        if (std::find(walk.chain.begin(), walk.chain.end(), key) != walk.chain.end()) {
            std::string cycle;
            for (const std::string& link : walk.chain) {
                cycle += link + " -> ";
            }
            *error = where + "libraries use each other in a cycle (" + cycle + key + ")";
            return false;
        }
        if (std::find(walk.done.begin(), walk.done.end(), key) != walk.done.end()) {
            continue;
        }
        if (walk.chain.size() >= MaxLibraryNesting) {
            *error = where + "libraries nested too deeply";
            return false;
        }
        MovieDefinition library;
        library.fileName = use.path;
        std::string reason;
        if (!ReadDefinition(use.path, &library, &reason)) {
            *error = where + reason;
            return false;
        }
        if (!library.root.children.empty() || !library.bitmapSources.empty()) {
            *error = where + "a library holds only a script, no display objects or images";
            return false;
        }
        walk.chain.push_back(key);
        if (!LoadLibraries(library, walk, out, &reason)) {
            *error = where + "library '" + use.path + "': " + reason;
            return false;
        }
        walk.chain.pop_back();
        walk.done.push_back(key);
        out.push_back(LibraryScript{use.path, std::move(library.script)});
    }
    return true;
}

std::shared_ptr<MovieDef> MovieLoader::CreateMovie(const char* fileName, std::uint32_t /*loadFlags*/) const
{
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(fileName, &bytes, &error)) {
        Log(std::string("Error: movie loader failed to open '") + fileName + "': " + error);
        return nullptr;
    }
    std::string text;
    auto definition = std::make_shared<MovieDefinition>();
    definition->fileName = fileName;
    if (!MovieFormat::Decompress(bytes, &text, &error) || !MovieFormat::Parse(text, definition.get(), &error)) {
        Log(std::string("Error: movie '") + fileName + "': " + error);
        return nullptr;
    }
    LibraryWalk walk;
    // The movie is the first link, so a library that names it by the same path is reported as a
    // cycle.
    walk.chain.push_back(MovieFormat::NormalizeLibraryPath(fileName));
    if (!LoadLibraries(*definition, walk, definition->libraries, &error)) {
        Log(std::string("Error: movie '") + fileName + "': " + error);
        return nullptr;
    }
    // Pixels are pushed in source order because a bitmapIndex set by the parser must fit both
    // lists. One image that cannot be read or decoded fails the whole movie.
    for (const std::string& source : definition->bitmapSources) {
        std::vector<std::uint8_t> imageBytes;
        auto bitmap = std::make_shared<Bitmap>();
        if (!ReadWholeFile(source.c_str(), &imageBytes, &error) || !DecodeImage(imageBytes, bitmap.get(), &error)) {
            Log(std::string("Error: movie '") + fileName + "': image '" + source + "': " + error);
            return nullptr;
        }
        definition->bitmaps.push_back(std::move(bitmap));
    }
    LoaderStates states;
    {
        // Taken at the end, so a font or translator set during the load is included, while later
        // calls to the setters do not reach this movie.
        std::lock_guard<std::mutex> lock(m_mutex);
        states = m_states;
    }
    return std::make_shared<MovieDef>(std::move(definition), std::move(states));
}

} // namespace Kestrum::Movie
