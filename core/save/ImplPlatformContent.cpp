/*
 * Keeps the fields platform-content objects share and one file-wide factory delegate that makes
 * them; until a bound factory is set, creation yields null.
 */
#include "core/save/ImplPlatformContent.h"

namespace Kestrum {

namespace {

PlatformContentFactory g_platformContentFactory;

} // namespace

ImplPlatformContent::ImplPlatformContent(const PlatformContentRecord& record)
    : m_user(record.user)
    , m_fileName(record.fileName)
    , m_description(record.description)
    , m_minimumSaveSize(record.minimumSaveSize)
{
}

void ImplPlatformContent::Complete(const Completion& completion, const std::int32_t result)
{
    // A caller may pass an unbound completion; -1 fills both platform values, as no others reach
    // this helper.
    if (completion.IsBound())
        completion(result, -1, -1);
}

void SetPlatformContentFactory(const PlatformContentFactory& factory)
{
    g_platformContentFactory = factory;
}

ImplPlatformContent* CreatePlatformContent(const PlatformContentRecord& record)
{
    return g_platformContentFactory.IsBound() ? g_platformContentFactory(record) : nullptr;
}

} // namespace Kestrum
