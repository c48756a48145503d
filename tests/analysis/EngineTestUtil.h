/*
 * Builds log hits from short descriptions and records what processors receive. A test changes the
 * few HitDraft fields it cares about, and MakeHit turns the draft into a LogHit with fixed
 * defaults for the rest. On the receiving side, RecordingProcessor keeps the status and URL of
 * every hit, and uses Describe to turn each visit into a SeenVisit that can be compared after the
 * visit itself has changed or gone.
 */
#pragma once

// Helpers of the visit, dispatch and filter tests: hits built field by field
// and processors that record what they receive.

#include "processors/LogHit.h"
#include "processors/VisitRecord.h"
#include "processors/DataProcessor.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace enginetest {

// 2026-12-12 00:00:00, a Saturday.
inline constexpr time_t kSaturday = 1797033600;

// Cuts the text to N - 1 characters so that the closing zero fits: a field of 8 takes 7. Bytes
// after the zero keep their old content.
template <std::size_t N>
void Set(char (&field)[N], const std::string& text)
{
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = 0;
}

// The host text and clientIPv4 are independent: the default host looks like an address, yet
// clientIPv4 stays 0 until a test sets it.
struct HitDraft {
    std::string host = "10.0.0.1";
    time_t time = kSaturday;
    std::string url = "/index.html";
    std::string agent = "Mozilla/5.0";
    int32_t status = 200;
    std::string referrer;
    std::string query;
    std::string user;
    std::string method = "GET";
    uint32_t clientIPv4 = 0;
    int32_t hitClass = 1;
    uint8_t spider = 0;
    int64_t bytes = 0;
};

// The name the processor tests use for the same record.
using HitSpec = HitDraft;

inline std::unique_ptr<LogHit> MakeHit(const HitDraft& draft)
{
    auto hit = std::make_unique<LogHit>();
    // Clears the whole record first, so fields that the draft does not have start from a known
    // state.
    hit->Reset();
    Set(hit->host, draft.host);
    hit->time = draft.time;
    Set(hit->url, draft.url);
    Set(hit->agent, draft.agent);
    Set(hit->referrer, draft.referrer);
    Set(hit->query, draft.query);
    Set(hit->user, draft.user);
    Set(hit->method, draft.method);
    hit->status = draft.status;
    hit->clientIPv4 = draft.clientIPv4;
    hit->hitClass = draft.hitClass;
    hit->spider = draft.spider;
    hit->bytes = draft.bytes;
    // Not part of the draft; the filter test for ports counts on 80.
    hit->port = 80;
    return hit;
}

// What a recorded visit looked like when it was handed over.
struct SeenVisit {
    std::string key;
    int32_t firstTime = 0;
    int32_t lastTime = 0;
    int32_t hitCount = 0;
    bool spider = false;
    std::string referrer;
    std::string trackerState;
    std::vector<std::string> urls;
    std::vector<int32_t> viewTimes;
    std::vector<int> spiderMarks;
};

// Copies every text into strings of its own and walks the hit list from its head, so the three
// lists run parallel: entry i of each belongs to hit i.
inline SeenVisit Describe(const VisitRecord& visit)
{
    SeenVisit seen;
    seen.key = visit.key;
    seen.firstTime = visit.firstTime;
    seen.lastTime = visit.lastTime;
    seen.hitCount = visit.hitCount;
    seen.spider = visit.spiderVisit != 0;
    seen.referrer = visit.referrer;
    seen.trackerState = visit.trackerState;
    for (const PackedHit* hit = visit.hits.head; hit; hit = hit->next) {
        seen.urls.emplace_back(hit->Record().Url());
        seen.viewTimes.push_back(hit->Record().ViewTime());
        seen.spiderMarks.push_back(hit->Record().Spider());
    }
    return seen;
}

// A processor that records the hits and visits it is given.
class RecordingProcessor : public CDataProcessor {
public:
    // The flags come from the test, so one class can stand for processors with different wishes.
    explicit RecordingProcessor(int32_t flags) : CDataProcessor(false, false, nullptr) { m_flags = flags; }
    void ProcessHit(PackedHitRecord hit) override
    {
        statuses.push_back(hit.Status());
        urls.emplace_back(hit.Url());
    }
    void ProcessVisit(VisitRecord& visit) override { visits.push_back(Describe(visit)); }

    std::vector<int32_t> statuses;
    std::vector<std::string> urls;
    std::vector<SeenVisit> visits;
};

} // namespace enginetest
