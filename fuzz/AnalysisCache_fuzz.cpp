// libFuzzer target of a damaged analysis cache: a small valid cache (a key
// tree, numbered streams, day streams and an analysed-log list) is written
// once per process. An input either is a list of byte edits (3-byte offset,
// new byte) applied to a copy of the file, or replaces the bytes of one of
// its streams (the key tree, a day stream, a numbered stream or the
// analysed-log list) inside an otherwise sound file. The damaged file is opened, every stream
// is read to its end and the analysed-log list is loaded; a writer then adds
// to it and closes. Failures must be reported, never crash.

#include "FuzzInput.h"
#include "processors/AnalysisCache.h"
#include "analysis/AnalyzedLogs.h"
#include "platform/StorageContainer.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kDayKeys{"table", "days"};
const std::vector<std::string> kListKeys{"list"};

// The streams of the template whose bytes an input may replace.
std::vector<std::string>& TemplateStreams()
{
    static std::vector<std::string> streams;
    return streams;
}

std::string BuildTemplate()
{
    const std::string path = fuzzinput::TempFolder() + "template.cache";
    CAnalysisCache cache;
    if (!cache.Open(path, 0))
        std::abort();
    const uint32_t day = 86400;
    for (uint32_t t = 1700000000; t < 1700000000 + 3 * day; t += day) {
        if (!cache.OpenWriteStreamForTime(kDayKeys, t))
            std::abort();
        for (int i = 0; i < 4; ++i) {
            const std::string payload = "hit " + std::to_string(t) + "/" + std::to_string(i);
            cache.WriteTimedRecordParts(t, payload.data(), payload.size(), "x", 1, nullptr, 0);
        }
        cache.CloseWriteStream();
    }
    if (!cache.CreateNumberedStream(kListKeys, false))
        std::abort();
    for (int i = 0; i < 5; ++i) {
        const std::string payload(static_cast<std::size_t>(i * 7), static_cast<char>('a' + i));
        cache.WriteRecord(payload.data(), payload.size());
    }
    cache.CloseWriteStream();
    AnalyzedLogList logs;
    AnalyzedLogFields fields;
    fields.resumeLine = 120;
    fields.fileSize = 4096;
    fields.fingerprintLength = 2048;
    // A plain log's entry carries the offset of its resume line and the
    // reader's layout state; a ZIP member's does not.
    fields.resumeOffset = 9000;
    fields.readerState = std::string("\x01\x02\x00\x03\x00\x09\x08\x01", 8);
    SetAnalyzedLogEntry(logs, "/logs/access.log", fields);
    fields.resumeOffset = -1;
    fields.readerState.clear();
    fields.complete = true;
    SetAnalyzedLogEntry(logs, "/logs/old.zip\x01" "access.log", fields);
    if (!SaveAnalyzedLogList(logs, cache) || !cache.Close())
        std::abort();
    ClearAnalyzedLogList(logs);
    if (!cache.Open(path, 2))
        std::abort();
    std::vector<std::string>& streams = TemplateStreams();
    streams = {"IDs.info", cache.FindFirstNumberedStream(kListKeys),
               cache.FindFirstNumberedStream({kAnalyzedLogListKey})};
    cache.ListDayFiles(kDayKeys, streams, 0, 0);
    cache.Close();
    for (const std::string& stream : streams)
        if (stream.empty())
            std::abort();
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    CAnalysisCache::DeleteCacheFile(path);
    return bytes;
}

void ReadStream(CAnalysisCache& cache, const std::string& path)
{
    if (path.empty() || !cache.OpenStream(path, false))
        return;
    uint32_t length = 0;
    while (const uint8_t* record = cache.ReadRecord(length)) {
        if (length > CAnalysisCache::kMaxRecordLength)
            __builtin_trap();
        // The whole payload is readable.
        volatile uint8_t sink = 0;
        for (uint32_t i = 0; i < length; ++i)
            sink = sink ^ record[i];
    }
    cache.CloseReadStream();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string base = BuildTemplate();
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    std::string bytes = base;
    if (!(mode & 0x20)) {
        for (size_t at = 1; at + 4 <= size; at += 4) {
            const size_t offset = (size_t(data[at]) | size_t(data[at + 1]) << 8 | size_t(data[at + 2]) << 16);
            if (mode & 0x80 && offset < bytes.size() && (mode & 0x40))
                bytes.resize(offset);
            else if (!bytes.empty())
                bytes[offset % bytes.size()] = static_cast<char>(data[at + 3]);
        }
    }
    const std::string path = fuzzinput::WriteTempFile("damaged.cache", bytes);
    if (mode & 0x20) {
        const std::vector<std::string>& streams = TemplateStreams();
        const std::string& name = streams[(mode >> 1) % streams.size()];
        StorageContainer storage;
        storage.Open(path, StorageContainer::Mode::OpenOrCreate, {});
        storage.DeleteStream(name);
        auto stream = storage.CreateStream(name);
        stream->Write(data + 1, size - 1);
        stream->Close();
        storage.Commit();
    }

    {
        CAnalysisCache cache;
        if (cache.Open(path, (mode & 1) ? 1 : 2)) {
            std::vector<std::string> days;
            cache.ListDayFiles(kDayKeys, days, 0, 0);
            for (const std::string& day : days)
                ReadStream(cache, day);
            ReadStream(cache, cache.FindFirstNumberedStream(kListKeys));
            AnalyzedLogList logs;
            if (!LoadAnalyzedLogList(logs, cache))
                ClearAnalyzedLogList(logs);
            if (mode & 1) {
                // A writer adds a day and a list; closing may fail on damage.
                if (cache.OpenWriteStreamForTime(kDayKeys, 1700000000 + 5 * 86400)) {
                    cache.WriteTimedRecordParts(1700000000 + 5 * 86400, "new", 3, nullptr, 0, nullptr, 0);
                    cache.CloseWriteStream();
                }
                SaveAnalyzedLogList(logs, cache);
            }
            ClearAnalyzedLogList(logs);
            cache.Close();
        }
    }
    CAnalysisCache::DeleteCacheFile(path);
    return 0;
}
