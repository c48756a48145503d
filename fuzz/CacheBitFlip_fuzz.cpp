// libFuzzer target of flipped bits in a valid analysis cache. A small cache of
// day streams (records of counters, as the processors store them) and a
// numbered stream is written once per process and read back once: that is
// the clean readout. An input is a list of bit flips (3-byte offset, bit
// number) applied to a copy of the file. Reading the damaged copy must either
// say that the cache is damaged (the open fails, a stream cannot be read, a
// read error or an error text) or give exactly the clean readout: a damaged
// cache must never yield other numbers.

#include "FuzzInput.h"
#include "processors/AnalysisCache.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kDayKeys{"General", "days"};
const std::vector<std::string> kListKeys{"Hosts", "list"};
constexpr uint32_t kFirstDay = 1700006400;
constexpr uint32_t kDay = 86400;

void Put(std::string& out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

// Everything a report would read of the cache, in one text; nullopt when the
// cache says it is damaged.
std::optional<std::string> Readout(const std::string& path)
{
    CAnalysisCache cache;
    if (!cache.Open(path, 2))
        return std::nullopt;
    std::string out;
    const auto readStream = [&](const std::string& stream) -> bool {
        if (stream.empty() || !cache.OpenStream(stream, false))
            return false;
        uint32_t length = 0;
        while (const uint8_t* record = cache.ReadRecord(length)) {
            Put(out, length);
            out.append(reinterpret_cast<const char*>(record), length);
        }
        const bool good = !cache.HadReadError();
        cache.CloseReadStream();
        return good;
    };
    std::vector<std::string> days;
    cache.ListDayFiles(kDayKeys, days, 0, 0);
    Put(out, days.size());
    bool good = true;
    for (const std::string& day : days) {
        out += day;
        good = good && readStream(day);
    }
    const std::string list = cache.FindFirstNumberedStream(kListKeys);
    out += list;
    good = good && readStream(list);
    good = good && cache.GetLastErrorText().empty();
    cache.Close();
    if (!good)
        return std::nullopt;
    return out;
}

struct Template {
    std::string bytes;
    std::string readout;
};

Template BuildTemplate()
{
    const std::string path = fuzzinput::TempFolder() + "clean.cache";
    CAnalysisCache cache;
    if (!cache.Open(path, 0))
        std::abort();
    for (uint32_t day = 0; day < 3; ++day) {
        const uint32_t time = kFirstDay + day * kDay;
        if (!cache.OpenWriteStreamForTime(kDayKeys, time))
            std::abort();
        // Hits, visits, bandwidth and unique addresses of the day.
        std::string counters;
        for (uint64_t value : {uint64_t{5000} + day, uint64_t{1200} + day, uint64_t{98765432} * (day + 1),
                               uint64_t{4321}})
            Put(counters, value);
        cache.WriteTimedRecordParts(time, counters.data(), counters.size(), nullptr, 0, nullptr, 0);
        cache.CloseWriteStream();
    }
    if (!cache.CreateNumberedStream(kListKeys, false))
        std::abort();
    for (int host = 0; host < 40; ++host) {
        std::string record = "10.0.0." + std::to_string(host);
        record.push_back('\0');
        Put(record, static_cast<uint64_t>(host * 37 + 1));
        cache.WriteRecord(record.data(), record.size());
    }
    cache.CloseWriteStream();
    if (!cache.Close())
        std::abort();
    std::ifstream file(path, std::ios::binary);
    Template made;
    made.bytes.assign((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::optional<std::string> readout = Readout(path);
    if (!readout || made.bytes.empty())
        std::abort();
    made.readout = *readout;
    CAnalysisCache::DeleteCacheFile(path);
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Template clean = BuildTemplate();
    if (size < 4)
        return 0;
    std::string bytes = clean.bytes;
    for (size_t at = 0; at + 4 <= size; at += 4) {
        const size_t offset = (size_t(data[at]) | size_t(data[at + 1]) << 8 | size_t(data[at + 2]) << 16) % bytes.size();
        bytes[offset] = static_cast<char>(bytes[offset] ^ (1u << (data[at + 3] & 7)));
    }
    const std::string path = fuzzinput::WriteTempFile("flipped.cache", bytes);
    const std::optional<std::string> readout = Readout(path);
    if (readout && *readout != clean.readout)
        __builtin_trap(); // damaged data read as if it were sound
    CAnalysisCache::DeleteCacheFile(path);
    return 0;
}
