/*
 * Fixes the behaviour of the chained hash table: bucket counts, hash values, iteration order, and
 * what insertion, lookup and erasure report. Keys with a chosen hash place nodes in known buckets,
 * and a value type that counts its live instances exposes nodes leaked or destroyed twice. Tests
 * on the HashTableTest fixture have that count checked after their own tables are gone.
 */
#include "core/containers/HashTable.h"

#include "core/text/HString.h"
#include "core/text/String.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace Kestrum {
namespace {

// A key whose hash is chosen by the test, so chains can be built on purpose.
struct ChainKey {
    std::uint32_t hash;
    int id;

    std::uint32_t GetHash() const { return hash; }
    // Equality ignores the hash, so keys can share a bucket and still differ. A lookup must
    // therefore repeat the hash used at insertion to reach the right chain.
    bool operator==(const ChainKey& other) const { return id == other.id; }
};

// Adding this to a hash keeps its remainder, and so its bucket, in a table of default size.
constexpr std::uint32_t DefaultBuckets = 53;

// A value that keeps count of live instances, so nodes that are not destroyed show.
struct TrackedValue {
    static int live;

    int value = 0;

    TrackedValue(int v)
        : value(v)
    {
        ++live;
    }
    // Declaring the copy constructor suppresses the implicit move constructor, so moves are
    // counted here too. Assignment creates no instance and leaves the count alone.
    TrackedValue(const TrackedValue& other)
        : value(other.value)
    {
        ++live;
    }
    TrackedValue& operator=(const TrackedValue&) = default;
    ~TrackedValue() { --live; }
};

int TrackedValue::live = 0;

// Works for tables whose key has an id, and returns the ids in the order the iterators visit them.
template <typename Table>
std::vector<int> IdsInIterationOrder(const Table& table)
{
    std::vector<int> ids;
    for (auto it = table.Begin(); it != table.End(); ++it)
        ids.push_back(it.GetKey().id);
    return ids;
}

TEST(HashTableSize, PicksTheFirstPrimeNotBelowTheRequest)
{
    // The rows sit on the edges: an exact prime is kept, one more moves to the next, and requests
    // above the largest entry get 4294967291.
    const struct {
        std::uint32_t requested;
        std::uint32_t expected;
    } cases[] = {
        {0, 53},
        {16, 53},
        {53, 53},
        {54, 97},
        {98317, 98317},
        {98318, 196613},
        {3221225474u, 4294967291u},
        {4294967291u, 4294967291u},
        {4294967292u, 4294967291u},
        {0xFFFFFFFFu, 4294967291u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetHashTableSize(c.requested), c.expected) << c.requested;
}

TEST(HashTableSize, TablesKeepTheirBucketCount)
{
    HashTable<std::uint32_t, int> table;
    EXPECT_EQ(table.GetBucketCount(), DefaultBuckets);
    EXPECT_FLOAT_EQ(table.GetLoadFactor(), 0.75f);
    // A thousand entries in 53 buckets average about 19 per chain, far above the load factor of
    // 0.75, yet the table must not grow.
    for (std::uint32_t key = 0; key < 1000; ++key)
        table.Insert(key, int(key));
    EXPECT_EQ(table.GetBucketCount(), DefaultBuckets);
    EXPECT_EQ(table.GetSize(), 1000u);

    const HashTable<std::uint32_t, int> sized(54);
    EXPECT_EQ(sized.GetBucketCount(), 97u);
}

TEST(HashKeys, HashAsTheEngineDoes)
{
    // Jenkins' integer hash with sign-propagating shifts: 0 and 0x80000000 differ from a logical-shift version.
    const struct {
        std::uint32_t key;
        std::uint32_t expected;
    } integers[] = {
        {0u, 2494683431u},
        {1u, 3028713910u},
        {42u, 3275996016u},
        {0x80000000u, 3331302630u},
        {0xFFFFFFFFu, 4268016002u},
    };
    for (const auto& c : integers) {
        EXPECT_EQ(GetHash(c.key), c.expected) << c.key;
        EXPECT_EQ(HashKey(c.key), c.expected) << c.key;
        // The signed key has the same bits, so 0xFFFFFFFF passed as -1 must hash alike.
        EXPECT_EQ(HashKey(static_cast<std::int32_t>(c.key)), c.expected) << c.key;
    }
    // A 16-bit key hashes like the 32-bit key of the same value, as in the row for 42.
    EXPECT_EQ(HashKey(std::uint16_t(42)), 3275996016u);

    // The seed carries over between rounds, so each expected value depends on all values mixed in
    // before it.
    std::uint32_t seed = 0;
    const std::uint32_t expectedSeeds[] = {2654435770u, 3449077523u, 4216901971u};
    for (std::uint32_t value = 1; value <= 3; ++value) {
        IncrementalHash(seed, value);
        EXPECT_EQ(seed, expectedSeeds[value - 1]);
    }

    // String and HString give the same hash for the same text.
    EXPECT_EQ(HashKey(String("abc")), 26499u);
    EXPECT_EQ(HashKey(HString("abc")), HString("abc").GetHash());
    EXPECT_EQ(HashKey(HString("abc")), 26499u);
    // A key type with its own GetHash supplies the hash unchanged.
    EXPECT_EQ(HashKey(ChainKey{77, 1}), 77u);
}

class HashTableTest : public ::testing::Test {
protected:
    // Resetting here keeps a failed test from upsetting the count of the next one.
    void SetUp() override { TrackedValue::live = 0; }
    // Locals of the test body are already destroyed at this point. A positive count means a leak,
    // a negative one a double destruction.
    void TearDown() override { EXPECT_EQ(TrackedValue::live, 0) << "nodes leaked or destroyed twice"; }
};

TEST_F(HashTableTest, FirstInsertOfAKeyWins)
{
    HashTable<std::uint32_t, TrackedValue> table;
    const auto first = table.Insert(7, TrackedValue(1));
    EXPECT_TRUE(first.isNew);
    // A duplicate insert returns the position of the existing node and drops the new value, so 1
    // stays and the size does not change.
    const auto second = table.Insert(7, TrackedValue(2));
    EXPECT_FALSE(second.isNew);
    EXPECT_EQ(second.position, first.position);
    EXPECT_EQ(second.position.GetValue().value, 1);
    EXPECT_EQ(table.GetSize(), 1u);
}

TEST_F(HashTableTest, FindAndGetValueReportAbsentKeys)
{
    HashTable<std::uint32_t, TrackedValue> table;
    table.Insert(1, TrackedValue(10));
    table.Insert(54, TrackedValue(540));

    TrackedValue out(0);
    EXPECT_TRUE(table.GetValue(54, out));
    EXPECT_EQ(out.value, 540);
    // A miss must leave the output untouched, so it still holds 540 from the lookup before.
    EXPECT_FALSE(table.GetValue(2, out));
    EXPECT_EQ(out.value, 540);
    EXPECT_EQ(table.Find(2), table.End());
    EXPECT_TRUE(table.Contains(1));
    EXPECT_FALSE(table.Contains(0));

    // The iterator gives access to the stored node, so the write shows up in the next lookup.
    table.Find(1)->value = TrackedValue(11);
    EXPECT_EQ(table.Find(1).GetValue().value, 11);
}

TEST_F(HashTableTest, EmptyTableIteratesNothing)
{
    HashTable<ChainKey, int> table;
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(table.Begin(), table.End());
    const auto& constTable = table;
    EXPECT_EQ(constTable.Begin(), constTable.End());
}

TEST_F(HashTableTest, IteratesBucketsInOrderNewestFirstWithinABucket)
{
    HashTable<ChainKey, int> table;
    // Hashes 5, 5 and 58 all fall in bucket 5, where ids 1, 2 and 4 come out as 4, 2, 1. Ids 6 and
    // 3 come first from buckets 0 and 1, and id 5 last from bucket 52.
    table.Insert({5, 1}, 0);
    table.Insert({5, 2}, 0);
    table.Insert({1, 3}, 0);
    table.Insert({5 + DefaultBuckets, 4}, 0);
    table.Insert({DefaultBuckets - 1, 5}, 0);
    table.Insert({0, 6}, 0);
    EXPECT_EQ(IdsInIterationOrder(table), (std::vector<int>{6, 3, 4, 2, 1, 5}));

    std::vector<int> rangeIds;
    for (const auto& node : table)
        rangeIds.push_back(node.key.id);
    EXPECT_EQ(rangeIds, IdsInIterationOrder(table));
}

TEST_F(HashTableTest, ErasingAnyNodeOfAChainKeepsTheRestReachable)
{
    // Chain in bucket 3, newest first: 4, 3, 2, 1; a neighbour in bucket 9.
    const struct {
        int erasedId;
        std::vector<int> expectedOrder;
    } cases[] = {
        {4, {3, 2, 1, 9}}, // head
        {3, {4, 2, 1, 9}}, // middle
        {1, {4, 3, 2, 9}}, // tail
        {9, {4, 3, 2, 1}}, // alone in its bucket
    };
    for (const auto& c : cases) {
        HashTable<ChainKey, TrackedValue> table;
        // The hashes 56, 109, 162 and 215 all leave remainder 3, which builds the chain. Each case
        // starts with a fresh table, since erasing changes it.
        for (int id = 1; id <= 4; ++id)
            table.Insert({3 + DefaultBuckets * std::uint32_t(id), id}, TrackedValue(id));
        table.Insert({9, 9}, TrackedValue(9));

        const std::uint32_t hash = c.erasedId == 9 ? 9u : 3 + DefaultBuckets * std::uint32_t(c.erasedId);
        EXPECT_TRUE(table.Erase(table.Find({hash, c.erasedId})));
        EXPECT_EQ(IdsInIterationOrder(table), c.expectedOrder) << "erased " << c.erasedId;
        EXPECT_EQ(table.GetSize(), 4u);
        // Looking up each survivor checks the links from the bucket head, and the value check
        // shows that nodes kept their contents.
        for (const int id : c.expectedOrder) {
            const std::uint32_t keyHash = id == 9 ? 9u : 3 + DefaultBuckets * std::uint32_t(id);
            EXPECT_EQ(table.Find({keyHash, id}).GetValue().value, id);
        }
    }
}

TEST_F(HashTableTest, EraseOfAnAbsentNodeChangesNothing)
{
    HashTable<ChainKey, TrackedValue> table;
    HashTable<ChainKey, TrackedValue> other;
    table.Insert({3, 1}, TrackedValue(1));
    other.Insert({3, 2}, TrackedValue(2));

    // The key shares its hash with the stored one and differs only in id, so matching the bucket
    // alone must not erase anything.
    EXPECT_FALSE(table.Erase(ChainKey{3, 2}));
    EXPECT_FALSE(table.Erase(table.End()));
    // The iterator points to a node of another table in the same bucket. Erase must refuse it, and
    // neither table may lose its node.
    EXPECT_FALSE(table.Erase(other.Find({3, 2})));
    EXPECT_EQ(table.GetSize(), 1u);
    EXPECT_EQ(other.GetSize(), 1u);
    EXPECT_TRUE(other.Contains({3, 2}));

    EXPECT_TRUE(table.Erase(ChainKey{3, 1}));
    EXPECT_TRUE(table.IsEmpty());
    // Erasing the same key a second time reports false.
    EXPECT_FALSE(table.Erase(ChainKey{3, 1}));
}

TEST_F(HashTableTest, ClearDeletesEveryNodeAndKeepsTheTableUsable)
{
    HashTable<std::uint32_t, TrackedValue> table;
    for (std::uint32_t key = 0; key < 200; ++key)
        table.Insert(key, TrackedValue(int(key)));
    // The temporaries passed to Insert are gone by now, so the 200 live values are those in the
    // nodes. With 53 buckets some of them must share chains, which Clear has to walk fully.
    EXPECT_EQ(TrackedValue::live, 200);
    table.Clear();
    EXPECT_EQ(TrackedValue::live, 0);
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(table.Begin(), table.End());
    EXPECT_TRUE(table.Insert(5, TrackedValue(5)).isNew);
    EXPECT_EQ(table.GetSize(), 1u);
}

TEST_F(HashTableTest, GetValuesFollowsIterationOrder)
{
    HashTable<ChainKey, int> table;
    table.Insert({2, 1}, 10);
    table.Insert({1, 2}, 20);
    table.Insert({2, 3}, 30);
    Vector<int> values;
    // The old entry 99 must disappear, which shows that GetValues replaces the contents instead of
    // appending.
    values.PushBack(99);
    table.GetValues(values);
    ASSERT_EQ(values.GetSize(), 3u);
    // Bucket 1 comes first with 20; bucket 2 follows with its newer node 30 before 10.
    EXPECT_EQ(values[0], 20);
    EXPECT_EQ(values[1], 30);
    EXPECT_EQ(values[2], 10);
}

enum class Colour : std::uint8_t { Red, Green, Blue };

TEST_F(HashTableTest, KeysOfEveryKindFindTheirValues)
{
    HashTable<String, int> byText;
    byText.Insert(String("alpha"), 1);
    byText.Insert(String("beta"), 2);
    EXPECT_EQ(byText.Find(String("beta")).GetValue(), 2);
    EXPECT_EQ(byText.Find(String("gamma")), byText.End());

    HashTable<HString, int> byName;
    byName.Insert(HString("Input.ButtonEvent"), 3);
    EXPECT_EQ(byName.Find(HString("Input.ButtonEvent")).GetValue(), 3);
    EXPECT_FALSE(byName.Contains(HString("Input.AxisEvent")));

    // Both integers are 0, so only their addresses can tell the two pointer keys apart.
    int objects[2] = {};
    HashTable<const int*, int> byPointer;
    byPointer.Insert(&objects[0], 4);
    EXPECT_TRUE(byPointer.Contains(&objects[0]));
    EXPECT_FALSE(byPointer.Contains(&objects[1]));

    HashTable<Colour, int> byEnum;
    byEnum.Insert(Colour::Green, 5);
    EXPECT_EQ(byEnum.Find(Colour::Green).GetValue(), 5);
    EXPECT_FALSE(byEnum.Contains(Colour::Blue));

    HashTable<std::uint64_t, int> byWide;
    // The low 32 bits of this key are zero, so a comparison cut to 32 bits would wrongly find key
    // 0.
    byWide.Insert(0x100000000ull, 6);
    EXPECT_FALSE(byWide.Contains(0));
    EXPECT_EQ(byWide.Find(0x100000000ull).GetValue(), 6);
}

} // namespace
} // namespace Kestrum
