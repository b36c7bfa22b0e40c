#pragma once

#include "core/containers/HashTable.h"
#include "core/containers/Vector.h"

#include <utility>

namespace Kestrum {

// Nulls the holder first, then deletes the object through its (virtual) destructor. Null does nothing.
template <typename T>
void SafeDelete(T*& holder)
{
    T* const object = holder;
    holder = nullptr;
    delete object;
}

// Nulls the holder first, then frees the array with the array form of delete.
template <typename T>
void SafeDeleteArray(T*& holder)
{
    T* const array = holder;
    holder = nullptr;
    delete[] array;
}

// Deletes every non-null element in order, then clears the vector; its capacity stays.
template <typename T, MemoryBudgets::Type Budget>
void SafeDeleteVector(Vector<T*, Budget>& objects)
{
    for (T*& object : objects)
        SafeDelete(object);
    objects.Clear();
}

// Deletes every non-null value in iteration order, then clears the table.
template <typename K, typename T, MemoryBudgets::Type Budget>
void SafeDeleteTable(HashTable<K, T*, Budget>& objects)
{
    for (auto& node : objects)
        SafeDelete(node.value);
    objects.Clear();
}

template <typename T>
void Swap(T& a, T& b)
{
    T temporary = std::move(a);
    a = std::move(b);
    b = std::move(temporary);
}

} // namespace Kestrum
