/*
 * Creates a movie definition through the GUI manager's loader and keeps it until TakeMovieDef
 * moves it out.
 */
#include "engine/gui/GuiContentLoader.h"

#include "engine/gui/GUIManager.h"

namespace Kestrum {

String GuiContentLoader::GetMovieFileName(const FilePath& path)
{
    String name = path.GetRelativePath();
    name.Append(".gfx");
    return name;
}

ContentLoadStep GuiContentLoader::LoadContent()
{
    // Any other step fails at once instead of waiting for the right one.
    if (GetStepCode() != ContentLoadStep::OnSpecialWorker) {
        return ContentLoadStep::Failed;
    }
    const GUIManager* const manager = GUIManager::GetInstance();
    // The movie loader belongs to the manager, so both must exist before a load can succeed.
    if (!manager || !manager->GetLoader()) {
        return ContentLoadStep::Failed;
    }
    m_movieDef = manager->GetLoader()->CreateMovie(GetMovieFileName(m_path).CStr(), 1);
    return m_movieDef ? ContentLoadStep::Done : ContentLoadStep::Failed;
}

} // namespace Kestrum
