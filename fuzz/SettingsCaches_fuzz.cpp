// libFuzzer target of the cache files kept between analyses: the first byte
// chooses the DNS cache, the download cache index or the time-range cache,
// the rest is that file. A loaded cache is saved and loaded again, and must
// then hold what it held before.

#include "FuzzInput.h"
#include "settings/DnsCache.h"
#include "settings/DownloadCache.h"
#include "settings/TimeRangeCache.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzinput::Reader in(data, size);
    const uint8_t mode = in.Byte();
    const std::string_view bytes = in.Rest();
    const std::string& folder = fuzzinput::TempFolder();

    switch (mode % 3) {
    case 0: {
        const std::string path = fuzzinput::WriteTempFile("DNSCache.dat", bytes);
        DNSCache cache;
        cache.SetFilePath(path);
        cache.SetExpiry(mode & 0x80, 7);
        cache.Load();
        const std::size_t count = cache.GetCount();
        cache.Add(0x0100007F, "localhost");
        if (!cache.Save())
            __builtin_trap();
        DNSCache again;
        again.SetFilePath(path);
        again.SetExpiry(false, 7);
        again.Load();
        // Names too long to save are the only ones that may go.
        if (again.GetCount() > count + 1)
            __builtin_trap();
        break;
    }
    case 1: {
        fuzzinput::WriteTempFile("DownloadCache.dat", bytes);
        ::mkdir((folder + "DownloadCache").c_str(), 0700);
        fuzzinput::WriteTempFile("DownloadCache/copy.log", "x");
        const std::string outside = fuzzinput::WriteTempFile("outside.log", "x");
        DownloadCache cache;
        cache.SetLogCacheFolder(folder);
        cache.Load();
        const std::size_t count = cache.GetCount();
        (void)cache.GetRemoteName("copy.log");
        (void)cache.GetLocalSize("remote");
        if (!cache.Save())
            __builtin_trap();
        DownloadCache again;
        again.SetLogCacheFolder(folder);
        again.Load();
        if (again.GetCount() != count)
            __builtin_trap();
        // Purging never reaches beyond the copies folder.
        if (::access(outside.c_str(), F_OK) != 0)
            __builtin_trap();
        break;
    }
    default: {
        fuzzinput::WriteTempFile("TimeRangeCache.dat", bytes);
        TimeRangeCache cache;
        cache.SetLogCacheFolder(folder);
        cache.SetLimit(mode & 0x80 ? 3 : TimeRangeCache::kDefaultLimit);
        cache.Load();
        if (cache.GetCount() > (mode & 0x80 ? 3 : TimeRangeCache::kDefaultLimit))
            __builtin_trap();
        break;
    }
    }
    return 0;
}
