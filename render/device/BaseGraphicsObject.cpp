/*
 * Keeps a doubly linked list of graphics objects that they join and leave in their own constructor
 * and destructor, under one mutex. The lost and reset walks follow it from the head, calling each
 * object's virtual hook.
 */
#include "render/device/BaseGraphicsObject.h"

#include "core/threads/Mutex.h"

namespace Kestrum {

namespace {

struct GraphicsObjectList {
    Mutex mutex;
    BaseGraphicsObject* head = nullptr;
    BaseGraphicsObject* tail = nullptr;
};

GraphicsObjectList& GetList()
{
    // Made on first use, so it exists even for an object constructed during static initialization,
    // and it is destroyed after such an object.
    static GraphicsObjectList list;
    return list;
}

} // namespace

BaseGraphicsObject::BaseGraphicsObject()
{
    GraphicsObjectList& list = GetList();
    Lock lock(list.mutex);
    m_next = list.head;
    if (list.head)
        list.head->m_previous = this;
    if (!list.tail)
        list.tail = this;
    list.head = this;
}

BaseGraphicsObject::~BaseGraphicsObject()
{
    GraphicsObjectList& list = GetList();
    Lock lock(list.mutex);
    // Each neighbor is joined to the other; at either end of the list the missing neighbor is null
    // and the head or tail moves instead.
    if (m_next)
        m_next->m_previous = m_previous;
    if (m_previous)
        m_previous->m_next = m_next;
    if (list.head == this)
        list.head = m_next;
    if (list.tail == this)
        list.tail = m_previous;
}

BaseGraphicsObject* BaseGraphicsObject::GetHead()
{
    return GetList().head;
}

BaseGraphicsObject* BaseGraphicsObject::GetTail()
{
    return GetList().tail;
}

void OnLostDeviceAll()
{
    for (BaseGraphicsObject* object = BaseGraphicsObject::GetHead(); object; object = object->GetNext())
        object->OnLostDevice();
}

void OnResetDeviceAll()
{
    for (BaseGraphicsObject* object = BaseGraphicsObject::GetHead(); object; object = object->GetNext())
        object->OnResetDevice();
}

std::uint32_t ScaleToBackBuffer(const std::uint32_t side, const float factor)
{
    // For example 1080 at 0.5 gives 540, while 3 at 0.25 gives 0.75 and is raised to 1.
    const float scaled = static_cast<float>(side) * factor;
    return scaled < 1.0f ? 1u : static_cast<std::uint32_t>(scaled);
}

} // namespace Kestrum
