#pragma once

#include "platform/flash/FontCache.h"
#include "platform/flash/MovieDefinition.h"
#include "platform/flash/MovieInterfaces.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Kestrum::Movie {

class MovieView;
class MovieLoader;

using LogFunction = std::function<void(const std::string& message)>;

// A script call running longer than this is stopped, unless the loader is given another limit.
constexpr std::uint32_t DefaultScriptTimeLimitMilliseconds = 300;

// What a view made from a movie shares with its loader.
struct LoaderStates {
    std::shared_ptr<Translator> translator;
    std::shared_ptr<FontCache> font;
    LogFunction log;
    std::uint32_t scriptTimeLimitMilliseconds = DefaultScriptTimeLimitMilliseconds;
};

// A loaded movie, shared by its loader's callers (the reference count tells who still holds it).
class MovieDef {
public:
    MovieDef(std::shared_ptr<const MovieDefinition> definition, LoaderStates states);

    float GetWidth() const { return m_definition->stageWidth; }
    float GetHeight() const { return m_definition->stageHeight; }
    float GetFrameRate() const { return m_definition->frameRate; }
    const std::string& GetFileURL() const { return m_definition->fileName; }
    const MovieDefinition& GetDefinition() const { return *m_definition; }

    // A new view: the display tree instantiated, the movie's script run and every clip's first frame entered.
    // Main thread only.
    std::unique_ptr<MovieView> CreateInstance() const;

private:
    std::shared_ptr<const MovieDefinition> m_definition;
    LoaderStates m_states;
};

// Reads movies through its file opener and gives the views its translator, font and log.
class MovieLoader {
public:
    MovieLoader();

    void SetFileOpener(std::shared_ptr<FileOpener> opener);
    void SetTranslator(std::shared_ptr<Translator> translator);
    void SetLog(LogFunction log);
    // How long one call into a movie's script may run before it is stopped (0 keeps the default).
    void SetScriptTimeLimit(std::uint32_t milliseconds);
    std::uint32_t GetScriptTimeLimit() const;
    // Reads the font every text field uses through the file opener.
    bool LoadFont(const char* path);
    std::shared_ptr<FontCache> GetFont() const;

    // Reads, inflates and parses the movie and decodes its images; null (with the reason logged) on failure.
    // Safe on a worker thread while the states stay unchanged.
    std::shared_ptr<MovieDef> CreateMovie(const char* fileName, std::uint32_t loadFlags = 0) const;

    // Reads a whole file through the opener.
    bool ReadWholeFile(const char* path, std::vector<std::uint8_t>* bytes, std::string* error) const;

private:
    struct LibraryWalk;

    void Log(const std::string& message) const;
    // Reads, inflates and parses one file of the movie format.
    bool ReadDefinition(const std::string& path, MovieDefinition* out, std::string* error) const;
    // Gathers the scripts of the libraries that movie names, depth first; false (with the reason) when one is
    // missing, damaged, not script only or part of a cycle.
    bool LoadLibraries(const MovieDefinition& movie, LibraryWalk& walk, std::vector<LibraryScript>& out,
                       std::string* error) const;

    mutable std::mutex m_mutex;
    std::shared_ptr<FileOpener> m_opener;
    LoaderStates m_states;
};

} // namespace Kestrum::Movie
