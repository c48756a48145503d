/*
 * Turns a borrowed list of visits into two views, each built on first request: flat copies of the
 * visits with their hits, and sums per hour, split into spider visits and others. Start must come
 * first. Hours builds its sums from the copies that Visits makes, and both results are reused
 * until End or the next Start. After End both give null.
 */
#include "processors/VisitBatch.h"

#include "processors/DataProcessor.h"
#include "processors/HardcodedTables.h"
#include "settings/FilterMasks.h"

namespace {

int64_t HourOf(int64_t time)
{
    // Only times after 0 are summed: plain division is the floor.
    return time / 3600;
}

// Finds or adds the hour's bucket, or gives null once kMaxHours other hours are held. Adding may
// move the vector's elements, so a returned pointer is good only until the next call.
template <typename Sums>
Sums* BucketOf(std::vector<Sums>& buckets, int64_t hour, std::size_t& last)
{
    // A batch's visits come in time order: most ask the hour asked last.
    if (last < buckets.size() && buckets[last].hour == hour)
        return &buckets[last];
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        if (buckets[i].hour == hour) {
            last = i;
            return &buckets[i];
        }
    }
    if (buckets.size() >= CVisitBatch::kMaxHours)
        return nullptr;
    last = buckets.size();
    buckets.emplace_back();
    buckets.back().hour = hour;
    return &buckets.back();
}

} // namespace

void CVisitBatch::Start(VisitRecord* const* visits, int32_t count)
{
    m_visits = visits;
    m_count = count;
    m_state = State::Unsummed;
    m_copied = false;
}

void CVisitBatch::End()
{
    m_visits = nullptr;
    m_count = 0;
    m_state = State::None;
    m_copied = false;
}

// A failed sum is remembered as Unusable, so later calls give null without summing again.
const CVisitBatch::HourSums* CVisitBatch::Hours()
{
    if (m_state == State::Unsummed)
        m_state = SumHours() ? State::Summed : State::Unusable;
    return m_state == State::Summed ? &m_sums : nullptr;
}

bool CVisitBatch::SumHours()
{
    for (int side = 0; side < 2; ++side) {
        m_sums.hits[side].clear();
        m_sums.visits[side].clear();
    }
    std::size_t lastHit[2] = {0, 0};
    std::size_t lastVisit[2] = {0, 0};
    const BatchVisit* visits = Visits();
    for (int32_t i = 0; i < m_count; ++i) {
        const BatchVisit& visit = visits[i];
        if (!visit.hits)
            continue;
        const int side = visit.spiderVisit != 0 ? 1 : 0;
        for (const PackedHit* packed = visit.hits; packed; packed = packed->next) {
            const HitFacts hit = FactsOf(*packed);
            // One such time gives up the whole batch; the half-filled sums stay unseen because
            // Hours then returns null.
            if (hit.time <= 0)
                return false;
            HourHits* sums = BucketOf(m_sums.hits[side], HourOf(hit.time), lastHit[side]);
            if (!sums)
                return false;
            sums->time = hit.time;
            sums->hits += 1;
            sums->incomplete += hit.status == 206 ? 1 : 0;
            sums->failed += !IsSuccessfulStatus(hit.status) ? 1 : 0;
            sums->pages += hit.hitClass == kHitClassPage ? 1 : 0;
            // The side follows the visit, while this count follows the hit's own spider mark.
            sums->spiderPages += hit.hitClass == kHitClassPage && hit.spider ? 1 : 0;
            sums->bytes = AddCounter(sums->bytes, hit.bytes);
            sums->viewTime = AddCounter(sums->viewTime, int64_t{hit.viewTime});
            sums->timeTaken = AddCounter(sums->timeTaken, hit.timeTakenMs);
        }
        if (visit.firstTime <= 0)
            return false;
        HourVisits* sums = BucketOf(m_sums.visits[side], HourOf(visit.firstTime), lastVisit[side]);
        if (!sums)
            return false;
        sums->sample = visit.record;
        sums->visits += 1;
        // The distance is positive in either order: 100 and 160 give 60, and so do 160 and 100.
        const int64_t stay = visit.lastTime >= visit.firstTime ? int64_t{visit.lastTime} - visit.firstTime
                                                              : int64_t{visit.firstTime} - visit.lastTime;
        sums->stay = AddCounter(sums->stay, stay);
    }
    return true;
}

const BatchVisit* CVisitBatch::Visits()
{
    if (m_state == State::None)
        return nullptr;
    if (!m_copied) {
        CopyVisits();
        m_copied = true;
    }
    return m_batchVisits.data();
}

// Works in two passes because push_back may move m_hits, which would leave links set during the
// first pass pointing at freed memory. Until the second pass replaces them, the copied next
// pointers still lead to the source hits.
void CVisitBatch::CopyVisits()
{
    m_batchVisits.clear();
    m_hits.clear();
    std::vector<std::size_t> firstHit;
    firstHit.reserve(static_cast<std::size_t>(m_count));
    for (int32_t i = 0; i < m_count; ++i) {
        VisitRecord& visit = *m_visits[i];
        m_batchVisits.push_back(BatchVisit::Of(visit));
        firstHit.push_back(m_hits.size());
        for (const PackedHit* packed = visit.hits.head; packed; packed = packed->next)
            m_hits.push_back(*packed);
    }
    // Linked once every copy has its place.
    for (int32_t i = 0; i < m_count; ++i) {
        const std::size_t begin = firstHit[static_cast<std::size_t>(i)];
        // Visits with 2, 0 and 3 hits begin at 0, 2 and 2, and the last ends at the size, 5. The
        // middle one has begin equal to end and gets a null chain.
        const std::size_t end = i + 1 < m_count ? firstHit[static_cast<std::size_t>(i) + 1] : m_hits.size();
        for (std::size_t h = begin; h < end; ++h)
            m_hits[h].next = h + 1 < end ? &m_hits[h + 1] : nullptr;
        m_batchVisits[static_cast<std::size_t>(i)].hits = begin < end ? &m_hits[begin] : nullptr;
    }
}
