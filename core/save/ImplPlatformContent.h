#pragma once

#include "core/containers/Delegate.h"
#include "core/save/StreamBuffer.h"
#include "core/text/String.h"
#include "core/save/PlatformContentRecord.h"

#include <cstdint>

namespace Kestrum {

// One save file of one user on the platform's storage: the bytes to write and the bytes read back, and
// the requests that move them. A platform may finish a request later; the completion then arrives from
// the platform's own processing, and WaitForRequest blocks until none runs.
class ImplPlatformContent {
public:
    // Receives the save-game result code and two platform values.
    using Completion = Delegate<void(std::int32_t result, std::int32_t value1, std::int32_t value2)>;

    explicit ImplPlatformContent(const PlatformContentRecord& record);
    virtual ~ImplPlatformContent() = default;

    ImplPlatformContent(const ImplPlatformContent&) = delete;
    ImplPlatformContent& operator=(const ImplPlatformContent&) = delete;

    // Writes the data; the caller's value is passed through to the platform.
    virtual void Save(const Completion& completion, std::uint32_t value) = 0;
    // Replaces the data with what is stored.
    virtual void Load(const Completion& completion) = 0;
    virtual void WaitForRequest() {}

    std::uint32_t GetUser() const { return m_user; }
    const String& GetFileName() const { return m_fileName; }
    const String& GetDescription() const { return m_description; }
    StreamBuffer& GetData() { return m_data; }
    const StreamBuffer& GetData() const { return m_data; }
    std::int32_t GetMinimumSaveSize() const { return m_minimumSaveSize; }

protected:
    static void Complete(const Completion& completion, std::int32_t result);

private:
    std::uint32_t m_user;
    String m_fileName;
    String m_description;
    StreamBuffer m_data;
    std::int32_t m_minimumSaveSize;
};

// The engine's maker of platform-content objects, installed by the running engine; null when none is.
using PlatformContentFactory = Delegate<ImplPlatformContent*(const PlatformContentRecord& record)>;
void SetPlatformContentFactory(const PlatformContentFactory& factory);
// A new object from the installed factory (owned by the caller); null without one.
ImplPlatformContent* CreatePlatformContent(const PlatformContentRecord& record);

} // namespace Kestrum
