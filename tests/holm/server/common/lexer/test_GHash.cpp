/*
 * Checks the hash list's sizing, hash values and behaviour. HashBucketCount and HashIsPrime fix
 * how many buckets a capacity gets, HashKey and HashBucket give exact and case-folded hashes and
 * their bucket indexes, and THashList is exercised for case rules, duplicate handling, long
 * collision chains and Clear with an OnFree callback on owned values. A second constructor
 * argument of true selects the case-folded table.
 */
#include "holm/server/common/lexer/GHash.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace orv;

TEST(HashList, BucketCountIsNextPrimeAboveCapacityTimesOnePointTwo)
{
    // Capacities of 2 or less, including 0 and a negative one, give the minimum of 2 buckets; 10
    // gives 13 and 1000 gives 1201. The THashList constructor must agree with HashBucketCount.
    const struct {
        int32_t capacity;
        uint32_t buckets;
    } cases[] = {
        {0, 2}, {1, 2}, {2, 2}, {3, 5}, {4, 5}, {10, 13}, {50, 61}, {100, 127}, {1000, 1201}, {-7, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HashBucketCount(c.capacity), c.buckets) << c.capacity;
        EXPECT_EQ(THashList<>(c.capacity).BucketCount(), c.buckets) << c.capacity;
    }
    // Every listed composite has no factor below 5, so a primality test that only tried 2 and 3
    // would accept it; 289 = 17 * 17 needs divisors tried up to its square root.
    for (uint32_t n : {25u, 35u, 49u, 121u, 143u, 169u, 289u})
        EXPECT_FALSE(HashIsPrime(n)) << n;
    for (uint32_t n : {2u, 3u, 5u, 7u, 11u, 13u, 127u, 1201u})
        EXPECT_TRUE(HashIsPrime(n)) << n;
}

TEST(HashList, HashVectorsAndBucketsOfBothVariants)
{
    // The buckets in the table equal the hash modulo 13, e.g. 0x0001E7F9 = 124921 and 124921 mod
    // 13 = 4. Folding gives one hash for both spellings of a key, and the empty key hashes to 0 in
    // both variants.
    const struct {
        const char* key;
        uint32_t exact;
        uint32_t exactBucket;
        uint32_t folded;
        uint32_t foldedBucket;
    } cases[] = {
        {"abc", 0x589993F5, 9, 0xBF6856E1, 2},       {"ABC", 0x506FBDB4, 6, 0xBF6856E1, 2},
        {"x", 0x0001E7F9, 4, 0x4AA61533, 6},         {"COD_BANCO", 0x7DD58DB5, 4, 0xA23D6B62, 7},
        {"cod_banco", 0x18E0BA75, 4, 0xA23D6B62, 7}, {"", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HashKey(c.key, false), c.exact) << c.key;
        EXPECT_EQ(HashBucket(c.exact, 13), c.exactBucket) << c.key;
        EXPECT_EQ(HashKey(c.key, true), c.folded) << c.key;
        EXPECT_EQ(HashBucket(c.folded, 13), c.foldedBucket) << c.key;
    }
}

TEST(HashList, CaseRulesDecideWhatIsOneKey)
{
    THashList<> exact(10), folded(10, true);
    exact.Add("abc", 1);
    exact.Add("ABC", 2);
    int32_t v = 0;
    EXPECT_TRUE(exact.Find("ABC", v));
    EXPECT_EQ(v, 2);
    EXPECT_FALSE(exact.Find("Abc", v));

    folded.Add("abc", 1);
    // In the folded table "ABC" is the same key as "abc", so adding it is a duplicate and the
    // count stays 1.
    EXPECT_THROW(folded.Add("ABC", 2), Exception);
    EXPECT_TRUE(folded.Find("aBc", v));
    EXPECT_EQ(v, 1);
    EXPECT_EQ(folded.Count(), 1);
}

TEST(HashList, DuplicateRaisesAndKeepsFirstUnlessIgnored)
{
    THashList<> table(10);
    table.Add("x", 1);
    try {
        table.Add("x", 2);
        FAIL() << "no error";
    } catch (const Exception& e) {
        // The message names the duplicated key after a fixed prefix.
        EXPECT_EQ(e.Message(), "Duplicated item: x");
    }
    int32_t v = 0;
    EXPECT_TRUE(table.Find("x", v));
    EXPECT_EQ(v, 1);
    EXPECT_EQ(table.Count(), 1);

    // With duplicates ignored, Add returns without error and the first value 1 stays.
    table.SetIgnoreDuplicates(true);
    table.Add("x", 3);
    EXPECT_TRUE(table.Find("x", v));
    EXPECT_EQ(v, 1);
}

TEST(HashList, LongChainsInTwoBucketsAreAllFound)
{
    THashList<> table(1);
    ASSERT_EQ(table.BucketCount(), 2u);
    for (int32_t i = 0; i < 1000; ++i)
        table.Add("k" + std::to_string(i), i);
    EXPECT_EQ(table.Count(), 1000);
    // 998 equals 1000 items minus one first entry in each of the two buckets.
    EXPECT_EQ(table.Collisions(), 998);
    for (int32_t i = 0; i < 1000; ++i) {
        int32_t v = -1;
        ASSERT_TRUE(table.Find("k" + std::to_string(i), v)) << i;
        EXPECT_EQ(v, i);
    }
    // Find with only a key reports whether it is present.
    EXPECT_FALSE(table.Find("k1000"));
}

TEST(HashList, ClearHandsRealItemsToOnFreeAndFreesOwnedValues)
{
    auto alive = std::make_shared<int>(0);
    struct Tracked {
        std::shared_ptr<int> counter;
        int id;
        Tracked(std::shared_ptr<int> c, int i) : counter(std::move(c)), id(i) { ++*counter; }
        ~Tracked() { --*counter; }
    };
    THashList<std::unique_ptr<Tracked>> table(3, true);
    std::vector<int> seen;
    // The callback gets each entry's value by reference before that value is released; it reads
    // v->id, so it is removed before a null value is added below.
    table.SetOnFree([&](std::unique_ptr<Tracked>& v) { seen.push_back(v->id); });
    for (int i = 0; i < 20; ++i)
        table.Add("name" + std::to_string(i), std::make_unique<Tracked>(alive, i));
    EXPECT_EQ(*alive, 20);
    table.Clear();
    EXPECT_EQ(seen.size(), 20u);
    EXPECT_EQ(*alive, 0);
    EXPECT_EQ(table.Count(), 0);
    // Clear keeps the bucket array: capacity 3 gives 5 buckets before and after.
    EXPECT_EQ(table.BucketCount(), 5u);
    EXPECT_FALSE(table.Find("name0"));
    table.SetOnFree(nullptr);
    table.Add("name0", nullptr); // usable again after Clear
    // Found under another case because the table was built case-folded.
    EXPECT_TRUE(table.Find("NAME0"));
}
