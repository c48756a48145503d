// libFuzzer target of the whole reading path: the first byte chooses how the
// rest is stored (plain, gzip, bzip2 or ZIP file, by extension), and the
// file is read with a reader to its end, line splitting and sources included.
// Each hit's bytes and time must be within their bounds, and every line read
// after the resume line counts once: as a hit, a rejected line or a line that
// is no hit without a fault (a directive).
// Then it is read again from a resume point of the middle of that reading:
// the hits after that point must be the same in number, and so must the
// line count at the end.

#include "analysis/LogReader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A folder of its own for the one file of each input; removed at exit.
struct TempFolder {
    TempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/nvlfuzz.XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        path = pattern + "/";
    }
    ~TempFolder() { ::rmdir(path.c_str()); }
    std::string path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TempFolder temp;
    const std::string& folder = temp.path;
    if (size < 1)
        return 0;
    static const char* const kNames[] = {"log.txt", "log.gz", "log.bz2", "log.zip"};
    const std::string path = folder + kNames[data[0] % 4];
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);

    LogReaderSettings settings;
    settings.format = (data[0] >> 2) % 5;
    struct Point {
        int64_t lines;
        int64_t offset;
        std::string state;
    };
    std::vector<Point> points;
    std::vector<int64_t> hitLines;  // line count after each hit's line
    int64_t endLines = 0;
    {
        CLogReader reader(settings, true, 0, 0);
        // An unterminated last line is held back as for a log still being written.
        reader.SetHoldUnterminatedTail((data[0] & 0x40) != 0);
        try {
            reader.Open(path, "", (data[0] & 0x80) ? 2 : 0);
        } catch (const std::runtime_error&) {
            ::unlink(path.c_str());
            return 0;
        }
        auto hit = std::make_unique<LogHit>();
        int percent = 0;
        int64_t lines = 0;
        bool eof = false;
        int64_t previous = 0;
        while (!eof) {
            if (reader.ReadNextHit(percent, lines, *hit, eof)) {
                hitLines.push_back(lines);
                // What the sums rely on: a hit's bytes within their bound,
                // its time within the stored 32-bit times.
                if (hit->bytes < 0 || hit->bytes > kMaxHitBytes || hit->time <= 0 || hit->time > INT32_MAX)
                    __builtin_trap();
            }
            if (lines < previous || percent < 0)
                __builtin_trap();
            previous = lines;
            Point p{lines, -1, {}};
            if (!eof && reader.ResumePoint(lines, p.offset, p.state)) {
                // Every log gives resume points, offsets in its (unpacked)
                // data; only a plain file is entered there.
                if (p.offset <= 0)
                    __builtin_trap();
                if (data[0] % 4 == 0)
                    points.push_back(std::move(p));
            }
        }
        endLines = lines;
        // A line is a hit, a rejected line or a directive, exactly one of
        // them: a long line is one rejected line, none of its pieces a hit.
        const LineRejects& rejects = reader.Rejects();
        const int64_t counted = lines - std::min<int64_t>(lines, (data[0] & 0x80) ? 2 : 0);
        if (static_cast<int64_t>(hitLines.size()) + rejects.Total() + rejects.directives + rejects.outsideRange !=
            counted)
            __builtin_trap();
        // Only a plain file holds a line back.
        if (reader.TailHeld() && data[0] % 4 != 0)
            __builtin_trap();
        try {
            reader.Close();
        } catch (const std::runtime_error&) {
        }
    }
    // Points of the lines skipped by the resume line give no hits to
    // compare; the last point past them is taken, and the middle one.
    for (const Point* p : {points.empty() ? nullptr : &points[points.size() / 2],
                           points.empty() ? nullptr : &points.back()}) {
        if (!p || p->lines <= ((data[0] & 0x80) ? 2 : 0))
            continue;
        CLogReader reader(settings, true, 0, 0);
        reader.SetHoldUnterminatedTail((data[0] & 0x40) != 0);
        reader.SetResumeOffset(p->offset, p->state);
        try {
            reader.Open(path, "", p->lines);
        } catch (const std::runtime_error&) {
            __builtin_trap();
        }
        if (!reader.ResumedAtOffset())
            __builtin_trap();
        auto hit = std::make_unique<LogHit>();
        int percent = 0;
        int64_t lines = 0;
        bool eof = false;
        size_t hits = 0;
        while (!eof)
            hits += reader.ReadNextHit(percent, lines, *hit, eof) ? 1 : 0;
        size_t expected = 0;
        for (const int64_t at : hitLines)
            expected += at > p->lines ? 1 : 0;
        if (hits != expected || lines != endLines)
            __builtin_trap();
        reader.Close();
    }
    ::unlink(path.c_str());
    return 0;
}
