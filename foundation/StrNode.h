#pragma once

// String-keyed statistics nodes and their lists.
//
// Every node lives in an arena (CAnalyzerMemoryManager) and is never freed one
// by one: lists that own nodes run each node's virtual destructor in place,
// which releases only what the node took from the general heap; the memory
// goes back with the arena. Hence lists of arena nodes must be destroyed (or
// emptied) before their arena is freed.
//
// Create nodes with `new (arena) CSomeNode(...)` or `arena.New<CSomeNode>(...)`;
// `new` without an arena and `delete` do not compile for them.

#include "foundation/DayValueTable.h"
#include "foundation/HList.h"
#include "foundation/MemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// The custom-table processor's value-slot record; the nodes only point at the
// processor's array of them.
struct CustomValueSlot;

class CAnalyzerStrNode : public HListSimpleNode<CAnalyzerStrNode>
{
public:
    CAnalyzerStrNode() = default;
    virtual ~CAnalyzerStrNode() = default;
    CAnalyzerStrNode(const CAnalyzerStrNode&) = delete;
    CAnalyzerStrNode& operator=(const CAnalyzerStrNode&) = delete;

    // Copies the text with its NUL into the arena and makes it the key.
    void SetKey(const char* text, CAnalyzerMemoryManager& arena) { key = arena.CopyText(text); }

    // Bytewise, unsigned bytes, case-sensitive.
    static int CompareKeys(const CAnalyzerStrNode& a, const CAnalyzerStrNode& b)
    {
        return HListCompareText(a.key, b.key);
    }

    static void* operator new(std::size_t size, CAnalyzerMemoryManager& arena) { return arena.Alloc(size); }
    // Only called when a constructor throws; the memory stays in the arena.
    static void operator delete(void*, CAnalyzerMemoryManager&) noexcept {}
    static void* operator new(std::size_t) = delete;
    static void* operator new[](std::size_t) = delete;

    // The value the sorter orders by; set by the processor.
    std::int64_t sortValue = 0;
    // NUL-terminated key, usually copied into the arena by SetKey; a key set
    // directly is not owned by the node.
    const char* key = nullptr;

protected:
    // Needed by the virtual destructor; never frees: arena memory goes back
    // only with its arena. Protected, so `delete node` does not compile.
    static void operator delete(void*) noexcept {}
};

// A node with one 64-bit value per day.
class CDailyStrNode : public CAnalyzerStrNode
{
public:
    explicit CDailyStrNode(CAnalyzerMemoryManager& arena) : days(arena) {}
    virtual void AddDayValue(std::uint32_t day, std::int64_t value) { days.Add(day, value); }

    DayValueTable days;
};

// A node with a triple {numerator, denominator, ratio} per day.
class CDailyTripleIntStrNode : public CAnalyzerStrNode
{
public:
    explicit CDailyTripleIntStrNode(CAnalyzerMemoryManager& arena) : days(arena) {}
    virtual void AddDayValue(std::uint32_t day, std::int64_t value, unsigned index)
    {
        days.AddTriple(day, value, index);
    }

    DayValueTable days;
};

using CAnalyzerStrListBase =
    HList<CAnalyzerStrNode, HListKeyCompare<CAnalyzerStrNode>, HListDestroyInPlace<CAnalyzerStrNode>>;

// A statistics table: arena nodes kept sorted by key (bytewise ascending),
// owned by the list (destroyed in place when the list is emptied or
// destroyed). Walk it with First() and `next`.
class CAnalyzerStrList : public CAnalyzerStrListBase
{
public:
    CAnalyzerStrList() = default;

    using CAnalyzerStrListBase::Find;

    // The node whose key equals the text, or null. With the cache flag set the
    // last node found is tried first and a successful find is remembered.
    CAnalyzerStrNode* Find(const char* text);

    // Insert plus counting it: the common way to add a node. Counted first:
    // should Insert throw (no index page to be had) the node is linked anyway.
    void Add(CAnalyzerStrNode* node)
    {
        ++itemCount;
        Insert(node);
    }

    // Unlinks the node (the item count is the owner's to adjust) and forgets
    // it as the last node found.
    bool Remove(CAnalyzerStrNode* node);

    // Destroys every node in place; the count and the last found node reset.
    void RemoveAll();
    // Empties the list without running its nodes' destructors: for nodes
    // that hold nothing outside the arena and die with it.
    void AbandonNodes();

    void SetCaching(bool caching)
    {
        cacheLastFound = caching;
        m_lastFound = nullptr;
    }
    CAnalyzerStrNode* GetLastFound() const { return m_lastFound; }

    // Nodes in the list. Insert does not maintain it (Add does); the sorter
    // refuses a list whose count is not exact.
    std::size_t itemCount = 0;
    // Whether Find tries the last node found first.
    bool cacheLastFound = false;

private:
    CAnalyzerStrNode m_probe;
    CAnalyzerStrNode* m_lastFound = nullptr;
};

// Second base of the custom-table nodes: the node's value columns, taken
// from the arena and zeroed, and the processor's value-slot array.
class CCustomDataNode
{
public:
    CCustomDataNode(std::uint32_t counterCount, CAnalyzerMemoryManager& arena, const CustomValueSlot* valueSlots);

    std::int64_t* counters;
    std::uint32_t counterCount;
    const CustomValueSlot* slots;
};

class CCustomTableNode : public CAnalyzerStrNode, public CCustomDataNode
{
public:
    CCustomTableNode(std::uint32_t counterCount, CAnalyzerMemoryManager& arena, const CustomValueSlot* valueSlots)
        : CCustomDataNode(counterCount, arena, valueSlots)
    {
    }
};

class CCustomTableDailyNode : public CDailyStrNode, public CCustomDataNode
{
public:
    CCustomTableDailyNode(std::uint32_t counterCount, CAnalyzerMemoryManager& arena,
                          const CustomValueSlot* valueSlots)
        : CDailyStrNode(arena), CCustomDataNode(counterCount, arena, valueSlots)
    {
    }
};

class CCustomTableRatioDailyNode : public CDailyTripleIntStrNode, public CCustomDataNode
{
public:
    CCustomTableRatioDailyNode(std::uint32_t counterCount, CAnalyzerMemoryManager& arena,
                               const CustomValueSlot* valueSlots)
        : CDailyTripleIntStrNode(arena), CCustomDataNode(counterCount, arena, valueSlots)
    {
    }
};

// Outer item of a grouped table: its sub-items live in an inner list that
// owns them (they are destroyed in place with this node).
class CCustomTableGroupedNode : public CAnalyzerStrNode, public CCustomDataNode
{
public:
    CCustomTableGroupedNode(const CustomValueSlot* valueSlots, std::uint32_t counterCount,
                            CAnalyzerMemoryManager& arena)
        : CCustomDataNode(counterCount, arena, valueSlots)
    {
    }

    CAnalyzerStrList subItems;
};

// Plain text node of the custom-table processor's key pool (not polymorphic).
struct CCustomTableSimpleStrNode : HListSimpleNode<CCustomTableSimpleStrNode>
{
    // Copies the text with its NUL into the arena and makes it the key.
    void SetKey(const char* text, CAnalyzerMemoryManager& arena) { key = arena.CopyText(text); }
    static int CompareKeys(const CCustomTableSimpleStrNode& a, const CCustomTableSimpleStrNode& b)
    {
        return HListCompareText(a.key, b.key);
    }

    const char* key = nullptr;
};

// One statistics list per day key, created on demand. The map owns its lists;
// destroy or empty it before the arena its nodes live in.
class DayListMap
{
public:
    using Map = std::map<std::int32_t, std::unique_ptr<CAnalyzerStrList>>;

    DayListMap() = default;
    explicit DayListMap(bool caching) : m_caching(caching) {}
    ~DayListMap() { DeleteAll(); }
    DayListMap(const DayListMap&) = delete;
    DayListMap& operator=(const DayListMap&) = delete;

    // Null for the day key 0; otherwise the day's list, created when missing
    // with the map's caching flag.
    CAnalyzerStrList* GetList(std::int32_t day)
    {
        // Asked for every hit, nearly always for the day asked last.
        if (m_cachedList && day == m_cachedDay)
            return m_cachedList;
        return FindOrAddList(day);
    }
    // The day's list if it exists (never creates one).
    CAnalyzerStrList* FindList(std::int32_t day) const;
    // Deletes every list and forgets the cached one.
    void DeleteAll();
    // DeleteAll for lists whose nodes hold nothing outside the arena: no node
    // is visited.
    void DeleteAllAbandoningNodes();
    // Sets the caching flag of the map and of every list, clearing each
    // list's last found node.
    void SetCaching(bool caching);
    bool IsCaching() const { return m_caching; }

    // Days in ascending order.
    Map::const_iterator begin() const { return m_lists.begin(); }
    Map::const_iterator end() const { return m_lists.end(); }
    std::size_t size() const { return m_lists.size(); }
    bool empty() const { return m_lists.empty(); }

private:
    CAnalyzerStrList* FindOrAddList(std::int32_t day);
    Map m_lists;
    bool m_caching = false;
    std::int32_t m_cachedDay = 0;
    CAnalyzerStrList* m_cachedList = nullptr;
};

inline CAnalyzerStrList* GetDayList(DayListMap& map, std::int32_t day)
{
    return map.GetList(day);
}
inline void DeleteDayLists(DayListMap& map)
{
    map.DeleteAll();
}
inline void SetDayListsCaching(bool caching, DayListMap& map)
{
    map.SetCaching(caching);
}

// The nodes of a list in sorted order, for output. The list must outlive the
// sorter, and its item count must be exact.
//  - by value: natural order is descending sort value (signed 64-bit);
//  - by text: natural order is ascending key, bytewise on unsigned bytes, or
//    with 'A'-'Z' folded to lower case when not case-sensitive;
//  - a clear natural-order flag reverses the order.
// Equal sort values are ordered by key text ascending (bytewise) in both
// directions; texts equal when folded are ordered bytewise.
class CAnalyzerStrListSorter
{
public:
    // Throws std::invalid_argument when the list's item count differs from
    // the number of nodes it holds.
    CAnalyzerStrListSorter(const CAnalyzerStrList& list, bool byText, bool naturalOrder, bool caseSensitive);
    virtual ~CAnalyzerStrListSorter() = default;

    std::size_t GetCount() const { return m_nodes.size(); }
    CAnalyzerStrNode* GetAt(std::size_t index) const { return m_nodes[index]; }
    CAnalyzerStrNode* operator[](std::size_t index) const { return m_nodes[index]; }
    std::vector<CAnalyzerStrNode*>::const_iterator begin() const { return m_nodes.begin(); }
    std::vector<CAnalyzerStrNode*>::const_iterator end() const { return m_nodes.end(); }

    // Whether `a` belongs before `b` under the given flags (a strict weak order).
    static bool Before(const CAnalyzerStrNode& a, const CAnalyzerStrNode& b, bool byText, bool naturalOrder,
                       bool caseSensitive);

private:
    std::vector<CAnalyzerStrNode*> m_nodes;
};
