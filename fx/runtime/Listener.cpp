/*
 * Links and unlinks the nodes of a doubly linked listener list that starts at a sentinel.
 */
#include "fx/runtime/Listener.h"

namespace Lumora {

BaseListener::~BaseListener()
{
    Detach();
}

void BaseListener::Attach(BaseListener* listener)
{
    if (listener == nullptr || listener == this)
        return;
    // Detaching first also covers a listener already in this list, since m_next is read
    // afterwards.
    listener->Detach();
    listener->m_prev = this;
    listener->m_next = m_next;
    if (m_next != nullptr)
        m_next->m_prev = listener;
    m_next = listener;
}

void BaseListener::Detach()
{
    if (m_prev != nullptr)
        m_prev->m_next = m_next;
    if (m_next != nullptr)
        m_next->m_prev = m_prev;
    m_prev = nullptr;
    m_next = nullptr;
}

} // namespace Lumora
