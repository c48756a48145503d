#include "foundation/StrNode.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

CAnalyzerStrNode* CAnalyzerStrList::Find(const char* text)
{
    if (cacheLastFound && m_lastFound && HListCompareText(m_lastFound->key, text) == 0)
        return m_lastFound;
    m_probe.key = text;
    CAnalyzerStrNode* found = CAnalyzerStrListBase::Find(m_probe);
    m_probe.key = nullptr;
    if (found && cacheLastFound)
        m_lastFound = found;
    return found;
}

bool CAnalyzerStrList::Remove(CAnalyzerStrNode* node)
{
    if (m_lastFound == node)
        m_lastFound = nullptr;
    return CAnalyzerStrListBase::Remove(node);
}

void CAnalyzerStrList::RemoveAll()
{
    m_lastFound = nullptr;
    itemCount = 0;
    CAnalyzerStrListBase::RemoveAll();
}

void CAnalyzerStrList::AbandonNodes()
{
    m_lastFound = nullptr;
    itemCount = 0;
    Abandon();
}

CCustomDataNode::CCustomDataNode(std::uint32_t counterCount, CAnalyzerMemoryManager& arena,
                                 const CustomValueSlot* valueSlots)
    : counters(counterCount ? arena.AllocArray<std::int64_t>(counterCount) : nullptr),
      counterCount(counterCount),
      slots(valueSlots)
{
    if (counterCount)
        std::fill_n(counters, counterCount, std::int64_t(0));
}

CAnalyzerStrList* DayListMap::FindOrAddList(std::int32_t day)
{
    if (day == 0)
        return nullptr;
    auto it = m_lists.find(day);
    if (it == m_lists.end()) {
        // Built before it enters the map, so a failure leaves no empty entry.
        auto list = std::make_unique<CAnalyzerStrList>();
        list->cacheLastFound = m_caching;
        it = m_lists.emplace(day, std::move(list)).first;
    }
    m_cachedDay = day;
    m_cachedList = it->second.get();
    return m_cachedList;
}

CAnalyzerStrList* DayListMap::FindList(std::int32_t day) const
{
    const auto it = m_lists.find(day);
    return it == m_lists.end() ? nullptr : it->second.get();
}

void DayListMap::DeleteAll()
{
    m_cachedDay = 0;
    m_cachedList = nullptr;
    m_lists.clear();
}

void DayListMap::DeleteAllAbandoningNodes()
{
    for (auto& [day, list] : m_lists)
        list->AbandonNodes();
    DeleteAll();
}

void DayListMap::SetCaching(bool caching)
{
    m_caching = caching;
    for (auto& [day, list] : m_lists)
        list->SetCaching(caching);
}

namespace {

// 'A'-'Z' folded to lower case, every other byte as it is.
struct FoldTable
{
    unsigned char map[256];
    constexpr FoldTable() : map()
    {
        for (int c = 0; c < 256; ++c)
            map[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
};
constexpr FoldTable kFold;

int CompareFolded(const char* a, const char* b)
{
    const auto* x = reinterpret_cast<const unsigned char*>(a ? a : "");
    const auto* y = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (;;) {
        const unsigned cx = kFold.map[*x++];
        const unsigned cy = kFold.map[*y++];
        if (cx != cy || cx == 0)
            return int(cx) - int(cy);
    }
}

}  // namespace

bool CAnalyzerStrListSorter::Before(const CAnalyzerStrNode& a, const CAnalyzerStrNode& b, bool byText,
                                    bool naturalOrder, bool caseSensitive)
{
    if (!byText) {
        // Natural order: larger values first. Equal values go by key text,
        // ascending in either direction, so that a table's rows never depend
        // on how the sort happens to move equal items (and a report that
        // keeps only its top rows while reading picks the same ones).
        if (a.sortValue != b.sortValue)
            return naturalOrder ? a.sortValue > b.sortValue : a.sortValue < b.sortValue;
        return HListCompareText(a.key, b.key) < 0;
    }
    int c = caseSensitive ? HListCompareText(a.key, b.key) : CompareFolded(a.key, b.key);
    if (c == 0 && !caseSensitive)
        c = HListCompareText(a.key, b.key);
    return naturalOrder ? c < 0 : c > 0;
}

CAnalyzerStrListSorter::CAnalyzerStrListSorter(const CAnalyzerStrList& list, bool byText, bool naturalOrder,
                                               bool caseSensitive)
{
    // The array is sized by what the list really holds, never by its count.
    std::size_t held = 0;
    for (const CAnalyzerStrNode* node = list.First(); node; node = node->next)
        ++held;
    if (held != list.itemCount) {
        throw std::invalid_argument("statistics list holds " + std::to_string(held) + " nodes but counts " +
                                    std::to_string(list.itemCount));
    }
    m_nodes.reserve(held);
    for (CAnalyzerStrNode* node = list.First(); node; node = node->next)
        m_nodes.push_back(node);
    if (m_nodes.size() < 2)
        return;
    // The list holds its nodes in ascending key order, which is already the
    // order of the keys that Before breaks ties of equal values by: a stable
    // sort by value alone keeps it for them without comparing a key text.
    if (!byText) {
        if (naturalOrder)
            std::stable_sort(m_nodes.begin(), m_nodes.end(), [](const CAnalyzerStrNode* a, const CAnalyzerStrNode* b) {
                return a->sortValue > b->sortValue;
            });
        else
            std::stable_sort(m_nodes.begin(), m_nodes.end(), [](const CAnalyzerStrNode* a, const CAnalyzerStrNode* b) {
                return a->sortValue < b->sortValue;
            });
        return;
    }
    if (caseSensitive) {
        if (!naturalOrder)
            std::reverse(m_nodes.begin(), m_nodes.end());
        return;
    }
    std::sort(m_nodes.begin(), m_nodes.end(), [=](const CAnalyzerStrNode* a, const CAnalyzerStrNode* b) {
        return Before(*a, *b, byText, naturalOrder, caseSensitive);
    });
}
