#include "analysis/UserMap.h"

#include "processors/LogHit.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Copies a C text into a fixed array; the source arrays of LogHit are never
// longer than the targets, so nothing is cut here.
template <std::size_t N>
void CopyText(char (&target)[N], const char* source)
{
    const std::size_t length = strnlen(source, N - 1);
    std::memcpy(target, source, length);
    target[length] = 0;
}

// A hash of a visitor key (a host text, usually a short address): eight bytes
// at a time, each folded in with a multiply, and a final mix so that the low
// bits, which pick the slot, depend on every byte.
uint64_t HashKey(std::string_view key)
{
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ULL;
    const char* p = key.data();
    std::size_t n = key.size();
    uint64_t h = 0x243F6A8885A308D3ULL ^ (n * kMul);
    while (n >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * kMul;
        h ^= h >> 31;
        p += 8;
        n -= 8;
    }
    if (n > 0) {
        uint64_t word = 0;
        std::memcpy(&word, p, n);
        h = (h ^ word) * kMul;
    }
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    return h;
}

// The index compares a visitor key with the key its visit keeps, cut alike.
static_assert(sizeof(VisitRecord::key) == sizeof(LogHit::host));

constexpr std::size_t kInitialSlots = 2048;
constexpr std::size_t kEntriesPerBlock = 256;

} // namespace

CUserMap::CUserMap(CUserMapClient* client, const UserMapSettings& settings)
    : m_client(client), m_settings(settings),
      m_timeout(static_cast<int64_t>(settings.visitTimeoutMinutes) * 60)
{
    m_slots.assign(kInitialSlots, Slot{0, nullptr});
}

CUserMap::~CUserMap()
{
    for (VisitorEntry* entry = m_oldest; entry; entry = entry->newer)
        DeleteVisit(entry->visit);
}

PackedHit* CUserMap::MakePackedHit(const LogHit& hit)
{
    PackedHit* packed = ::MakePackedHit(hit);
    if (!packed)
        throw std::bad_alloc();
    return packed;
}

// The visit's span with the hit in it; the first hit also gives the
// visit its host and address.
static void NoteHitTime(VisitRecord* visit, const LogHit& hit, bool first)
{
    const auto time = static_cast<int32_t>(hit.time);
    if (first) {
        visit->firstTime = visit->lastTime = time;
        CopyText(visit->key, hit.host);
        visit->clientIPv4 = hit.clientIPv4;
    }
    visit->firstTime = std::min(visit->firstTime, time);
    visit->lastTime = std::max(visit->lastTime, time);
}

void CUserMap::AppendHit(const LogHit& hit, VisitRecord* visit, bool first)
{
    const PackedHit* packed = AppendHitToSlab(visit, hit);
    ++visit->hitCount;
    visit->memorySize += static_cast<int32_t>(packed->Record().Size() + kPackedHitOverhead);
    NoteHitTime(visit, hit, first);
}

void CUserMap::AppendPackedHit(VisitRecord* visit, PackedHit* hit)
{
    visit->hits.Append(hit);
    ++visit->hitCount;
    const PackedHitRecord record = hit->Record();
    visit->memorySize += static_cast<int32_t>(record.Size() + kPackedHitOverhead);
    visit->firstTime = record.Time();
    visit->lastTime = record.Time();
    const std::string_view host = record.Host().substr(0, sizeof visit->key - 1);
    std::memcpy(visit->key, host.data(), host.size());
    visit->key[host.size()] = 0;
    visit->clientIPv4 = record.ClientIPv4();
}

VisitRecord* CUserMap::NewVisit(const LogHit& hit)
{
    VisitRecord* visit = NewVisitRecord();
    visit->memorySize = kVisitRecordMemory;
    try {
        AppendHit(hit, visit, true);
    } catch (...) {
        DeleteVisit(visit);
        throw;
    }
    return visit;
}

VisitRecord* CUserMap::NewTrackerVisit(const LogHit& hit, bool marked)
{
    VisitRecord* visit = NewVisitRecord();
    visit->memorySize = kVisitRecordMemory;
    NoteTrackerHit(visit, hit, marked, true);
    return visit;
}

void CUserMap::NoteTrackerHit(VisitRecord* visit, const LogHit& hit, bool marked, bool first)
{
    NoteHitTime(visit, hit, first);
    if (visit->trackerState[0] == VisitRecord::kMarkedTrackerState && visit->trackerState[1] == 0)
        return;
    if (marked) {
        visit->trackerState[0] = VisitRecord::kMarkedTrackerState;
        visit->trackerState[1] = 0;
    } else if (visit->trackerState[0] == 0) {
        CopyText(visit->trackerState, hit.agent);
    }
}

bool CUserMap::KeyEquals(const VisitorEntry* entry, std::string_view key, uint64_t hash) const
{
    return entry->hash == hash && entry->keyLength == key.size() && entry->visit &&
           std::memcmp(entry->visit->key, key.data(), key.size()) == 0;
}

CUserMap::VisitorEntry* CUserMap::FindVisitor(std::string_view key, uint64_t hash)
{
    if (m_lastFound && KeyEquals(m_lastFound, key, hash))
        return m_lastFound;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (!slot.entry)
            return nullptr;
        if (slot.hash == hash && KeyEquals(slot.entry, key, hash))
            return slot.entry;
    }
}

CUserMap::VisitorEntry* CUserMap::NewEntry()
{
    if (!m_freeEntries) {
        auto block = std::make_unique<VisitorEntry[]>(kEntriesPerBlock);
        for (std::size_t i = 0; i < kEntriesPerBlock; ++i) {
            block[i].newer = m_freeEntries;
            m_freeEntries = &block[i];
        }
        m_entryBlocks.push_back(std::move(block));
    }
    VisitorEntry* entry = m_freeEntries;
    m_freeEntries = entry->newer;
    *entry = VisitorEntry();
    return entry;
}

void CUserMap::GrowIndex()
{
    std::vector<Slot> slots(m_slots.size() * 2, Slot{0, nullptr});
    const std::size_t mask = slots.size() - 1;
    for (const Slot& slot : m_slots) {
        if (!slot.entry)
            continue;
        std::size_t i = slot.hash & mask;
        while (slots[i].entry)
            i = (i + 1) & mask;
        slots[i] = slot;
    }
    m_slots.swap(slots);
}

void CUserMap::EraseSlot(std::size_t slot)
{
    // Backward-shift deletion: every later slot of the same run whose home
    // lies at or before the hole moves into it, so a find never stops at a
    // hole left inside a run.
    const std::size_t mask = m_slots.size() - 1;
    std::size_t hole = slot;
    for (std::size_t i = (hole + 1) & mask; m_slots[i].entry; i = (i + 1) & mask) {
        const std::size_t home = m_slots[i].hash & mask;
        // Distance from home to i, and from the hole to i, along the probe order.
        if (((i - home) & mask) >= ((i - hole) & mask)) {
            m_slots[hole] = m_slots[i];
            hole = i;
        }
    }
    m_slots[hole] = Slot{0, nullptr};
    --m_slotsUsed;
}

void CUserMap::Unlink(VisitorEntry* entry)
{
    if (entry->older)
        entry->older->newer = entry->newer;
    else
        m_oldest = entry->newer;
    if (entry->newer)
        entry->newer->older = entry->older;
    else
        m_newest = entry->older;
    entry->older = entry->newer = nullptr;
}

void CUserMap::LinkNewest(VisitorEntry* entry)
{
    entry->older = m_newest;
    entry->newer = nullptr;
    if (m_newest)
        m_newest->newer = entry;
    else
        m_oldest = entry;
    m_newest = entry;
}

void CUserMap::TouchVisitor(VisitorEntry* entry)
{
    if (m_newest != entry) {
        Unlink(entry);
        LinkNewest(entry);
    }
    m_lastFound = entry;
}

CUserMap::VisitorEntry* CUserMap::InsertVisitor(std::string_view key, uint64_t hash, VisitRecord* visit)
{
    if ((m_slotsUsed + 1) * 2 > m_slots.size())
        GrowIndex();
    VisitorEntry* entry = NewEntry();
    entry->visit = visit;
    entry->hash = hash;
    entry->keyLength = static_cast<uint32_t>(key.size());
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = hash & mask;
    while (m_slots[i].entry)
        i = (i + 1) & mask;
    m_slots[i] = Slot{hash, entry};
    ++m_slotsUsed;
    LinkNewest(entry);
    ++m_visitCount;
    m_lastFound = entry;
    m_memoryTotal += visit->memorySize;
    return entry;
}

void CUserMap::RemoveVisitor(VisitorEntry* entry)
{
    Unlink(entry);
    if (m_lastFound == entry)
        m_lastFound = nullptr;
    --m_visitCount;
    // The entry's slot is found by its hash and address, without its key:
    // the visit that holds the key may already be gone.
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = entry->hash & mask; m_slots[i].entry; i = (i + 1) & mask) {
        if (m_slots[i].entry == entry) {
            EraseSlot(i);
            break;
        }
    }
    entry->visit = nullptr;
    entry->newer = m_freeEntries;
    m_freeEntries = entry;
}

bool CUserMap::IsClosedBy(const VisitRecord* visit, int64_t time) const
{
    return time - visit->lastTime > m_timeout || visit->firstTime - time > m_timeout;
}

void CUserMap::CloseVisit(VisitRecord* visit, bool finish)
{
    bool taken = false;
    try {
        taken = m_client->ProcessVisit(visit, finish);
    } catch (...) {
        DeleteVisit(visit);
        throw;
    }
    if (!taken)
        DeleteVisit(visit);
}

void CUserMap::CloseIdleVisits(int64_t time)
{
    while (m_oldest && !m_client->IsCancelled()) {
        VisitorEntry* oldest = m_oldest;
        VisitRecord* visit = oldest->visit;
        const bool overLimit =
            m_settings.adaptiveVisitClosing && m_memoryTotal > m_settings.memoryLimit;
        if (!IsClosedBy(visit, time) && !overLimit)
            break;
        m_memoryTotal -= visit->memorySize;
        RemoveVisitor(oldest);
        CloseVisit(visit);
    }
}

template <class OpenVisit, class Extend>
bool CUserMap::AddToVisitor(const LogHit& hit, OpenVisit&& open, Extend&& extend)
{
    // The key is what a new visit keeps of the host (VisitRecord::key).
    const std::string_view key(hit.host, strnlen(hit.host, sizeof hit.host - 1));
    const uint64_t hash = HashKey(key);
    const int64_t time = hit.time;
    if (VisitorEntry* entry = FindVisitor(key, hash)) {
        VisitRecord* visit = entry->visit;
        if (IsClosedBy(visit, time) || visit->hitCount >= m_settings.maxHitsPerVisit) {
            m_memoryTotal -= visit->memorySize;
            entry->visit = nullptr;
            // The entry stays in the index while the old visit is processed;
            // should that throw, the entry must not point at a freed visit.
            VisitRecord* fresh = nullptr;
            try {
                CloseVisit(visit);
                fresh = open();
            } catch (...) {
                RemoveVisitor(entry);
                throw;
            }
            entry->visit = fresh;
            m_memoryTotal += fresh->memorySize;
        } else {
            m_memoryTotal -= visit->memorySize;
            extend(visit);
            m_memoryTotal += visit->memorySize;
        }
        TouchVisitor(entry);
    } else {
        InsertVisitor(key, hash, open());
    }
    CloseIdleVisits(time);
    // Visits close in the list's order, each long after its last hit, when
    // its lines have left the cache: fetch the next two (a line often closes
    // one and then looks at the next) while this line's work goes on.
    if (m_oldest) {
        if (m_oldest->visit)
            PrefetchVisit(m_oldest->visit);
        if (m_oldest->newer && m_oldest->newer->visit)
            PrefetchVisit(m_oldest->newer->visit);
    }
    return m_memoryTotal <= m_settings.memoryLimit;
}

bool CUserMap::AddHit(const LogHit& hit)
{
    if (hit.spider == 1 && !m_settings.spidersAsVisitors) {
        VisitRecord* visit = NewVisit(hit);
        visit->spiderVisit = 1;
        CloseVisit(visit);
        return true;
    }
    return AddToVisitor(
        hit, [&] { return NewVisit(hit); },
        [&](VisitRecord* visit) { AppendHit(hit, visit, false); });
}

bool CUserMap::AddTrackerHit(const LogHit& hit, bool marked)
{
    if (hit.spider)
        return true;
    return AddToVisitor(
        hit, [&] { return NewTrackerVisit(hit, marked); },
        [&](VisitRecord* visit) { NoteTrackerHit(visit, hit, marked, false); });
}

void CUserMap::FlushAll()
{
    const int32_t total = std::max<int32_t>(m_visitCount, 1);
    if (m_visitCount > 0)
        m_client->SetFlushProgress(0);
    int32_t done = 0;
    int32_t lastPercent = 0;
    while (m_oldest) {
        VisitorEntry* oldest = m_oldest;
        VisitRecord* visit = oldest->visit;
        m_memoryTotal -= visit->memorySize;
        RemoveVisitor(oldest);
        if (m_client->IsCancelled()) {
            DeleteVisit(visit);
            continue;
        }
        CloseVisit(visit);
        ++done;
        const auto percent = static_cast<int32_t>(static_cast<int64_t>(done) * 100 / total);
        if (percent != lastPercent) {
            lastPercent = percent;
            m_client->SetFlushProgress(percent);
        }
    }
    m_memoryTotal = 0;
}
