#pragma once

#include "core/containers/Hash.h"
#include "core/memory/MemoryManager.h"
#include "core/containers/Vector.h"

#include <cassert>
#include <cstdint>
#include <new>
#include <type_traits>

namespace Kestrum {

// The first bucket count of the fixed list of primes that is at least requestedSize; the largest when none is.
inline std::uint32_t GetHashTableSize(std::uint32_t requestedSize)
{
    static constexpr std::uint32_t primes[] = {
        53u,        97u,        193u,       389u,       769u,        1543u,       3079u,
        6151u,      12289u,     24593u,     49157u,     98317u,      196613u,     393241u,
        786433u,    1572869u,   3145739u,   6291469u,   12582917u,   25165843u,   50331653u,
        100663319u, 201326611u, 402653189u, 805306457u, 1610612741u, 3221225473u, 4294967291u,
    };
    for (const std::uint32_t prime : primes) {
        if (prime >= requestedSize)
            return prime;
    }
    return primes[std::size(primes) - 1];
}

// A chained hash table from K to V whose nodes and bucket array are attributed to Budget.
// The bucket count is fixed when the table is made (53 by default) and never changes, so chains
// lengthen as the table fills. Keys hash with HashKey and compare with their own equality.
// Iteration runs bucket by bucket, and within a bucket from the most recently inserted key.
template <typename K, typename V, MemoryBudgets::Type Budget = MemoryBudgets::TBDContainer>
class HashTable {
public:
    struct Node {
        K key;
        V value;
        Node* next;
    };

    template <typename NodeType, typename TableType>
    class IteratorOf {
    public:
        IteratorOf() = default;
        IteratorOf(NodeType* node, TableType* table)
            : m_node(node)
            , m_table(table)
        {
        }
        // A mutable iterator converts to a constant one.
        template <typename OtherNode, typename OtherTable>
            requires(std::is_const_v<NodeType> && !std::is_const_v<OtherNode>)
        IteratorOf(const IteratorOf<OtherNode, OtherTable>& other)
            : m_node(other.GetNode())
            , m_table(other.GetTable())
        {
        }

        const K& GetKey() const { return m_node->key; }
        auto& GetValue() const { return m_node->value; }
        NodeType& operator*() const { return *m_node; }
        NodeType* operator->() const { return m_node; }
        NodeType* GetNode() const { return m_node; }
        TableType* GetTable() const { return m_table; }

        // To the next node of the chain, else the head of the next non-empty bucket, else the end.
        IteratorOf& operator++()
        {
            m_node = m_node->next ? m_node->next : m_table->GetFirstNodeFrom(m_table->GetBucketIndex(m_node->key) + 1);
            return *this;
        }
        bool operator==(const IteratorOf& other) const { return m_node == other.m_node; }

    private:
        NodeType* m_node = nullptr;
        TableType* m_table = nullptr;
    };

    using Iterator = IteratorOf<Node, HashTable>;
    using ConstIterator = IteratorOf<const Node, const HashTable>;

    struct InsertResult {
        Iterator position;
        bool isNew;
    };

    static constexpr std::uint32_t DefaultRequestedSize = 16;

    HashTable() { Rehash(DefaultRequestedSize); }
    explicit HashTable(std::uint32_t requestedSize) { Rehash(requestedSize); }
    ~HashTable() { Clear(); }

    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    std::uint32_t GetSize() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    std::uint32_t GetBucketCount() const { return m_bucketCount; }
    float GetLoadFactor() const { return m_loadFactor; }

    // A key already present keeps its value: the result is its position and false.
    InsertResult Insert(const K& key, const V& value);
    // End() when absent.
    Iterator Find(const K& key);
    ConstIterator Find(const K& key) const;
    bool Contains(const K& key) const { return Find(key) != End(); }
    // Copies the value out; false when absent.
    bool GetValue(const K& key, V& value) const;
    // Copies every value into values, which is cleared first; in iteration order.
    template <MemoryBudgets::Type VectorBudget>
    void GetValues(Vector<V, VectorBudget>& values) const;

    // Each is false when the node or key is not in the table. Erasing invalidates iterators to that node only.
    bool Erase(Iterator position);
    bool Erase(const K& key);
    // Deletes every node; the bucket count stays.
    void Clear();

    Iterator Begin() { return Iterator(GetFirstNodeFrom(0), this); }
    ConstIterator Begin() const { return ConstIterator(GetFirstNodeFrom(0), this); }
    Iterator End() { return Iterator(nullptr, this); }
    ConstIterator End() const { return ConstIterator(nullptr, this); }
    Iterator begin() { return Begin(); }
    ConstIterator begin() const { return Begin(); }
    Iterator end() { return End(); }
    ConstIterator end() const { return End(); }

private:
    // Sets up an empty bucket array for requestedSize; only for a table without nodes.
    void Rehash(std::uint32_t requestedSize);
    std::uint32_t GetBucketIndex(const K& key) const { return HashKey(key) % m_bucketCount; }
    Node* GetFirstNodeFrom(std::uint32_t bucketIndex) const;
    Node* FindNode(const K& key) const;
    bool Unlink(const Node* node, std::uint32_t bucketIndex);
    static void DeleteNode(Node* node);

    Vector<Node*, Budget> m_buckets;
    std::uint32_t m_count = 0;
    std::uint32_t m_bucketCount = 0;
    float m_loadFactor = 0.75f;
};

template <typename K, typename V, MemoryBudgets::Type Budget>
typename HashTable<K, V, Budget>::InsertResult HashTable<K, V, Budget>::Insert(const K& key, const V& value)
{
    const std::uint32_t bucketIndex = GetBucketIndex(key);
    for (Node* node = m_buckets[bucketIndex]; node; node = node->next) {
        if (node->key == key)
            return {Iterator(node, this), false};
    }
    Node* const node = new (Budget) Node{key, value, m_buckets[bucketIndex]};
    m_buckets[bucketIndex] = node;
    ++m_count;
    return {Iterator(node, this), true};
}

template <typename K, typename V, MemoryBudgets::Type Budget>
typename HashTable<K, V, Budget>::Iterator HashTable<K, V, Budget>::Find(const K& key)
{
    return Iterator(FindNode(key), this);
}

template <typename K, typename V, MemoryBudgets::Type Budget>
typename HashTable<K, V, Budget>::ConstIterator HashTable<K, V, Budget>::Find(const K& key) const
{
    return ConstIterator(FindNode(key), this);
}

template <typename K, typename V, MemoryBudgets::Type Budget>
bool HashTable<K, V, Budget>::GetValue(const K& key, V& value) const
{
    const Node* const node = FindNode(key);
    if (!node)
        return false;
    value = node->value;
    return true;
}

template <typename K, typename V, MemoryBudgets::Type Budget>
template <MemoryBudgets::Type VectorBudget>
void HashTable<K, V, Budget>::GetValues(Vector<V, VectorBudget>& values) const
{
    values.Clear();
    for (const Node& node : *this)
        values.PushBack(node.value);
}

template <typename K, typename V, MemoryBudgets::Type Budget>
bool HashTable<K, V, Budget>::Erase(Iterator position)
{
    Node* const node = position.GetNode();
    if (!node)
        return false;
    if (!Unlink(node, GetBucketIndex(node->key)))
        return false;
    DeleteNode(node);
    return true;
}

template <typename K, typename V, MemoryBudgets::Type Budget>
bool HashTable<K, V, Budget>::Erase(const K& key)
{
    return Erase(Find(key));
}

template <typename K, typename V, MemoryBudgets::Type Budget>
void HashTable<K, V, Budget>::Clear()
{
    for (Node*& head : m_buckets) {
        Node* node = head;
        head = nullptr;
        while (node) {
            Node* const next = node->next;
            DeleteNode(node);
            node = next;
        }
    }
    m_count = 0;
}

template <typename K, typename V, MemoryBudgets::Type Budget>
void HashTable<K, V, Budget>::Rehash(std::uint32_t requestedSize)
{
    assert(m_count == 0);
    m_bucketCount = GetHashTableSize(requestedSize);
    m_buckets.Clear();
    m_buckets.Resize(m_bucketCount, nullptr);
    m_count = 0;
}

template <typename K, typename V, MemoryBudgets::Type Budget>
typename HashTable<K, V, Budget>::Node* HashTable<K, V, Budget>::GetFirstNodeFrom(std::uint32_t bucketIndex) const
{
    for (std::uint32_t index = bucketIndex; index < m_bucketCount; ++index) {
        if (m_buckets[index])
            return m_buckets[index];
    }
    return nullptr;
}

template <typename K, typename V, MemoryBudgets::Type Budget>
typename HashTable<K, V, Budget>::Node* HashTable<K, V, Budget>::FindNode(const K& key) const
{
    for (Node* node = m_buckets[GetBucketIndex(key)]; node; node = node->next) {
        if (node->key == key)
            return node;
    }
    return nullptr;
}

// Only a node of this table is unlinked: a node found in no chain is left alone.
template <typename K, typename V, MemoryBudgets::Type Budget>
bool HashTable<K, V, Budget>::Unlink(const Node* node, std::uint32_t bucketIndex)
{
    for (Node** link = &m_buckets[bucketIndex]; *link; link = &(*link)->next) {
        if (*link == node) {
            *link = node->next;
            --m_count;
            return true;
        }
    }
    return false;
}

template <typename K, typename V, MemoryBudgets::Type Budget>
void HashTable<K, V, Budget>::DeleteNode(Node* node)
{
    node->~Node();
    ::operator delete(node, Budget);
}

} // namespace Kestrum
