/*
 * The presence of the bank object decides the work: the constructor makes one unless the bank is
 * already being read, LoadContent fills it, and TakeData hands it over or the destructor deletes
 * it.
 */
#include "fx/engine/FxContentLoader.h"

#include "core/memory/MemoryManager.h"
#include "fx/engine/FxBankData.h"

namespace Kestrum {

FxContentLoader::FxContentLoader(const FilePath& path, const bool alreadyLoading) : m_path(path)
{
    if (!alreadyLoading)
        m_data = new (MemoryBudgets::Fx) FxBankData();
}

FxContentLoader::~FxContentLoader()
{
    // Must come before FreeData, since LoadContent may still be filling the bank on a worker.
    WaitForCompletion();
    FreeData();
}

FxBankData* FxContentLoader::TakeData()
{
    FxBankData* const data = m_data;
    m_data = nullptr;
    return data;
}

void FxContentLoader::FreeData()
{
    delete m_data;
    m_data = nullptr;
}

ContentLoadStep FxContentLoader::LoadContent()
{
    if (GetStepCode() != ContentLoadStep::OnSpecialWorker) {
        FreeData();
        return ContentLoadStep::Failed;
    }
    if (!m_data)
        return ContentLoadStep::Done;
    if (m_data->Load(m_path))
        return ContentLoadStep::Done;
    FreeData();
    return ContentLoadStep::Failed;
}

} // namespace Kestrum
