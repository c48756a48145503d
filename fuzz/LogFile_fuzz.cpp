// libFuzzer target of the whole reading path: the first byte chooses how the
// rest is stored (plain, gzip, bzip2 or ZIP file, by extension), and the
// file is read with a reader to its end, line splitting and sources included.

#include "analysis/LogReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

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
        reader.ReadNextHit(percent, lines, *hit, eof);
        if (lines < previous || percent < 0)
            __builtin_trap();
        previous = lines;
    }
    // Only a plain file holds a line back.
    if (reader.TailHeld() && data[0] % 4 != 0)
        __builtin_trap();
    try {
        reader.Close();
    } catch (const std::runtime_error&) {
    }
    ::unlink(path.c_str());
    return 0;
}
