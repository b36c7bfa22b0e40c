/*
 * Forwards each call unchanged to the operating-system slot in m_slot, which holds all the state,
 * including whether a slot is allocated.
 */
#include "core/threads/ThreadLocalStorage.h"

namespace Kestrum {

bool ThreadLocalStorage::Allocate() { return m_slot.Allocate(); }

void ThreadLocalStorage::Free() { m_slot.Free(); }

bool ThreadLocalStorage::IsAllocated() const { return m_slot.IsAllocated(); }

void* ThreadLocalStorage::GetValue() const { return m_slot.GetValue(); }

void ThreadLocalStorage::SetValue(void* value) { m_slot.SetValue(value); }

} // namespace Kestrum
