#pragma once

// Ordered intrusive lists.
//
// HList keeps caller-owned items in one sorted singly linked list (the link
// lives inside the item) and lays a small multi-level page index over it, so
// Insert, Find and Remove are logarithmic while walking the whole list stays a
// plain pointer chase from First() along `next`.
//
// HListSimple is the plain head-and-tail list in order of appending.
//
// Neither list allocates or copies items; only the index pages come from the
// heap.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// The link an item carries. Polymorphic item classes get it after their
// virtual-table pointer, plain records as their first field.
template <class T>
struct HListSimpleNode
{
    T* next = nullptr;
};

// How a list destroys the items it owns.
template <class T>
struct HListDeleteItem
{
    void operator()(T* item) const { delete item; }
};

// For items that live in an arena: run the (virtual) destructor in place and
// leave the memory to the arena.
template <class T>
struct HListDestroyInPlace
{
    void operator()(T* item) const { item->~T(); }
};

// Key comparisons. Each returns <0, 0 or >0 like strcmp.

// Default: the item type supplies `static int CompareKeys(const T&, const T&)`.
template <class T>
struct HListKeyCompare
{
    int operator()(const T& a, const T& b) const { return T::CompareKeys(a, b); }
};

// Key members are named by member pointers; the member may sit in a base
// class of the item.

// Numeric key of type K held in a member (IPv4 addresses as unsigned 32-bit
// numbers...).
template <class T, class K, auto Key>
struct HListNumberKey
{
    int operator()(const T& a, const T& b) const
    {
        return a.*Key < b.*Key ? -1 : (b.*Key < a.*Key ? 1 : 0);
    }
};

// Bytewise comparison of unsigned bytes, case-sensitive; a null key counts as
// the empty text.
// (strcmp compares as unsigned char in every locale.)
inline int HListCompareText(const char* a, const char* b)
{
    return std::strcmp(a ? a : "", b ? b : "");
}

// NUL-terminated text key held in a member (const char*).
template <class T, auto Key>
struct HListTextKey
{
    int operator()(const T& a, const T& b) const { return HListCompareText(a.*Key, b.*Key); }
};

// std::string key held in a member (bytewise, unsigned bytes, case-sensitive).
template <class T, auto Key>
struct HListStringKey
{
    int operator()(const T& a, const T& b) const { return (a.*Key).compare(b.*Key); }
};

// One page of the index. A leaf page (no first child) covers `count`
// consecutive items starting at `firstItem`; an inner page covers `count`
// consecutive pages of the level below starting at `firstChild`, and its
// first item is that of its first child. Pages of one level form a doubly
// linked list; only the first child of a parent carries the parent link.
template <class T>
struct HListIndexNode
{
    HListIndexNode* prev = nullptr;
    HListIndexNode* nextPage = nullptr;
    std::uint32_t count = 0;
    HListIndexNode* parent = nullptr;
    HListIndexNode* firstChild = nullptr;
    T* firstItem = nullptr;

    // A page is split as soon as an insert brings it to this many entries.
    static constexpr std::uint32_t kLeafSplitCount = 30;
    static constexpr std::uint32_t kInnerSplitCount = 8;
    // Below this many entries a page (other than the top page) is merged.
    static constexpr std::uint32_t kLeafMinCount = 10;
    static constexpr std::uint32_t kInnerMinCount = 3;

    bool IsLeaf() const { return firstChild == nullptr; }

    // The top page of the index that `page` belongs to.
    static HListIndexNode* FindTop(HListIndexNode* page)
    {
        for (;;) {
            while (!page->parent && page->prev)
                page = page->prev;
            if (!page->parent)
                return page;
            page = page->parent;
        }
    }

    // The parent of any page of a level: the parent link of the nearest page
    // to the left (or the page itself) that has one; null on the top level.
    static HListIndexNode* ParentOf(HListIndexNode* page)
    {
        while (page && !page->parent)
            page = page->prev;
        return page ? page->parent : nullptr;
    }

    // Makes `item` the first item of `page` and of every page above it that
    // reaches it through first-child links.
    static void SetFirstItemUp(HListIndexNode* page, T* item)
    {
        for (;;) {
            page->firstItem = item;
            if (!page->parent)
                return;
            page = page->parent;
        }
    }

    // Counts a newly linked item in its leaf page; `successor` is the item it
    // was linked in front of (null at the end of the list).
    static void AddItem(HListIndexNode* page, T* item, T* successor)
    {
        ++page->count;
        if (!page->firstItem)
            page->firstItem = item;
        else if (page->firstItem == successor)
            SetFirstItemUp(page, item);
        if (page->count >= kLeafSplitCount)
            Split(page);
    }

    // Counts a new child page (never the first child) in an inner page.
    static void AddItem(HListIndexNode* page, HListIndexNode* child)
    {
        (void)child;
        ++page->count;
        if (page->count >= kInnerSplitCount)
            Split(page);
    }

    // Splits a full page: a new right neighbour takes the back half.
    // Both new pages are obtained before anything changes, so an allocation
    // failure leaves a valid (merely oversized) index behind.
    static void Split(HListIndexNode* page)
    {
        HListIndexNode* parent = ParentOf(page);
        HListIndexNode* fresh = new HListIndexNode;
        HListIndexNode* newTop = nullptr;
        if (!parent) {
            try {
                newTop = new HListIndexNode;
            } catch (...) {
                delete fresh;
                throw;
            }
        }

        const std::uint32_t n = page->count;
        const std::uint32_t keep = n - n / 2;
        fresh->prev = page;
        fresh->nextPage = page->nextPage;
        if (page->nextPage)
            page->nextPage->prev = fresh;
        page->nextPage = fresh;
        fresh->count = n / 2;
        page->count = keep;
        if (page->IsLeaf()) {
            T* item = page->firstItem;
            for (std::uint32_t i = 0; i < keep; ++i)
                item = item->next;
            fresh->firstItem = item;
        } else {
            HListIndexNode* child = page->firstChild;
            for (std::uint32_t i = 0; i < keep; ++i)
                child = child->nextPage;
            fresh->firstChild = child;
            child->parent = fresh;
            fresh->firstItem = child->firstItem;
        }

        if (newTop) {
            newTop->firstChild = page;
            newTop->count = 1;
            newTop->firstItem = page->firstItem;
            page->parent = newTop;
            parent = newTop;
        }
        AddItem(parent, fresh);
    }

    // Makes `child` (or nothing) the first child of `parent`.
    static void SetFirstChild(HListIndexNode* parent, HListIndexNode* child)
    {
        if (parent->firstChild)
            parent->firstChild->parent = nullptr;
        parent->firstChild = child;
        if (child) {
            child->parent = parent;
            SetFirstItemUp(parent, child->firstItem);
        }
    }

    // Joins the page's two neighbours and clears its links.
    static void Unlink(HListIndexNode* page)
    {
        if (page->prev)
            page->prev->nextPage = page->nextPage;
        if (page->nextPage)
            page->nextPage->prev = page->prev;
        page->prev = nullptr;
        page->nextPage = nullptr;
    }

    // Hands the page's run to its left neighbour (if any), detaches its first
    // child, unlinks it and deletes it.
    static void Release(HListIndexNode* page)
    {
        if (page->prev)
            page->prev->count += page->count;
        if (page->firstChild) {
            page->firstChild->parent = nullptr;
            page->firstChild = nullptr;
        }
        Unlink(page);
        delete page;
    }

    // Uncounts an item that is being unlinked from the leaf page's run.
    static void RemoveItem(HListIndexNode* page, T* item)
    {
        --page->count;
        if (page->firstItem == item)
            SetFirstItemUp(page, page->count ? item->next : nullptr);
        Rebalance(page);
    }

    // Uncounts a child page that is being released or absorbed.
    static void RemoveItem(HListIndexNode* page, HListIndexNode* child)
    {
        --page->count;
        if (page->firstChild == child)
            SetFirstChild(page, page->count ? child->nextPage : nullptr);
        Rebalance(page);
    }

    // Merges a page that became too small with a neighbour, or drops an inner
    // top page that has a single child left.
    static void Rebalance(HListIndexNode* page)
    {
        const bool leaf = page->IsLeaf();
        bool tooSmall;
        if (page->prev || page->parent)
            tooSmall = page->count < (leaf ? kLeafMinCount : kInnerMinCount);
        else
            tooSmall = !leaf && page->count == 1;
        if (!tooSmall)
            return;

        if (page->prev) {
            // Merge into the left neighbour, even when it has another parent.
            RemoveItem(ParentOf(page), page);
            Release(page);
        } else if (page->nextPage) {
            // The first page of its level absorbs its right neighbour.
            HListIndexNode* neighbour = page->nextPage;
            RemoveItem(ParentOf(neighbour), neighbour);
            Release(neighbour);
        } else if (!leaf) {
            // An inner top page with one child: the child becomes the top.
            Release(page);
        }
        // A lone leaf page stays, however small.
    }
};

template <class T, class Compare = HListKeyCompare<T>, class Dispose = HListDeleteItem<T>>
class HList
{
public:
    using Item = T;
    using Page = HListIndexNode<T>;

    // Positional search modes.
    enum SearchMode : int {
        kInsertAscending = 0,   // after the last item <= probe
        kInsertDescending = 1,  // after the last item >= probe
        kFindAscending = 2,     // at the first item >= probe
        kFindDescending = 3,    // at the first item <= probe
    };

    // Where a probe stands: the item at its place (null at the end), the item
    // before it (null at the front) and the leaf page that counts the place.
    struct Position
    {
        T* predecessor;
        T* item;
        Page* page;
    };

    HList() : m_firstLeaf(new Page) {}
    explicit HList(Compare compare, Dispose dispose = Dispose())
        : m_firstLeaf(new Page), m_compare(compare), m_dispose(dispose)
    {
    }
    ~HList()
    {
        RemoveAll();
        delete m_firstLeaf;
    }
    HList(const HList&) = delete;
    HList& operator=(const HList&) = delete;

    // 0 ascending (the default), 1 descending. Change it only while empty.
    int GetOrder() const { return m_order; }
    void SetOrder(int order) { m_order = order ? 1 : 0; }

    // Whether RemoveAll and the destructor dispose of the items (set by default).
    bool OwnsItems() const { return m_ownsItems; }
    void SetOwnsItems(bool owns) { m_ownsItems = owns; }

    T* First() const { return m_firstLeaf->firstItem; }
    bool IsEmpty() const { return m_firstLeaf->firstItem == nullptr; }

    // Links the item at its sorted place, after every item with an equal key.
    // Always true. Should a new index page not be obtainable, std::bad_alloc
    // is thrown with the item already linked and the index still valid.
    bool Insert(T* item)
    {
        item->next = nullptr;
        if (!m_firstLeaf->firstItem) {
            m_firstLeaf->firstItem = item;
            m_firstLeaf->count = 1;
            return true;
        }
        const Position pos =
            Search(Page::FindTop(m_firstLeaf), *item, m_order ? kInsertDescending : kInsertAscending);
        item->next = pos.item;
        if (pos.predecessor)
            pos.predecessor->next = item;
        Page::AddItem(pos.page, item, pos.item);
        return true;
    }

    // The earliest inserted item whose key equals the probe's, or null.
    T* Find(const T& probe) const
    {
        const Position pos = Search(Page::FindTop(m_firstLeaf), probe, FindMode());
        if (pos.item && m_compare(*pos.item, probe) == 0)
            return pos.item;
        return nullptr;
    }

    // Unlinks exactly this object (the item is never disposed of); false when
    // the list does not hold it.
    bool Remove(T* item)
    {
        const Position pos = Search(Page::FindTop(m_firstLeaf), *item, FindMode());
        T* predecessor = pos.predecessor;
        T* current = pos.item;
        Page* page = pos.page;
        while (current && m_compare(*current, *item) == 0) {
            if (current == item) {
                Page::RemoveItem(page, item);
                if (predecessor)
                    predecessor->next = item->next;
                item->next = nullptr;
                return true;
            }
            predecessor = current;
            current = current->next;
            if (current && page->nextPage && current == page->nextPage->firstItem)
                page = page->nextPage;
        }
        return false;
    }

    // Empties the list without visiting its items, which are neither disposed
    // of nor unlinked: only for items that need no disposal and are not used
    // again (arena nodes that die with their arena). A list of many items
    // otherwise reads every one of them once more just to let go of it.
    void Abandon() { ReleasePages(); }

    // Unlinks every item from the front (disposing of each when the list owns
    // its items) and leaves one empty leaf page, so the list can be used again.
    void RemoveAll()
    {
        T* item = m_firstLeaf->firstItem;
        ReleasePages();
        while (item) {
            T* following = item->next;
            item->next = nullptr;
            if (m_ownsItems)
                m_dispose(item);
            item = following;
        }
    }

    // The positional search behind Insert, Find and Remove.
    Position Search(Page* top, const T& probe, int mode) const
    {
        auto before = [&](const T* item) {
            const int c = m_compare(probe, *item);
            switch (mode) {
            case kInsertAscending: return c < 0;
            case kInsertDescending: return c > 0;
            case kFindAscending: return c <= 0;
            default: return c >= 0;
            }
        };

        Page* page = top;
        if (!page->firstItem || before(page->firstItem))
            return {nullptr, m_firstLeaf->firstItem, m_firstLeaf};
        for (;;) {
            while (page->nextPage && !before(page->nextPage->firstItem))
                page = page->nextPage;
            if (page->IsLeaf())
                break;
            page = page->firstChild;
        }
        T* predecessor = page->firstItem;
        T* item = predecessor->next;
        while (item && !before(item)) {
            predecessor = item;
            item = item->next;
        }
        if (item && page->nextPage && item == page->nextPage->firstItem)
            page = page->nextPage;
        return {predecessor, item, page};
    }

    Page* FirstLeafPage() const { return m_firstLeaf; }

    // Checks the page index against the item list; returns a description of
    // the first broken rule, or an empty text. With `insertOnly` the split
    // limits are checked too (they hold as long as nothing was removed).
    std::string CheckIndex(bool insertOnly = false) const;

private:
    int FindMode() const { return m_order ? kFindDescending : kFindAscending; }

    // Deletes every page but the first leaf page, which becomes empty.
    void ReleasePages()
    {
        Page* level = m_firstLeaf;
        while (level) {
            Page* upper = level->parent;
            Page* page = level;
            while (page) {
                Page* following = page->nextPage;
                if (page != m_firstLeaf)
                    delete page;
                page = following;
            }
            level = upper;
        }
        *m_firstLeaf = Page();
    }

    Page* m_firstLeaf;
    int m_order = 0;
    bool m_ownsItems = true;
    [[no_unique_address]] Compare m_compare{};
    [[no_unique_address]] Dispose m_dispose{};
};

template <class T, class Compare, class Dispose>
std::string HList<T, Compare, Dispose>::CheckIndex(bool insertOnly) const
{
    auto fail = [](const std::string& what, std::size_t level, std::size_t index) {
        return what + " (level " + std::to_string(level) + ", page " + std::to_string(index) + ")";
    };

    // The item list must be sorted in the list's order.
    std::size_t itemCount = 0;
    for (const T* item = First(); item; item = item->next) {
        ++itemCount;
        if (item->next) {
            const int c = m_compare(*item, *item->next);
            if (m_order ? c < 0 : c > 0)
                return "items out of order at position " + std::to_string(itemCount - 1);
        }
    }

    const Page* level = m_firstLeaf;
    if (level->prev)
        return "first leaf page has a left neighbour";
    if (itemCount == 0) {
        if (level->count != 0 || level->firstItem || level->nextPage || level->parent || level->firstChild)
            return "an empty list must have a single empty leaf page";
        return {};
    }

    std::size_t depth = 0;
    std::size_t below = itemCount;  // entries of the level below (items for leaves)
    const Page* belowFirst = nullptr;
    for (;;) {
        const bool leafLevel = depth == 0;
        const Page* upperFirst = level->parent;
        const bool top = upperFirst == nullptr;
        if (top && level->nextPage)
            return fail("top level has more than one page", depth, 0);

        std::size_t covered = 0;
        std::size_t index = 0;
        const T* expectedItem = First();
        const Page* expectedChild = belowFirst;
        const Page* previous = nullptr;
        for (const Page* page = level; page; page = page->nextPage, ++index) {
            if (page->prev != previous)
                return fail("broken left link", depth, index);
            if (page->IsLeaf() != leafLevel)
                return fail("leaf and inner pages mixed on one level", depth, index);
            if (page->count == 0)
                return fail("page without entries", depth, index);
            if (!top) {
                const std::uint32_t minimum = leafLevel ? Page::kLeafMinCount : Page::kInnerMinCount;
                if (page->count < minimum)
                    return fail("page below its minimum count", depth, index);
            } else if (!leafLevel && page->count < 2) {
                return fail("inner top page with fewer than two children", depth, index);
            }
            if (insertOnly) {
                const std::uint32_t limit = leafLevel ? Page::kLeafSplitCount : Page::kInnerSplitCount;
                if (page->count >= limit)
                    return fail("page reached its split count", depth, index);
            }
            if (page->firstItem != expectedItem)
                return fail("first item is not the start of the page's run", depth, index);
            if (leafLevel) {
                for (std::uint32_t i = 0; i < page->count; ++i) {
                    if (!expectedItem)
                        return fail("run runs past the end of the list", depth, index);
                    expectedItem = expectedItem->next;
                }
            } else {
                if (page->firstChild != expectedChild)
                    return fail("first child is not the start of the page's run", depth, index);
                if (page->firstChild->parent != page)
                    return fail("first child lacks its parent link", depth, index);
                for (std::uint32_t i = 0; i < page->count; ++i) {
                    if (!expectedChild)
                        return fail("child run runs past the end of the level", depth, index);
                    if (i > 0 && expectedChild->parent)
                        return fail("a child other than the first has a parent link", depth, index);
                    expectedChild = expectedChild->nextPage;
                }
                expectedItem = expectedChild ? expectedChild->firstItem : nullptr;
            }
            covered += page->count;
            previous = page;
        }
        if (covered != below)
            return fail("pages do not cover the level below exactly", depth, 0);
        if (top)
            return {};
        if (upperFirst->prev)
            return fail("parent of the first page is not the first page of its level", depth + 1, 0);
        below = index;
        belowFirst = level;
        level = upperFirst;
        ++depth;
    }
}

// Plain list in order of appending.
template <class T, class Dispose = HListDeleteItem<T>>
class HListSimple
{
public:
    HListSimple() = default;
    explicit HListSimple(Dispose dispose) : m_dispose(dispose) {}
    ~HListSimple() { RemoveAll(); }
    HListSimple(const HListSimple&) = delete;
    HListSimple& operator=(const HListSimple&) = delete;

    bool OwnsItems() const { return m_ownsItems; }
    void SetOwnsItems(bool owns) { m_ownsItems = owns; }

    T* First() const { return m_head; }
    T* Last() const { return m_tail; }
    bool IsEmpty() const { return m_head == nullptr; }

    void Append(T* item)
    {
        item->next = nullptr;
        if (m_tail)
            m_tail->next = item;
        else
            m_head = item;
        m_tail = item;
    }

    void RemoveAll()
    {
        T* item = m_head;
        m_head = nullptr;
        m_tail = nullptr;
        while (item) {
            T* following = item->next;
            item->next = nullptr;
            if (m_ownsItems)
                m_dispose(item);
            item = following;
        }
    }

private:
    T* m_head = nullptr;
    T* m_tail = nullptr;
    bool m_ownsItems = true;
    [[no_unique_address]] Dispose m_dispose{};
};
