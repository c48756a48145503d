/*
 * Maps names to the processors that provide them and reads a provider's text as a number at the
 * moment it is asked for. The pointers are not owned, so a processor must be removed before it
 * goes away; CDataProcessor's destructor does so through linkMap. A null processor must not be
 * linked, as GetValue calls through the pointer.
 */
#include "processors/DataProcLink.h"

#include "processors/DataProcessor.h"

#include <limits>

void CDataProcLink::SetLink(const std::string& name, CDataProcessor* processor)
{
    m_links[name] = processor;
}

bool CDataProcLink::RemoveProcessor(const CDataProcessor* processor)
{
    bool removed = false;
    for (auto it = m_links.begin(); it != m_links.end();) {
        if (it->second == processor) {
            it = m_links.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    return removed;
}

bool CDataProcLink::GetValue(const std::string& name, int64_t& value) const
{
    const auto found = m_links.find(name);
    if (found == m_links.end())
        return false;
    const std::string text = found->second->GetLinkValue(name);
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        negative = text[pos++] == '-';
    // Accumulate as a negative number so that the most negative value fits;
    // values beyond the range are clamped.
    int64_t result = 0;
    const int64_t min = std::numeric_limits<int64_t>::min();
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        const int digit = text[pos] - '0';
        // At -922337203685477580 a next digit 8 still fits and gives the minimum, while 9 clamps;
        // once clamped, further digits keep it there.
        if (result < (min + digit) / 10) {
            result = min;
            continue;
        }
        result = result * 10 - digit;
    }
    if (!negative)
        result = result == min ? std::numeric_limits<int64_t>::max() : -result;
    // Text without digits gives 0 and still counts as a value.
    value = result;
    return true;
}
