#pragma once

#include "core/content/BaseContentLoader.h"
#include "core/files/FilePath.h"
#include "platform/flash/MovieLoader.h"

#include <memory>

namespace Kestrum {

// Loads one movie definition of the content type "Gui" on the special worker: a ".swf" request reads the
// file of the same path with the extension ".gfx" through the GUI manager's movie loader.
class GuiContentLoader final : public BaseContentLoader {
public:
    explicit GuiContentLoader(const FilePath& path) : m_path(path) {}

    const FilePath& GetPath() const { return m_path; }
    // The loaded definition (null until loaded or when the load failed); the GUI manager takes it over.
    std::shared_ptr<Movie::MovieDef> TakeMovieDef() { return std::move(m_movieDef); }
    bool HasMovieDef() const { return m_movieDef != nullptr; }
    // The path the movie file is read from: the request's path with ".gfx".
    static String GetMovieFileName(const FilePath& path);

protected:
    ContentLoadStep LoadContent() override;

private:
    FilePath m_path;
    std::shared_ptr<Movie::MovieDef> m_movieDef;
};

} // namespace Kestrum
