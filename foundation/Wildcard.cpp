#include "foundation/Wildcard.h"

#include <cstring>

namespace {

inline unsigned char FoldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// One mask character against one text character ('?' matches any).
inline bool CharMatches(char maskChar, char textChar, bool caseSensitive)
{
    if (maskChar == '?' || maskChar == textChar)
        return true;
    if (caseSensitive)
        return false;
    return FoldAscii(static_cast<unsigned char>(maskChar)) == FoldAscii(static_cast<unsigned char>(textChar));
}

// Single-backtrack matching: only the position after the last '*' seen is
// remembered, which is enough because a later '*' can absorb anything an
// earlier one could. Time is at worst the product of both lengths; no memory.
bool MatchRange(const char* m, const char* mEnd, const char* t, const char* tEnd, bool caseSensitive)
{
    // Up to the first '*' both sides advance in step.
    while (t != tEnd && (m == mEnd || *m != '*')) {
        if (m == mEnd || !CharMatches(*m, *t, caseSensitive))
            return false;
        ++m;
        ++t;
    }

    const char* maskRestart = m;
    const char* textRestart = t;
    while (t != tEnd) {
        if (m != mEnd && *m == '*') {
            ++m;
            if (m == mEnd)
                return true;   // a trailing '*' takes the rest of the text
            maskRestart = m;
            textRestart = t + 1;
        } else if (m != mEnd && CharMatches(*m, *t, caseSensitive)) {
            ++m;
            ++t;
        } else {
            // Let the last '*' absorb one more character and try again.
            m = maskRestart;
            t = textRestart++;
        }
    }

    while (m != mEnd && *m == '*')
        ++m;
    return m == mEnd;
}

inline std::size_t SafeLength(const char* text)
{
    return text ? std::strlen(text) : 0;
}

bool MatchAnyRange(const char* list, const char* listEnd, const char* t, const char* tEnd, bool caseSensitive)
{
    const char* p = list;
    while (p != listEnd) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        const char* maskEnd = p;
        while (maskEnd != listEnd && *maskEnd != ' ')
            ++maskEnd;
        if (MatchRange(p, maskEnd, t, tEnd, caseSensitive))
            return true;
        p = maskEnd;
    }
    return false;
}

} // namespace

bool WildcardMatch(const char* mask, const char* text, bool caseSensitive)
{
    const std::size_t maskLength = SafeLength(mask);
    const std::size_t textLength = SafeLength(text);
    return MatchRange(mask, mask + maskLength, text, text + textLength, caseSensitive);
}

bool WildcardMatchN(const char* mask, const char* text, std::size_t maskLength, bool caseSensitive)
{
    if (!mask)
        maskLength = 0;
    const std::size_t textLength = SafeLength(text);
    return MatchRange(mask, mask + maskLength, text, text + textLength, caseSensitive);
}

bool WildcardMatchAny(const char* maskList, const char* text, bool caseSensitive)
{
    const std::size_t listLength = SafeLength(maskList);
    const std::size_t textLength = SafeLength(text);
    return MatchAnyRange(maskList, maskList + listLength, text, text + textLength, caseSensitive);
}

bool WildcardMatch(std::string_view mask, std::string_view text, bool caseSensitive)
{
    return MatchRange(mask.data(), mask.data() + mask.size(), text.data(), text.data() + text.size(),
                      caseSensitive);
}

bool WildcardMatchAny(std::string_view maskList, std::string_view text, bool caseSensitive)
{
    return MatchAnyRange(maskList.data(), maskList.data() + maskList.size(), text.data(),
                         text.data() + text.size(), caseSensitive);
}
