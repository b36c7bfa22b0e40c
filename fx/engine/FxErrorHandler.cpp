/*
 * Swaps itself in as the runtime's error handler, formats each report into a fixed buffer and uses
 * the text as the key that decides whether it is printed.
 */
#include "fx/engine/FxErrorHandler.h"

#include <cstdio>

namespace Kestrum {

FxErrorHandler::FxErrorHandler() : m_previous(Lumora::GetErrorHandler())
{
    Lumora::SetErrorHandler(this);
}

FxErrorHandler::~FxErrorHandler()
{
    Lumora::SetErrorHandler(m_previous);
}

bool FxErrorHandler::HandleError(const Lumora::ErrorInfo& error)
{
    char message[MessageBufferSize];
    error.GetMessage(message, sizeof(message));
    const String text(message);
    bool first = false;
    {
        // Of several threads inserting the same text only one sees isNew, so the printing itself
        // can happen outside the lock.
        Lock lock(m_mutex);
        first = m_logged.Insert(text, 1).isNew;
    }
    if (first)
        std::fprintf(stderr, "Kestrum: effects: %s\n", message);
    return error.code == Lumora::ErrorCode::WrongPlatform || error.code == Lumora::ErrorCode::FxNotFound;
}

std::uint32_t FxErrorHandler::GetLoggedMessageCount() const
{
    Lock lock(m_mutex);
    return m_logged.GetSize();
}

} // namespace Kestrum
