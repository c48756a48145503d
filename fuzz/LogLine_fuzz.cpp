// libFuzzer target of the log line parsers: the first two bytes choose the
// format and the normalisation settings, the rest is split into lines that
// one reader parses in turn, as it would the lines of one file.

#include "analysis/LogReader.h"

#include <cstddef>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const char* const kFormats[] = {
    "%h %l %u %t \\\"%r\\\" %>s %b \\\"%{Referer}i\\\" \\\"%{User-Agent}i\\\"",
    "%a %A %B %D %H %m %p %q %T %U %v %V %{X-Forwarded-For}i %{CF-Connecting-IP}i %{HostWithPort} "
    "%{AmazonELBTimeStamp} %{AmazonELBFirstLineOfRequest} %{TimeTakenMilliseconds} %u %t %s",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t mode = data[0];
    const uint8_t options = data[1];
    data += 2;
    size -= 2;

    LogReaderSettings s;
    switch (mode % 8) {
    case 0: s.format = 0; break;
    case 1: s.format = 1; s.formatSubType = 5; s.apacheFormat = kFormats[0]; break;
    case 2: s.format = 2; break;
    case 3: s.format = 3; break;
    case 4: s.format = 4; break;
    case 5: s.format = 1; s.formatSubType = 5; s.apacheFormat = kFormats[1]; s.urlMayHoldHost = true; break;
    case 6: s.format = 1; s.formatSubType = 5; s.apacheFormat = kFormats[1]; s.fieldSeparator = 1; break;
    default: s.format = 1; s.formatSubType = 0; break;
    }
    s.customAnalysis = options & 1;
    s.queryMode = (options >> 1) % 6;
    s.queryParameters = "sid jsessionid a ";
    s.fileNameCase = (options >> 4) % 3;
    s.lowerCaseQueries = options & 0x40;
    s.excludeUrlQuery = !(options & 0x80);
    s.lowerCaseFileNames = options & 0x08;
    s.trackingCode = true;
    s.trackerImagePath = "/t.gif";
    s.timeZoneOffset = (mode & 0x80) ? -50400 : 43200;

    CLogReader reader(s, (mode & 0x40) != 0, 946684800, 1893456000);
    reader.SetDefaultServerName("server");
    auto hit = std::make_unique<LogHit>();
    std::vector<char> line(CLogReader::kMaxLine + 2);
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && end - start < static_cast<size_t>(CLogReader::kMaxLine) && data[end] != '\n' &&
               data[end] != '\r' && data[end] != 0)
            ++end;
        const size_t length = end - start;
        std::memcpy(line.data(), data + start, length);
        line[length] = 0;
        if (reader.ParseLine(line.data(), *hit)) {
            // Every text of a hit is terminated within its field; its time
            // fits the stored 32-bit times and its bytes their bound.
            if (std::strlen(hit->url) >= sizeof hit->url || std::strlen(hit->agent) >= sizeof hit->agent ||
                std::strlen(hit->query) >= sizeof hit->query || hit->time <= 0 || hit->time > INT32_MAX ||
                hit->bytes < 0 || hit->bytes > kMaxHitBytes)
                __builtin_trap();
        }
        start = end < size && (data[end] == '\n' || data[end] == '\r' || data[end] == 0) ? end + 1 : end;
    }
    return 0;
}
