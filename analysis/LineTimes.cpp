#include "analysis/LineTimes.h"

#include <algorithm>

namespace {

void PutVarint(std::string& out, uint64_t value)
{
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

bool GetVarint(std::string_view& in, uint64_t& value)
{
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (in.empty())
            return false;
        const auto byte = static_cast<uint8_t>(in.front());
        in.remove_prefix(1);
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

// Times before 1970 are not given by the reader; one that is taken as 0.
uint64_t AsSecond(int64_t t)
{
    return t > 0 ? static_cast<uint64_t>(t) : 0;
}

// Opens the copied lines' section; above any count a span may hold.
constexpr uint64_t kCopiedMark = uint64_t{1} << 62;

void PutSeconds(std::string& out, const std::vector<SecondCount>& seconds)
{
    uint64_t before = 0;
    for (const auto& [second, count] : seconds) {
        const uint64_t at = AsSecond(second);
        PutVarint(out, at - before);
        PutVarint(out, count);
        before = at;
    }
}

bool GetSecond(std::string_view& in, uint64_t& at, std::vector<SecondCount>& seconds)
{
    uint64_t step = 0, count = 0;
    if (!GetVarint(in, step) || !GetVarint(in, count) || count == 0 || count > UINT32_MAX ||
        step > static_cast<uint64_t>(INT64_MAX / 4) - at || (step == 0 && !seconds.empty()))
        return false;
    at += step;
    seconds.emplace_back(static_cast<int64_t>(at), static_cast<uint32_t>(count));
    return true;
}

// Reads the copied lines' section if there is one, then the count of lines
// whose seconds are not known.
bool GetCopiedAndSpan(std::string_view& in, uint64_t& span, std::vector<SecondCount>* copied)
{
    if (!GetVarint(in, span))
        return false;
    if (span != kCopiedMark)
        return true;
    uint64_t n = 0, at = 0;
    if (!GetVarint(in, n) || n > in.size())
        return false;
    std::vector<SecondCount> skipped;
    std::vector<SecondCount>& into = copied ? *copied : skipped;
    for (uint64_t i = 0; i < n; ++i)
        if (!GetSecond(in, at, into))
            return false;
    return GetVarint(in, span);
}

} // namespace

int64_t LineTimes::Lines() const
{
    int64_t n = spanLines;
    for (const SecondCount& s : seconds)
        n += s.second;
    return n;
}

std::string EncodeLineTimes(const LineTimes& times)
{
    std::string out;
    if (times.Empty())
        return out;
    if (!times.copied.empty()) {
        PutVarint(out, kCopiedMark);
        PutVarint(out, times.copied.size());
        PutSeconds(out, times.copied);
    }
    PutVarint(out, AsSecond(times.spanLines));
    if (times.spanLines > 0) {
        PutVarint(out, AsSecond(times.spanFirst));
        PutVarint(out, AsSecond(times.spanLast));
    }
    PutSeconds(out, times.seconds);
    return out;
}

namespace {

bool Decode(std::string_view bytes, LineTimes& times)
{
    if (bytes.empty())
        return true;
    uint64_t value = 0;
    if (!GetCopiedAndSpan(bytes, value, &times.copied) || value > static_cast<uint64_t>(INT64_MAX / 4))
        return false;
    times.spanLines = static_cast<int64_t>(value);
    if (times.spanLines > 0) {
        uint64_t first = 0, last = 0;
        if (!GetVarint(bytes, first) || !GetVarint(bytes, last) || first > INT64_MAX / 4 || last > INT64_MAX / 4)
            return false;
        times.spanFirst = static_cast<int64_t>(first);
        times.spanLast = static_cast<int64_t>(last);
    }
    uint64_t at = 0;
    while (!bytes.empty())
        if (!GetSecond(bytes, at, times.seconds))
            return false;
    return true;
}

} // namespace

bool DecodeLineTimes(std::string_view bytes, LineTimes& times)
{
    times = LineTimes{};
    if (Decode(bytes, times))
        return true;
    times = LineTimes{};
    return false;
}

std::vector<SecondCount> CountSeconds(std::vector<int64_t> seconds)
{
    std::sort(seconds.begin(), seconds.end());
    std::vector<SecondCount> counts;
    for (int64_t s : seconds) {
        s = static_cast<int64_t>(AsSecond(s));
        if (!counts.empty() && counts.back().first == s && counts.back().second < UINT32_MAX)
            ++counts.back().second;
        else
            counts.emplace_back(s, 1);
    }
    return counts;
}

namespace {

std::vector<SecondCount> Combine(const std::vector<SecondCount>& a, const std::vector<SecondCount>& b, bool larger)
{
    std::vector<SecondCount> out;
    out.reserve(a.size() + b.size());
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a[i].first < b[j].first)) {
            out.push_back(a[i++]);
        } else if (i == a.size() || b[j].first < a[i].first) {
            out.push_back(b[j++]);
        } else {
            const uint64_t sum = larger ? std::max(a[i].second, b[j].second)
                                        : static_cast<uint64_t>(a[i].second) + b[j].second;
            out.emplace_back(a[i].first, static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX)));
            ++i;
            ++j;
        }
    }
    return out;
}

} // namespace

void AddLineTimes(std::string& encoded, std::vector<int64_t> seconds)
{
    if (seconds.empty())
        return;
    std::vector<SecondCount> added = CountSeconds(std::move(seconds));
    // A log mostly grows by later lines: they are appended to the encoding
    // as it is, without decoding it into memory.
    std::string_view in = encoded;
    uint64_t value = 0, span = 0, last = 0;
    bool plain = GetCopiedAndSpan(in, span, nullptr) || encoded.empty();
    if (plain && span > 0) {
        uint64_t first = 0, end = 0;
        plain = GetVarint(in, first) && GetVarint(in, end);
    }
    bool any = false;
    while (plain && !in.empty()) {
        uint64_t count = 0;
        plain = GetVarint(in, value) && GetVarint(in, count);
        last += value;
        any = true;
    }
    if (plain && (!any || static_cast<uint64_t>(added.front().first) > last)) {
        if (encoded.empty())
            PutVarint(encoded, 0);
        for (const auto& [second, count] : added) {
            const uint64_t at = AsSecond(second);
            PutVarint(encoded, at - (any ? last : 0));
            PutVarint(encoded, count);
            last = at;
            any = true;
        }
        return;
    }
    LineTimes times;
    DecodeLineTimes(encoded, times);
    times.seconds = Combine(times.seconds, added, false);
    encoded = EncodeLineTimes(times);
}

void AddCopiedLineTimes(std::string& encoded, std::vector<int64_t> seconds)
{
    if (seconds.empty())
        return;
    LineTimes times;
    DecodeLineTimes(encoded, times);
    times.copied = Combine(times.copied, CountSeconds(std::move(seconds)), false);
    encoded = EncodeLineTimes(times);
}

std::string CopiedLineTimes(const std::string& encoded)
{
    LineTimes times, copy;
    if (!DecodeLineTimes(encoded, times))
        return std::string();
    // Lines known only as a span are no seconds a copy could hold.
    copy.copied = Combine(times.copied, times.seconds, true);
    return EncodeLineTimes(copy);
}

void MergeLineTimes(std::string& encoded, const std::string& other, bool larger)
{
    if (other.empty())
        return;
    LineTimes a, b;
    DecodeLineTimes(encoded, a);
    if (!DecodeLineTimes(other, b))
        return;
    a.seconds = Combine(a.seconds, b.seconds, larger);
    a.copied = Combine(a.copied, b.copied, true);
    if (b.spanLines > 0) {
        if (a.spanLines == 0) {
            a.spanFirst = b.spanFirst;
            a.spanLast = b.spanLast;
        } else if (a.spanFirst == 0 && a.spanLast == 0) {
        } else if (b.spanFirst == 0 && b.spanLast == 0) {
            a.spanFirst = a.spanLast = 0;
        } else {
            a.spanFirst = std::min(a.spanFirst, b.spanFirst);
            a.spanLast = std::max(a.spanLast, b.spanLast);
        }
        a.spanLines = larger ? std::max(a.spanLines, b.spanLines) : a.spanLines + b.spanLines;
    }
    encoded = EncodeLineTimes(a);
}

std::vector<SecondCount> GiveUpLineTimes(std::vector<std::string*> encodedOfEntries, std::vector<SecondCount> seconds)
{
    for (std::string* encoded : encodedOfEntries) {
        if (seconds.empty())
            break;
        LineTimes times;
        if (!DecodeLineTimes(*encoded, times) || times.seconds.empty())
            continue;
        std::vector<SecondCount> kept, left, copied;
        std::size_t j = 0;
        for (SecondCount& own : times.seconds) {
            while (j < seconds.size() && seconds[j].first < own.first)
                left.push_back(seconds[j++]);
            if (j < seconds.size() && seconds[j].first == own.first) {
                const uint32_t given = std::min(own.second, seconds[j].second);
                if (given > 0)
                    copied.emplace_back(own.first, given);
                own.second -= given;
                seconds[j].second -= given;
                if (seconds[j].second > 0)
                    left.push_back(seconds[j]);
                ++j;
            }
            if (own.second > 0)
                kept.push_back(own);
        }
        left.insert(left.end(), seconds.begin() + static_cast<std::ptrdiff_t>(j), seconds.end());
        times.seconds = std::move(kept);
        // The lines were its own: a copy of them found later holds them as
        // copied lines.
        times.copied = Combine(times.copied, copied, true);
        *encoded = EncodeLineTimes(times);
        seconds = std::move(left);
    }
    return seconds;
}

bool HoldsCopiedLines(std::string_view encoded)
{
    uint64_t first = 0;
    return GetVarint(encoded, first) && first == kCopiedMark;
}

uint32_t FamilyAllowance::SourceOf(const std::string& entry, bool lastHeld)
{
    m_sources.push_back(entry);
    m_lastHeld.push_back(lastHeld);
    m_kinOnly.push_back(false);
    m_sorted = false;
    return static_cast<uint32_t>(m_sources.size() - 1);
}

uint32_t FamilyAllowance::AddKin(const std::string& entry, const LineTimes& times)
{
    // A retired entry gives its lines to every judged log already.
    const auto known = std::find(m_sources.begin(), m_sources.end(), entry);
    if (known != m_sources.end())
        return static_cast<uint32_t>(known - m_sources.begin());
    const uint32_t source = SourceOf(entry, false);
    m_kinOnly[source] = true;
    for (const auto& [second, count] : times.seconds)
        m_rows.push_back(Row{second, source, count});
    return source;
}

void FamilyAllowance::Add(const std::string& entry, const LineTimes& times, bool lastHeld)
{
    const uint32_t source = SourceOf(entry, lastHeld);
    for (const auto& [second, count] : times.seconds)
        m_rows.push_back(Row{second, source, count});
    if (times.spanLines > 0)
        m_spans.push_back(Span{source, times.spanFirst, times.spanLast, times.spanLines});
    if (lastHeld)
        m_copied.insert(m_copied.end(), times.copied.begin(), times.copied.end());
}

void FamilyAllowance::AddHeld(const LineTimes& times)
{
    m_held.insert(m_held.end(), times.copied.begin(), times.copied.end());
}

namespace {

// Sorted, one count per second.
void SumBySecond(std::vector<SecondCount>& counts)
{
    std::sort(counts.begin(), counts.end());
    std::vector<SecondCount> summed;
    for (const SecondCount& s : counts) {
        if (!summed.empty() && summed.back().first == s.first)
            summed.back().second = static_cast<uint32_t>(
                std::min<uint64_t>(static_cast<uint64_t>(summed.back().second) + s.second, UINT32_MAX));
        else
            summed.push_back(s);
    }
    counts = std::move(summed);
}

SecondCount* AtSecond(std::vector<SecondCount>& counts, int64_t second)
{
    const auto at = std::lower_bound(counts.begin(), counts.end(), SecondCount{second, 0});
    return at != counts.end() && at->first == second ? &*at : nullptr;
}

} // namespace

void FamilyAllowance::Seal()
{
    SumBySecond(m_held);
    SumBySecond(m_copied);
}

FamilyAllowance::Took FamilyAllowance::Take(int64_t second, const std::vector<uint32_t>& kin)
{
    if (!m_sorted) {
        std::stable_sort(m_rows.begin(), m_rows.end(),
                         [](const Row& a, const Row& b) { return a.second < b.second; });
        m_sorted = true;
    }
    auto first = std::lower_bound(m_rows.begin(), m_rows.end(), second,
                                  [](const Row& r, int64_t t) { return r.second < t; });
    auto last = first;
    while (last != m_rows.end() && last->second == second)
        ++last;
    Row* taken = nullptr;
    // A line that a log held when it was counted last, edited.
    for (auto r = first; r != last && !taken; ++r)
        if (r->left > 0 && m_lastHeld[r->source])
            taken = &*r;
    // A line its kin counted: the same line, held by both.
    for (auto r = first; r != last && !taken; ++r)
        if (r->left > 0 && std::find(kin.begin(), kin.end(), r->source) != kin.end())
            taken = &*r;
    // A line that such a log held as a copy of another log's.
    if (!taken) {
        SecondCount* copied = AtSecond(m_copied, second);
        if (copied && copied->second > 0) {
            --copied->second;
            return Took::Copied;
        }
    }
    if (!taken) {
        // Another log's line, unless the logs continuing hold as many there.
        uint64_t others = 0;
        for (auto r = first; r != last; ++r)
            if (!m_lastHeld[r->source] && !m_kinOnly[r->source])
                others += r->left;
        const SecondCount* held = AtSecond(m_held, second);
        const uint64_t holding = held ? held->second : 0;
        if (others > holding)
            for (auto r = first; r != last && !taken; ++r)
                if (r->left > 0 && !m_lastHeld[r->source] && !m_kinOnly[r->source])
                    taken = &*r;
    }
    if (taken) {
        --taken->left;
        m_taken.seconds[m_sources[taken->source]].push_back(second);
        return Took::Counted;
    }
    for (Span& span : m_spans) {
        const bool anyTime = span.first == 0 && span.last == 0;
        if (span.left > 0 && (anyTime || (second >= span.first && second <= span.last))) {
            --span.left;
            ++m_taken.spanLines[m_sources[span.source]];
            return Took::Counted;
        }
    }
    return Took::New;
}

FamilyAllowance::Taken FamilyAllowance::TakeTaken()
{
    Taken taken = std::move(m_taken);
    m_taken = Taken{};
    return taken;
}
