#pragma once

// Helpers of the log-reading tests: compressed fixtures and reading a file
// or a line into hits.

#include "analysis/LogReader.h"

#include <bzlib.h>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include <zip.h>
#include <zlib.h>

namespace logtest {

inline std::string Gzip(const std::string& data, int level = 6)
{
    z_stream s{};
    if (deflateInit2(&s, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&s, data.size()) + 64, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

inline std::string Bzip2(const std::string& data, int blockSize = 9)
{
    unsigned int size = static_cast<unsigned int>(data.size() * 2 + 1024);
    std::string out(size, '\0');
    if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()),
                                 static_cast<unsigned int>(data.size()), blockSize, 0, 0) != BZ_OK)
        throw std::runtime_error("bzip2");
    out.resize(size);
    return out;
}

// The bit offsets in bzip2 data at which a block begins (its 48-bit
// pattern 0x314159265359, at any bit of a byte).
inline std::vector<size_t> Bzip2BlockStarts(const std::string& packed)
{
    std::vector<size_t> starts;
    uint64_t bits = 0;
    for (size_t i = 0; i < packed.size() * 8; ++i) {
        bits = (bits << 1 | ((static_cast<unsigned char>(packed[i / 8]) >> (7 - i % 8)) & 1)) & 0xFFFFFFFFFFFF;
        if (bits == 0x314159265359 && i >= 47)
            starts.push_back(i - 47);
    }
    return starts;
}

// The bytes of bzip2 data up to the start of block `index` (from 0) and
// the pattern that opens it: the blocks before it whole, that one not yet.
inline std::string Bzip2BeforeBlock(const std::string& packed, size_t index)
{
    return packed.substr(0, (Bzip2BlockStarts(packed).at(index) + 48 + 7) / 8);
}

// All that libbzip2 puts out for the data of one stream, as it puts it out,
// up to an error or the end of the bytes.
inline std::string Bzip2Decoded(const std::string& packed)
{
    bz_stream s{};
    if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK)
        throw std::runtime_error("BZ2_bzDecompressInit");
    std::string out;
    s.next_in = const_cast<char*>(packed.data());
    s.avail_in = static_cast<unsigned>(packed.size());
    int rc = BZ_OK;
    while (rc == BZ_OK) {
        char buffer[0x10000];
        s.next_out = buffer;
        s.avail_out = sizeof buffer;
        rc = BZ2_bzDecompress(&s);
        out.append(buffer, sizeof buffer - s.avail_out);
        if (rc == BZ_OK && s.avail_out > 0 && s.avail_in == 0)
            break;
    }
    BZ2_bzDecompressEnd(&s);
    return out;
}

struct ZipEntry {
    std::string name;
    std::string data;  // ignored for folders (names ending in '/')
    time_t mtime = 0;  // the member's time; 0: now
    int level = 0;     // deflate level; 0: the library's default
};

// Writes a ZIP file; members are stored uncompressed when store is set, so
// that a test can change their bytes.
inline void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries, bool store = false)
{
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        throw std::runtime_error("zip_open");
    for (const ZipEntry& e : entries) {
        if (!e.name.empty() && e.name.back() == '/') {
            zip_dir_add(z, e.name.substr(0, e.name.size() - 1).c_str(), 0);
            continue;
        }
        zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
        const zip_int64_t index = zip_file_add(z, e.name.c_str(), src, ZIP_FL_OVERWRITE);
        if (store)
            zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        else if (e.level)
            zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                     static_cast<zip_uint32_t>(e.level));
        if (e.mtime)
            zip_file_set_mtime(z, static_cast<zip_uint64_t>(index), e.mtime, 0);
    }
    if (zip_close(z) != 0)
        throw std::runtime_error("zip_close");
}

struct ReadResult {
    std::vector<LogHit> hits;
    int64_t lines = 0;
    bool readError = false;
    std::string readErrorText;
    LineRejects rejects;
    time_t first = 0;
    time_t last = 0;
    int lastPercent = -1;
};

inline ReadResult ReadAll(const std::string& path, const LogReaderSettings& settings = {}, const std::string& member = {},
                          int64_t resumeLine = 0, bool noRangeTest = true, time_t start = 0, time_t end = 0)
{
    ReadResult r;
    CLogReader reader(settings, noRangeTest, start, end);
    reader.Open(path, member, resumeLine);
    auto hit = std::make_unique<LogHit>();
    bool eof = false;
    while (!eof) {
        int percent = 0;
        if (reader.ReadNextHit(percent, r.lines, *hit, eof))
            r.hits.push_back(*hit);
        r.lastPercent = percent;
    }
    r.readError = reader.HasReadError();
    r.readErrorText = reader.ReadErrorText();
    r.rejects = reader.Rejects();
    r.first = reader.FirstHitTime();
    r.last = reader.LastHitTime();
    reader.Close();
    return r;
}

// Parses one line with a reader: null when it gave no hit.
class LineParser {
public:
    explicit LineParser(const LogReaderSettings& settings = {}, bool noRangeTest = true, time_t start = 0,
                        time_t end = 0)
        : reader(settings, noRangeTest, start, end), m_hit(std::make_unique<LogHit>())
    {
    }
    const LogHit* Parse(const std::string& line)
    {
        std::vector<char> buffer(line.begin(), line.end());
        buffer.push_back(0);
        return reader.ParseLine(buffer.data(), *m_hit) ? m_hit.get() : nullptr;
    }
    CLogReader reader;

private:
    std::unique_ptr<LogHit> m_hit;
};

inline LogReaderSettings ApacheFormat(const std::string& format, int separator = 0, bool urlMayHoldHost = false)
{
    LogReaderSettings s;
    s.format = 1;
    s.formatSubType = 5;
    s.apacheFormat = format;
    s.fieldSeparator = separator;
    s.urlMayHoldHost = urlMayHoldHost;
    return s;
}

// 10/Oct/2000:13:55:36 -0700 as UTC seconds.
constexpr time_t kFrankTime = 971211336;
inline const std::string kFrankLine =
    "127.0.0.1 - frank [10/Oct/2000:13:55:36 -0700] \"GET /a.html HTTP/1.0\" 200 2326 "
    "\"http://www.example.com/start.html\" \"Mozilla/4.08 [en] (Win98; I ;Nav)\"";

// An NCSA line of request `i` at the time `when` (seconds since 1970): a
// client, page and size of its own for each i.
inline std::string NcsaLineAt(int i, int64_t when)
{
    const time_t t = static_cast<time_t>(when);
    struct tm parts {};
    gmtime_r(&t, &parts);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%d/%b/%Y:%H:%M:%S +0000", &parts);
    char text[256];
    std::snprintf(text, sizeof text,
                  "10.0.%d.%d - - [%s] \"GET /page%d.html HTTP/1.1\" 200 %d \"-\" \"Mozilla/5.0\"\n", i / 250 % 250,
                  i % 250 + 1, stamp, i, 100 + i);
    return text;
}

// The text of an HTML page without its tags (each tag a blank).
inline std::string StripTags(const std::string& html)
{
    std::string out;
    bool tag = false;
    for (char c : html) {
        if (c == '<')
            tag = true;
        else if (c == '>')
            tag = false, out += ' ';
        else if (!tag)
            out += c;
    }
    return out;
}

// The first number after a label in a page's text (digits and thousands
// separators); -1 when the label is missing.
inline int64_t NumberAfter(const std::string& text, const std::string& label)
{
    const std::size_t at = text.find(label);
    if (at == std::string::npos)
        return -1;
    std::size_t i = at + label.size();
    while (i < text.size() && !(text[i] >= '0' && text[i] <= '9'))
        ++i;
    int64_t value = 0;
    for (; i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == ','); ++i)
        if (text[i] != ',')
            value = value * 10 + (text[i] - '0');
    return value;
}

} // namespace logtest
