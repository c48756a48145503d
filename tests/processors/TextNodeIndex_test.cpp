/*
 * Checks a hash index of string nodes against a plain list of keys: a key is missing before its
 * insertion, found as its own node afterwards, and gone once the index is cleared. The caller
 * computes the hash and passes it to both Find and Insert, so a test can swap in a constant and
 * force all keys into one probe run. The nodes come from an arena that lives for one case. A
 * second test checks the hash function alone.
 */
#include "processors/TextNodeIndex.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Keys that share prefixes, lengths and the empty text, and keys longer than
// one 8-byte word.
std::vector<std::string> Keys(int count)
{
    std::vector<std::string> keys = {"", "1", "1.2.3.4", "1.2.3.45", "1.2.3.5", "host.example.com",
                                     "host.example.com.", "host.example.co"};
    for (int i = 0; i < count; ++i)
        keys.push_back("10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".7");
    return keys;
}

} // namespace

TEST(TextNodeIndex, FindsEveryKeyAndNothingElseWhateverTheHashes)
{
    struct Case {
        const char* name;
        bool realHash;  // otherwise every key gets the same hash: one long probe run
        int count;
    };
    const Case cases[] = {{"real hash, one growth", true, 4}, {"real hash, many growths", true, 5000},
                          {"all hashes equal", false, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAnalyzerMemoryManager arena;
        const std::vector<std::string> keys = Keys(c.count);
        // With the constant, the hash tells no two keys apart, so Find has to compare the texts
        // themselves.
        auto hashOf = [&](std::string_view text) { return c.realHash ? TextNodeIndex::Hash(text) : 0x5A5A5A5Au; };
        TextNodeIndex index;
        EXPECT_EQ(index.Find("1.2.3.4", hashOf("1.2.3.4")), nullptr);
        std::vector<CAnalyzerStrNode*> nodes;
        for (const std::string& key : keys) {
            ASSERT_EQ(index.Find(key, hashOf(key)), nullptr) << key;
            auto* node = new (arena) CAnalyzerStrNode();
            node->SetKey(key.c_str(), arena);
            index.Insert(node, key.size(), hashOf(key));
            nodes.push_back(node);
        }
        EXPECT_EQ(index.Size(), keys.size());
        const std::size_t capacity = index.Capacity();
        // Only a power of two shares no bit with the number just below it.
        EXPECT_EQ(capacity & (capacity - 1), 0u);
        // At most three quarters of the slots may be in use: the 12 keys of the first case need a
        // capacity of 16, as 48 <= 48.
        EXPECT_LE(index.Size() * 4, capacity * 3);
        for (std::size_t i = 0; i < keys.size(); ++i)
            EXPECT_EQ(index.Find(keys[i], hashOf(keys[i])), nodes[i]) << keys[i];
        for (const char* absent : {"1.2.3", "1.2.3.44", "host.example.comm", "10.0.0.7x", "2"})
            EXPECT_EQ(index.Find(absent, hashOf(absent)), nullptr) << absent;
        // The nodes were built in the arena, so their destructors are called by hand and nothing
        // is deleted.
        for (CAnalyzerStrNode* node : nodes)
            node->~CAnalyzerStrNode();
        index.Clear();
        EXPECT_EQ(index.Find("1.2.3.4", hashOf("1.2.3.4")), nullptr);
    }
}

TEST(TextNodeIndex, HashReadsEveryByteOfTheText)
{
    // Texts that differ in one byte anywhere, also past the last full word,
    // or only in length, hash apart.
    const std::string base = "192.168.100.200.example";
    const uint32_t h = TextNodeIndex::Hash(base);
    for (std::size_t i = 0; i < base.size(); ++i) {
        std::string other = base;
        // Flipping the lowest bit is the smallest change a byte can have. The text has 23 bytes,
        // so bytes 16 to 22 lie past the second full word.
        other[i] = static_cast<char>(other[i] ^ 1);
        EXPECT_NE(TextNodeIndex::Hash(other), h) << i;
    }
    EXPECT_NE(TextNodeIndex::Hash(std::string_view("a\0", 2)), TextNodeIndex::Hash("a"));
    EXPECT_NE(TextNodeIndex::Hash(base.substr(0, 16)), TextNodeIndex::Hash(base.substr(0, 17)));
}
