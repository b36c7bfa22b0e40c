#pragma once

#include "core/containers/Vector.h"
#include "core/content/BaseContentLoader.h"
#include "core/files/FilePath.h"
#include "core/settings/IniFile.h"
#include "game/app/levelflow/GameDataRegistry.h"

#include <cstdint>

namespace Kestrum {

// Brings one settings file in as "IniFile" content: its first step, on the file thread (the content system's
// special worker), reads and parses the file; then, on the main thread, every section of it, in the file's order,
// goes to the registry's section visitors as they were at the first main-thread step, in the order they were added.
// A large file is visited over several main-thread steps of about KeysPerMainThreadStep keys each, so that no one
// step holds up a frame. A file that is missing or does not parse fails the load, and no visitor sees any of it. A
// step that finds itself on any other thread, or asked to run where it does not belong, fails the load too.
class IniFileContentLoader : public BaseContentLoader {
public:
    // A main-thread step ends after the section that reaches this many keys (a section without keys counts one).
    static constexpr std::uint32_t KeysPerMainThreadStep = 256;

    explicit IniFileContentLoader(const FilePath& path);
    ~IniFileContentLoader() override;

    const FilePath& GetPath() const { return m_path; }
    // The parsed sections; read only once the loader is at rest.
    const IniFile& GetFile() const { return m_file; }

protected:
    ContentLoadStep LoadContent() override;

private:
    ContentLoadStep Parse();
    ContentLoadStep VisitSections();

    FilePath m_path;
    IniFile m_file;
    // The parsed sections in the file's order, and the next to visit.
    Vector<const IniSection*, MemoryBudgets::Ini> m_sections;
    std::uint32_t m_nextSection = 0;
    Vector<GameDataRegistry::SectionVisitor, MemoryBudgets::Ini> m_visitors;
    bool m_visitorsTaken = false;
};

} // namespace Kestrum
