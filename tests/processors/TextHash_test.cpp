#include "processors/TextHash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Two texts of one size are the same exactly when every byte is: a change of
// any one byte, at any size and any alignment, makes them differ (and, for
// these texts, their hashes too); equal copies at other addresses hash alike.
TEST(TextHash, EveryByteCounts)
{
    std::vector<char> buffer(96);
    for (std::size_t size = 0; size <= 40; ++size) {
        for (std::size_t shift = 0; shift < 8; ++shift) {
            std::string text;
            for (std::size_t i = 0; i < size; ++i)
                text += static_cast<char>('a' + (i * 7 + size) % 26);
            // A copy at another alignment, with different bytes around it.
            std::fill(buffer.begin(), buffer.end(), 'Z');
            std::copy(text.begin(), text.end(), buffer.begin() + static_cast<std::ptrdiff_t>(8 + shift));
            const char* copy = buffer.data() + 8 + shift;
            SCOPED_TRACE("size " + std::to_string(size) + " shift " + std::to_string(shift));
            EXPECT_TRUE(SameTextBytes(text.data(), copy, size));
            EXPECT_EQ(HashText(text), HashText(std::string_view(copy, size)));
            for (std::size_t at = 0; at < size; ++at) {
                for (const char other : {'A', '\x80', '\xff'}) {
                    std::string changed = text;
                    changed[at] = other;
                    EXPECT_FALSE(SameTextBytes(changed.data(), copy, size)) << "byte " << at;
                    EXPECT_NE(HashText(changed), HashText(text)) << "byte " << at;
                }
            }
        }
    }
    // Texts that are prefixes of one another differ by their size alone.
    EXPECT_NE(HashText("abc"), HashText(std::string_view("abc\0", 4)));
    EXPECT_NE(HashText(""), HashText(std::string_view("\0", 1)));
}
