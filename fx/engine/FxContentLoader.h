#pragma once

#include "core/content/BaseContentLoader.h"
#include "core/files/FilePath.h"

namespace Kestrum {

class FxBankData;

// Reads one effect bank file on a worker for the effects manager's "Fx" content. A loader made while
// another one already reads the same bank reads nothing and finishes at once; the manager completes it
// from the other one.
class FxContentLoader : public BaseContentLoader {
public:
    FxContentLoader(const FilePath& path, bool alreadyLoading);
    ~FxContentLoader() override;

    const FilePath& GetPath() const { return m_path; }
    // The loaded bank, handed over to the caller; null when this loader read nothing or failed.
    FxBankData* TakeData();

protected:
    ContentLoadStep LoadContent() override;

private:
    void FreeData();

    FilePath m_path;
    FxBankData* m_data = nullptr;
};

} // namespace Kestrum
