/*
 * Keeps page titles in a list ordered by recency, with a hash index of iterators into it, both
 * guarded by one mutex. A lookup that wants the title moves its entry to the back, as does an
 * addition, and eviction takes from the front. Splicing relinks list nodes without moving them, so
 * the stored iterators stay valid.
 */
#include "settings/PageTitleCache.h"

#include <ctime>

bool PageTitleCache::Lookup(std::string* title, std::string_view url, bool checkAge, bool existenceOnly)
{
    if (url.empty() || url.size() > kMaxUrl)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_index.find(std::string(url));
    if (found == m_index.end())
        return false;
    if (checkAge && m_ageLimitDays > 0) {
        const int64_t age = static_cast<int64_t>(std::time(nullptr)) - found->second->timeAdded;
        const int64_t limit = int64_t(m_ageLimitDays) * 86400;
        // An entry dated further ahead of the clock than the limit is dropped too, so a clock set
        // back cannot keep it alive.
        if (age > limit || -age > limit) {
            m_order.erase(found->second);
            m_index.erase(found);
            m_changed = true;
            return false;
        }
    }
    if (!existenceOnly) {
        m_order.splice(m_order.end(), m_order, found->second);
        if (title)
            *title = found->second->title;
    }
    return true;
}

void PageTitleCache::Add(std::string_view url, std::string_view title, int64_t timeAdded)
{
    if (url.empty() || url.size() > kMaxUrl)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    const std::string key(url);
    const auto found = m_index.find(key);
    if (found != m_index.end()) {
        found->second->title.assign(title);
        found->second->timeAdded = timeAdded;
        m_order.splice(m_order.end(), m_order, found->second);
    } else {
        m_order.push_back(Entry{key, std::string(title), timeAdded});
        m_index.emplace(key, std::prev(m_order.end()));
        while (m_order.size() > m_limit) {
            // The index goes first, because its key is read from the node that pop_front destroys.
            m_index.erase(m_order.front().url);
            m_order.pop_front();
        }
    }
    m_changed = true;
}

std::size_t PageTitleCache::GetCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_order.size();
}

bool PageTitleCache::IsChanged() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_changed;
}
