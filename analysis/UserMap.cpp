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

} // namespace

CUserMap::CUserMap(CUserMapClient* client, const UserMapSettings& settings)
    : m_client(client), m_settings(settings),
      m_timeout(static_cast<int64_t>(settings.visitTimeoutMinutes) * 60)
{
    m_index.reserve(1024);
}

CUserMap::~CUserMap()
{
    for (auto& item : m_index)
        DeleteVisit(item.second.visit);
}

PackedHit* CUserMap::MakePackedHit(const LogHit& hit)
{
    PackedHit* packed = ::MakePackedHit(hit);
    if (!packed)
        throw std::bad_alloc();
    return packed;
}

void CUserMap::AppendHit(const LogHit& hit, VisitRecord* visit, bool first)
{
    const PackedHit* packed = AppendHitToSlab(visit, hit);
    ++visit->hitCount;
    visit->memorySize += static_cast<int32_t>(packed->Record().Size() + kPackedHitOverhead);
    const auto time = static_cast<int32_t>(hit.time);
    if (first) {
        visit->firstTime = visit->lastTime = time;
        CopyText(visit->key, hit.host);
        visit->clientIPv4 = hit.clientIPv4;
    }
    visit->firstTime = std::min(visit->firstTime, time);
    visit->lastTime = std::max(visit->lastTime, time);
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
    const auto time = static_cast<int32_t>(hit.time);
    if (first) {
        visit->firstTime = visit->lastTime = time;
        CopyText(visit->key, hit.host);
        visit->clientIPv4 = hit.clientIPv4;
    }
    visit->firstTime = std::min(visit->firstTime, time);
    visit->lastTime = std::max(visit->lastTime, time);
    if (visit->trackerState[0] == VisitRecord::kMarkedTrackerState && visit->trackerState[1] == 0)
        return;
    if (marked) {
        visit->trackerState[0] = VisitRecord::kMarkedTrackerState;
        visit->trackerState[1] = 0;
    } else if (visit->trackerState[0] == 0) {
        CopyText(visit->trackerState, hit.agent);
    }
}

CUserMap::VisitorEntry* CUserMap::FindVisitor(std::string_view key)
{
    if (m_lastFound && *m_lastFound->key == key)
        return m_lastFound;
    const auto found = m_index.find(key);
    return found == m_index.end() ? nullptr : &found->second;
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

CUserMap::VisitorEntry* CUserMap::InsertVisitor(std::string_view key, VisitRecord* visit)
{
    auto [position, inserted] = m_index.try_emplace(std::string(key));
    VisitorEntry* entry = &position->second;
    entry->key = &position->first;
    entry->visit = visit;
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
    // The entry's key lives in the node being erased: look it up by a copy of
    // the view only after nothing else refers to it.
    const auto found = m_index.find(std::string_view(*entry->key));
    if (found != m_index.end())
        m_index.erase(found);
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
    const std::string_view key(hit.host, strnlen(hit.host, sizeof hit.host));
    const int64_t time = hit.time;
    if (VisitorEntry* entry = FindVisitor(key)) {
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
        InsertVisitor(key, open());
    }
    CloseIdleVisits(time);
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
