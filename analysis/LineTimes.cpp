#include "analysis/LineTimes.h"

#include "processors/LogHit.h"

// Inlined: a line is hashed as it is read, and the call costs more than
// the hash of a short text.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Seconds a key can hold.
constexpr uint64_t kLastSecond = (uint64_t{1} << (64 - kLineKeyShift)) - 1;

// The form written before the hashes were kept: its copied lines' section,
// above any count a span may hold.
constexpr uint64_t kCopiedMark = uint64_t{1} << 62;
// The form with hashes begins with this mark, then its sections. Under the
// mark before it, every second of a run gives its counts (no lone lines).
constexpr uint64_t kCountedSecondsMark = uint64_t{1} << 61;
constexpr uint64_t kKeyedMark = kCountedSecondsMark + 1;
enum : uint64_t { kCopiedRun = 1, kOwnRun = 2, kSpan = 3, kAddressed = 4, kClients = 5 };

// Sorted, one count per key.
void SumByKey(std::vector<KeyCount>& counts)
{
    std::sort(counts.begin(), counts.end());
    std::vector<KeyCount> summed;
    summed.reserve(counts.size());
    for (const KeyCount& k : counts) {
        if (!summed.empty() && summed.back().first == k.first)
            summed.back().second = static_cast<uint32_t>(
                std::min<uint64_t>(static_cast<uint64_t>(summed.back().second) + k.second, UINT32_MAX));
        else
            summed.push_back(k);
    }
    counts = std::move(summed);
}

// ---- the form written before the hashes were kept

bool GetOldSecond(std::string_view& in, uint64_t& at, std::vector<KeyCount>& into)
{
    uint64_t step = 0, count = 0;
    if (!GetVarint(in, step) || !GetVarint(in, count) || count == 0 || count > UINT32_MAX ||
        step > static_cast<uint64_t>(INT64_MAX / 4) - at || (step == 0 && !into.empty()))
        return false;
    at += step;
    into.emplace_back(MakeLineKey(static_cast<int64_t>(std::min(at, kLastSecond))), static_cast<uint32_t>(count));
    return true;
}

bool DecodeOld(std::string_view bytes, LineTimes& times)
{
    uint64_t value = 0;
    if (!GetVarint(bytes, value))
        return false;
    if (value == kCopiedMark) {
        uint64_t n = 0, at = 0;
        if (!GetVarint(bytes, n) || n > bytes.size())
            return false;
        for (uint64_t i = 0; i < n; ++i)
            if (!GetOldSecond(bytes, at, times.copied))
                return false;
        if (!GetVarint(bytes, value))
            return false;
    }
    if (value > static_cast<uint64_t>(INT64_MAX / 4))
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
        if (!GetOldSecond(bytes, at, times.lines))
            return false;
    // Seconds that collapsed into the last one a key holds.
    SumByKey(times.lines);
    SumByKey(times.copied);
    return true;
}

// ---- the form with hashes

inline LineKey KeyOf(LineKey key) { return key; }
inline LineKey KeyOf(const KeyCount& key) { return key.first; }
inline LineKey KeyOf(const AddressedLine& line) { return line.first; }
inline uint32_t CountOf(LineKey) { return 1; }
inline uint32_t CountOf(const KeyCount& key) { return key.second; }

// Keys (or keys with their clients) ascending. A log's lines come in the
// order of their times, but for a few late ones: then only the lines of
// each second are sorted, by hash.
template <class Key>
void SortKeys(std::vector<Key>& keys)
{
    const auto bySecond = [](const Key& a, const Key& b) { return SecondOfKey(KeyOf(a)) < SecondOfKey(KeyOf(b)); };
    if (!std::is_sorted(keys.begin(), keys.end(), bySecond)) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    for (auto first = keys.begin(); first != keys.end();) {
        auto last = first + 1;
        while (last != keys.end() && SecondOfKey(KeyOf(*last)) == SecondOfKey(KeyOf(*first)))
            ++last;
        if (last - first > 1)
            std::sort(first, last);
        first = last;
    }
}

char* PutVarintAt(char* at, uint64_t value)
{
    while (value >= 0x80) {
        *at++ = static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    *at++ = static_cast<char>(value);
    return at;
}

// A run of keys, ascending: one per line (LineKey) or with their counts
// (KeyCount). Written in place, as a log's lines come by the thousand.
template <class Key>
void PutRun(std::string& out, uint64_t tag, const std::vector<Key>& keys)
{
    uint64_t seconds = 0, hashes = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i == 0 || SecondOfKey(KeyOf(keys[i])) != SecondOfKey(KeyOf(keys[i - 1])))
            ++seconds;
        if (HashOfKey(KeyOf(keys[i])) != kNoHash)
            hashes += CountOf(keys[i]);
    }
    // At most: the tag and the count of seconds; for each second its step
    // and two counts; three bytes a hash.
    const std::size_t start = out.size();
    out.resize(start + 20 + seconds * 30 + hashes * 3);
    char* at = PutVarintAt(PutVarintAt(out.data() + start, tag), seconds);
    uint64_t before = 0;
    for (std::size_t i = 0; i < keys.size();) {
        const uint64_t second = static_cast<uint64_t>(SecondOfKey(KeyOf(keys[i])));
        std::size_t end = i;
        uint64_t hashed = 0, unknown = 0;
        while (end < keys.size() && static_cast<uint64_t>(SecondOfKey(KeyOf(keys[end]))) == second) {
            (HashOfKey(KeyOf(keys[end])) == kNoHash ? unknown : hashed) += CountOf(keys[end]);
            ++end;
        }
        // Most seconds of a log hold one line: the step's low bit says
        // whether counts follow, else it is one hashed line.
        const bool one = hashed == 1 && unknown == 0;
        at = PutVarintAt(at, (second - before) << 1 | (one ? 0 : 1));
        if (!one) {
            at = PutVarintAt(at, hashed << 1 | (unknown > 0 ? 1 : 0));
            if (unknown > 0)
                at = PutVarintAt(at, unknown);
        }
        for (std::size_t k = i; k < end; ++k) {
            const uint32_t hash = HashOfKey(KeyOf(keys[k]));
            if (hash != kNoHash)
                for (uint32_t n = 0; n < CountOf(keys[k]); ++n) {
                    at[0] = static_cast<char>(hash & 0xFF);
                    at[1] = static_cast<char>((hash >> 8) & 0xFF);
                    at[2] = static_cast<char>((hash >> 16) & 0xFF);
                    at += 3;
                }
        }
        before = second;
        i = end;
    }
    out.resize(static_cast<std::size_t>(at - out.data()));
}

// Reads a run after its tag; `into` may be null (skipped). `lone`: a
// step's low bit tells a second of one line (else every second gives its
// counts).
bool GetRun(std::string_view& in, std::vector<KeyCount>* into, bool lone = true, uint64_t* hashedLines = nullptr)
{
    uint64_t seconds = 0, at = 0;
    if (hashedLines)
        *hashedLines = 0;
    if (!GetVarint(in, seconds) || seconds > in.size())
        return false;
    for (uint64_t i = 0; i < seconds; ++i) {
        uint64_t step = 0, counts = 2, unknown = 0;
        if (!GetVarint(in, step))
            return false;
        const bool withCounts = !lone || (step & 1);
        if (lone)
            step >>= 1;
        if ((withCounts && !GetVarint(in, counts)) || (step == 0 && i > 0) || step > kLastSecond - at)
            return false;
        at += step;
        const uint64_t hashed = counts >> 1;
        if ((counts & 1) && (!GetVarint(in, unknown) || unknown == 0 || unknown > UINT32_MAX))
            return false;
        if ((hashed == 0 && unknown == 0) || hashed > in.size() / 3)
            return false;
        if (hashedLines)
            *hashedLines += hashed;
        const auto second = static_cast<int64_t>(at);
        uint32_t previous = 0;
        for (uint64_t h = 0; h < hashed; ++h) {
            const auto* p = reinterpret_cast<const uint8_t*>(in.data());
            const uint32_t hash = p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
            in.remove_prefix(3);
            if (hash < previous)
                return false;
            const bool again = h > 0 && hash == previous;
            previous = hash;
            if (!into)
                continue;
            const LineKey key = MakeLineKey(second, hash);
            if (again && into->back().first == key)
                ++into->back().second;
            else
                into->emplace_back(key, 1);
        }
        // Lines of no known content sort after the hashed ones.
        if (unknown > 0 && into)
            into->emplace_back(MakeLineKey(second), static_cast<uint32_t>(unknown));
    }
    return true;
}

// Reads the lines of a last counted second after their tag (the form
// before every line's client was kept) into `lines` of `latest`: a later
// second's replace those there, the same second's join them.
bool GetAddressed(std::string_view& in, int64_t& latest, std::vector<AddressedLine>& lines)
{
    uint64_t second = 0, count = 0;
    if (!GetVarint(in, second) || !GetVarint(in, count) || second > kLastSecond || count == 0 ||
        count > in.size() / 4)
        return false;
    const auto at = static_cast<int64_t>(second);
    if (at > latest) {
        latest = at;
        lines.clear();
    }
    for (uint64_t i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const uint8_t*>(in.data());
        const uint32_t hash = p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
        if (p[3] == 0)
            return false;
        if (at == latest)
            lines.emplace_back(MakeLineKey(at, hash), ClientOfTag(p[3]));
        in.remove_prefix(4);
    }
    return true;
}

void PutAddressed(std::string& out, int64_t second, const std::vector<AddressedLine>& lines)
{
    if (lines.empty())
        return;
    PutVarint(out, kAddressed);
    PutVarint(out, AsSecond(second));
    PutVarint(out, lines.size());
    for (const auto& [key, tag] : lines) {
        const uint32_t hash = HashOfKey(key);
        out.push_back(static_cast<char>(hash & 0xFF));
        out.push_back(static_cast<char>((hash >> 8) & 0xFF));
        out.push_back(static_cast<char>((hash >> 16) & 0xFF));
        out.push_back(static_cast<char>(tag));
    }
}

// The clients of a run's hashed lines, in its order (ascending key; a
// key's lines by their clients), after the run: a varint count of lines,
// then a byte each (0: a client that cannot be told). Not written when
// none was given.
template <class Key>
void PutClients(std::string& out, const std::vector<Key>& keys, const std::vector<AddressedLine>& clients)
{
    if (clients.empty())
        return;
    std::string tags;
    auto c = clients.begin();
    for (const Key& k : keys) {
        const LineKey key = KeyOf(k);
        if (HashOfKey(key) == kNoHash)
            continue;
        while (c != clients.end() && c->first < key)
            ++c;
        for (uint32_t n = 0; n < CountOf(k); ++n)
            tags.push_back(c != clients.end() && c->first == key ? static_cast<char>((c++)->second) : '\0');
    }
    PutVarint(out, kClients);
    PutVarint(out, tags.size());
    out += tags;
}

// Reads the clients of the run before (its lines `run` of `lines`, of
// `hashed` hashed lines) into `times`; without `keys` only checked.
bool GetClients(std::string_view& in, const std::vector<KeyCount>& lines, std::size_t run, uint64_t hashed,
                LineTimes& times, bool keys)
{
    uint64_t count = 0;
    if (!GetVarint(in, count) || count != hashed || count == 0 || count > in.size())
        return false;
    if (keys) {
        std::size_t at = 0;
        for (std::size_t i = run; i < lines.size(); ++i) {
            if (HashOfKey(lines[i].first) == kNoHash)
                continue;
            for (uint32_t n = 0; n < lines[i].second; ++n, ++at)
                times.clients.emplace_back(lines[i].first, static_cast<AddressTag>(in[at]));
        }
    }
    in.remove_prefix(count);
    return true;
}

// At most as many clients of a key as lines of it.
void CapClients(std::vector<AddressedLine>& clients, const std::vector<KeyCount>& lines)
{
    std::vector<AddressedLine> kept;
    kept.reserve(clients.size());
    auto l = lines.begin();
    uint32_t left = 0;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const LineKey key = clients[i].first;
        if (i == 0 || clients[i - 1].first != key) {
            while (l != lines.end() && l->first < key)
                ++l;
            left = l != lines.end() && l->first == key ? l->second : 0;
        }
        if (left > 0) {
            kept.push_back(clients[i]);
            --left;
        }
    }
    clients = std::move(kept);
}

// Without `keys`, only the spans are taken: the bytes are checked.
bool DecodeKeyed(std::string_view bytes, LineTimes& times, bool lone, bool keys = true)
{
    // The run the next clients are of: where it begins in the lines, and
    // how many hashed lines it holds (0: none, or no run before).
    std::size_t run = 0;
    uint64_t hashed = 0;
    // The older section's lines of the last counted second.
    int64_t addressSecond = 0;
    std::vector<AddressedLine> addressed;
    while (!bytes.empty()) {
        uint64_t tag = 0;
        if (!GetVarint(bytes, tag))
            return false;
        const uint64_t clientsOf = hashed;
        hashed = 0;
        if (tag == kOwnRun) {
            run = times.lines.size();
            if (!GetRun(bytes, keys ? &times.lines : nullptr, lone, &hashed))
                return false;
        } else if (tag == kClients) {
            if (clientsOf == 0 || !GetClients(bytes, times.lines, run, clientsOf, times, keys))
                return false;
        } else if (tag == kCopiedRun) {
            if (!GetRun(bytes, keys ? &times.copied : nullptr, lone))
                return false;
        } else if (tag == kAddressed) {
            if (!GetAddressed(bytes, addressSecond, addressed))
                return false;
        } else if (tag == kSpan) {
            uint64_t lines = 0, first = 0, last = 0;
            if (!GetVarint(bytes, lines) || !GetVarint(bytes, first) || !GetVarint(bytes, last) || lines == 0 ||
                lines > INT64_MAX / 4 || first > INT64_MAX / 4 || last > INT64_MAX / 4 || times.spanLines > 0)
                return false;
            times.spanLines = static_cast<int64_t>(lines);
            times.spanFirst = static_cast<int64_t>(first);
            times.spanLast = static_cast<int64_t>(last);
        } else {
            return false;
        }
    }
    // Keys of no known content were put before the hashed ones of their
    // second; runs appended later overlap earlier ones.
    SumByKey(times.lines);
    SumByKey(times.copied);
    std::sort(times.clients.begin(), times.clients.end());
    // The lines of the last second a form written before every line's
    // client was kept knew with their clients.
    if (!addressed.empty() &&
        std::none_of(times.clients.begin(), times.clients.end(),
                     [&](const AddressedLine& c) { return SecondOfKey(c.first) == addressSecond; })) {
        times.clients.insert(times.clients.end(), addressed.begin(), addressed.end());
        std::sort(times.clients.begin(), times.clients.end());
    }
    CapClients(times.clients, times.lines);
    return true;
}

std::vector<KeyCount> Combine(const std::vector<KeyCount>& a, const std::vector<KeyCount>& b, bool larger)
{
    std::vector<KeyCount> out;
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

namespace {

// Copies a NUL-ended field of an array of `Size` bytes to `out`, 16 bytes
// at a time, finding its end on the way (the bytes after its NUL, left by
// a longer line before, are copied but lie beyond the end returned).
// `out` has room for `Size` bytes.
template <std::size_t Size>
inline char* CopyField(char* out, const char (&field)[Size])
{
    static_assert(Size % 16 == 0, "a field is copied 16 bytes at a time");
    for (std::size_t at = 0; at < Size; at += 16) {
#if defined(__SSE2__)
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), bytes);
        const auto nul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
        if (nul)
            return out + at + __builtin_ctz(nul);
#else
        std::memcpy(out + at, field + at, 16);
        if (const void* nul = std::memchr(field + at, 0, 16))
            return out + (static_cast<const char*>(nul) - field);
#endif
    }
    return out + Size;
}

} // namespace

uint32_t LineContentHash(const LogHit& hit)
{
    // Every field but the client (host and its IPv4 form) and what the
    // analyzer sets, each ended by a NUL so that a byte moved from one field
    // to the next makes another text, hashed in one pass.
    char text[sizeof hit.method + sizeof hit.url + sizeof hit.query + sizeof hit.user + sizeof hit.referrer +
              sizeof hit.agent + sizeof hit.vhost + sizeof hit.server + 8 + 5 * sizeof(int64_t)];
    char* at = text;
    at = CopyField(at, hit.method);
    *at++ = 0;
    at = CopyField(at, hit.url);
    *at++ = 0;
    at = CopyField(at, hit.query);
    *at++ = 0;
    at = CopyField(at, hit.user);
    *at++ = 0;
    at = CopyField(at, hit.referrer);
    *at++ = 0;
    at = CopyField(at, hit.agent);
    *at++ = 0;
    at = CopyField(at, hit.vhost);
    *at++ = 0;
    at = CopyField(at, hit.server);
    // The numbers follow the last field's end.
    const int64_t numbers[] = {hit.status, hit.win32Status, hit.port, hit.bytes, hit.timeTakenMs};
    std::memcpy(at, numbers, sizeof numbers);
    at += sizeof numbers;
    const uint64_t h = XXH3_64bits(text, static_cast<std::size_t>(at - text));
    return static_cast<uint32_t>((h ^ (h >> 24) ^ (h >> 48)) & (kNoHash - 1));
}

int64_t LineTimes::Lines() const
{
    int64_t n = spanLines;
    for (const KeyCount& k : lines)
        n += k.second;
    return n;
}

std::string EncodeLineTimes(const LineTimes& times)
{
    std::string out;
    if (times.Empty())
        return out;
    PutVarint(out, kKeyedMark);
    if (!times.copied.empty())
        PutRun(out, kCopiedRun, times.copied);
    if (times.spanLines > 0) {
        PutVarint(out, kSpan);
        PutVarint(out, AsSecond(times.spanLines));
        PutVarint(out, AsSecond(times.spanFirst));
        PutVarint(out, AsSecond(times.spanLast));
    }
    if (!times.lines.empty()) {
        PutRun(out, kOwnRun, times.lines);
        PutClients(out, times.lines, times.clients);
    }
    return out;
}

namespace {

// Any of the forms; without `keys`, the keyed form's keys are only checked.
bool DecodeAnyForm(std::string_view bytes, LineTimes& times, bool keys)
{
    if (bytes.empty())
        return true;
    std::string_view sections = bytes;
    uint64_t mark = 0;
    if (GetVarint(sections, mark) && (mark == kKeyedMark || mark == kCountedSecondsMark))
        return DecodeKeyed(sections, times, mark == kKeyedMark, keys);
    return DecodeOld(bytes, times);
}

} // namespace

bool DecodeLineTimes(std::string_view bytes, LineTimes& times)
{
    times = LineTimes{};
    if (DecodeAnyForm(bytes, times, true))
        return true;
    times = LineTimes{};
    return false;
}

bool ValidLineTimes(std::string_view bytes)
{
    LineTimes times;
    return DecodeAnyForm(bytes, times, false);
}

std::vector<KeyCount> CountKeys(std::vector<LineKey> keys)
{
    SortKeys(keys);
    std::vector<KeyCount> counts;
    for (const LineKey k : keys) {
        if (!counts.empty() && counts.back().first == k && counts.back().second < UINT32_MAX)
            ++counts.back().second;
        else
            counts.emplace_back(k, 1);
    }
    return counts;
}

namespace {

// An encoded form that sections may be appended to: the form written before
// the hashes were kept is written anew.
void MakeKeyedForm(std::string& encoded)
{
    std::string_view in = encoded;
    uint64_t mark = 0;
    if (!encoded.empty() && !(GetVarint(in, mark) && mark == kKeyedMark)) {
        LineTimes times;
        DecodeLineTimes(encoded, times);
        encoded = EncodeLineTimes(times);
    }
}

} // namespace

void AddLineTimes(std::string& encoded, std::vector<LineKey> keys, int percentRead,
                  const std::vector<AddressTag>* clients)
{
    if (keys.empty())
        return;
    // A log's lines come as it grows: they are appended as a run of their
    // own, without decoding what it holds (the runs together are its
    // lines).
    MakeKeyedForm(encoded);
    std::string run;
    if (encoded.empty())
        PutVarint(run, kKeyedMark);
    std::vector<AddressedLine> known;
    if (clients && clients->size() == keys.size()) {
        // Sorted with their keys: a key's lines by their clients.
        known.reserve(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i)
            known.emplace_back(keys[i], (*clients)[i]);
        SortKeys(known);
        for (std::size_t i = 0; i < keys.size(); ++i)
            keys[i] = known[i].first;
    } else {
        SortKeys(keys);
    }
    PutRun(run, kOwnRun, keys);
    PutClients(run, keys, known);
    // A long log's runs come one after another, and its keys are most of
    // what a run adds to its memory: the encoded form grows by an eighth at
    // a time rather than doubling, and once half the log is read, to what
    // the whole will take (the share read is a whole percent, below what
    // was read: the room is a little more than needed). The last run takes
    // just its room.
    const std::size_t need = encoded.size() + run.size();
    if (encoded.capacity() < need) {
        std::size_t room = need + need / 8;
        if (percentRead >= 100)
            room = need;
        else if (percentRead >= 50)
            room = need / static_cast<std::size_t>(percentRead) * 100 + need / 64;
        // A string's own reserve at least doubles what it holds; a new one
        // takes just what it is asked.
        std::string grown;
        grown.reserve(room);
        grown += encoded;
        encoded.swap(grown);
    }
    encoded += run;
}

void AddAddressedLines(std::string& encoded, int64_t second, const std::vector<AddressedLine>& lines)
{
    // Appended without decoding what the form holds, as a log's runs are.
    std::vector<AddressedLine> known;
    for (const AddressedLine& line : lines)
        if (line.second != 0 && HashOfKey(line.first) != kNoHash && SecondOfKey(line.first) == second)
            known.push_back(line);
    if (known.empty())
        return;
    MakeKeyedForm(encoded);
    if (encoded.empty())
        PutVarint(encoded, kKeyedMark);
    PutAddressed(encoded, second, known);
}

std::vector<AddressedLine> AddressedLinesOf(std::string_view encoded, int64_t& second)
{
    LineTimes times;
    second = 0;
    if (!DecodeLineTimes(encoded, times) || times.lines.empty())
        return {};
    second = SecondOfKey(times.lines.back().first);
    return ClientsAt(times, second);
}

std::vector<AddressedLine> ClientsAt(const LineTimes& times, int64_t second)
{
    const auto first = std::lower_bound(times.clients.begin(), times.clients.end(),
                                        AddressedLine{MakeLineKey(second, 0), 0});
    auto last = first;
    while (last != times.clients.end() && SecondOfKey(last->first) == second)
        ++last;
    return {first, last};
}

AddressTag ClientOfTag(AddressTag tag)
{
    // The form before kept a hash of 1 to 255: its low bits are the client.
    const auto client = static_cast<AddressTag>(tag & ~kTakenClient);
    return tag == 0 || client != 0 ? client : static_cast<AddressTag>(~kTakenClient);
}

AddressTag ClientAddressTag(std::string_view client)
{
    const uint64_t h = XXH3_64bits(client.data(), client.size());
    return ClientOfTag(static_cast<AddressTag>(h % 255 + 1));
}

void AddCopiedLineTimes(std::string& encoded, std::vector<LineKey> keys)
{
    if (keys.empty())
        return;
    LineTimes times;
    DecodeLineTimes(encoded, times);
    times.copied = Combine(times.copied, CountKeys(std::move(keys)), false);
    encoded = EncodeLineTimes(times);
}

std::string CopiedLineTimes(const std::string& encoded)
{
    LineTimes times, copy;
    if (!DecodeLineTimes(encoded, times))
        return std::string();
    // Lines known only as a span are no keys a copy could hold.
    copy.copied = Combine(times.copied, times.lines, true);
    return EncodeLineTimes(copy);
}

bool HoldsCopiedLines(std::string_view encoded)
{
    uint64_t first = 0;
    if (!GetVarint(encoded, first))
        return false;
    if (first == kCopiedMark)
        return true;
    uint64_t tag = 0;
    return (first == kKeyedMark || first == kCountedSecondsMark) && GetVarint(encoded, tag) && tag == kCopiedRun;
}

void MergeLineTimes(std::string& encoded, const std::string& other, bool larger)
{
    if (other.empty())
        return;
    LineTimes a, b;
    DecodeLineTimes(encoded, a);
    if (!DecodeLineTimes(other, b))
        return;
    a.lines = Combine(a.lines, b.lines, larger);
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
    // Their clients: those of the same lines known twice once.
    std::vector<AddressedLine> clients;
    for (std::size_t i = 0, j = 0; i < a.clients.size() || j < b.clients.size();) {
        const AddressedLine line = j == b.clients.size() || (i < a.clients.size() && a.clients[i] < b.clients[j])
                                       ? a.clients[i]
                                       : b.clients[j];
        std::size_t na = 0, nb = 0;
        for (; i < a.clients.size() && a.clients[i] == line; ++i)
            ++na;
        for (; j < b.clients.size() && b.clients[j] == line; ++j)
            ++nb;
        clients.insert(clients.end(), larger ? std::max(na, nb) : na + nb, line);
    }
    a.clients = std::move(clients);
    CapClients(a.clients, a.lines);
    encoded = EncodeLineTimes(a);
}

std::vector<KeyCount> GiveUpLineTimes(std::vector<std::string*> encodedOfEntries, std::vector<KeyCount> keys)
{
    for (std::string* encoded : encodedOfEntries) {
        if (keys.empty())
            break;
        LineTimes times;
        if (!DecodeLineTimes(*encoded, times) || times.lines.empty())
            continue;
        std::vector<KeyCount> kept, left, copied;
        std::size_t j = 0;
        for (KeyCount& own : times.lines) {
            while (j < keys.size() && keys[j].first < own.first)
                left.push_back(keys[j++]);
            if (j < keys.size() && keys[j].first == own.first) {
                const uint32_t given = std::min(own.second, keys[j].second);
                if (given > 0)
                    copied.emplace_back(own.first, given);
                own.second -= given;
                keys[j].second -= given;
                if (keys[j].second > 0)
                    left.push_back(keys[j]);
                ++j;
            }
            if (own.second > 0)
                kept.push_back(own);
        }
        left.insert(left.end(), keys.begin() + static_cast<std::ptrdiff_t>(j), keys.end());
        times.lines = std::move(kept);
        CapClients(times.clients, times.lines);
        // The lines were its own: a copy of them found later holds them as
        // copied lines.
        times.copied = Combine(times.copied, copied, true);
        *encoded = EncodeLineTimes(times);
        keys = std::move(left);
    }
    return keys;
}

uint32_t FamilyAllowance::SourceOf(const std::string& entry, bool lastHeld, bool continuing)
{
    m_sources.push_back(entry);
    m_lastHeld.push_back(lastHeld);
    m_kinOnly.push_back(false);
    m_continuing.push_back(continuing);
    m_elsewhere.push_back(false);
    m_counted.push_back(0);
    m_sorted = false;
    return static_cast<uint32_t>(m_sources.size() - 1);
}

bool FamilyAllowance::SourceNumber(const std::string& entry, uint32_t& number, bool continuing) const
{
    for (std::size_t i = 0; i < m_sources.size(); ++i)
        if (m_continuing[i] == continuing && m_sources[i] == entry) {
            number = static_cast<uint32_t>(i);
            return true;
        }
    return false;
}

uint32_t FamilyAllowance::AddKin(const std::string& entry, const LineTimes& times)
{
    // A retired entry gives its lines to every judged log already.
    uint32_t source = 0;
    if (SourceNumber(entry, source))
        return source;
    source = SourceOf(entry, false);
    m_kinOnly[source] = true;
    for (const auto& [key, count] : times.lines)
        m_rows.push_back(Row{key, source, count});
    return source;
}

void FamilyAllowance::Add(const std::string& entry, const LineTimes& times, bool lastHeld)
{
    const uint32_t source = SourceOf(entry, lastHeld);
    for (const auto& [key, count] : times.lines) {
        m_rows.push_back(Row{key, source, count});
        m_counted[source] += count;
    }
    if (times.spanLines > 0)
        m_spans.push_back(Span{source, times.spanFirst, times.spanLast, times.spanLines});
    if (lastHeld) {
        m_copied.insert(m_copied.end(), times.copied.begin(), times.copied.end());
        for (const auto& [key, count] : times.copied) {
            m_copiedBy.emplace_back(key, source);
            m_counted[source] += count;
        }
    }
}

void FamilyAllowance::AddLater(const std::string& entry, const std::string& encoded, int64_t first, int64_t last)
{
    const uint32_t source = SourceOf(entry, false);
    m_later.push_back(Later{source, first / 86400 - 1, last / 86400 + 1, encoded});
}

void FamilyAllowance::AddContinuing(const std::string& entry, const std::string& encoded, int64_t first, int64_t last)
{
    AddContinuingLater(SourceOf(entry, false, true), encoded, first, last);
}

void FamilyAllowance::AddHeldElsewhere(const std::string& entry, const std::string& encoded, int64_t first,
                                       int64_t last)
{
    const uint32_t source = SourceOf(entry, false);
    m_elsewhere[source] = true;
    AddContinuingLater(source, encoded, first, last);
}

void FamilyAllowance::AddContinuingLater(uint32_t source, const std::string& encoded, int64_t first, int64_t last)
{
    if (first > 0 && last >= first) {
        m_later.push_back(Later{source, first / 86400 - 1, last / 86400 + 1, encoded});
        return;
    }
    LineTimes times;
    if (DecodeLineTimes(encoded, times))
        AddContinuingTimes(source, times);
}

void FamilyAllowance::AddContinuingTimes(uint32_t source, const LineTimes& times)
{
    if (m_elsewhere[source]) {
        m_heldElsewhere.insert(m_heldElsewhere.end(), times.copied.begin(), times.copied.end());
        m_heldSummed = false;
        return;
    }
    for (const auto& [key, count] : times.lines)
        m_rows.push_back(Row{key, source, count});
    m_held.insert(m_held.end(), times.copied.begin(), times.copied.end());
    m_sorted = false;
    m_heldSummed = false;
}

void FamilyAllowance::LoadDayOf(int64_t second)
{
    if (m_later.empty())
        return;
    const int64_t day = second / 86400;
    if (!m_daysLoaded.insert(day).second)
        return;
    for (Later& later : m_later) {
        if (later.loaded || day < later.firstDay || day > later.lastDay)
            continue;
        later.loaded = true;
        LineTimes times;
        // Undecodable times hold no line to take.
        if (m_continuing[later.source] || m_elsewhere[later.source]) {
            if (DecodeLineTimes(later.encoded, times))
                AddContinuingTimes(later.source, times);
        } else if (DecodeLineTimes(later.encoded, times)) {
            for (const auto& [key, count] : times.lines)
                m_rows.push_back(Row{key, later.source, count});
            if (times.spanLines > 0)
                m_spans.push_back(Span{later.source, times.spanFirst, times.spanLast, times.spanLines});
            m_sorted = false;
        }
        std::string().swap(later.encoded);
    }
}

void FamilyAllowance::AddHeld(const LineTimes& times)
{
    m_held.insert(m_held.end(), times.copied.begin(), times.copied.end());
}

KeyCount* AtKey(std::vector<KeyCount>& counts, LineKey key)
{
    const auto at = std::lower_bound(counts.begin(), counts.end(), KeyCount{key, 0});
    return at != counts.end() && at->first == key ? &*at : nullptr;
}

void FamilyAllowance::Seal()
{
    SumByKey(m_held);
    SumByKey(m_copied);
    std::sort(m_copiedBy.begin(), m_copiedBy.end());
    // A line that a log retired by this run held as a copy, and another such
    // log counted itself (a log edited where it lies holds the lines its
    // older self gave up to it), is that log's line: it is taken as such,
    // and is no copy to be taken again.
    std::vector<KeyCount> counted;
    for (const Row& r : m_rows)
        if (m_lastHeld[r.source])
            counted.emplace_back(r.key, r.left);
    SumByKey(counted);
    std::size_t j = 0;
    for (KeyCount& copied : m_copied) {
        while (j < counted.size() && counted[j].first < copied.first)
            ++j;
        if (j < counted.size() && counted[j].first == copied.first)
            copied.second -= std::min(copied.second, counted[j].second);
    }
}

void FamilyAllowance::Sort()
{
    if (!m_heldSummed) {
        SumByKey(m_held);
        SumByKey(m_heldElsewhere);
        m_heldSummed = true;
    }
    if (!m_sorted) {
        std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
        m_sorted = true;
    }
}

template <class Wanted>
bool FamilyAllowance::AnyRowOf(LineKey key, Wanted wanted) const
{
    // A line of no known content may be any line of its second.
    for (const LineKey k : {key, MakeLineKey(SecondOfKey(key))})
        for (auto r = std::lower_bound(m_rows.begin(), m_rows.end(), k,
                                       [](const Row& row, LineKey want) { return row.key < want; });
             r != m_rows.end() && r->key == k; ++r)
            if (wanted(r->source))
                return true;
    return false;
}

bool FamilyAllowance::Holds(LineKey key, uint32_t self)
{
    LoadDayOf(SecondOfKey(key));
    Sort();
    // Lines held as copies: of a log retired by this run, or of one continuing.
    for (std::vector<KeyCount>* copies : {&m_copied, &m_held})
        if (AtKey(*copies, key) || AtKey(*copies, MakeLineKey(SecondOfKey(key))))
            return true;
    return AnyRowOf(key, [&](uint32_t source) { return source != self; });
}

bool FamilyAllowance::CountedBy(LineKey key, uint32_t source)
{
    LoadDayOf(SecondOfKey(key));
    Sort();
    return AnyRowOf(key, [&](uint32_t of) { return of == source; });
}

uint64_t FamilyAllowance::LinesOf(LineKey key)
{
    LoadDayOf(SecondOfKey(key));
    Sort();
    uint64_t lines = 0;
    for (auto r = std::lower_bound(m_rows.begin(), m_rows.end(), key,
                                   [](const Row& row, LineKey want) { return row.key < want; });
         r != m_rows.end() && r->key == key; ++r)
        lines += r->left;
    // Copies of them are no more lines; a family whose logs hold another's
    // lines as copies (a backup) holds those.
    for (std::vector<KeyCount>* copies : {&m_copied, &m_held})
        if (const KeyCount* copied = AtKey(*copies, key))
            lines = std::max<uint64_t>(lines, copied->second);
    return lines;
}

bool FamilyAllowance::HeldBy(LineKey key, uint32_t source)
{
    return CountedBy(key, source) ||
           std::binary_search(m_copiedBy.begin(), m_copiedBy.end(), std::make_pair(key, source));
}

bool FamilyAllowance::BeginsWhere(const std::vector<LineKey>& head, uint32_t source)
{
    std::vector<int64_t> seconds;
    for (const LineKey key : head) {
        seconds.push_back(SecondOfKey(key));
        LoadDayOf(seconds.back());
    }
    std::sort(seconds.begin(), seconds.end());
    // Lines of one second alone are any log's: a rotation's new log begins
    // in its family's last second.
    if (seconds.size() < 2 || seconds.front() == seconds.back())
        return false;
    Sort();
    std::vector<int64_t> first;
    for (auto r = m_rows.begin(); r != m_rows.end() && first.size() < seconds.size(); ++r)
        if (r->source == source)
            for (uint32_t i = 0; i < r->left && first.size() < seconds.size(); ++i)
                first.push_back(SecondOfKey(r->key));
    return first == seconds;
}

FamilyAllowance::Row* FamilyAllowance::TakeOfOtherContent(int64_t second, uint32_t source, LineKey key,
                                                           const LinesAhead& ahead, const LinesHeld& held, bool* copy)
{
    // The judged log holds as many lines as the entry counted: none was cut.
    std::optional<bool> whole;
    const auto keptAll = [&] {
        if (!whole)
            whole = held && m_counted[source] > 0 && held() >= m_counted[source];
        return *whole;
    };
    const auto byKey = [](const Row& row, LineKey k) { return row.key < k; };
    // A line that a log still there holds was not edited away: it is there.
    const auto stillHeld = [&](LineKey k) {
        if (AtKey(m_held, k) || AtKey(m_heldElsewhere, k))
            return true;
        for (auto c = std::lower_bound(m_rows.begin(), m_rows.end(), k, byKey); c != m_rows.end() && c->key == k; ++c)
            if (m_continuing[c->source])
                return true;
        return false;
    };
    auto r = std::lower_bound(m_rows.begin(), m_rows.end(), MakeLineKey(second, 0), byKey);
    for (; r != m_rows.end() && SecondOfKey(r->key) == second; ++r)
        if (r->source == source && r->left > 0 && r->key != key && (!stillHeld(r->key) || keptAll()) &&
            (!ahead || ahead(r->key) < r->left))
            return &*r;
    // A line it held as a copy of another log's (a log cut and grown again,
    // an older copy put back) is its line as well: taken as a copy, or from
    // the log retired by this run that counted it.
    if (copy)
        for (auto c = std::lower_bound(m_copiedBy.begin(), m_copiedBy.end(),
                                       std::make_pair(MakeLineKey(second, 0), 0u));
             c != m_copiedBy.end() && SecondOfKey(c->first) == second; ++c) {
            // A copy whose line no entry counts under its key any more was
            // edited since (the line counts under its new key): no line
            // of its own.
            if (c->second != source || c->first == key || (stillHeld(c->first) && !keptAll()) ||
                !AnyRowOf(c->first, [](uint32_t) { return true; }))
                continue;
            if (KeyCount* left = AtKey(m_copied, c->first); left && left->second > 0) {
                if (ahead && ahead(c->first) >= left->second)
                    continue;
                --left->second;
                *copy = true;
                return nullptr;
            }
            for (r = std::lower_bound(m_rows.begin(), m_rows.end(), c->first, byKey);
                 r != m_rows.end() && r->key == c->first; ++r)
                if (m_lastHeld[r->source] && r->left > 0 && (!ahead || ahead(r->key) < r->left))
                    return &*r;
        }
    return nullptr;
}

FamilyAllowance::Took FamilyAllowance::Take(LineKey key, const std::vector<uint32_t>& kin,
                                            const std::vector<uint32_t>& own, bool holdsFamilyLines, uint32_t self,
                                            const LinesAhead& ahead, const LinesHeld& held)
{
    const int64_t second = SecondOfKey(key);
    LoadDayOf(second);
    Sort();
    const auto byKey = [](const Row& r, LineKey k) { return r.key < k; };
    const auto rangeOf = [&](LineKey k) {
        const auto first = std::lower_bound(m_rows.begin(), m_rows.end(), k, byKey);
        auto last = first;
        while (last != m_rows.end() && last->key == k)
            ++last;
        return std::make_pair(first, last);
    };
    // Plain variables, not bindings: the lambdas below capture them.
    const auto sameRange = rangeOf(key);
    const auto same = sameRange.first;
    const auto sameEnd = sameRange.second;
    // Lines of no known content stand for any line of their second.
    const LineKey unknownKey = MakeLineKey(second);
    const auto anyRange = rangeOf(unknownKey);
    const auto anyEnd = anyRange.second;
    const auto any = unknownKey == key ? anyEnd : anyRange.first;
    const auto pick = [&](auto&& wanted) -> Row* {
        for (auto r = same; r != sameEnd; ++r)
            if (r->left > 0 && wanted(*r))
                return &*r;
        for (auto r = any; r != anyEnd; ++r)
            if (r->left > 0 && wanted(*r))
                return &*r;
        return nullptr;
    };
    const auto in = [](const std::vector<uint32_t>& sources, uint32_t source) {
        return std::find(sources.begin(), sources.end(), source) != sources.end();
    };
    const auto giveUp = [&](Row& r) {
        --r.left;
        m_taken.keys[m_sources[r.source]].push_back(r.key);
        return Took::Counted;
    };
    Row* taken = nullptr;
    // A line that a log held when it was counted last.
    if (holdsFamilyLines)
        taken = pick([&](const Row& r) { return m_lastHeld[r.source]; });
    // A line of the judged log as it was counted last that a line of other
    // content took (an edited line, as it seemed): it is this line, and the
    // edited one takes another line of that second it no longer holds.
    if (!taken)
        for (auto r = same; r != sameEnd; ++r)
            if (r->takenByOther > 0 && in(own, r->source))
                if (Row* other = TakeOfOtherContent(second, r->source, key, ahead, held)) {
                    --r->takenByOther;
                    ++other->takenByOther;
                    ++m_editedTaken;
                    return giveUp(*other);
                }
    // A line its kin counted: the same line, held by both.
    if (!taken)
        taken = pick([&](const Row& r) { return in(kin, r.source); });
    // A line that such a log held as a copy of another log's.
    if (!taken && holdsFamilyLines) {
        KeyCount* copied = AtKey(m_copied, key);
        if ((!copied || copied->second == 0) && unknownKey != key)
            copied = AtKey(m_copied, unknownKey);
        if (copied && copied->second > 0) {
            --copied->second;
            return Took::Copied;
        }
    }
    if (!taken && holdsFamilyLines) {
        // Another log's line, unless the logs continuing hold as many.
        uint64_t others = 0;
        for (const auto& [from, to] : {std::make_pair(same, sameEnd), std::make_pair(any, anyEnd)})
            for (auto r = from; r != to; ++r)
                if (!m_lastHeld[r->source] && !m_kinOnly[r->source] && !m_continuing[r->source])
                    others += r->left;
        uint64_t holding = 0;
        if (const KeyCount* held = AtKey(m_held, key))
            holding += held->second;
        if (unknownKey != key)
            if (const KeyCount* held = AtKey(m_held, unknownKey))
                holding += held->second;
        if (others > holding)
            taken = pick([&](const Row& r) {
                return !m_lastHeld[r.source] && !m_kinOnly[r.source] && !m_continuing[r.source];
            });
    }
    if (taken)
        return giveUp(*taken);
    // A line that another log of the family still there counted and holds:
    // the two are copies of one another, and it counts once.
    if (holdsFamilyLines)
        if (Row* copy = pick([&](const Row& r) { return m_continuing[r.source] && r.source != self; })) {
            --copy->left;
            return Took::Copied;
        }
    for (Span& span : m_spans) {
        const bool anyTime = span.first == 0 && span.last == 0;
        if (span.left > 0 && (anyTime || (second >= span.first && second <= span.last))) {
            --span.left;
            ++m_taken.spanLines[m_sources[span.source]];
            return Took::Counted;
        }
    }
    // Content cannot tell: a line of the log itself edited beyond its
    // address is the line of its second it no longer holds.
    for (const uint32_t source : own) {
        bool copy = false;
        if (Row* r = TakeOfOtherContent(second, source, key, ahead, held, &copy)) {
            ++r->takenByOther;
            ++m_editedTaken;
            return giveUp(*r);
        }
        if (copy) {
            ++m_editedTaken;
            return Took::Copied;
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
