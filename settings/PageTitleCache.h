#pragma once

// Titles of page URLs for the reports. At most 10000 entries (the least
// recently used going first); entries older than the age limit (30 days) are
// dropped when a lookup checks the age. Nothing fills it yet but the component
// that fetches titles.

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

class PageTitleCache {
public:
    PageTitleCache() = default;
    PageTitleCache(const PageTitleCache&) = delete;
    PageTitleCache& operator=(const PageTitleCache&) = delete;

    static constexpr std::size_t kDefaultLimit = 10000;
    static constexpr std::size_t kMaxUrl = 4095;

    void SetLimit(std::size_t limit) { m_limit = limit; }
    void SetAgeLimitDays(int32_t days) { m_ageLimitDays = days; }

    // True when the URL has a title (empty URLs and URLs above 4095 bytes never
    // have one). With checkAge an entry older than the age limit is removed and
    // false returned. Unless existenceOnly, the entry becomes the newest and its
    // title is stored in title (when given).
    bool Lookup(std::string* title, std::string_view url, bool checkAge, bool existenceOnly);
    bool HasTitle(std::string_view url) { return Lookup(nullptr, url, true, true); }

    // Stores the title of a URL, added at the given time (seconds since 1970).
    void Add(std::string_view url, std::string_view title, int64_t timeAdded);

    std::size_t GetCount() const;
    bool IsChanged() const;

private:
    struct Entry {
        std::string url;
        std::string title;
        int64_t timeAdded = 0;
    };

    std::size_t m_limit = kDefaultLimit;
    int32_t m_ageLimitDays = 30;
    mutable std::mutex m_lock;
    std::list<Entry> m_order;  // oldest first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
    bool m_changed = false;
};
