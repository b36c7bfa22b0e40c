/*
 * Combines both parts that ContentId equality compares, so names within one file can hash apart.
 */
#include "core/content/ContentId.h"

#include "core/containers/Hash.h"

namespace Kestrum {

std::uint32_t GetHash(const ContentId& id)
{
    std::uint32_t hash = 0;
    IncrementalHash(hash, GetHash(id.GetFilePath()));
    IncrementalHash(hash, id.GetName().GetHash());
    return hash;
}

} // namespace Kestrum
