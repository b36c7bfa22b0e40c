#pragma once

#include "core/content/BaseContentLoader.h"
#include "core/files/FilePath.h"
#include "core/settings/IniFile.h"

namespace Kestrum {

// Brings one settings file in as "IniFile" content: its first step, on the file thread (the content system's
// special worker), reads and parses the file; its second, on the main thread, hands every section of it to the
// registry's section visitors (GameDataRegistry::RunSectionVisitors), in the order they were added. A file that
// is missing or does not parse fails the load, and no visitor sees any of it. A step that finds itself on any
// other thread, or asked to run where it does not belong, fails the load too.
class IniFileContentLoader : public BaseContentLoader {
public:
    explicit IniFileContentLoader(const FilePath& path);
    ~IniFileContentLoader() override;

    const FilePath& GetPath() const { return m_path; }
    // The parsed sections; read only once the loader is at rest.
    const IniFile& GetFile() const { return m_file; }

protected:
    ContentLoadStep LoadContent() override;

private:
    FilePath m_path;
    IniFile m_file;
};

} // namespace Kestrum
