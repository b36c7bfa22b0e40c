#pragma once

#include "core/text/HString.h"
#include "core/files/FilePath.h"

#include <cstdint>

namespace Kestrum {

// What a piece of content is known by: its file and, for content addressed inside a file (sounds
// of a sound project), a name. Content addressed by its file alone has the empty name.
class ContentId {
public:
    ContentId() = default;
    // A file converts to the id of the content addressed by that file alone.
    ContentId(const FilePath& path, HString name = HString())
        : m_path(path), m_name(name)
    {
    }

    const FilePath& GetFilePath() const { return m_path; }
    HString GetName() const { return m_name; }

    // An id is valid when its file path is.
    bool IsValid() const { return m_path.IsValid(); }

    bool operator==(const ContentId& other) const { return m_path == other.m_path && m_name == other.m_name; }

private:
    FilePath m_path;
    HString m_name;
};

// Folded from 0 over the file path's hash and then the name's stored hash.
std::uint32_t GetHash(const ContentId& id);

} // namespace Kestrum
