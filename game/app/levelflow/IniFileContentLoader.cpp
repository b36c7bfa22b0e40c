#include "game/app/levelflow/IniFileContentLoader.h"

#include "core/settings/IniSection.h"
#include "core/threads/Thread.h"

#include <algorithm>

namespace Kestrum {

IniFileContentLoader::IniFileContentLoader(const FilePath& path) : m_path(path) {}

IniFileContentLoader::~IniFileContentLoader() { WaitForCompletion(); }

ContentLoadStep IniFileContentLoader::LoadContent()
{
    // The step asked for and the thread must agree: in a process whose main thread also serves as the file
    // thread, the step code alone tells the parse from the visits, so a file is never parsed twice.
    const ContentLoadStep asked = GetStepCode();
    if (asked == ContentLoadStep::OnSpecialWorker && IsSpecialThread())
        return Parse();
    if (asked == ContentLoadStep::OnMainThread && IsMainThread())
        return VisitSections();
    return ContentLoadStep::Failed;
}

ContentLoadStep IniFileContentLoader::Parse()
{
    if (!m_file.Load(m_path, false, true))
        return ContentLoadStep::Failed;
    m_sections.Clear();
    m_sections.Reserve(m_file.GetSectionCount());
    for (const auto& node : m_file.GetSections())
        m_sections.PushBack(node.value);
    std::stable_sort(m_sections.begin(), m_sections.end(), [](const IniSection* a, const IniSection* b) {
        return a->GetOrderIndex() < b->GetOrderIndex();
    });
    m_nextSection = 0;
    return ContentLoadStep::OnMainThread;
}

ContentLoadStep IniFileContentLoader::VisitSections()
{
    // A visitor may add or remove visitors; the file's sections all see the list as it was.
    if (!m_visitorsTaken) {
        GameDataRegistry::CopySectionVisitors(m_visitors);
        m_visitorsTaken = true;
    }
    std::uint32_t keys = 0;
    while (m_nextSection < m_sections.GetSize() && keys < KeysPerMainThreadStep) {
        const IniSection& section = *m_sections[m_nextSection++];
        for (const GameDataRegistry::SectionVisitor visitor : m_visitors)
            visitor(section);
        keys += std::max<std::uint32_t>(section.GetKeyCount(), 1);
    }
    return m_nextSection < m_sections.GetSize() ? ContentLoadStep::OnMainThread : ContentLoadStep::Done;
}

} // namespace Kestrum
