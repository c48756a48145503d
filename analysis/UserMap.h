#pragma once

// Groups the hits of an analysis into visits. Every accepted hit is packed and
// appended to the open visit of its visitor (keyed by the host text); a visit
// closes when its visitor has been silent longer than the visit timeout, when
// a hit lies before its start by more than the timeout, or when it already
// holds the most hits a visit may have. Closed visits go to the client, which
// either takes them over or lets the map free them.

#include "processors/VisitRecord.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

struct LogHit;

// What the map needs of the analyzer that owns it.
class CUserMapClient {
public:
    virtual ~CUserMapClient() = default;
    // A visit the map closed; true when the client took it over (the map
    // then forgets it), false when the map frees it.
    virtual bool ProcessVisit(VisitRecord* visit, bool finish) = 0;
    virtual bool IsCancelled() const = 0;
    // Progress of the flush at the end of a file (0-100, step "advanced statistics").
    virtual void SetFlushProgress(int32_t percent) = 0;
};

struct UserMapSettings {
    int32_t visitTimeoutMinutes = 30;
    bool adaptiveVisitClosing = false;
    bool spidersAsVisitors = false;
    // Most bytes the open visits may hold before a hit is refused.
    int64_t memoryLimit = 0x10000000;
    // A visit holding this many hits is closed before the next one is added.
    int32_t maxHitsPerVisit = 25000;
};

class CUserMap {
public:
    CUserMap(CUserMapClient* client, const UserMapSettings& settings = UserMapSettings());
    virtual ~CUserMap();
    CUserMap(const CUserMap&) = delete;
    CUserMap& operator=(const CUserMap&) = delete;

    // Adds one accepted hit. False when the open visits hold more than the
    // memory limit afterwards.
    bool AddHit(const LogHit& hit);
    // A tracking-image request: updates (or opens) the visitor's visit without
    // storing a hit; marked selects the marked tracker state. A spider hit is ignored.
    bool AddTrackerHit(const LogHit& hit, bool marked);
    // Closes every open visit, oldest first; after a cancel the rest are freed
    // without processing.
    void FlushAll();

    int32_t GetVisitCount() const { return m_visitCount; }
    int64_t GetMemoryTotal() const { return m_memoryTotal; }
    const UserMapSettings& GetSettings() const { return m_settings; }

    // Building blocks, also used by the visit finishing of the analyzer.
    static PackedHit* MakePackedHit(const LogHit& hit);
    static void AppendHit(const LogHit& hit, VisitRecord* visit, bool first);
    static void AppendPackedHit(VisitRecord* visit, PackedHit* hit);
    static VisitRecord* NewVisit(const LogHit& hit);
    static VisitRecord* NewTrackerVisit(const LogHit& hit, bool marked);
    static void NoteTrackerHit(VisitRecord* visit, const LogHit& hit, bool marked, bool first);

private:
    // One open visitor: its visit, its place in the list from least to most
    // recently active, and the hash of its key. The key's bytes are those of
    // the visit's own key (the host text of its first hit), so a visitor
    // costs no allocation of its own.
    struct VisitorEntry {
        VisitRecord* visit = nullptr;
        VisitorEntry* older = nullptr;
        VisitorEntry* newer = nullptr;  // also the link of the free entries
        uint64_t hash = 0;
        uint32_t keyLength = 0;
    };
    // A slot of the open-addressing index (linear probing); empty without entry.
    struct Slot {
        uint64_t hash;
        VisitorEntry* entry;
    };

    bool KeyEquals(const VisitorEntry* entry, std::string_view key, uint64_t hash) const;
    VisitorEntry* NewEntry();
    void GrowIndex();
    void EraseSlot(std::size_t slot);
    VisitorEntry* FindVisitor(std::string_view key, uint64_t hash);
    void TouchVisitor(VisitorEntry* entry);
    void Unlink(VisitorEntry* entry);
    void LinkNewest(VisitorEntry* entry);
    VisitorEntry* InsertVisitor(std::string_view key, uint64_t hash, VisitRecord* visit);
    void RemoveVisitor(VisitorEntry* entry);
    bool IsClosedBy(const VisitRecord* visit, int64_t time) const;
    // Hands a closed visit to the client and frees it unless taken over.
    void CloseVisit(VisitRecord* visit, bool finish = true);
    void CloseIdleVisits(int64_t time);
    template <class OpenVisit, class Extend>
    bool AddToVisitor(const LogHit& hit, OpenVisit&& open, Extend&& extend);

    CUserMapClient* m_client;
    UserMapSettings m_settings;
    int64_t m_timeout;
    int32_t m_visitCount = 0;
    int64_t m_memoryTotal = 0;
    std::vector<Slot> m_slots;  // a power of two, at most half in use
    std::size_t m_slotsUsed = 0;
    // Entries come from blocks that live as long as the map; freed ones are reused.
    std::vector<std::unique_ptr<VisitorEntry[]>> m_entryBlocks;
    VisitorEntry* m_freeEntries = nullptr;
    VisitorEntry* m_oldest = nullptr;
    VisitorEntry* m_newest = nullptr;
    VisitorEntry* m_lastFound = nullptr;
};
