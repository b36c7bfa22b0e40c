#include "game/app/levelflow/IniFileContentLoader.h"

#include "core/threads/Thread.h"
#include "game/app/levelflow/GameDataRegistry.h"

namespace Kestrum {

IniFileContentLoader::IniFileContentLoader(const FilePath& path) : m_path(path) {}

IniFileContentLoader::~IniFileContentLoader() { WaitForCompletion(); }

ContentLoadStep IniFileContentLoader::LoadContent()
{
    // The step asked for and the thread must agree: in a process whose main thread also serves as the file
    // thread, the step code alone tells the parse from the visit, so a file is never parsed twice.
    const ContentLoadStep asked = GetStepCode();
    if (asked == ContentLoadStep::OnSpecialWorker && IsSpecialThread())
        return m_file.Load(m_path, false, true) ? ContentLoadStep::OnMainThread : ContentLoadStep::Failed;
    if (asked == ContentLoadStep::OnMainThread && IsMainThread()) {
        GameDataRegistry::RunSectionVisitors(m_file);
        return ContentLoadStep::Done;
    }
    return ContentLoadStep::Failed;
}

} // namespace Kestrum
