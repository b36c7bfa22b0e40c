/*
 * Keeps elements in one contiguous block described by three pointers: the start, the end of the
 * live elements and the end of the block. Inserting either works inside the spare room or builds a
 * larger block, moves the old elements over and hands it to AdoptBuffer, which destroys and frees
 * the previous block. VectorAllocator supplies raw memory only, so constructing and destroying
 * elements is the vector's own work. Slots past the live end hold no object: they must be
 * constructed into rather than assigned to, and each insert or erase path keeps that distinction.
 */
#pragma once

#include "core/memory/MemoryManager.h"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <utility>

namespace Kestrum {

// Raw element storage for Vector: buffers come from the memory manager under the vector's budget.
struct VectorAllocator {
    // Room for count elements of T at T's natural alignment. Running out of memory reports and aborts,
    // as the budgeted operator new does.
    template <typename T>
    static T* Allocate(std::uint32_t count, MemoryBudgets::Type budget)
    {
        // The count is widened to size_t before the multiplication, so where size_t has 64 bits
        // the byte count cannot wrap at 32 bits.
        void* const block = MemoryManager::AllocateAligned(std::size_t(count) * sizeof(T), budget, alignof(T));
        if (!block) {
            std::fprintf(stderr, "Vector: out of memory allocating %u elements of %zu bytes (budget %s)\n",
                         static_cast<unsigned>(count), sizeof(T), MemoryBudgets::ToString(budget));
            std::abort();
        }
        return static_cast<T*>(block);
    }

    // Null is ignored.
    static void Deallocate(void* buffer)
    {
        if (buffer)
            MemoryManager::Deallocate(buffer);
    }
};

// A growable array of T whose buffer is attributed to Budget.
// Growth by one element makes room for 1 element, then for twice the size; a grown buffer is never shrunk.
// Iterators are plain pointers and are invalidated by any growth.
template <typename T, MemoryBudgets::Type Budget = MemoryBudgets::TBDContainer>
class Vector {
public:
    using ValueType = T;
    using Iterator = T*;
    using ConstIterator = const T*;

    Vector() = default;
    Vector(const Vector& other);
    Vector(Vector&& other) noexcept;
    ~Vector();

    Vector& operator=(const Vector& other);
    Vector& operator=(Vector&& other) noexcept;

    // Subtracting two null pointers gives 0, so a vector that never allocated reports size 0 and
    // capacity 0 with no special case.
    std::uint32_t GetSize() const { return static_cast<std::uint32_t>(m_end - m_begin); }
    std::uint32_t GetCapacity() const { return static_cast<std::uint32_t>(m_capacityEnd - m_begin); }
    bool IsEmpty() const { return m_begin == m_end; }

    // No bounds test beyond a debug assertion.
    T& At(std::uint32_t index);
    const T& At(std::uint32_t index) const;
    T& operator[](std::uint32_t index) { return At(index); }
    const T& operator[](std::uint32_t index) const { return At(index); }
    T& Front() { return At(0); }
    const T& Front() const { return At(0); }
    T& Back();
    const T& Back() const;
    T* GetData() { return m_begin; }
    const T* GetData() const { return m_begin; }

    Iterator Begin() { return m_begin; }
    ConstIterator Begin() const { return m_begin; }
    Iterator End() { return m_end; }
    ConstIterator End() const { return m_end; }
    Iterator begin() { return m_begin; }
    ConstIterator begin() const { return m_begin; }
    Iterator end() { return m_end; }
    ConstIterator end() const { return m_end; }

    // Linear search with T's equality; End() when absent.
    Iterator Find(const T& value);
    ConstIterator Find(const T& value) const;
    bool Contains(const T& value) const { return Find(value) != End(); }

    void PushBack(const T& value);
    void PopBack();
    // Each returns the position of the (first) inserted element. value may be an element of this vector.
    Iterator Insert(Iterator position, const T& value);
    Iterator Insert(Iterator position, std::uint32_t count, const T& value);
    // Each returns the position that now holds the element after the erased ones.
    Iterator Erase(Iterator position);
    Iterator Erase(Iterator first, Iterator last);
    // Destroys every element and keeps the capacity.
    void Clear();
    void Resize(std::uint32_t size, const T& value = T());
    // Moves to a buffer of exactly capacity elements when the current one is smaller.
    void Reserve(std::uint32_t capacity);
    void Swap(Vector& other) noexcept;

private:
    // Counts the raw slots after the last element. A vector without a buffer has none, so its
    // first insertion goes through InsertIntoNewBuffer.
    bool HasRoomFor(std::uint32_t count) const { return std::uint32_t(m_capacityEnd - m_end) >= count; }
    bool Holds(const T& value) const
    {
        // std::less orders pointers totally even when they belong to unrelated objects, which the
        // built-in comparison does not promise. An empty vector holds nothing, since its range is
        // empty.
        const std::less<const T*> before;
        return !before(&value, m_begin) && before(&value, m_end);
    }
    // Called only when no slot is free, so size equals capacity here and an empty vector has no
    // buffer to double. Five PushBack calls on a new vector give capacities 1, 2, 4, 4 and 8.
    std::uint32_t GetCapacityToGrowByOne() const { return IsEmpty() ? 1u : 2u * GetSize(); }
    Iterator InsertIntoNewBuffer(Iterator position, std::uint32_t count, const T& value, std::uint32_t capacity);
    void InsertIntoRoom(Iterator position, std::uint32_t count, const T& value);
    void MoveToNewBuffer(std::uint32_t capacity);
    void AdoptBuffer(T* begin, T* end, T* capacityEnd);
    void DestroyAndFree();

    // The order is m_begin <= m_end <= m_capacityEnd. Slots from m_begin up to m_end hold
    // constructed objects, and those from m_end up to m_capacityEnd are raw memory. All three are
    // null while there is no buffer.
    T* m_begin = nullptr;
    T* m_end = nullptr;
    T* m_capacityEnd = nullptr;
};

// Allocates for the elements of the source and not for its capacity: copying 3 elements out of a
// buffer for 8 gives a buffer for 3. An empty source allocates nothing and leaves the pointers
// null.
template <typename T, MemoryBudgets::Type Budget>
Vector<T, Budget>::Vector(const Vector& other)
{
    const std::uint32_t size = other.GetSize();
    if (size == 0)
        return;
    m_begin = VectorAllocator::Allocate<T>(size, Budget);
    m_end = std::uninitialized_copy(other.m_begin, other.m_end, m_begin);
    m_capacityEnd = m_begin + size;
}

template <typename T, MemoryBudgets::Type Budget>
Vector<T, Budget>::Vector(Vector&& other) noexcept
    : m_begin(other.m_begin)
    , m_end(other.m_end)
    , m_capacityEnd(other.m_capacityEnd)
{
    // Both vectors would free the same buffer if the source kept its pointers. Nulled, the source
    // is an ordinary empty vector that can be filled again.
    other.m_begin = other.m_end = other.m_capacityEnd = nullptr;
}

template <typename T, MemoryBudgets::Type Budget>
Vector<T, Budget>::~Vector()
{
    DestroyAndFree();
}

// Reuses the current buffer when its capacity is enough, and otherwise builds a full copy before
// giving up the old elements. In the reuse case live slots are assigned, and only the slots past
// the old end are constructed.
template <typename T, MemoryBudgets::Type Budget>
Vector<T, Budget>& Vector<T, Budget>::operator=(const Vector& other)
{
    if (this == &other)
        return *this;
    const std::uint32_t sourceSize = other.GetSize();
    if (GetCapacity() < sourceSize) {
        T* const buffer = VectorAllocator::Allocate<T>(sourceSize, Budget);
        T* const bufferEnd = std::uninitialized_copy(other.m_begin, other.m_end, buffer);
        AdoptBuffer(buffer, bufferEnd, buffer + sourceSize);
        return *this;
    }
    if (GetSize() >= sourceSize) {
        // With 5 elements here and 3 in the source, the first 3 are assigned and the last 2
        // destroyed. The capacity stays as it was.
        T* const assignedEnd = std::copy(other.m_begin, other.m_end, m_begin);
        std::destroy(assignedEnd, m_end);
        m_end = assignedEnd;
    } else {
        // With 2 elements here and 5 in the source, the first 2 are assigned and the other 3 are
        // copy-constructed in raw slots.
        const T* const sourceSplit = other.m_begin + GetSize();
        const T* const sourceEnd = other.m_end;
        std::copy(other.Begin(), sourceSplit, m_begin);
        m_end = std::uninitialized_copy(sourceSplit, sourceEnd, m_end);
    }
    return *this;
}

template <typename T, MemoryBudgets::Type Budget>
Vector<T, Budget>& Vector<T, Budget>::operator=(Vector&& other) noexcept
{
    // On self-assignment AdoptBuffer would free the very buffer it is about to store, so that case
    // must be left out.
    if (this != &other) {
        AdoptBuffer(other.m_begin, other.m_end, other.m_capacityEnd);
        other.m_begin = other.m_end = other.m_capacityEnd = nullptr;
    }
    return *this;
}

template <typename T, MemoryBudgets::Type Budget>
T& Vector<T, Budget>::At(std::uint32_t index)
{
    assert(index < GetSize());
    return m_begin[index];
}

template <typename T, MemoryBudgets::Type Budget>
const T& Vector<T, Budget>::At(std::uint32_t index) const
{
    assert(index < GetSize());
    return m_begin[index];
}

template <typename T, MemoryBudgets::Type Budget>
T& Vector<T, Budget>::Back()
{
    assert(!IsEmpty());
    return m_end[-1];
}

template <typename T, MemoryBudgets::Type Budget>
const T& Vector<T, Budget>::Back() const
{
    assert(!IsEmpty());
    return m_end[-1];
}

template <typename T, MemoryBudgets::Type Budget>
typename Vector<T, Budget>::Iterator Vector<T, Budget>::Find(const T& value)
{
    for (T* element = m_begin; element != m_end; ++element) {
        if (*element == value)
            return element;
    }
    return m_end;
}

template <typename T, MemoryBudgets::Type Budget>
typename Vector<T, Budget>::ConstIterator Vector<T, Budget>::Find(const T& value) const
{
    for (const T* element = m_begin; element != m_end; ++element) {
        if (*element == value)
            return element;
    }
    return m_end;
}

template <typename T, MemoryBudgets::Type Budget>
void Vector<T, Budget>::PushBack(const T& value)
{
    if (HasRoomFor(1)) {
        ::new (static_cast<void*>(m_end)) T(value);
        ++m_end;
        return;
    }
    InsertIntoNewBuffer(m_end, 1, value, GetCapacityToGrowByOne());
}

// Precondition: the vector is not empty, which only a debug assertion checks. The vacated slot
// becomes raw memory again and the capacity stays.
template <typename T, MemoryBudgets::Type Budget>
void Vector<T, Budget>::PopBack()
{
    assert(!IsEmpty());
    --m_end;
    std::destroy_at(m_end);
}

template <typename T, MemoryBudgets::Type Budget>
typename Vector<T, Budget>::Iterator Vector<T, Budget>::Insert(Iterator position, const T& value)
{
    assert(position >= m_begin && position <= m_end);
    if (!HasRoomFor(1))
        return InsertIntoNewBuffer(position, 1, value, GetCapacityToGrowByOne());
    InsertIntoRoom(position, 1, value);
    return position;
}

// Grows by the larger of the current size and count. A full vector of 4 gets room for 8 when 3
// elements are added, and for 14 when 10 are added.
template <typename T, MemoryBudgets::Type Budget>
typename Vector<T, Budget>::Iterator Vector<T, Budget>::Insert(Iterator position, std::uint32_t count, const T& value)
{
    assert(position >= m_begin && position <= m_end);
    if (count == 0)
        return position;
    if (!HasRoomFor(count)) {
        const std::uint32_t size = GetSize();
        return InsertIntoNewBuffer(position, count, value, size + (size > count ? size : count));
    }
    InsertIntoRoom(position, count, value);
    return position;
}

// Moves each later element down one slot and destroys the last slot, which is left moved-from.
// Erasing b from a, b, c, d gives a, c, d with position on c. End() is not a valid argument here.
template <typename T, MemoryBudgets::Type Budget>
typename Vector<T, Budget>::Iterator Vector<T, Budget>::Erase(Iterator position)
{
    assert(position >= m_begin && position < m_end);
    std::move(position + 1, m_end, position);
    --m_end;
    std::destroy_at(m_end);
    return position;
}

template <typename T, MemoryBudgets::Type Budget>
typename Vector<T, Budget>::Iterator Vector<T, Budget>::Erase(Iterator first, Iterator last)
{
    assert(first >= m_begin && first <= last && last <= m_end);
    // For an empty range in the middle, the move below would assign each tail element to itself,
    // so it returns before that.
    if (first == last)
        return first;
    T* const newEnd = std::move(last, m_end, first);
    std::destroy(newEnd, m_end);
    m_end = newEnd;
    return first;
}

template <typename T, MemoryBudgets::Type Budget>
void Vector<T, Budget>::Clear()
{
    std::destroy(m_begin, m_end);
    m_end = m_begin;
}

// Shrinking erases the tail and keeps the buffer. Growing goes through Insert and follows its
// growth rule, so a full vector of 4 resized to 5 gets room for 8. An equal size inserts 0 copies
// and changes nothing.
template <typename T, MemoryBudgets::Type Budget>
void Vector<T, Budget>::Resize(std::uint32_t size, const T& value)
{
    const std::uint32_t currentSize = GetSize();
    if (size < currentSize)
        Erase(m_begin + size, m_end);
    else
        Insert(m_end, size - currentSize, value);
}

template <typename T, MemoryBudgets::Type Budget>
void Vector<T, Budget>::Reserve(std::uint32_t capacity)
{
    if (GetCapacity() < capacity)
        MoveToNewBuffer(capacity);
}

// Exchanges pointers only, so no element is copied or moved. Both vectors have the same Budget by
// type, so each buffer stays under the budget it was allocated from. Iterators follow their
// elements into the other vector.
template <typename T, MemoryBudgets::Type Budget>
void Vector<T, Budget>::Swap(Vector& other) noexcept
{
    std::swap(m_begin, other.m_begin);
    std::swap(m_end, other.m_end);
    std::swap(m_capacityEnd, other.m_capacityEnd);
}

// The new elements are made first, so value stays readable while the old elements move.
template <typename T, MemoryBudgets::Type Budget>
typename Vector<T, Budget>::Iterator Vector<T, Budget>::InsertIntoNewBuffer(Iterator position, std::uint32_t count,
                                                                            const T& value, std::uint32_t capacity)
{
    // Position points into the buffer that is about to be freed, so the place is kept as an index.
    // Inserting 2 elements at index 1 of a full vector of 4 puts them in slots 1 and 2, old
    // element 0 in slot 0 and old elements 1 to 3 in slots 3 to 5.
    const std::uint32_t index = static_cast<std::uint32_t>(position - m_begin);
    T* const buffer = VectorAllocator::Allocate<T>(capacity, Budget);
    T* const inserted = buffer + index;
    std::uninitialized_fill_n(inserted, count, value);
    std::uninitialized_move(m_begin, position, buffer);
    T* const bufferEnd = std::uninitialized_move(position, m_end, inserted + count);
    // This must come after the fill and both moves: it destroys the old elements, and value may be
    // one of them.
    AdoptBuffer(buffer, bufferEnd, buffer + capacity);
    return inserted;
}

// Opens a gap of count slots at position and fills it. The caller has checked that there is room.
// Part of the gap or of the shifted tail lies past the old end, where objects have to be
// constructed, and the two branches below divide the work at that border.
template <typename T, MemoryBudgets::Type Budget>
void Vector<T, Budget>::InsertIntoRoom(Iterator position, std::uint32_t count, const T& value)
{
    // Nothing shifts when appending, so value stays intact even if it is an element of this
    // vector, and no copy of it is needed.
    if (position == m_end) {
        m_end = std::uninitialized_fill_n(m_end, count, value);
        return;
    }
    // Shifting the tail would overwrite value when it is one of our own elements.
    std::optional<T> ownCopy;
    if (Holds(value))
        ownCopy.emplace(value);
    const T& source = ownCopy ? *ownCopy : value;
    T* const oldEnd = m_end;
    const std::uint32_t tailSize = static_cast<std::uint32_t>(oldEnd - position);
    // The tail is longer than the gap. For 2 copies at index 1 of a, b, c, d, e, the elements d
    // and e are constructed in raw slots 5 and 6, b and c are assigned backwards into slots 3 and
    // 4, and slots 1 and 2 take the copies.
    if (tailSize > count) {
        m_end = std::uninitialized_move(oldEnd - count, oldEnd, oldEnd);
        std::move_backward(position, oldEnd - count, oldEnd);
        std::fill_n(position, count, source);
    } else {
        // The gap reaches the old end or passes it. For 3 copies at index 2 of a, b, c, two copies
        // are constructed in slots 3 and 4, c is moved to slot 5, and slot 2 is assigned the
        // third.
        T* const movedTo = std::uninitialized_fill_n(oldEnd, count - tailSize, source);
        m_end = std::uninitialized_move(position, oldEnd, movedTo);
        std::fill(position, oldEnd, source);
    }
}

// Moves the elements to a buffer of the given capacity, which must be at least the current size.
// The moved-from originals are still objects, and AdoptBuffer destroys them before freeing their
// memory.
template <typename T, MemoryBudgets::Type Budget>
void Vector<T, Budget>::MoveToNewBuffer(std::uint32_t capacity)
{
    T* const buffer = VectorAllocator::Allocate<T>(capacity, Budget);
    T* const bufferEnd = std::uninitialized_move(m_begin, m_end, buffer);
    AdoptBuffer(buffer, bufferEnd, buffer + capacity);
}

// Takes ownership of a buffer whose elements up to end are already constructed. The new buffer
// must not be the current one, which is released first.
template <typename T, MemoryBudgets::Type Budget>
void Vector<T, Budget>::AdoptBuffer(T* begin, T* end, T* capacityEnd)
{
    DestroyAndFree();
    m_begin = begin;
    m_end = end;
    m_capacityEnd = capacityEnd;
}

// Leaves the three pointers dangling, so a caller must overwrite them, as AdoptBuffer does, or be
// the destructor.
template <typename T, MemoryBudgets::Type Budget>
void Vector<T, Budget>::DestroyAndFree()
{
    std::destroy(m_begin, m_end);
    VectorAllocator::Deallocate(m_begin);
}

} // namespace Kestrum
