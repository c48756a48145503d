/*
 * Copies C texts into owned buffers and sorts string arrays by byte order.
 */
#include "foundation/FastString.h"

#include <algorithm>
#include <cstring>

void CFastString::Assign(const char* text)
{
    if (!text || !*text) {
        m_text.reset();
        return;
    }
    const std::size_t length = std::strlen(text);
    // Copied before m_text lets go of the old buffer, so text may point into it.
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), text, length + 1);
    m_text = std::move(copy);
}

int CSortableStringArray::Compare(const std::string& a, const std::string& b)
{
    const int c = a.compare(b);
    // Reduces compare's result, whose size is unspecified, to its sign.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void CSortableStringArray::Sort()
{
    std::sort(begin(), end(), [](const std::string& a, const std::string& b) { return Compare(a, b) < 0; });
}
